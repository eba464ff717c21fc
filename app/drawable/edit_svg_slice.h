#pragma once

#include <cstdint>

#include "drawable/decoder_slot.h"
#include "drawable/edit_gif_slice.h"
#include "embeded_plugin/lottie_decoder.h"

namespace cutloom {

// A sticker whose file is a Lottie animation (".json"), rendered frame by frame by a host Lottie decoder:
// opened by the first read, closed when the cursor leaves the sticker and its transitions. Each frame is a
// premultiplied BGRA texture drawn with "bgra_crop".
class EditSvgSlice : public EditGifSlice {
  public:
    // As a GIF sticker; the item takes the animation's size, and the first frame is asked for at once.
    EditSvgSlice(std::int64_t duration, std::int64_t start, const Sticker& sticker, std::int64_t offset = 0);
    ~EditSvgSlice() override;

    std::shared_ptr<EditSlice> copy() const override;

    // Fills the length (ms) and the size (rounded) from a decoder of its own, closed again afterwards;
    // 0 when the file does not load.
    embedder::Task<void> open() override;
    // The frame at position loopTime(time) / length (0 at the loop's start, 1 at its end).
    embedder::Task<void> readFrame(std::int64_t time) override;
    embedder::Task<void> closeVideoDecoder() override;
    void closeDecoderAsync() override;
    bool holdsDecoder() const override { return lottieDecoder_.holds(); }

    // The animation position a sticker time shows; 0 for a sticker of length 0.
    double positionAt(std::int64_t time) const;

  private:
    DecoderSlot<LottieDecoder> lottieDecoder_;
};

}  // namespace cutloom
