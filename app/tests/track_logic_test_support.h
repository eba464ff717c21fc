#pragma once

// Shared pieces of the timeline logic tests: a real project on the media core (from the model tests), slices
// of every kind the timeline tells apart with the fields their kinds will carry, the facts source that reads
// them, and short builders for tracks, slices and transitions.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "model_test_support.h"
#include "ui/widget/track/logic/slice_facts_source.h"
#include "undo/change_stack.h"

namespace tracklogictest {

using namespace cutloom;

// A slice standing in for the media kinds: the slice type, the in-point where the kind has one, and the
// fields the timeline reads of the kind.
class KindSlice : public EditSlice {
  public:
    KindSlice(SliceKind kind, std::int64_t start, std::int64_t duration) : EditSlice(duration, start) {
        facts.kind = kind;
        if (kind == SliceKind::video || kind == SliceKind::sticker || kind == SliceKind::audio) inPoint_ = 0;
    }

    EditSliceType type() const override {
        switch (facts.kind) {
            case SliceKind::video:
                return EditSliceType::video;
            case SliceKind::image:
            case SliceKind::sticker:
                return EditSliceType::image;
            case SliceKind::text:
                return EditSliceType::text;
            case SliceKind::audio:
                return EditSliceType::music;
            case SliceKind::transition:
                return EditSliceType::transition;
            case SliceKind::other:
                return EditSliceType::unknow;
        }
        return EditSliceType::unknow;
    }
    std::optional<std::int64_t> offset() const override { return inPoint_; }
    void setOffset(std::int64_t offset) override {
        if (inPoint_) inPoint_ = offset;
    }

    SliceFacts facts;

  private:
    std::optional<std::int64_t> inPoint_;
};

// Reads the fields of KindSlice; other slices get what their base tells.
class KindFacts : public SliceFactsSource {
  public:
    SliceFacts describe(const EditSlice& slice) const override {
        if (const auto* kind = dynamic_cast<const KindSlice*>(&slice)) return kind->facts;
        return SliceFactsSource::describe(slice);
    }
};

inline std::shared_ptr<KindSlice> kindSlice(const char* label, SliceKind kind, std::int64_t start,
                                            std::int64_t duration) {
    auto slice = std::make_shared<KindSlice>(kind, start, duration);
    slice->setUuid(QString::fromLatin1(label));
    return slice;
}

// A video slice with media information of the given length (ms) and in-point.
inline std::shared_ptr<KindSlice> videoSlice(const char* label, std::int64_t start, std::int64_t duration,
                                             std::int64_t mediaMs, std::int64_t inPoint = 0) {
    auto slice = kindSlice(label, SliceKind::video, start, duration);
    slice->facts.media = SliceMedia{mediaMs * 1000, 1920, 1080};
    slice->facts.pictureSize = PictureSize{1920, 1080};
    slice->setOffset(inPoint);
    return slice;
}

// A real project with its default tracks; helpers add extra tracks and put slices on tracks directly.
class ProjectFixture : public modeltest::MediaCoreTest {
  public:
    EditProject* project() const { return project_.get(); }

  protected:
    std::shared_ptr<EditTrack> track(EditTrackType type, int index = 0) const {
        return project_->getTypeTracks(type).at(index);
    }
    std::shared_ptr<EditTrack> addExtraTrack(EditTrackType type) {
        auto change = project_->addTrack(type);
        auto made = change->track();
        change->execute();
        return made;
    }
    template <typename Slice>
    std::shared_ptr<Slice> put(EditTrackType type, std::shared_ptr<Slice> slice, int trackIndex = 0) {
        track(type, trackIndex)->addEditSlice(slice);
        return slice;
    }
    std::shared_ptr<EditTransitionSlice> join(std::int64_t start, std::int64_t duration,
                                              const std::shared_ptr<EditSlice>& left,
                                              const std::shared_ptr<EditSlice>& right) {
        auto made = std::make_shared<EditTransitionSlice>(duration, start, QStringLiteral("clip_banding"),
                                                          nimbic::Size{1280, 720}, left, right);
        project_->addTransitionItem(made);
        return made;
    }

    std::unique_ptr<EditProject> project_ =
        modeltest::deviceReady() ? std::make_unique<EditProject>() : nullptr;
    KindFacts facts_;
};

}  // namespace tracklogictest
