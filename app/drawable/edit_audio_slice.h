#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "drawable/edit_slice.h"
#include "drawable/slice_audio_reader.h"
#include "embeded_plugin/media_info.h"

namespace cutloom {

// The base of the slices that carry sound only (music, voice recordings): a media file with its host audio
// decoder (opened by the first read window that overlaps the slice, closed by the first that does not), a
// media offset, a volume and a mute flag. No scene item. Never made itself: its kinds are EditMusicSlice
// and EditRecordSlice.
class EditAudioSlice : public EditSlice {
  public:
    static constexpr int kMaxVolume = 128;

    ~EditAudioSlice() override;

    const QString& path() const { return path_; }
    // Set by whoever makes the slice; none when the file could not be probed (the slice then reads nothing).
    const std::optional<MediaInfo>& mediaInfo() const { return mediaInfo_; }
    void setMediaInfo(std::optional<MediaInfo> info) { mediaInfo_ = std::move(info); }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    std::optional<std::int64_t> offset() const override { return offset_; }
    void setOffset(std::int64_t offset) override { offset_ = offset; }
    // 0..128 (clamped); 128 leaves the sound as it is.
    int volume() const { return volume_; }
    void setVolume(int volume);
    bool mute() const { return mute_; }
    void setMute(bool mute) { mute_ = mute; }

    // 16-bit stereo at 44,100 Hz for the window (see SliceAudioReader::window); a window that does not
    // overlap the slice closes the decoder and answers none.
    embedder::Task<std::optional<AudioSamples>> readAudioSamples(std::int64_t time,
                                                                 std::int64_t length) override;
    embedder::Task<void> closeDecoder() override { return audio_.close(); }
    void closeDecoderAsync() override { audio_.closeAsync(); }

    // Whether a host decoder is held (open, or refused and kept until closed).
    bool holdsDecoder() const { return audio_.isOpen(); }

  protected:
    // Volume 128, not muted, offset 0, name = the file name of path.
    EditAudioSlice(std::int64_t duration, const QString& path, std::int64_t start);
    // For copies: media information, offset, mute, volume and name.
    void copyAudioFrom(const EditAudioSlice& source);

  private:
    QString path_;
    std::optional<MediaInfo> mediaInfo_;
    std::int64_t offset_ = 0;
    int volume_ = kMaxVolume;
    bool mute_ = false;
    QString name_;
    SliceAudioReader audio_;
};

}  // namespace cutloom
