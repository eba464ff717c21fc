#include "ui/view_model/edit_material_reader.h"

#include <sys/mman.h>

#include <QBuffer>
#include <QFileInfo>
#include <QTransform>
#include <QtDebug>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include <rlottie.h>

#include "app_config/local_file.h"
#include "asset_bundle.h"
#include "embedder/event_loop.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/logger.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_media_data.h"
#include "ui/view_model/picture_file.h"

namespace cutloom {

namespace {

struct Extension {
    const char* suffix;
    EditMaterialType type;
};

constexpr std::array<Extension, 21> kMaterialTypeTable{{
    {".mp4", EditMaterialType::video},    {".avi", EditMaterialType::video},
    {".mkv", EditMaterialType::video},    {".rmvb", EditMaterialType::video},
    {".rm", EditMaterialType::video},     {".wmv", EditMaterialType::video},
    {".flv", EditMaterialType::video},    {".mpg", EditMaterialType::video},
    {".mov", EditMaterialType::video},    {".3gp", EditMaterialType::video},
    {".gif", EditMaterialType::video},    {".ts", EditMaterialType::video},
    {".mp3", EditMaterialType::music},    {".wav", EditMaterialType::music},
    {".wma", EditMaterialType::music},    {".m4a", EditMaterialType::music},
    {".png", EditMaterialType::image},    {".jpg", EditMaterialType::image},
    {".bmp", EditMaterialType::image},    {".jpeg", EditMaterialType::image},
    {".srt", EditMaterialType::subtitle},
}};

constexpr int kImageThumbnailWidth = 100;

QImage toQImage(const RgbaImage& picture) {
    return QImage(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
                  picture.width * 4, QImage::Format_RGBA8888)
        .copy();
}

// Advises the kernel to back the buffer's whole large pages with large pages, before anything is written to
// it: a picture of 8192 x 8192 is 256 MB, some 65,000 small pages whose first touch a loaded or virtual
// machine serves slowly, and a few hundred large ones. Only advice: the system may have none to give.
void adviseLargePages(void* buffer, std::size_t bytes) {
    constexpr std::uintptr_t kLargePage = 2 * 1024 * 1024;
    const auto address = reinterpret_cast<std::uintptr_t>(buffer);
    const std::uintptr_t first = (address + kLargePage - 1) / kLargePage * kLargePage;
    const std::uintptr_t end = (address + bytes) / kLargePage * kLargePage;
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// The rows are copied as they come, never into a zeroed buffer first.
std::shared_ptr<const RgbaImage> toRgba(const QImage& decoded) {
    const QImage image = decoded.convertToFormat(QImage::Format_RGBA8888);
    auto picture = std::make_shared<RgbaImage>();
    picture->width = image.width();
    picture->height = image.height();
    const qsizetype row = static_cast<qsizetype>(image.width()) * 4;
    const auto bytes = static_cast<std::size_t>(row * image.height());
    picture->pixels.reserve(bytes);
    adviseLargePages(picture->pixels.data(), bytes);
    if (image.bytesPerLine() == row) {
        picture->pixels.assign(image.constBits(), image.constBits() + bytes);
        return picture;
    }
    for (int y = 0; y < image.height(); ++y)
        picture->pixels.insert(picture->pixels.end(), image.constScanLine(y), image.constScanLine(y) + row);
    return picture;
}

// What an image material is made of: the picture (none when the file does not decode) and its tile.
struct PictureRead {
    EditImageData::Image picture;
    QByteArray thumbnail;
    QString error;  // why there is no picture, for the log
};

// Any thread: the decoding and the tile, the whole of an image material's reading.
PictureRead readPicture(const QString& path, EditMaterialReader::Thumbnails thumbnails) {
    PictureFile::Result read = PictureFile::read(path);
    QImage& decoded = read.picture;
    PictureRead result;
    if (decoded.isNull()) {
        result.error = read.error;
        return result;
    }
    if (thumbnails == EditMaterialReader::Thumbnails::Read) {
        result.thumbnail =
            EditMaterialReader::encodePng(decoded.scaledToWidth(kImageThumbnailWidth, Qt::FastTransformation)
                                              .convertToFormat(QImage::Format_RGBA8888));
    }
    // In place where the depths match (a 32-bit picture), instead of into a second picture of the size.
    decoded.convertTo(QImage::Format_RGBA8888);
    result.picture = toRgba(decoded);
    return result;
}

// readPicture on a thread of its own while the calling thread has a loop: a picture of 8192 x 8192 takes
// seconds to decode, and meanwhile the loop turns (the window paints, the other files of an import are read).
// Without a loop (the caller waits for nothing) it reads at once.
embedder::Task<PictureRead> readPictureAside(QString path, EditMaterialReader::Thumbnails thumbnails) {
    const std::shared_ptr<embedder::EventLoop> loop = embedder::EventLoop::current();
    if (!loop) co_return readPicture(path, thumbnails);
    // Reading thread -> calling thread: the result travels as a task posted to the caller's loop (dropped
    // unrun when that loop has ended, which releases this frame).
    embedder::CallbackAwaiter<PictureRead> read(
        [path, thumbnails, loop](std::function<void(PictureRead)> done) {
            std::thread([path, thumbnails, loop, done = std::move(done)] {
                PictureRead result = readPicture(path, thumbnails);
                loop->post([done, result] { done(result); });
            }).detach();
        });
    PictureRead result = co_await read;
    co_return result;
}

QByteArray assetOrNothing(const char* path) {
    const QString name = QString::fromLatin1(path);
    return AssetBundle::contains(name) ? AssetBundle::read(name) : QByteArray();
}

// The PNG round trip the thumbnails take: the picture as an RGBA image.
std::optional<QImage> asRgba(const QImage& image) {
    const QImage decoded = QImage::fromData(EditMaterialReader::encodePng(image), "PNG");
    if (decoded.isNull()) return std::nullopt;
    return decoded.convertToFormat(QImage::Format_RGBA8888);
}

embedder::Task<std::optional<MediaInfo>> probe(const QString& path) {
    try {
        co_return co_await EmbededPlugin::parseMediaInfo(path.toStdString());
    } catch (const std::exception& e) {
        qDebug().noquote() << "parseMediaInfo failed. path: " + path << e.what();
    }
    co_return std::nullopt;
}

}  // namespace

EditMaterialType getMaterialTypeFromFilename(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype point = name.lastIndexOf(QLatin1Char('.'));
    if (point < 0) return EditMaterialType::none;
    const QString extension = name.mid(point).toLower();
    for (const Extension& entry : kMaterialTypeTable)
        if (extension == QLatin1String(entry.suffix)) return entry.type;
    return EditMaterialType::none;
}

QImage EditMaterialReader::displayedThumbnail(const QImage& stored, const MediaInfo& info) {
    if (stored.isNull()) return stored;
    QImage shown = stored;
    const MediaInfo::PixelSize unturned = info.unturnedSize();
    if (unturned.width > 0 && unturned.height > 0) {
        // The height stays; the width follows the displayed proportions, up to the sample aspect's bound.
        const double exact = static_cast<double>(stored.height()) * unturned.width / unturned.height;
        const int width = static_cast<int>(std::clamp(std::round(exact), 1.0, 16.0 * stored.width()));
        if (width != stored.width())
            shown = shown.scaled(width, stored.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (info.rotation() % 360 != 0)
        shown = shown.transformed(QTransform().rotate(info.rotation()), Qt::FastTransformation);
    return shown;
}

QByteArray EditMaterialReader::encodePng(const QImage& image) {
    QByteArray bytes;
    if (image.isNull()) return bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

embedder::Task<std::shared_ptr<EditMaterialData>> EditMaterialReader::read(QString path,
                                                                           Thumbnails thumbnails) {
    const EditMaterialType type = getMaterialTypeFromFilename(path);
    const bool withThumbnail = thumbnails == Thumbnails::Read;
    // Only local regular files are media: a FIFO, a device or a network address named by a project is
    // never opened, neither here nor by the host.
    if (type != EditMaterialType::subtitle && !isLocalRegularFile(path)) {
        if (type == EditMaterialType::image) co_return std::make_shared<EditImageData>(path, nullptr);
        co_return nullptr;
    }
    switch (type) {
        case EditMaterialType::video: {
            std::optional<MediaInfo> info = co_await probe(path);
            if (!info) co_return nullptr;
            QByteArray thumbnail;
            if (withThumbnail) thumbnail = co_await readThumbnail(path);
            if (!thumbnail.isEmpty()) {
                const QImage stored = QImage::fromData(thumbnail, "PNG");
                const QImage shown = displayedThumbnail(stored, *info);
                if (shown.size() != stored.size() || info->rotation() != 0) thumbnail = encodePng(shown);
            }
            auto material = std::make_shared<EditMediaData>(type, path, std::move(info));
            material->setThumbnail(thumbnail);
            co_return material;
        }
        case EditMaterialType::image: {
            const PictureRead read = co_await readPictureAside(path, thumbnails);
            if (!read.picture) Logger::loge(read.error.toStdString());
            auto material = std::make_shared<EditImageData>(path, read.picture);
            material->setThumbnail(read.thumbnail);
            co_return material;
        }
        case EditMaterialType::music:
        case EditMaterialType::audio: {
            std::optional<MediaInfo> info = co_await probe(path);
            if (!info) co_return nullptr;
            auto material = std::make_shared<EditMediaData>(type, path, std::move(info));
            if (withThumbnail)
                material->setThumbnail(assetOrNothing("assets/images/resource/thumbnail_audio.png"));
            co_return material;
        }
        case EditMaterialType::subtitle: {
            auto material = std::make_shared<EditMaterialData>(type, path);
            if (withThumbnail)
                material->setThumbnail(assetOrNothing("assets/images/resource/thumbnail_subtitle.png"));
            co_return material;
        }
        case EditMaterialType::none:
            break;
    }
    co_return nullptr;
}

embedder::Task<QByteArray> EditMaterialReader::readThumbnail(QString path) {
    try {
        const std::optional<RgbaImage> picture = co_await EmbededPlugin::readThumbnail(path.toStdString());
        if (picture) co_return encodePng(toQImage(*picture));
    } catch (const std::exception& e) {
        qDebug().noquote() << "readThumbnail failed. path: " + path << e.what();
    }
    co_return QByteArray();
}

std::optional<QImage> EditMaterialReader::parseGif(const std::vector<GifFrame>& frames, std::int64_t time) {
    if (time < 0 || frames.empty()) {
        qDebug().noquote() << "readGif decode failed. : "
                           << (time < 0 ? QStringLiteral("negative time") : QStringLiteral("no frame"));
        return std::nullopt;
    }
    std::int64_t end = 0;
    const GifFrame* shown = &frames.back();
    for (const GifFrame& frame : frames) {
        end += frame.duration;
        if (end > time) {
            shown = &frame;
            break;
        }
    }
    std::optional<QImage> picture = asRgba(shown->image);
    if (!picture) qDebug().noquote() << "readGif decode failed. : the frame does not encode";
    return picture;
}

std::optional<QImage> EditMaterialReader::parseSvg(rlottie::Animation& composition, std::int64_t time) {
    std::size_t width = 0;
    std::size_t height = 0;
    composition.size(width, height);
    const auto length = static_cast<std::int64_t>(composition.duration() * 1000);
    if (width == 0 || height == 0 || length <= 0 || time < 0) {
        qDebug().noquote() << "readSVG decode failed. : an empty composition or a negative time";
        return std::nullopt;
    }
    QImage canvas(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    rlottie::Surface surface(reinterpret_cast<std::uint32_t*>(canvas.bits()), width, height,
                             static_cast<std::size_t>(canvas.bytesPerLine()));
    const double position = static_cast<double>(time) / static_cast<double>(length);
    composition.renderSync(composition.frameAtPos(position), surface);
    std::optional<QImage> picture = asRgba(canvas);
    if (!picture) qDebug().noquote() << "readSVG decode failed. : the picture does not encode";
    return picture;
}

}  // namespace cutloom
