#pragma once

#include <cstdint>
#include <optional>

#include "drawable/decoder_slot.h"
#include "drawable/edit_slice.h"
#include "embedder/task.h"
#include "embeded_plugin/audio_decoder.h"
#include "embeded_plugin/media_info.h"

namespace cutloom {

// The sound of a slice that plays a media file (video, music and recorded slices): one host audio decoder,
// opened by the first read window that overlaps the slice and closed by the first that does not. Owned by
// its slice, on the slice's thread.
class SliceAudioReader {
  public:
    // The part of a read window that a slice answers: media time and length in ms.
    struct Window {
        std::int64_t mediaTime = 0;
        std::int64_t length = 0;
    };
    // The window [time, time + length) as the slice [start, start + duration) with its media offset reads it:
    // a window that starts before the slice keeps only the part from the slice's start on, shortened to
    // whole 10 ms (playback places a shorter answer at the end of its block); one that runs past the slice's
    // end is not shortened. The length may come out 0. None when the window does not overlap the slice.
    static std::optional<Window> window(std::int64_t start, std::int64_t duration, std::int64_t offset,
                                        std::int64_t time, std::int64_t length);

    // 16-bit stereo samples at 44,100 Hz of the window, or none: without media information, for a window
    // that does not overlap the slice (the decoder is closed then, waiting for the host), when the decoder
    // does not open or the host fails the request (a newer request of the same decoder answers an older
    // one "Cancel"), and for an empty window. Touches nothing of the reader after its first wait, so the
    // slice may go while it runs.
    embedder::Task<std::optional<AudioSamples>> read(std::optional<MediaInfo> info, std::int64_t start,
                                                     std::int64_t duration, std::int64_t offset,
                                                     std::int64_t time, std::int64_t length);

    bool isOpen() const { return slot_.holds(); }
    // Closes the decoder, waiting for the host.
    embedder::Task<void> close() { return slot_.close(); }
    // Forgets the decoder; its close is sent without waiting.
    void closeAsync() { slot_.closeAsync(); }

  private:
    DecoderSlot<AudioDecoder> slot_;
};

}  // namespace cutloom
