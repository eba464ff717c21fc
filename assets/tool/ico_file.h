#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// A Windows icon file holding one 32-bit image per size (BMP entries with an alpha channel and the AND
// mask), readable by every ICO reader including Qt's.
class IcoFile {
  public:
    // Images of at most 256 x 256; the first is what readers take by default.
    static QByteArray encode(const QList<QImage>& images);
};
