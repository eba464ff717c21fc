/*
 * Turns a cursor time into a picture of a looping animation and puts it on the slice's scene item.
 * updateFrame decides whether the time needs a picture at all; readFrame wraps it into one loop,
 * gets the decoder from the slot, reads the frame and passes its textures to showPicture. The
 * slice may go while a coroutine waits, so a lifetime token is taken before the wait and checked
 * before members are touched again.
 */
#include "drawable/edit_gif_slice.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "embeded_plugin/embeded_plugin.h"
#include "nimbic/gs_item.h"

namespace cutloom {

namespace {

// The host decodes GIF files like any video: probe the file, then a decoder on its video stream.
embedder::Task<VideoDecoder> openGif(std::string path) {
    const std::optional<MediaInfo> info = co_await EmbededPlugin::parseMediaInfo(std::move(path));
    if (!info) co_return VideoDecoder(0);
    co_return co_await VideoDecoder::create(*info);
}

}  // namespace

EditGifSlice::EditGifSlice(std::int64_t duration, std::int64_t start, const Sticker& sticker,
                           std::int64_t offset)
    : EditGifSlice(ForLottie{}, duration, start, sticker, offset) {
    // Only this constructor reads: a virtual call made during construction reaches this class's
    // readFrame, not a subclass's, so the ForLottie one starts none.
    readFrame(0).detach();  // the first picture at once
}

EditGifSlice::EditGifSlice(ForLottie, std::int64_t duration, std::int64_t start, const Sticker& sticker,
                           std::int64_t offset)
    : EditGraphicsSlice(duration, start),
      path_(sticker.path),
      name_(sticker.name),
      offset_(std::max<std::int64_t>(offset, 0)),
      sourceDuration_(sticker.sourceDuration),
      width_(sticker.width),
      height_(sticker.height) {
    // Needs width_ and height_ already set, as the crop starts as the whole picture, and must come
    // before adoptItem, which attaches only an existing buffer.
    initConstantBuffer();
    nimbic::GsItem item = nimbic::GsItem::create(width_, height_);
    item.setVisible(false);
    item.setShader("rgba");
    adoptItem(std::move(item));
}

EditGifSlice::~EditGifSlice() = default;

bool EditGifSlice::isExists() const {
    return sourceDuration_ >= 1 && width_ >= 1 && height_ >= 1;
}

nimbic::Size EditGifSlice::originSize() const {
    return {static_cast<double>(width_), static_cast<double>(height_)};
}

void EditGifSlice::setOffset(std::int64_t offset) {
    offset_ = std::max<std::int64_t>(offset, 0);
}

void EditGifSlice::setSource(std::int64_t sourceDuration, int width, int height) {
    sourceDuration_ = sourceDuration;
    width_ = width;
    height_ = height;
    updateConstantBuffer();
}

void EditGifSlice::copyStickerFrom(const EditGifSlice& source) {
    copyItemGeometryFrom(source);
    copyLookFrom(source);
}

std::shared_ptr<EditSlice> EditGifSlice::copy() const {
    auto made = std::make_shared<EditGifSlice>(
        duration(), start(), Sticker{path_, name_, sourceDuration_, width_, height_}, offset_);
    made->copyStickerFrom(*this);
    return made;
}

embedder::Task<void> EditGifSlice::open() {
    const embedder::LifetimeToken alive = lifetime_.token();
    std::optional<MediaInfo> info;
    try {
        info = co_await EmbededPlugin::parseMediaInfo(path_.toStdString());
    } catch (const std::exception& e) {
        qWarning("GIF sticker %s not probed: %s", qPrintable(path_), e.what());
    }
    if (!alive) co_return;
    if (!info || info->width() <= 0 || info->height() <= 0) {
        setSource(0, 0, 0);
        co_return;
    }
    // The probed length is divided down to ms: 2,400,000 gives 2,400, and anything under 1,000
    // gives 0, which isExists() refuses.
    setSource(info->duration() / 1000, info->width(), info->height());
}

// With a loop of 1,000 ms, 1,000 stays 1,000, 1,001 becomes 1 and 2,500 becomes 500. A length of 0
// skips the modulo and so a division by zero.
std::int64_t EditGifSlice::loopTime(std::int64_t time) const {
    std::int64_t t = std::max<std::int64_t>(time, 0);
    if (sourceDuration_ > 0 && t > sourceDuration_) t %= sourceDuration_;
    return t;
}

embedder::Task<void> EditGifSlice::updateFrame(std::int64_t time) {
    if (!gsItem()) co_return;
    if (!covers(time) && !insideTransition(time)) {
        const embedder::LifetimeToken alive = lifetime_.token();
        co_await closeVideoDecoder();
        if (alive) clearTextures();
        co_return;
    }
    // With start 5,000 and offset 200, time 5,300 reads 500. In a transition before the start the
    // result can be negative, which loopTime turns into 0.
    co_await readFrame(time - start() + offset_);
}

embedder::Task<void> EditGifSlice::readFrame(std::int64_t time) {
    const embedder::LifetimeToken alive = lifetime_.token();
    const std::string path = path_.toStdString();
    const std::int64_t at = loopTime(time);
    const std::uint64_t closes = gifDecoder_.closes();
    const std::uint64_t read = beginFrameRead();
    const DecoderSlot<VideoDecoder>::Open open = [path] { return openGif(path); };
    const VideoDecoder* decoder = co_await gifDecoder_.acquire(open);
    // alive comes first: the slot goes with the slice, so decoder must not be looked at once the
    // slice is gone.
    if (!alive || !decoder || !decoder->valid()) co_return;
    std::optional<VideoFrame> frame = co_await decoder->readPixel(at, VideoDecoder::kFormatRgba);
    // A picture that arrives after the sticker closed its decoder is dropped (the cursor left meanwhile).
    if (!alive || !frame || gifDecoder_.closes() != closes) co_return;
    showPicture(read, frame->texture(0), frame->texture(1), frame->texture(2), "rgba_crop");
    frame->destroy();  // the items keep references of their own
}

void EditGifSlice::updateGraphicsVisible(std::int64_t time) {
    updateVisibilityBesideTransitions(time);
}

embedder::Task<void> EditGifSlice::closeVideoDecoder() {
    return gifDecoder_.close();
}

embedder::Task<void> EditGifSlice::closeDecoder() {
    const embedder::LifetimeToken alive = lifetime_.token();
    co_await closeVideoDecoder();
    if (alive) clearTextures();
}

void EditGifSlice::closeDecoderAsync() {
    // No wait happens here, so the members are still there and no token is needed.
    gifDecoder_.closeAsync();
    clearTextures();
}

}  // namespace cutloom
