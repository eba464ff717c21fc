/*
 * Lets the playback clock drive the host's AudioPlayer through PcmOutput: the factory awaits a
 * player and wraps it, and each call is then forwarded unchanged.
 */
#include "controller/pcm_output.h"

#include <utility>

#include "embeded_plugin/audio_player.h"

namespace cutloom {

namespace {

class HostPcmOutput final : public PcmOutput {
  public:
    explicit HostPcmOutput(AudioPlayer player) : player_(std::move(player)) {}

    bool valid() const override { return player_.valid(); }
    embedder::Task<bool> start() override { return player_.start(); }
    embedder::Task<void> stop() override { return player_.stop(); }
    embedder::Task<void> writeBuffer(embedder::Bytes block) override {
        return player_.writeBuffer(std::move(block));
    }
    embedder::Task<std::int64_t> progress() override { return player_.progress(); }
    embedder::Task<std::int64_t> bufferSamples() override { return player_.bufferSamples(); }

  private:
    AudioPlayer player_;
};

}  // namespace

// A player that came out invalid is still wrapped and returned, so the pointer is not null then;
// the caller has to ask valid() before starting it.
embedder::Task<std::shared_ptr<PcmOutput>> makeHostPcmOutput() {
    AudioPlayer player = co_await AudioPlayer::create();
    co_return std::make_shared<HostPcmOutput>(std::move(player));
}

}  // namespace cutloom
