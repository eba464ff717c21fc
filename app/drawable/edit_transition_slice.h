#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "drawable/edit_slice.h"
#include "embedder/task.h"
#include "nimbic/geometry.h"

namespace cutloom {

// A blend from the end of its left slice into the start of its right slice. It lives in the project's
// transition list, never on a track. Either slice may be missing (a transition dropped near one slice's end
// or start has only that one). The slices are held weakly: a transition never keeps a removed slice alive,
// and a slice that is gone reads as none.
class EditTransitionSlice : public EditSlice {
  public:
    EditTransitionSlice(std::int64_t duration, std::int64_t start, const QString& shader,
                        nimbic::Size sceneSize, const std::shared_ptr<EditSlice>& leftSlice = nullptr,
                        const std::shared_ptr<EditSlice>& rightSlice = nullptr);

    EditSliceType type() const override { return EditSliceType::transition; }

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
    // The item is visible exactly inside the visible span; nothing without an item.
    void updateGraphicsVisible(std::int64_t time) override;

    // The shader program that draws the blend; also set on the item, where there is one.
    const QString& shader() const { return shader_; }
    void setShader(const QString& shader);
    // The canvas size the transition was made for.
    nimbic::Size sceneSize() const { return sceneSize_; }

    // Timing stored at the start of a timeline drag, read when the drag ends; never saved.
    std::int64_t recordedGap() const { return recordedGap_; }
    void setRecordedGap(std::int64_t gap) { recordedGap_ = gap; }
    std::int64_t recordedLeadIn() const { return recordedLeadIn_; }
    void setRecordedLeadIn(std::int64_t leadIn) { recordedLeadIn_ = leadIn; }

  private:
    QString shader_;
    nimbic::Size sceneSize_;
    std::weak_ptr<EditSlice> left_;
    std::weak_ptr<EditSlice> right_;
    std::int64_t recordedGap_ = 0;
    std::int64_t recordedLeadIn_ = 0;
};

}  // namespace cutloom
