#include "drawable/slice_audio_reader.h"

#include <QtGlobal>
#include <exception>
#include <memory>

namespace cutloom {

std::optional<SliceAudioReader::Window> SliceAudioReader::window(std::int64_t start, std::int64_t duration,
                                                                 std::int64_t offset, std::int64_t time,
                                                                 std::int64_t length) {
    if (!(start < time + length && time < start + duration)) return std::nullopt;
    if (time < start) return Window{offset, (length + time - start) / 10 * 10};
    return Window{time - start + offset, length};
}

embedder::Task<std::optional<AudioSamples>> SliceAudioReader::read(std::optional<MediaInfo> info,
                                                                   std::int64_t start, std::int64_t duration,
                                                                   std::int64_t offset, std::int64_t time,
                                                                   std::int64_t length) {
    if (!info) co_return std::nullopt;
    const std::optional<Window> part = window(start, duration, offset, time, length);
    if (!part) {
        co_await slot_.close();
        co_return std::nullopt;
    }
    const MediaInfo media = *info;
    // A named function: GCC 12 destroys a lambda converted in the awaited expression twice.
    const DecoderSlot<AudioDecoder>::Open open = [media] { return AudioDecoder::create(media); };
    // Shared with the slot's state: the slice (and its slot) may be gone when the opening ends.
    const std::shared_ptr<const AudioDecoder> decoder = co_await slot_.acquireShared(open);
    // From here on nothing of the reader is touched: the slice may be gone.
    if (!decoder || !decoder->valid() || part->length <= 0) co_return std::nullopt;
    std::optional<AudioSamples> samples;
    try {
        samples = co_await decoder->readSamples(part->mediaTime, part->length);
    } catch (const std::exception& e) {
        // A refused request ("Cancel" for a block a newer one replaced, "Failed"): no samples for this block.
        qDebug("audio samples not read: %s", e.what());
    }
    co_return samples;
}

}  // namespace cutloom
