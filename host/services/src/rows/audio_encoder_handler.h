#pragma once

#include <memory>

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace host {

class AudioSession;
class MediaWriter;

// The audio encoder rows: the current AAC or PCM encoder (the latest "createAudioEncoder" makes it) fed
// 16-bit stereo blocks, whose stream goes into the one media writer's file. Its handle is a registry id; the
// handles that later calls carry are not read. Platform thread, where the encoding runs too.
class AudioEncoderHandler {
  public:
    AudioEncoderHandler(HandleRegistry& handles, MediaWriter& writer);
    ~AudioEncoderHandler();
    AudioEncoderHandler(const AudioEncoderHandler&) = delete;
    AudioEncoderHandler& operator=(const AudioEncoderHandler&) = delete;

    void addRows(MethodTable& table);

  private:
    void create(const embedder::Value& argument, const embedder::MethodResult& result);
    void forget();

    HandleRegistry& handles_;
    MediaWriter& writer_;  // the writer rows' own; they outlive these rows
    std::shared_ptr<AudioSession> current_;
    HandleRegistry::Id currentId_ = 0;
};

}  // namespace host
