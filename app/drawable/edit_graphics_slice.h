#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <QRectF>

#include "drawable/edit_slice.h"
#include "nimbic/geometry.h"
#include "nimbic/gs_constant_buffer.h"

namespace nimbic {
class GsTexture;
}

namespace cutloom {

class EditTransitionSlice;

// The base of every slice shown on the canvas (video, still image, stickers, subtitle): the source crop
// rectangle, the opacity and six colour adjustments, and the two constant buffers that carry them to the
// slice programs ("rgba_crop", "i420_bt709", "bgra_crop"): one for the slice's own item, one for the crop
// editor's preview item. It also holds the links back to the transitions at its two ends, which the
// transitions set and clear.
class EditGraphicsSlice : public EditSlice {
  public:
    // The record written to both buffers: 14 32-bit floats, 56 bytes in the native byte order, laid out as
    // the programs' std140 block reads it (vec2 origin_size at 0, vec2 crop_origin at 8, vec2 crop_size at
    // 16, then transparency, contrast, brightness, highlight, hue, temperature, saturation, media_rotation
    // at 24 to 52).
    using ConstantData = std::array<float, 14>;
    // The size the buffers are made with; the last 8 bytes are never written.
    static constexpr std::uint32_t kConstantDataSize = 64;

    ~EditGraphicsSlice() override;

    // The size in pixels of the source picture as shown (a video's after its rotation).
    virtual nimbic::Size originSize() const = 0;

    // The visible part of the source picture, in source pixels (left, top, right, bottom); the whole picture
    // at first. Setting it also sets the item's crop size and rewrites both buffers.
    QRectF cropRect() const { return cropRect_; }
    void setCropRect(const QRectF& rect);
    // Opacity 0..255 (255 opaque) and the six adjustments (0 neutral); each setter rewrites both buffers.
    // No range check here: the property panels keep the ranges.
    int translucent() const { return translucent_; }
    void setTranslucent(int value);
    int contrast() const { return contrast_; }
    void setContrast(int value);
    int brightness() const { return brightness_; }
    void setBrightness(int value);
    int highlight() const { return highlight_; }
    void setHighlight(int value);
    int hue() const { return hue_; }
    void setHue(int value);
    int temperature() const { return temperature_; }
    void setTemperature(int value);
    int saturation() const { return saturation_; }
    void setSaturation(int value);
    // The opacity and the six adjustments in the order of their setters (contrast, brightness, highlight,
    // hue, temperature, saturation), set at once with one rewrite of the buffers (a project being opened
    // sets them on thousands of slices).
    struct Look {
        int translucent = 255;
        std::array<int, 6> adjustments{};
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look() const;
    void setLook(const Look& look);
    // The source picture's rotation in radians: a video's from its media information, 0 for other kinds.
    double mediaRotation() const { return mediaRotation_; }

    // What the slice's buffer holds: origin size, crop origin and size, (255 - translucent) / 255, contrast
    // / 50, brightness / 100, highlight, hue, temperature and saturation / 50, the media rotation.
    ConstantData constantData() const;
    // What the crop-preview buffer holds: the whole picture, opaque and unadjusted, with the media rotation.
    ConstantData cropPreviewConstantData() const;

    // The crop editor's preview item while the crop editor shows this slice, or null. Setting an item gives
    // it the crop-preview buffer; the kinds that show changing pictures put each new picture on it too.
    const std::shared_ptr<const nimbic::GsItem>& cropPreviewItem() const { return cropPreviewItem_; }
    void setCropPreviewItem(std::shared_ptr<const nimbic::GsItem> item);

    // The transition that ends at this slice's start (this slice is its right slice) and the one that starts
    // at its end (its left slice); null when none. Set and cleared by the transitions.
    std::shared_ptr<EditTransitionSlice> startTransition() const;
    std::shared_ptr<EditTransitionSlice> endTransition() const;

  protected:
    // Opacity 255, adjustments 0, media rotation 0; the kind's constructor then calls initConstantBuffer()
    // once its picture size is known.
    EditGraphicsSlice(std::int64_t duration, std::int64_t start);

    // The crop becomes the whole picture; the slice's buffer is made and written (the crop preview's is made
    // when the crop editor first shows the slice: few slices ever need one, and opening makes thousands).
    void initConstantBuffer();
    void setMediaRotation(double radians);
    // Writes the slice's record and, once there is one, the crop-preview record into their buffers.
    void updateConstantBuffer() const;
    // Gives a new item the slice's buffer and makes it the slice's item (z of the slice's band).
    void adoptItem(nimbic::GsItem item);

    // Whether the time lies in the visible span of the transition before or after the slice, where a video
    // or sticker keeps showing its media past its own span.
    bool insideTransition(std::int64_t time) const;
    // The base visibility rule, then drawUnlessTransitionShows(). Answers whether a transition showed.
    bool updateVisibilityBesideTransitions(std::int64_t time);
    // Empties the item's four texture slots (the picture goes).
    void clearTextures() const;
    // Frame reads of one slice overlap (the project's refresh, a change's refresh) and their answers may
    // arrive in any order: each read takes a number when it begins, and its picture is shown only when no
    // later read's picture was shown before it arrived.
    std::uint64_t beginFrameRead() { return ++frameReads_; }
    // Puts the picture of that read on the item and, while the crop editor shows the slice, on its preview
    // item too; false (nothing shown) for a picture older than the one shown.
    bool showPicture(std::uint64_t read, const nimbic::GsTexture* texture0, const nimbic::GsTexture* texture1,
                     const nimbic::GsTexture* texture2, const char* shader);

    // Puts a slice program ("rgba_crop", "i420_bt709", "bgra_crop"; others go as they are) on the slice's
    // item or its crop-preview item: the program's plain variant wherever the picture is drawn unadjusted
    // (the preview item, or all six adjustments neutral), which gives the same picture for less work per
    // pixel. The slice's own item is re-pointed whenever the adjustments change.
    void showProgram(const nimbic::GsItem& item, const std::string& program) const;

    // For copies: the item's position, size, keep-aspect flag and rotation (when both have items).
    void copyItemGeometryFrom(const EditGraphicsSlice& source) const;
    // For copies: the crop, the opacity and the six adjustments, through their setters.
    void copyLookFrom(const EditGraphicsSlice& source);

  private:
    friend class EditTransitionSlice;

    // The one rule for a slice beside its transitions: while the item of a transition at either end is
    // visible, the slice's item stops drawing itself (the transition's filters draw it into their textures,
    // so each picture is drawn once); otherwise it draws. Applied by the slice's own visibility step and by
    // its transitions whenever theirs changes (a transition removed or restored while the cursor is inside
    // it). Answers whether a transition shows. Under the device lock.
    bool drawUnlessTransitionShows() const;

    // Stores one of the look's values, rewrites both buffers and re-points the item's program.
    void setLookValue(int& field, int value);
    void lookChanged();
    bool adjusted() const;

    std::shared_ptr<const nimbic::GsItem> cropPreviewItem_;
    QRectF cropRect_;
    std::optional<nimbic::GsConstantBuffer> constantBuffer_;
    std::optional<nimbic::GsConstantBuffer> cropPreviewConstantBuffer_;
    // Set and cleared by the transitions (a transition clears its links when it goes).
    EditTransitionSlice* startTransition_ = nullptr;
    EditTransitionSlice* endTransition_ = nullptr;
    std::uint64_t frameReads_ = 0;
    std::uint64_t shownRead_ = 0;
    // The program last put on the slice's own item (before the variant choice); mutable as the kinds put it
    // on from their const upload paths.
    mutable std::string program_;
    int translucent_ = 255;
    int contrast_ = 0;
    int brightness_ = 0;
    int highlight_ = 0;
    int hue_ = 0;
    int temperature_ = 0;
    int saturation_ = 0;
    double mediaRotation_ = 0;
};

}  // namespace cutloom
