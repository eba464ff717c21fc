#include "ui/view_model/picture_file.h"

#include <QBuffer>
#include <QImageIOHandler>
#include <QImageReader>

#include "app_config/local_file.h"

namespace cutloom {

namespace {

// Megabytes of the largest picture read: a texture of the largest side squared in 32-bit colour.
constexpr int kAllocationLimitMb =
    static_cast<int>(static_cast<qint64>(PictureFile::kLargestSide) * PictureFile::kLargestSide * 4 >> 20);
// Larger than any photo: a bigger file is no picture the editor could show.
constexpr qint64 kMaxFileBytes = 512LL * 1024 * 1024;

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
    Result result;
    // Only a local regular file of a sane size is read: a FIFO or /dev/zero named by a received project
    // would hold the reading thread for good or fill the memory.
    LocalFileRead file = readLocalFile(path, kMaxFileBytes);
    if (!file.bytes) {
        result.error = QStringLiteral("cannot read the picture %1: %2").arg(path, file.error);
        return result;
    }
    QBuffer buffer(&*file.bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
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
    result.picture = reader.read();
    if (result.picture.isNull())
        result.error = QStringLiteral("cannot read the picture %1: %2").arg(path, reader.errorString());
    return result;
}

}  // namespace cutloom
