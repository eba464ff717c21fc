#pragma once

#include <QString>

class QFontMetricsF;

namespace cutloom {

// The name line of a material tile: the name whole when "1" followed by it fits the width; otherwise "..."
// and the longest ending of the name for which "123" followed by that ending still fits (the ending keeps
// the extension, which tells files apart better than their beginning). When no ending shorter than the
// name is too wide, the name shows whole and is clipped. Measured on one line with the metrics of the
// name's font; "1" and "123" stand for the room the ellipsis takes.
QString frontElidedName(const QString& name, const QFontMetricsF& metrics, double width);

}  // namespace cutloom
