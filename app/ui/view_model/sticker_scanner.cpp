#include "ui/view_model/sticker_scanner.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QSaveFile>

#include <cmath>
#include <memory>
#include <string>

#include <lottie_json_check.h>
#include <rlottie.h>

#include "app_config/local_file.h"
#include "ui/view_model/gif_outline.h"

namespace cutloom {

namespace {

// Pixels decoded for a GIF's thumbnail at most (frames times canvas): the middle of a long animation on a
// large canvas is not worth seconds.
constexpr std::int64_t kThumbnailPixelBudget = 64LL * 1024 * 1024;
// The toolkit decodes a GIF picture at its canvas's full size (and keeps a second one to compose the next):
// beyond this canvas a thumbnail costs more memory than it is worth, and the sticker shows without one.
constexpr std::int64_t kMaxThumbnailCanvas = 2048LL * 2048;
constexpr qint64 kMaxThumbnailBytes = 4LL * 1024 * 1024;

bool saneSide(std::int64_t side) {
    return side >= 1 && side <= StickerScanner::kMaxSide;
}

// A thumbnail already there is never replaced; it is shown only when it is a local regular file of a
// thumbnail's size (the sticker page reads it on the GUI thread).
bool showableThumbnail(const QString& path) {
    const QFileInfo info(path);
    return isLocalRegularFile(path) && info.size() <= kMaxThumbnailBytes;
}

QImage shrunk(const QImage& picture) {
    const int side = StickerScanner::kThumbnailSide;
    if (picture.width() <= side && picture.height() <= side) return picture;
    return picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// Written whole or not at all (never through a link, which would write wherever it points).
QString writeThumbnail(const QImage& picture, const QString& path) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (picture.isNull() || !picture.convertToFormat(QImage::Format_RGBA8888).save(&buffer, "PNG"))
        return QStringLiteral("the thumbnail does not encode");
    if (QFileInfo(path).isSymLink()) return QStringLiteral("thumbnail not written over a link");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit())
        return QStringLiteral("thumbnail not written: ") + file.errorString();
    return {};
}

// The frame showing at the time: the first whose running end passes it, decoding no more than the budget.
QImage gifFrameAt(const QByteArray& bytes, const GifOutline& outline, std::int64_t time) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "gif");
    const std::int64_t canvas = std::int64_t{outline.width} * outline.height;
    std::int64_t budget = kThumbnailPixelBudget;
    std::int64_t end = 0;
    QImage shown;
    while (reader.canRead() && budget >= canvas) {
        const int delay = std::max(reader.nextImageDelay(), 0);
        QImage frame = reader.read();
        if (frame.isNull()) break;
        budget -= canvas;
        shown = std::move(frame);
        end += delay;
        if (end > time) break;
    }
    return shown;
}

StickerScanner::Result scanGif(const QByteArray& bytes, const QString& thumbnailPath, bool drawThumbnail) {
    StickerScanner::Result result;
    const std::optional<GifOutline> outline = GifOutline::read(bytes);
    if (!outline) {
        result.error = QStringLiteral("not a GIF");
        return result;
    }
    if (!saneSide(outline->width) || !saneSide(outline->height)) {
        result.error = QStringLiteral("a canvas of %1 x %2").arg(outline->width).arg(outline->height);
        return result;
    }
    result.measure = StickerScanner::Measure{outline->duration, outline->width, outline->height};
    if (!drawThumbnail) return result;
    if (std::int64_t{outline->width} * outline->height > kMaxThumbnailCanvas) {
        result.error =
            QStringLiteral("no thumbnail for a canvas of %1 x %2").arg(outline->width).arg(outline->height);
        return result;
    }
    const QImage frame = gifFrameAt(bytes, *outline, outline->duration / 2);
    result.error =
        frame.isNull() ? QStringLiteral("no picture decodes") : writeThumbnail(shrunk(frame), thumbnailPath);
    return result;
}

StickerScanner::Result scanLottie(const QByteArray& bytes, const QString& path, const QString& thumbnailPath,
                                  bool drawThumbnail) {
    StickerScanner::Result result;
    const std::string json = bytes.toStdString();
    if (!host::LottieJsonCheck::acceptable(json)) {
        result.error = QStringLiteral("not an acceptable Lottie composition");
        return result;
    }
    const std::unique_ptr<rlottie::Animation> composition =
        rlottie::Animation::loadFromData(json, path.toStdString(), std::string(), false);
    if (!composition) {
        result.error = QStringLiteral("not a Lottie composition");
        return result;
    }
    std::size_t width = 0;
    std::size_t height = 0;
    composition->size(width, height);
    const double length = std::round(composition->duration() * 1000);
    if (!saneSide(static_cast<std::int64_t>(width)) || !saneSide(static_cast<std::int64_t>(height))) {
        result.error = QStringLiteral("a canvas of %1 x %2").arg(width).arg(height);
        return result;
    }
    if (!std::isfinite(length) || length < 0 || length > 1e12) {
        result.error = QStringLiteral("a bad length");
        return result;
    }
    result.measure = StickerScanner::Measure{static_cast<std::int64_t>(length), static_cast<int>(width),
                                             static_cast<int>(height)};
    if (!drawThumbnail || length <= 0) return result;
    // Rendered at the thumbnail's size straight away: the composition scales, no full-size picture is made.
    const QSize size =
        QSize(static_cast<int>(width), static_cast<int>(height))
            .scaled(StickerScanner::kThumbnailSide, StickerScanner::kThumbnailSide, Qt::KeepAspectRatio)
            .boundedTo(QSize(static_cast<int>(width), static_cast<int>(height)))
            .expandedTo(QSize(1, 1));
    QImage canvas(size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(canvas.bits()),
                             static_cast<std::size_t>(size.width()), static_cast<std::size_t>(size.height()),
                             static_cast<std::size_t>(canvas.bytesPerLine()));
    composition->renderSync(composition->frameAtPos(0.5), surface);
    result.error = writeThumbnail(canvas, thumbnailPath);
    return result;
}

}  // namespace

StickerScanner::Result StickerScanner::scan(const QString& path, const QString& thumbnailPath) {
    const LocalFileRead file = readLocalFile(path, kMaxFileBytes);
    if (!file.bytes) return Result{std::nullopt, QString(), file.error};
    const QFileInfo thumbnail(thumbnailPath);
    const bool present = thumbnail.exists() || thumbnail.isSymLink();
    Result result = path.endsWith(QStringLiteral(".gif"), Qt::CaseInsensitive)
                        ? scanGif(*file.bytes, thumbnailPath, !present)
                        : scanLottie(*file.bytes, path, thumbnailPath, !present);
    if (!result.measure) return result;
    if (present && !showableThumbnail(thumbnailPath))
        result.error = QStringLiteral("the thumbnail is no regular file of a thumbnail's size");
    else if (result.error.isEmpty())
        result.thumbnailPath = thumbnailPath;
    return result;
}

}  // namespace cutloom
