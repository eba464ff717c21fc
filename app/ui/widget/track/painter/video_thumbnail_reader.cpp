/*
 * Turns video paths into thumbnails, one request at a time. read() answers from cache_ or queues
 * the request and starts a chain of zero-delay timer runs. A run of delayRead takes one request,
 * gets its picture through getVideoThumbnail and the stored fetch, caches and delivers it, then
 * schedules the next run while requests remain. chainRunning_ stays set for the whole chain, waits
 * included, so a second one cannot start.
 */
#include "ui/widget/track/painter/video_thumbnail_reader.h"

#include <QBuffer>
#include <QByteArray>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

#include "embeded_plugin/embeded_plugin.h"
#include "ui/view_model/edit_material_reader.h"
#include "ui/widget/track/painter/track_console.h"

namespace cutloom {

using embedder::Task;

VideoThumbnailReader::VideoThumbnailReader(ThumbnailFetch fetch) : fetch_(std::move(fetch)) {}

VideoThumbnailReader& VideoThumbnailReader::instance() {
    static VideoThumbnailReader reader(&VideoThumbnailReader::readUprightThumbnail);
    return reader;
}

Task<std::optional<RgbaImage>> VideoThumbnailReader::readUprightThumbnail(std::string path) {
    std::optional<MediaInfo> info;
    try {
        info = co_await EmbededPlugin::parseMediaInfo(path);
    } catch (const std::exception& e) {
        trackConsoleLine(QStringLiteral("parseMediaInfo failed. path: ") + QString::fromStdString(path) +
                         QLatin1Char(' ') + QString::fromUtf8(e.what()));
    }
    std::optional<RgbaImage> picture = co_await EmbededPlugin::readThumbnail(std::move(path));
    // Needs four bytes per pixel: 320 x 180 takes 230400. A shorter buffer is handed back
    // untouched, because the QImage below would read past its end.
    if (!picture || !info || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() <
            static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
        co_return picture;
    // Wraps the bytes without copying them, so picture must stay alive and unchanged while stored
    // is used.
    const QImage stored(reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width,
                        picture->height, picture->width * 4, QImage::Format_RGBA8888);
    const QImage turned =
        EditMaterialReader::displayedThumbnail(stored, *info).convertToFormat(QImage::Format_RGBA8888);
    // The size alone does not show a half turn, which keeps width and height, so the rotation is
    // tested too.
    if (turned.size() == stored.size() && info->rotation() % 360 == 0) co_return picture;
    RgbaImage upright;
    upright.width = turned.width();
    upright.height = turned.height();
    const auto row = static_cast<std::size_t>(turned.width()) * 4;
    upright.pixels.resize(row * static_cast<std::size_t>(turned.height()));
    // Copies scan line by scan line, so the result is tightly packed whatever stride the QImage
    // has.
    for (int y = 0; y < turned.height(); ++y)
        std::copy_n(turned.constScanLine(y), row,
                    upright.pixels.begin() + static_cast<std::ptrdiff_t>(row) * y);
    co_return upright;
}

void VideoThumbnailReader::read(const QString& path, Done done) {
    const auto cached = cache_.constFind(path);
    if (cached != cache_.constEnd()) {
        done(cached.value());
        return;
    }
    pending_.push_back(Pending{path, std::move(done)});
    if (!chainRunning_) scheduleRun();
}

void VideoThumbnailReader::scheduleRun() {
    chainRunning_ = true;
    QTimer::singleShot(0, &context_, [this] { std::move(delayRead()).detach(); });
}

Task<void> VideoThumbnailReader::delayRead() {
    // Taken before the first suspension: the reader may be destroyed during the fetch or by a
    // callback, and no member may be touched after that.
    const embedder::LifetimeToken alive = lifetime_.token();
    if (pending_.empty()) {
        chainRunning_ = false;
        co_return;
    }
    Pending request = std::move(pending_.front());
    pending_.pop_front();
    std::optional<QImage> thumbnail;
    // A path queued twice before its first answer is fetched once; the second request finds the
    // result here, even when that is none.
    const auto cached = cache_.constFind(request.path);
    if (cached != cache_.constEnd()) {
        thumbnail = cached.value();
    } else {
        thumbnail = co_await getVideoThumbnail(fetch_, request.path);
        if (!alive) co_return;
        cache_.insert(request.path, thumbnail);
    }
    // The callback may call read() again; chainRunning_ is still true, so that request is only
    // queued and the check below picks it up.
    request.done(std::move(thumbnail));
    if (!alive) co_return;
    if (pending_.empty())
        chainRunning_ = false;
    else
        scheduleRun();
}

Task<std::optional<QImage>> VideoThumbnailReader::getVideoThumbnail(ThumbnailFetch fetch, QString path) {
    std::optional<RgbaImage> picture;
    try {
        picture = co_await fetch(path.toStdString());
    } catch (...) {
        trackConsoleLine(QStringLiteral("readThumbnail failed. path: ") + path);
        co_return std::nullopt;
    }
    if (!picture || picture->width <= 0 || picture->height <= 0 ||
        picture->pixels.size() <
            static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height) * 4)
        co_return std::nullopt;
    const QImage image(reinterpret_cast<const uchar*>(picture->pixels.data()), picture->width,
                       picture->height, picture->width * 4, QImage::Format_RGBA8888);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty()) co_return std::nullopt;
    // Decoding gives an image with its own pixels, whereas image only borrows those of picture,
    // which end with this coroutine.
    QImage decoded;
    if (!decoded.loadFromData(png, "PNG")) co_return std::nullopt;
    co_return decoded;
}

}  // namespace cutloom
