#pragma once

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace host {

// The Lottie decoder rows: LottieHandler objects, animations loaded by rlottie and rendered into media core
// textures. Decoder handles are ids of the plug-in's registry.
class LottieRows {
  public:
    explicit LottieRows(HandleRegistry& handles) : handles_(handles) {}
    void addRows(MethodTable& table);

  private:
    // The rows' work, one per method; each answers once, or hands its answer to a decoder object.
    void createLottieDecoderForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void destroyLottieDecoderForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void getSizeForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void getDurationForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void readFrameForArguments(const embedder::Value& argument, embedder::MethodResult result);

    HandleRegistry& handles_;
};

}  // namespace host
