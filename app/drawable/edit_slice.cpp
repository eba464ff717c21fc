#include "drawable/edit_slice.h"

#include "drawable/edit_time.h"
#include "drawable/timeline_index.h"
#include "drawable/z_counter.h"

namespace cutloom {

namespace {

constexpr std::int32_t kImageBand = 1'000'000;
constexpr std::int32_t kTextBand = 2'000'000;

}  // namespace

EditSlice::EditSlice(std::int64_t duration, std::int64_t start) : start_(start), duration_(duration) {
    ++zCounter();
}

EditSlice::~EditSlice() = default;

void EditSlice::setStart(std::int64_t start) {
    // A transition's start is a frame in project files (its length is kept in ms): it goes to the grid time
    // that a file gives back.
    if (type() == EditSliceType::transition) start = snapToFrame(start);
    if (start == start_) return;
    const std::int64_t oldStart = start_;
    const std::int64_t oldDuration = duration_;
    // A slice spans whole frames: moved, it keeps them, and its length in ms follows the 33/33/34 ms steps
    // of the grid, so that its end stays on the grid too.
    if (type() != EditSliceType::transition)
        duration_ = lengthOfFrames(start, nearestFrame(start_ + duration_) - nearestFrame(start_));
    start_ = start;
    if (index_) index_->spanChanged(*this, oldStart, oldDuration);
}

void EditSlice::setDuration(std::int64_t duration) {
    if (duration == duration_) return;
    const std::int64_t oldDuration = duration_;
    duration_ = duration;
    if (index_) index_->spanChanged(*this, start_, oldDuration);
}

void EditSlice::setSelected(bool selected) {
    selected_ = selected;
    if (item_) item_->setSelected(selected);
}

void EditSlice::setGsItem(nimbic::GsItem item) {
    item_.emplace(std::move(item));
    switch (type()) {
        case EditSliceType::video:
            item_->setZ(zCounter());
            break;
        case EditSliceType::image:
            item_->setZ(zCounter() + kImageBand);
            break;
        case EditSliceType::text:
            item_->setZ(zCounter() + kTextBand);
            break;
        default:
            break;
    }
}

std::int32_t EditSlice::z() const {
    return item_ ? item_->z() : -1;
}

void EditSlice::setZ(std::int32_t z) const {
    if (item_) item_->setZ(z);
}

std::shared_ptr<EditSlice> EditSlice::copy() const {
    return std::make_shared<EditSlice>(duration_, start_);
}

embedder::Task<void> EditSlice::updateFrame(std::int64_t /*time*/) {
    co_return;
}

void EditSlice::updateGraphicsVisible(std::int64_t time) {
    if (item_) item_->setVisible(covers(time));
}

embedder::Task<std::optional<AudioSamples>> EditSlice::readAudioSamples(std::int64_t /*time*/,
                                                                        std::int64_t /*length*/) {
    co_return std::nullopt;
}

embedder::Task<void> EditSlice::closeDecoder() {
    co_return;
}

void EditSlice::requestRefresh() {
    if (index_) index_->markForRefresh(*this);
}

}  // namespace cutloom
