#include "ui/view_model/picture_file.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace cutloom {

namespace {

// Megabytes of the largest picture read: a texture of the largest side squared in 32-bit colour.
constexpr int kAllocationLimitMb =
    static_cast<int>(static_cast<qint64>(PictureFile::kLargestSide) * PictureFile::kLargestSide * 4 >> 20);

}  // namespace

void PictureFile::allowLargestPictures() {
    // Once per process: the limit is Qt's process-wide setting.
    static const bool raised = [] {
        if (QImageReader::allocationLimit() < kAllocationLimitMb)
            QImageReader::setAllocationLimit(kAllocationLimitMb);
        return true;
    }();
    static_cast<void>(raised);
}

PictureFile::Result PictureFile::read(const QString& path, QSize bound) {
    allowLargestPictures();
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // A quarter turn (orientations 5 to 8) swaps the sides; the bound is on the upright picture, the scaled
    // size the reader takes is on the stored one (it scales first, then turns).
    const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
    const QSize upright = turned ? stored.transposed() : stored;
    if (upright.isValid() && bound.isValid() &&
        (upright.width() > bound.width() || upright.height() > bound.height())) {
        const QSize fitted = upright.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(turned ? fitted.transposed() : fitted);
    }
    Result result;
    result.picture = reader.read();
    if (result.picture.isNull())
        result.error = QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString());
    return result;
}

}  // namespace cutloom
