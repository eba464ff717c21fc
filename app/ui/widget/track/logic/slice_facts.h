#pragma once

#include <cstdint>
#include <optional>

#include <QString>

namespace cutloom {

// The kinds of slice the timeline tells apart. Stickers (GIF and vector animations) have their own kind
// although they live on image tracks; music and voice recordings are both `audio`.
enum class SliceKind { other, video, image, sticker, text, audio, transition };

// What the timeline reads of the host's information on a slice's media file.
struct SliceMedia {
    std::int64_t durationUs = 0;  // microseconds
    int width = 0;                // displayed size; 0 without a picture
    int height = 0;
    friend bool operator==(const SliceMedia&, const SliceMedia&) = default;
};

struct PictureSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const PictureSize&, const PictureSize&) = default;
};

// The kind-specific fields of one slice that painting and the trim rules read (the media in-point comes from
// EditSlice::offset). Filled by a SliceFactsSource.
struct SliceFacts {
    SliceKind kind = SliceKind::other;
    QString path;                            // media file of a video, image or audio slice; empty otherwise
    QString name;                            // file name, sticker name or subtitle text
    std::optional<SliceMedia> media;         // video and audio slices whose media information was read
    bool imageLoaded = false;                // an image slice's picture was decoded
    bool recording = false;                  // a voice recording is still being made into the slice
    std::optional<PictureSize> pictureSize;  // the source picture's size (video, image, sticker)
    std::int64_t sourceDuration = 0;         // a sticker's animation length, ms
};

}  // namespace cutloom
