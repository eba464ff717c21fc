#pragma once

#include <QColor>
#include <QString>

namespace cutloom {

// A subtitle template as the template dialog hands it to its caller: the label, the text style and the
// colour. A plain value.
struct SubtitleTemplate {
    QString name;  // the label as typed; may be empty
    QString fontFamily;
    double fontSize = 24;
    QColor color;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;

    friend bool operator==(const SubtitleTemplate&, const SubtitleTemplate&) = default;
};

}  // namespace cutloom
