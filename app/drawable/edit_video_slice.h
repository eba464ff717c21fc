#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "drawable/decoder_slot.h"
#include "drawable/edit_graphics_slice.h"
#include "drawable/slice_audio_reader.h"
#include "embedder/lifetime.h"
#include "embedder/task.h"
#include "embeded_plugin/media_info.h"
#include "embeded_plugin/video_decoder.h"

namespace cutloom {

// A clip of a video file on a video track: its pictures through a host video decoder, its sound through a
// host audio decoder, each opened by the first read that needs it and closed when the cursor (or an export's
// read) leaves the slice and its transitions. A file the host could not probe (no media information) gives
// a 0 x 0 item that never enters the scene, reads nothing and has no sound; the slice stays on its track.
class EditVideoSlice : public EditGraphicsSlice {
  public:
    static constexpr int kMaxVolume = 128;

    // name = the file name of path; offset 0, volume 128, not muted; an invisible item of the media's
    // displayed size (shader and picture come with the first frame).
    EditVideoSlice(std::int64_t duration, std::optional<MediaInfo> mediaInfo, const QString& path,
                   std::int64_t start);
    ~EditVideoSlice() override;

    EditSliceType type() const override { return EditSliceType::video; }
    std::shared_ptr<EditSlice> copy() const override;
    bool isExists() const override { return mediaInfo_.has_value(); }
    // The displayed size of the media (turned for a rotation of 90 or 270); 0 x 0 without media information.
    nimbic::Size originSize() const override;

    const QString& path() const { return path_; }
    const std::optional<MediaInfo>& mediaInfo() const { return mediaInfo_; }
    const QString& name() const { return name_; }
    void setName(const QString& name) { name_ = name; }
    std::optional<std::int64_t> offset() const override { return offset_; }
    void setOffset(std::int64_t offset) override { offset_ = offset; }
    // 0..128 (clamped); 128 leaves the sound as it is.
    int volume() const { return volume_; }
    void setVolume(int volume);
    bool mute() const { return mute_; }
    void setMute(bool mute) { mute_ = mute; }

    // Inside the slice or the visible span of a transition at either end: the picture at media time
    // time - start + offset (so the video runs on into the transition after it and starts early in the one
    // before it, clamped to the media). Elsewhere the video decoder is closed, waiting for the host.
    embedder::Task<void> updateFrame(std::int64_t time) override;
    // Visible exactly inside the slice; while a transition at either end shows, the item leaves its drawing
    // to the transition; otherwise an item that is not visible gives up its picture.
    void updateGraphicsVisible(std::int64_t time) override;
    // The clip's sound for the window (see SliceAudioReader::window).
    embedder::Task<std::optional<AudioSamples>> readAudioSamples(std::int64_t time,
                                                                 std::int64_t length) override;
    // Both decoders closed, waiting for the host; then the item's picture goes.
    embedder::Task<void> closeDecoder() override;
    // Both decoders forgotten, their closes sent without waiting; the picture stays.
    void closeDecoderAsync() override;

    // Whether a host decoder is held (open, or refused and kept until closed).
    bool holdsVideoDecoder() const { return video_.holds(); }
    bool holdsAudioDecoder() const { return audio_.isOpen(); }

  private:
    // The picture at a media time (ms), clamped to [0, media length].
    embedder::Task<void> readFrame(std::int64_t mediaTime);

    QString path_;
    std::optional<MediaInfo> mediaInfo_;
    QString name_;
    std::int64_t offset_ = 0;
    int volume_ = kMaxVolume;
    bool mute_ = false;
    DecoderSlot<VideoDecoder> video_;
    SliceAudioReader audio_;
    embedder::Lifetime lifetime_;  // checked by the reads after each wait
};

}  // namespace cutloom
