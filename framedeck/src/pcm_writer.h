#pragma once

#include <memory>

#include "pcm_writer_base.h"

struct AVAudioFifo;

namespace ff {

class AudioMixerPrivate;

// Queues one source's samples in a FIFO and mixes up to a window's need from it into the mixer's buffer.
// Used on the mixer's thread only.
class PcmWriter : public PcmWriterBase {
  public:
    explicit PcmWriter(AudioMixerPrivate* mixer);
    ~PcmWriter() override;
    PcmWriter(const PcmWriter&) = delete;
    PcmWriter& operator=(const PcmWriter&) = delete;

    // Frames must already be in the mixer's sample format and channel count; others are refused.
    bool write(std::shared_ptr<AFrameCtx> frame, int volume) override;
    // Empties the FIFO.
    void reset();
    // Samples per channel waiting for the next window.
    int pending() const;
    // Called by the mixer when it goes; later writes are refused (a caller may still hold the writer).
    void detach() { mixer_ = nullptr; }

  private:
    bool merge(int volume);

    AudioMixerPrivate* mixer_;  // shares this writer; null once the mixer is gone
    AVAudioFifo* fifo_ = nullptr;
};

}  // namespace ff
