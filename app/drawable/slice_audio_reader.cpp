#include "drawable/slice_audio_reader.h"

#include <QtGlobal>
#include <exception>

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
    try {
        const AudioDecoder* decoder = co_await slot_.acquire([info] { return AudioDecoder::create(*info); });
        // From here on nothing of the reader is touched: the slice may be gone.
        if (!decoder || !decoder->valid() || part->length <= 0) co_return std::nullopt;
        co_return co_await decoder->readSamples(part->mediaTime, part->length);
    } catch (const std::exception& e) {
        // A refused opening or request ("Cancel" for a superseded block, "Failed"): no samples for this
        // block.
        qDebug("audio samples not read: %s", e.what());
    }
    co_return std::nullopt;
}

}  // namespace cutloom
