/*
 * Keeps a project's track lists, transitions and scene in step with a timeline index, and redraws
 * the preview from that index when the play cursor moves. Undo-stack notifications re-read the
 * duration, which can pull the cursor back and so start a refresh. A refresh plans its reads,
 * waits for them, then sets visibility, and goes round again while the cursor has moved in the
 * meantime. Track and transition edits come in two layers: builders return change objects without
 * touching the lists, and the list functions do the insertion or removal together with the index.
 */
#include "drawable/edit_project.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "drawable/device_context_lock.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_time.h"
#include "drawable/edit_track.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/text_wrap_width.h"
#include "nimbic/gs_item.h"
#include "nimbic/gs_scene.h"
#include "undo/add_track_change.h"
#include "undo/change_stack.h"
#include "undo/remove_track_change.h"
#include "undo/remove_transition_change.h"

namespace cutloom {

namespace {

// The constructor makes one default track for each of these types, so no list starts out empty.
constexpr std::array<EditTrackType, 5> kListTypes{EditTrackType::video, EditTrackType::image,
                                                  EditTrackType::music, EditTrackType::audio,
                                                  EditTrackType::text};

// Rethrowing is how the stored exception gets its type back. The catch-all keeps an exception not
// derived from std::exception from escaping into the refresh that is reporting it.
void warnRefresh(const char* step, std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        qWarning("preview refresh: %s failed: %s", step, e.what());
    } catch (...) {
        qWarning("preview refresh: %s failed", step);
    }
}

}  // namespace

EditProject::EditProject(const PreviewControllerFactory& makeController, QObject* parent) : QObject(parent) {
    // The scene comes first because the tracks made next take its pointer.
    resetScene(1280, 720);
    for (EditTrackType type : kListTypes)
        appendTrack(std::make_shared<EditTrack>(TrackRole::Default, scene_.get(), type));
    // The duration is brought up to date before the track area is notified, so its listeners
    // already read the new value.
    connect(&ChangeStack::instance(), &ChangeStack::changed, this, [this] {
        updateDuration();
        trackNotifier_.update();
    });
    // Runs last, so the factory is handed a project that already has its scene, default tracks and
    // undo listener.
    if (makeController) controller_ = makeController(*this);
}

EditProject::~EditProject() {
    ChangeStack& stack = ChangeStack::instance();
    // Disconnecting before the history is cleared keeps a notification sent by the clearing from
    // running updateDuration() on a project being taken down.
    disconnect(&stack, nullptr, this, nullptr);
    stack.clearHistory();
    controller_.reset();
    // Tracks and transitions are shared and may outlive the project, so they leave the index here
    // while both sides still exist.
    for (auto& list : trackLists_)
        for (const std::shared_ptr<EditTrack>& track : list)
            index_.detachTrack(*track);
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_)
        index_.removeTransition(*transition);
}

void EditProject::resetScene(std::uint32_t width, std::uint32_t height) {
    // An empty scene of that size already is kept: a new one makes its picture in the media core, and
    // opening a project resets the scene each time.
    const bool same =
        scene_ && scene_->size() == nimbic::Size{static_cast<double>(width), static_cast<double>(height)} &&
        transitions_.empty() && isEmpty();
    // The constructor's first call lands here too, since there is no scene yet. Every track is
    // re-pointed because replacing the scene destroys the one they were using.
    if (!same) {
        scene_ = std::make_unique<nimbic::GsScene>(nimbic::GsScene::create(width, height));
        for (auto& list : trackLists_)
            for (const std::shared_ptr<EditTrack>& track : list)
                track->setGsScene(scene_.get());
    }
    // The bound is strict: a width of 80 leaves the wrap width alone, 81 sets it.
    if (width > 80) textWrapWidth() = width;
    emit changed();
}

// Type values 1 to 5 map to slots 0 to 4, so value 3 gives trackLists_[2]. Any other value gives
// null instead of indexing outside the array.
std::vector<std::shared_ptr<EditTrack>>* EditProject::listOf(EditTrackType type) {
    const int index = static_cast<int>(type);
    return index >= 1 && index <= 5 ? &trackLists_[index - 1] : nullptr;
}

const std::vector<std::shared_ptr<EditTrack>>* EditProject::listOf(EditTrackType type) const {
    return const_cast<EditProject*>(this)->listOf(type);
}

// Walks the lists in slot order, then track order, then slice order. The lists are iterated in
// place, so a visitor must not add or remove tracks.
template <typename Visit>
void EditProject::forEachSlice(Visit&& visit) const {
    for (const auto& list : trackLists_)
        for (const std::shared_ptr<EditTrack>& track : list)
            for (const std::shared_ptr<EditSlice>& slice : track->slices())
                visit(*track, slice);
}

std::vector<std::shared_ptr<EditTrack>> EditProject::tracks() const {
    std::vector<std::shared_ptr<EditTrack>> all;
    for (const auto& list : trackLists_)
        all.insert(all.end(), list.begin(), list.end());
    return all;
}

const std::vector<std::shared_ptr<EditTrack>>& EditProject::getTypeTracks(EditTrackType type) const {
    // Static, so that the reference returned for a type without a list stays valid after the call.
    static const std::vector<std::shared_ptr<EditTrack>> kNone;
    const auto* list = listOf(type);
    return list ? *list : kNone;
}

int EditProject::getTrackCount(EditTrackType type) const {
    const auto* list = listOf(type == EditTrackType::unknow ? EditTrackType::video : type);
    return static_cast<int>(list->size());
}

bool EditProject::isFolded(EditTrackType type) const {
    const auto& list = getTypeTracks(type);
    return std::any_of(list.begin(), list.end(), [](const auto& track) { return track->folded(); });
}

bool EditProject::isEmpty() const {
    for (const auto& list : trackLists_)
        for (const std::shared_ptr<EditTrack>& track : list)
            if (!track->slices().empty()) return false;
    return true;
}

// Slices on folded tracks count here, unlike in getCurrentSlice().
std::vector<std::shared_ptr<EditSlice>> EditProject::selectedSlices() const {
    std::vector<std::shared_ptr<EditSlice>> selected;
    forEachSlice([&selected](const EditTrack&, const std::shared_ptr<EditSlice>& slice) {
        if (slice->selected()) selected.push_back(slice);
    });
    return selected;
}

std::shared_ptr<EditSlice> EditProject::getCurrentSlice() const {
    std::shared_ptr<EditSlice> current;
    int found = 0;
    forEachSlice([&](const EditTrack& track, const std::shared_ptr<EditSlice>& slice) {
        if (track.folded() || !slice->selected()) return;
        // Both ends are excluded: for a slice from 10 to 20 the cursor matches at 11 to 19, not at
        // 10 or 20.
        if (slice->start() < previewPts_ && previewPts_ < slice->end()) {
            current = slice;
            ++found;
        }
    });
    // Two matches are ambiguous, so the last one stored in the walk is dropped and the answer is
    // null.
    return found == 1 ? current : nullptr;
}

std::shared_ptr<EditTrack> EditProject::getSliceTrack(const EditSlice& slice) const {
    for (const auto& list : trackLists_)
        for (const std::shared_ptr<EditTrack>& track : list)
            if (track->holds(slice)) return track;
    return nullptr;
}

std::shared_ptr<EditSlice> EditProject::findSliceByGsItem(const nimbic::GsItem& item) const {
    std::shared_ptr<EditSlice> found;
    forEachSlice([&](const EditTrack&, const std::shared_ptr<EditSlice>& slice) {
        const nimbic::GsItem* own = slice->gsItem();
        // Handles are compared, not object addresses, so another GsItem object with the same
        // handle still finds the slice. The first match in walk order is kept.
        if (!found && own && own->handle() == item.handle()) found = slice;
    });
    return found;
}

std::shared_ptr<EditTransitionSlice> EditProject::getTransitionByLeftSlice(const EditSlice* slice) const {
    // Without this test, null would match a transition that has no left slice.
    if (!slice) return nullptr;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_)
        if (transition->leftSlice().get() == slice) return transition;
    return nullptr;
}

std::shared_ptr<EditTransitionSlice> EditProject::getTransitionByRightSlice(const EditSlice* slice) const {
    if (!slice) return nullptr;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_)
        if (transition->rightSlice().get() == slice) return transition;
    return nullptr;
}

void EditProject::setPreviewPts(std::int64_t time) {
    previewPts_ = time;
    trackNotifier_.update();
    emit changed();
    // Tested after the signals, so a refresh started by a listener setting the cursor again is
    // seen here and no second one runs beside it.
    if (refreshing_) {
        refreshAgain_ = true;  // the running refresh goes once more, at the newest cursor
        return;
    }
    refresh(time).detach();
}

embedder::Task<void> EditProject::refresh(std::int64_t time) {
    // Held in the coroutine's own frame, so it can still be asked after a wait during which the
    // project was destroyed.
    const std::weak_ptr<int> alive = lifetime_;
    refreshing_ = true;
    for (;;) {
        // Cleared before the reads start, so a cursor set during them is not lost. If a refresh at
        // 100 is waiting while the cursor goes to 101, 102 and 103, one more round runs, at 103.
        refreshAgain_ = false;
        TimelineIndex::Visits reads;
        std::vector<embedder::Task<void>> pending;
        try {
            reads = index_.planReads(time, transitions_);
            pending.reserve(reads.transitions.size() + reads.slices.size());
            for (const std::shared_ptr<EditTransitionSlice>& transition : reads.transitions)
                pending.push_back(transition->readFrame(time));
            for (const std::shared_ptr<EditSlice>& slice : reads.slices)
                pending.push_back(slice->updateFrame(time));
        } catch (...) {
            // Reads queued before the failure are still awaited below, and the visibility step
            // still runs.
            warnRefresh("planning", std::current_exception());
        }
        // Every read was started above and runs concurrently; this waits for each to end.
        for (embedder::Task<void>& read : pending) {
            // Each read has its own try block, so one that fails does not keep the rest from being
            // awaited.
            try {
                co_await std::move(read);
            } catch (...) {
                warnRefresh("a frame read", std::current_exception());
            }
        }
        // Must come before any use of a member: after the waits, this may point to a destroyed
        // project.
        if (alive.expired()) co_return;
        showAt(time, reads);
        emit framesShown();
        // The refreshing flag is still set while framesShown() is emitted, so a listener that
        // moves the cursor there asks for another round of this loop.
        if (!refreshAgain_) break;
        time = previewPts_;
    }
    refreshing_ = false;
}

void EditProject::showAt(std::int64_t time, const TimelineIndex::Visits& reads) {
    try {
        // The reads of this round go into the plan, which is made before the device lock is taken.
        // The lock then covers both loops and is released at the end of the try block.
        const TimelineIndex::Visits visits = index_.planVisibility(time, transitions_, reads);
        const DeviceContextLock lock;
        // Transitions first: a visual slice draws itself only while no transition of its own shows.
        for (const std::shared_ptr<EditTransitionSlice>& transition : visits.transitions) {
            try {
                transition->updateGraphicsVisible(time);
            } catch (...) {
                warnRefresh("a transition's visibility", std::current_exception());
            }
        }
        for (const std::shared_ptr<EditSlice>& slice : visits.slices) {
            // Caught per slice, so one failure leaves the slices after it to be updated.
            try {
                slice->updateGraphicsVisible(time);
            } catch (...) {
                warnRefresh("a slice's visibility", std::current_exception());
            }
        }
    } catch (...) {
        warnRefresh("the visibility step", std::current_exception());
    }
}

void EditProject::nextFrame() {
    setPreviewPts(nextFrameTime(previewPts_, duration_));
}

void EditProject::previousFrame() {
    setPreviewPts(previousFrameTime(previewPts_));
}

QString EditProject::formatDuration(std::int64_t frames) {
    return formatFrames(frames);
}

void EditProject::updateDuration() {
    duration_ = index_.maxEnd();
    // If the duration drops from 300 to 200, a cursor at 250 is moved, while one at exactly 200
    // stays. The move goes through setPreviewPts(), so it also notifies and refreshes.
    if (previewPts_ > duration_) setPreviewPts(cursorForDuration(duration_));
}

void EditProject::appendTrack(const std::shared_ptr<EditTrack>& track) {
    const auto* list = listOf(track->type());
    // For a type without a list the 0 is just a placeholder: insertTrack() finds no list either
    // and returns.
    insertTrack(list ? list->size() : 0, track);
}

void EditProject::insertTrack(std::size_t index, const std::shared_ptr<EditTrack>& track) {
    auto* list = listOf(track->type());
    if (!list || trackIndex(*track) >= 0) return;
    // With three tracks listed, an index of 9 becomes 3 and the track goes to the end.
    list->insert(list->begin() + static_cast<std::ptrdiff_t>(std::min(index, list->size())), track);
    track->setGsScene(scene_.get());
    index_.attachTrack(*track);
}

int EditProject::trackIndex(const EditTrack& track) const {
    const auto* list = listOf(track.type());
    if (!list) return -1;
    // Identity is the track's address, so an equal-looking track that is a different object is not
    // found.
    const auto found =
        std::find_if(list->begin(), list->end(), [&track](const auto& held) { return held.get() == &track; });
    return found == list->end() ? -1 : static_cast<int>(found - list->begin());
}

int EditProject::removeTrackFromList(const EditTrack& track) {
    const int index = trackIndex(track);
    if (index < 0) return -1;
    auto* list = listOf(track.type());
    // This copy keeps the track alive through the erase, since the list may hold the last
    // reference and the index still needs the object.
    const std::shared_ptr<EditTrack> removed = (*list)[index];
    list->erase(list->begin() + index);
    index_.detachTrack(*removed);
    return index;
}

void EditProject::addTransitionItem(const std::shared_ptr<EditTransitionSlice>& transition,
                                    std::size_t position) {
    // A transition coming back (an undone removal) takes its slices' back-links again: a transition that
    // replaced it meanwhile took them, and its slices would draw themselves under it.
    transition->setLeftSlice(transition->leftSlice());
    transition->setRightSlice(transition->rightSlice());
    // A transition already listed only has its links renewed; a second index entry or scene item
    // is not made.
    if (std::find(transitions_.begin(), transitions_.end(), transition) != transitions_.end()) return;
    // The default position is the largest size_t, which the clamp turns into the end of the list.
    transitions_.insert(
        transitions_.begin() + static_cast<std::ptrdiff_t>(std::min(position, transitions_.size())),
        transition);
    index_.addTransition(*transition);
    if (const nimbic::GsItem* item = transition->gsItem()) {
        scene_->addItem(*item);
        scene_->sortItem();
    }
}

// The caller must hold a reference of its own, because the transition is still used after the list
// has let go of it.
int EditProject::removeTransitionItem(EditTransitionSlice& transition) {
    const auto found = std::find_if(transitions_.begin(), transitions_.end(),
                                    [&transition](const auto& held) { return held.get() == &transition; });
    int position = -1;
    if (found != transitions_.end()) {
        position = static_cast<int>(found - transitions_.begin());
        index_.removeTransition(transition);
        transitions_.erase(found);
    }
    // Done even when the transition was not listed: its item still leaves the scene and is hidden,
    // and the answer is -1.
    if (const nimbic::GsItem* item = transition.gsItem()) scene_->removeItem(*item);
    const DeviceContextLock lock;
    transition.updateGraphicsVisible(-1);  // hides it (and stops what draws for it)
    return position;
}

std::unique_ptr<AddTrackChange> EditProject::addTrack(EditTrackType type) {
    // The new track belongs to the change alone until that change is executed; the track list is
    // untouched here.
    return std::make_unique<AddTrackChange>(
        *this, std::make_shared<EditTrack>(TrackRole::Extra, scene_.get(), type));
}

std::vector<std::unique_ptr<Change>> EditProject::removeTrack(const std::shared_ptr<EditTrack>& track) {
    std::vector<std::unique_ptr<Change>> changes;
    if (!track || track->isDefault() || trackIndex(*track) < 0) return changes;
    for (const std::shared_ptr<EditTransitionSlice>& transition : transitions_) {
        const std::shared_ptr<EditSlice> left = transition->leftSlice();
        const std::shared_ptr<EditSlice> right = transition->rightSlice();
        // One test covers both ends, so a transition with both slices on this track yields a
        // single removal.
        if ((left && track->holds(*left)) || (right && track->holds(*right)))
            changes.push_back(std::make_unique<RemoveTransitionChange>(*this, transition));
    }
    // Added last, so the transitions are taken out while the track is still in its list.
    changes.push_back(std::make_unique<RemoveTrackChange>(*this, track));
    return changes;
}

void EditProject::setFolded(EditTrackType type, bool folded) {
    auto* list = listOf(type);
    if (!list) return;
    for (const std::shared_ptr<EditTrack>& track : *list) {
        if (track->isDefault()) continue;
        track->setFolded(folded);
        // Unfolding stops here and leaves the selection as it is; slices unselected by an earlier
        // fold are not selected again.
        if (!folded) continue;
        for (const std::shared_ptr<EditSlice>& slice : track->slices())
            slice->setSelected(false);
    }
}

}  // namespace cutloom
