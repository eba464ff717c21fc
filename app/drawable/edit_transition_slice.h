#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QString>

#include "drawable/edit_slice.h"
#include "embedder/task.h"
#include "nimbic/geometry.h"
#include "nimbic/gs_constant_buffer.h"
#include "nimbic/gs_filter.h"

namespace cutloom {

// A blend from the end of its left slice into the start of its right slice. It lives in the project's
// transition list, never on a track. Either slice may be missing (a transition dropped near one slice's end
// or start has only that one). The slices are held weakly: a transition never keeps a removed slice alive,
// and a slice that is gone reads as none.
//
// It draws through two filters of the media core, each as large as the canvas: the left one renders the left
// slice's item into its texture, the right one the right slice's, and the transition's own item (u_tex0 the
// left texture, u_tex1 the right one) shows both through the transition program, whose block reads
// {float progress at 0, float aspect at 4}. The filters are attached to the device only while the
// transition is visible, so the slices are rendered into its textures only for frames that show it; the
// visual slices it links point back to it (EditGraphicsSlice::startTransition / endTransition) and leave
// their drawing to it while it shows.
class EditTransitionSlice : public EditSlice {
  public:
    // The two 32-bit floats written to the item's buffer: progress at 0, aspect at 4.
    struct TransitionConstantData {
        float progress = 0;
        float aspect = 0;
    };
    static constexpr std::uint32_t kConstantDataSize = 64;

    // Makes the two filters and the item for a canvas of sceneSize (rounded to whole pixels), then links the
    // given slices. The item is invisible, never picked or hovered by the preview, and stacks with the left
    // slice's item (z of the left slice, else of the right one).
    EditTransitionSlice(std::int64_t duration, std::int64_t start, const QString& shader,
                        nimbic::Size sceneSize, const std::shared_ptr<EditSlice>& leftSlice = nullptr,
                        const std::shared_ptr<EditSlice>& rightSlice = nullptr);
    // Clears the back-links of its slices that still point to it.
    ~EditTransitionSlice() override;

    EditSliceType type() const override { return EditSliceType::transition; }

    // Re-linking: the slice it replaces loses its back-link to this transition, the new one (held weakly)
    // gets it, and the filter renders the new slice's item (none without a slice or an item). Setting the
    // slice it already has changes nothing.
    std::shared_ptr<EditSlice> leftSlice() const { return left_.lock(); }
    void setLeftSlice(const std::shared_ptr<EditSlice>& slice);
    std::shared_ptr<EditSlice> rightSlice() const { return right_.lock(); }
    void setRightSlice(const std::shared_ptr<EditSlice>& slice);

    // The gap between the two slices: right start - left end (negative when they overlap); 0 when either
    // slice is missing.
    std::int64_t dTime() const;
    // The transition shows during [start, start + duration + dTime) with both slices, else during
    // [start, start + duration): a gap between the slices stretches it until the right slice starts.
    std::int64_t visibleEnd() const;
    bool isVisibleAt(std::int64_t time) const { return start() <= time && time < visibleEnd(); }

    // The refresh's read step: a transition reads nothing (its slices' pictures are what it blends).
    embedder::Task<void> readFrame(std::int64_t time);
    // The item is visible exactly inside the visible span (nothing without an item); then the filters are
    // attached when it shows and detached when it does not, and while it shows the progress
    // (time - start) / duration (running past 1 across a gap) and the canvas aspect are written. Its linked
    // visual slices then stop or resume drawing themselves to match (the rule of EditGraphicsSlice), so a
    // transition removed (time -1) or restored under the cursor never leaves them hidden or drawn twice.
    void updateGraphicsVisible(std::int64_t time) override;

    // The shader program that draws the blend; also set on the item, where there is one.
    const QString& shader() const { return shader_; }
    void setShader(const QString& shader);
    // The canvas size the transition was made for.
    nimbic::Size sceneSize() const { return sceneSize_; }
    // Whether both filters are attached to the device (rendered every frame).
    bool filtersAttached() const { return filtersAttached_; }
    // What the item's buffer holds for a time inside the transition.
    TransitionConstantData constantDataAt(std::int64_t time) const;
    // The filters that render the left and the right slice's item into their output textures.
    const nimbic::GsFilter& leftFiler() const { return leftFiler_; }
    const nimbic::GsFilter& rightFiler() const { return rightFiler_; }

    // Timing stored at the start of a timeline drag, read when the drag ends; never saved.
    std::int64_t recordedGap() const { return recordedGap_; }
    void setRecordedGap(std::int64_t gap) { recordedGap_ = gap; }
    std::int64_t recordedLeadIn() const { return recordedLeadIn_; }
    void setRecordedLeadIn(std::int64_t leadIn) { recordedLeadIn_ = leadIn; }

  private:
    enum class Side { Left, Right };
    void link(Side side, const std::shared_ptr<EditSlice>& slice);
    void unlink(Side side, EditSlice* slice);
    void updateFilterAndProgress(std::int64_t time);

    QString shader_;
    nimbic::Size sceneSize_;
    std::weak_ptr<EditSlice> left_;
    std::weak_ptr<EditSlice> right_;
    std::int64_t recordedGap_ = 0;
    std::int64_t recordedLeadIn_ = 0;
    nimbic::GsFilter leftFiler_;
    nimbic::GsFilter rightFiler_;
    std::optional<nimbic::GsConstantBuffer> constantBuffer_;
    bool filtersAttached_ = false;
};

}  // namespace cutloom
