#pragma once

#include <cstdint>

#include <QString>

#include "drawable/decoder_slot.h"
#include "drawable/edit_graphics_slice.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "embeded_plugin/video_decoder.h"

namespace cutloom {

// A sticker of the built-in library whose file is an animated GIF, on an image track: the animation loops
// for as long as the slice lasts. Its pictures come from a host video decoder on the file (the host decodes
// GIF like any video), opened by the first read and closed when the cursor leaves the sticker and its
// transitions; each arrives as an RGBA texture drawn with "rgba_crop", so crop, opacity and adjustments
// apply as on every visual slice. A sticker whose length or size is 0 stays on its track without entering
// the scene.
class EditGifSlice : public EditGraphicsSlice {
  public:
    // What the sticker library (or a project file, after open()) knows of the animation.
    struct Sticker {
        QString path;  // ".gif" (or ".json" for EditSvgSlice)
        QString name;
        std::int64_t sourceDuration = 0;  // ms of one loop
        int width = 0;                    // px of the pictures
        int height = 0;
    };

    // A negative offset becomes 0. The item (the animation's size, program "rgba") shows its first picture
    // as soon as the host delivers it.
    EditGifSlice(std::int64_t duration, std::int64_t start, const Sticker& sticker, std::int64_t offset = 0);
    ~EditGifSlice() override;

    EditSliceType type() const override { return EditSliceType::image; }
    std::shared_ptr<EditSlice> copy() const override;
    // Length and both sides at least 1.
    bool isExists() const override;
    nimbic::Size originSize() const override;

    const QString& path() const { return path_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    std::int64_t sourceDuration() const { return sourceDuration_; }
    int width() const { return width_; }
    int height() const { return height_; }
    // The animation time shown at the slice's start; never negative.
    std::optional<std::int64_t> offset() const override { return offset_; }
    void setOffset(std::int64_t offset) override;

    // For a sticker read from a project file, made with zero length and size: fills the animation's length
    // (ms) and size from the file; 0 when the file cannot be read.
    virtual embedder::Task<void> open();
    // Inside the sticker or the visible span of a transition at either end: the picture at sticker time
    // time - start + offset. Elsewhere the decoder is closed (waiting) and the picture goes.
    embedder::Task<void> updateFrame(std::int64_t time) override;
    // The picture at a sticker time, looped: t below 0 counts as 0, and t past one loop (strictly) wraps
    // modulo the loop's length, so the loop's own end still shows its last picture.
    virtual embedder::Task<void> readFrame(std::int64_t time);
    // Visible exactly inside the slice; the item leaves its drawing to a transition showing at either end.
    void updateGraphicsVisible(std::int64_t time) override;
    // Closes the decoder, waiting for the host.
    virtual embedder::Task<void> closeVideoDecoder();
    // The decoder closed (waiting), then the picture goes.
    embedder::Task<void> closeDecoder() override;
    // The decoder forgotten (its close sent without waiting) and the picture gone.
    void closeDecoderAsync() override;

    // Whether a host decoder is held (open, or refused and kept until closed).
    virtual bool holdsDecoder() const { return gifDecoder_.holds(); }
    // The time within one loop that a sticker time shows (see readFrame).
    std::int64_t loopTime(std::int64_t time) const;

  protected:
    // For EditSvgSlice: the same sticker with its own decoder kind.
    struct ForLottie {};
    EditGifSlice(ForLottie, std::int64_t duration, std::int64_t start, const Sticker& sticker,
                 std::int64_t offset);
    // The animation's length and size after open(); the buffers are rewritten with the new size.
    void setSource(std::int64_t sourceDuration, int width, int height);
    // Copies what every sticker copy keeps: item geometry and the look.
    void copyStickerFrom(const EditGifSlice& source);
    const embedder::Lifetime& lifetime() const { return lifetime_; }

  private:
    QString path_;
    QString name_;
    std::int64_t offset_ = 0;
    std::int64_t sourceDuration_ = 0;
    int width_ = 0;
    int height_ = 0;
    DecoderSlot<VideoDecoder> gifDecoder_;
    embedder::Lifetime lifetime_;  // checked by the reads after each wait
};

}  // namespace cutloom
