/*
 * Hands each read window to the audio reader together with the slice's own span and media offset,
 * and keeps the volume in range.
 */
#include "drawable/edit_audio_slice.h"

#include <algorithm>

namespace cutloom {

EditAudioSlice::EditAudioSlice(std::int64_t duration, const QString& path, std::int64_t start)
    : EditSlice(duration, start), path_(path), name_(fileNameOf(path)) {}

EditAudioSlice::~EditAudioSlice() = default;

void EditAudioSlice::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, kMaxVolume);
}

// The path is not copied: the copy took its own in the constructor, and it opens its own decoder.
void EditAudioSlice::copyAudioFrom(const EditAudioSlice& source) {
    mediaInfo_ = source.mediaInfo_;
    offset_ = source.offset_;
    mute_ = source.mute_;
    setVolume(source.volume_);
    name_ = source.name_;
}

embedder::Task<std::optional<AudioSamples>> EditAudioSlice::readAudioSamples(std::int64_t time,
                                                                             std::int64_t length) {
    return audio_.read(mediaInfo_, start(), duration(), offset_, time, length);
}

}  // namespace cutloom
