#include "drawable/audio_slice_recorder.h"

#include <QtGlobal>
#include <algorithm>
#include <exception>

#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_time.h"
#include "embeded_plugin/audio_recorder.h"
#include "undo/change_stack.h"

namespace cutloom {

AudioSliceRecorder::AudioSliceRecorder(EditProject& project, std::shared_ptr<EditRecordSlice> slice,
                                       QuickRedraw quickRedraw)
    : project_(project), slice_(std::move(slice)), quickRedraw_(std::move(quickRedraw)) {}

AudioSliceRecorder::~AudioSliceRecorder() {
    // Dropped while recording without stop (the controller went away): the stack must not stay disabled.
    if (stackDisabled_) ChangeStack::instance().enable();
}

namespace {

// Where a recording of `length` ms from `start` ends: on the frame grid, never before its start (the first
// milliseconds of a recording are no frame yet).
std::int64_t recordedEnd(std::int64_t start, std::int64_t length) {
    return std::max(start, snapToFrame(start + length));
}

}  // namespace

embedder::Task<bool> AudioSliceRecorder::start(std::string deviceId) {
    // The user's press: the recording starts from now, however long the host takes to begin.
    startedAt_ = std::chrono::steady_clock::now();
    const embedder::LifetimeToken alive = lifetime_.token();
    // The host's stop report arrives on this thread's loop; the recorder may be gone by then.
    std::unique_ptr<AudioRecorder> made =
        co_await AudioRecorder::create(lifetime_.guard([this] { stop().detach(); }));
    if (!alive) co_return false;
    recorder_ = std::move(made);
    AudioRecorder* recorder = recorder_.get();
    const bool started =
        co_await recorder->start(std::move(deviceId), slice_->path().toStdString(), startedAt_);
    if (!alive) co_return false;
    if (started) {
        ChangeStack::instance().disable();
        stackDisabled_ = true;
        co_return true;
    }
    recorder_->stop().detach();
    co_return false;
}

embedder::Task<void> AudioSliceRecorder::updateProgress() {
    const embedder::LifetimeToken alive = lifetime_.token();
    if (!recorder_) co_return;
    const std::int64_t length = co_await recorder_->progress();
    if (!alive || length < 0) co_return;
    const std::int64_t start = slice_->start();
    const std::int64_t end = recordedEnd(start, length);
    slice_->setDuration(end - start);
    project_.updateDuration();
    if (end != project_.previewPts() && followCursor_) project_.setPreviewPts(end);
    if (quickRedraw_) quickRedraw_();
}

embedder::Task<void> AudioSliceRecorder::stop() {
    const auto pressed = std::chrono::steady_clock::now();
    const embedder::LifetimeToken alive = lifetime_.token();
    project_.unSelectedAll();
    if (recorder_) {
        // The end the slice would show at this moment, as the file's end: the host cuts the recording there.
        std::optional<std::chrono::steady_clock::time_point> until;
        if (startedAt_) {
            const std::int64_t recorded =
                std::chrono::duration_cast<std::chrono::milliseconds>(pressed - *startedAt_).count();
            until = *startedAt_ +
                    std::chrono::milliseconds(recordedEnd(slice_->start(), recorded) - slice_->start());
        }
        try {
            co_await recorder_->stop(until);
        } catch (const std::exception& e) {
            qWarning("recorder stop error %s", e.what());
        }
        if (!alive) co_return;  // the destructor enabled the stack
    }
    // The slice takes the file's length, which the undo stack waits for.
    const std::shared_ptr<EditRecordSlice> slice = slice_;
    co_await slice->loadFile();
    if (!alive) co_return;
    if (const std::optional<MediaInfo>& info = slice->mediaInfo()) {
        const std::int64_t start = slice->start();
        const std::int64_t fileMs = (info->duration() + 500) / 1000;
        const std::int64_t end = std::max(start, gridFloor(start + fileMs));
        slice->setDuration(end - start);
        project_.updateDuration();
        if (end != project_.previewPts() && followCursor_) project_.setPreviewPts(end);
    }
    slice->setSelected(true);
    ChangeStack::instance().enable();
    stackDisabled_ = false;
}

}  // namespace cutloom
