/*
 * Drives a video clip's picture and sound from two separately held decoders. updateFrame turns
 * timeline time into media time and either closes the video decoder or passes on to readFrame,
 * which opens it on demand, waits for a frame and hands its textures to the item. Because the
 * slice can be destroyed or its decoder closed during any wait, coroutines check the lifetime
 * token before touching members again.
 */
#include "drawable/edit_video_slice.h"

#include <algorithm>
#include <numbers>

#include "drawable/edit_transition_slice.h"
#include "nimbic/gs_item.h"

namespace cutloom {

EditVideoSlice::EditVideoSlice(std::int64_t duration, std::optional<MediaInfo> mediaInfo, const QString& path,
                               std::int64_t start)
    : EditGraphicsSlice(duration, start),
      path_(path),
      mediaInfo_(std::move(mediaInfo)),
      name_(fileNameOf(path)) {
    initConstantBuffer();
    // The parameter has been moved from, so the member is read. Degrees become radians: 90 gives
    // about 1.571.
    setMediaRotation(mediaInfo_ ? mediaInfo_->rotation() * std::numbers::pi / 180.0 : 0.0);
    updateConstantBuffer();
    const nimbic::Size size = originSize();
    nimbic::GsItem item = nimbic::GsItem::create(size.width, size.height);
    item.setVisible(false);
    // A kept aspect fits the whole picture's displayed proportions, which the decoder's pictures (stored
    // size: not turned, pixels not stretched) do not have.
    if (size.width > 0 && size.height > 0) item.cropSize(size);
    adoptItem(std::move(item));
}

EditVideoSlice::~EditVideoSlice() = default;

nimbic::Size EditVideoSlice::originSize() const {
    if (!mediaInfo_) return {};
    return {static_cast<double>(mediaInfo_->width()), static_cast<double>(mediaInfo_->height())};
}

void EditVideoSlice::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, kMaxVolume);
}

std::shared_ptr<EditSlice> EditVideoSlice::copy() const {
    // Decoders and pictures are not copied; the new slice opens its own on its first read.
    auto made = std::make_shared<EditVideoSlice>(duration(), mediaInfo_, path_, start());
    made->offset_ = offset_;
    made->setVolume(volume_);
    made->mute_ = mute_;
    made->name_ = name_;
    made->copyItemGeometryFrom(*this);
    made->copyLookFrom(*this);
    return made;
}

embedder::Task<void> EditVideoSlice::updateFrame(std::int64_t time) {
    if (!gsItem()) co_return;
    if (!covers(time) && !insideTransition(time)) {
        co_await video_.close();
        co_return;
    }
    // With start 2000 and offset 500, time 3000 reads media time 1500.
    co_await readFrame(time - start() + offset_);
}

embedder::Task<void> EditVideoSlice::readFrame(std::int64_t mediaTime) {
    if (!mediaInfo_) co_return;
    const embedder::LifetimeToken alive = lifetime_.token();
    const MediaInfo info = *mediaInfo_;
    // Taken before the first wait, so a close during either wait changes the count and the late
    // frame is recognised.
    const std::uint64_t closes = video_.closes();
    const std::uint64_t read = beginFrameRead();
    const DecoderSlot<VideoDecoder>::Open open = [info] { return VideoDecoder::create(info); };
    const VideoDecoder* decoder = co_await video_.acquire(open);
    if (!alive || !decoder || !decoder->valid()) co_return;
    // In a transition before the slice the time can be negative: start 2000, offset 0 and time
    // 1800 give -200, which reads the first picture.
    const std::int64_t at = std::clamp<std::int64_t>(mediaTime, 0, info.duration() / 1000);
    const std::int32_t format = info.pixelFormat() == MediaInfo::kPixelFormatRgba
                                    ? VideoDecoder::kFormatRgba
                                    : VideoDecoder::kFormatYuv420p;
    std::optional<VideoFrame> frame = co_await decoder->readPixel(at, format);
    // A frame that arrives after the slice closed its decoder (the cursor left meanwhile) is dropped: an
    // item off screen keeps no picture.
    if (!alive || !frame || video_.closes() != closes) co_return;
    // Chosen by the format the frame arrived in, not the one requested.
    const char* shader = frame->pixelFormat() == VideoDecoder::kFormatRgba ? "rgba_crop" : "i420_bt709";
    showPicture(read, frame->texture(0), frame->texture(1), frame->texture(2), shader);
    frame->destroy();  // the items keep references of their own
}

void EditVideoSlice::updateGraphicsVisible(std::int64_t time) {
    // Returning early keeps the textures, since a showing transition still renders this item
    // through its filter.
    if (updateVisibilityBesideTransitions(time)) return;
    const nimbic::GsItem* item = gsItem();
    if (item && !item->isVisible()) clearTextures();
}

embedder::Task<std::optional<AudioSamples>> EditVideoSlice::readAudioSamples(std::int64_t time,
                                                                             std::int64_t length) {
    return audio_.read(mediaInfo_, start(), duration(), offset_, time, length);
}

embedder::Task<void> EditVideoSlice::closeDecoder() {
    const embedder::LifetimeToken alive = lifetime_.token();
    co_await audio_.close();
    // The slice may have gone during the wait, so video_ must not be touched before this check.
    if (!alive) co_return;
    co_await video_.close();
    if (!alive) co_return;
    clearTextures();
}

void EditVideoSlice::closeDecoderAsync() {
    audio_.closeAsync();
    video_.closeAsync();
}

}  // namespace cutloom
