/*
 * Puts the project model's AudioSliceRecorder behind the SliceRecorder interface, forwarding each
 * call and adding only the callback that wakes the preview.
 */
#include "controller/slice_recorder.h"

#include <utility>

#include "drawable/audio_slice_recorder.h"
#include "render/render_manager.h"

namespace cutloom {

namespace {

class VoiceRecorder final : public SliceRecorder {
  public:
    // The callback captures nothing and looks up RenderManager at each call, so it holds no
    // pointer to this object that could dangle.
    VoiceRecorder(EditProject& project, std::shared_ptr<EditRecordSlice> slice)
        : recorder_(project, std::move(slice), [] { RenderManager::instance().notifyRealTimePreview(); }) {}

    // Not a coroutine: the caller awaits recorder_'s own task.
    embedder::Task<bool> start(std::string deviceId) override { return recorder_.start(std::move(deviceId)); }
    embedder::Task<void> stop() override { return recorder_.stop(); }
    embedder::Task<void> updateProgress() override { return recorder_.updateProgress(); }
    void setFollowCursor(bool follow) override { recorder_.setFollowCursor(follow); }

  private:
    AudioSliceRecorder recorder_;
};

}  // namespace

std::shared_ptr<SliceRecorder> makeVoiceRecorder(EditProject& project,
                                                 std::shared_ptr<EditRecordSlice> slice) {
    return std::make_shared<VoiceRecorder>(project, std::move(slice));
}

}  // namespace cutloom
