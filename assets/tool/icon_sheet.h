#pragma once

#include <QImage>
#include <QString>

// One picture of every bundled icon at its UI size, each on a light and on a dark ground with its name,
// for looking the set over; not part of the bundle.
class IconSheet {
  public:
    static QImage make(const QString& iconDir, const QString& outputDir);
};
