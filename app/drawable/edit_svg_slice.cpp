/*
 * Plays a Lottie sticker by asking a host decoder for single pictures and handing their textures
 * to the sticker's item. readFrame opens the decoder through one slot on demand, and both close
 * methods go through the same slot. Reads are coroutines that may resume after the slice is gone
 * or its decoder closed, so each takes its lifetime token and counters before waiting and checks
 * them afterwards. Length and size come from open, which uses a separate decoder and leaves the
 * slot alone.
 */
#include "drawable/edit_svg_slice.h"

#include <QtGlobal>
#include <cmath>
#include <exception>

#include "nimbic/gs_item.h"

namespace cutloom {

EditSvgSlice::EditSvgSlice(std::int64_t duration, std::int64_t start, const Sticker& sticker,
                           std::int64_t offset)
    : EditGifSlice(ForLottie{}, duration, start, sticker, offset) {
    if (const nimbic::GsItem* item = gsItem()) item->setSize(originSize());
    readFrame(0).detach();  // the first picture at once
}

EditSvgSlice::~EditSvgSlice() = default;

std::shared_ptr<EditSlice> EditSvgSlice::copy() const {
    // The known length and size travel in the new Sticker, so the copy can compute positions
    // without waiting for open().
    auto made = std::make_shared<EditSvgSlice>(duration(), start(),
                                               Sticker{path(), name(), sourceDuration(), width(), height()},
                                               offset().value_or(0));
    made->copyStickerFrom(*this);
    return made;
}

embedder::Task<void> EditSvgSlice::open() {
    const embedder::LifetimeToken alive = lifetime().token();
    std::int64_t length = 0;
    nimbic::Size size;
    try {
        LottieDecoder decoder = co_await LottieDecoder::create(path().toStdString());
        if (decoder.valid()) {
            length = co_await decoder.duration();
            size = co_await decoder.size();
        }
        co_await decoder.destroy();
    } catch (const std::exception& e) {
        qWarning("Lottie sticker %s not opened: %s", qPrintable(path()), e.what());
        // A throw between the two reads would leave a length without a size, so both go back to 0
        // before setSource.
        length = 0;
        size = {};
    }
    if (!alive) co_return;
    setSource(length, static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
}

double EditSvgSlice::positionAt(std::int64_t time) const {
    if (sourceDuration() <= 0) return 0;
    // A loop time of 500 ms in a 2000 ms animation gives 0.25.
    return static_cast<double>(loopTime(time)) / static_cast<double>(sourceDuration());
}

embedder::Task<void> EditSvgSlice::readFrame(std::int64_t time) {
    const embedder::LifetimeToken alive = lifetime().token();
    const std::string path = this->path().toStdString();
    const double position = positionAt(time);
    // Taken before the decoder is acquired, so that a close during opening drops the frame just as
    // one during reading does.
    const std::uint64_t closes = lottieDecoder_.closes();
    const std::uint64_t read = beginFrameRead();
    const DecoderSlot<LottieDecoder>::Open open = [path] { return LottieDecoder::create(path); };
    const LottieDecoder* decoder = co_await lottieDecoder_.acquire(open);
    if (!alive || !decoder || !decoder->valid()) co_return;
    std::optional<LottieFrame> frame = co_await decoder->readPixel(position);
    // A frame that arrives after the sticker closed its decoder is dropped (the cursor left meanwhile).
    if (!alive || !frame || lottieDecoder_.closes() != closes) co_return;
    showPicture(read, frame->texture(0), frame->texture(1), frame->texture(2), "bgra_crop");
    frame->destroy();  // the items keep references of their own
}

embedder::Task<void> EditSvgSlice::closeVideoDecoder() {
    return lottieDecoder_.close();
}

void EditSvgSlice::closeDecoderAsync() {
    lottieDecoder_.closeAsync();
    clearTextures();
}

}  // namespace cutloom
