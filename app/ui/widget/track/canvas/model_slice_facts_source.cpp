/*
 * Fills one flat record of facts for a slice by finding its concrete type with a chain of casts.
 * The slice base's facts come first and the first matching branch overwrites or adds its own, so
 * fields a branch does not set, such as the kind of a video or text slice, keep what the base
 * gave.
 */
#include "ui/widget/track/canvas/model_slice_facts_source.h"

#include <optional>

#include "drawable/edit_audio_slice.h"
#include "drawable/edit_gif_slice.h"
#include "drawable/edit_image_slice.h"
#include "drawable/edit_record_slice.h"
#include "drawable/edit_text_slice.h"
#include "drawable/edit_video_slice.h"
#include "embeded_plugin/media_info.h"

namespace cutloom {

namespace {

std::optional<SliceMedia> mediaOf(const std::optional<MediaInfo>& info) {
    // Missing media information stays missing, so a reader can tell it from media with zero length
    // or size.
    if (!info) return std::nullopt;
    return SliceMedia{info->duration(), info->width(), info->height()};
}

std::optional<PictureSize> pictureOf(const EditGraphicsSlice& slice) {
    const nimbic::Size size = slice.originSize();
    // The cast cuts off fractions: a width of 99.9 becomes 99.
    return PictureSize{static_cast<int>(size.width), static_cast<int>(size.height)};
}

}  // namespace

SliceFacts ModelSliceFactsSource::describe(const EditSlice& slice) const {
    SliceFacts facts = SliceFactsSource::describe(slice);
    // The GIF slice is the base of the vector sticker, so one cast covers both sticker kinds.
    if (const auto* sticker = dynamic_cast<const EditGifSlice*>(&slice)) {
        facts.kind = SliceKind::sticker;
        facts.name = sticker->name();
        facts.sourceDuration = sticker->sourceDuration();
        facts.pictureSize = pictureOf(*sticker);
        facts.imageLoaded = false;
    } else if (const auto* video = dynamic_cast<const EditVideoSlice*>(&slice)) {
        facts.path = video->path();
        facts.name = video->name();
        facts.media = mediaOf(video->mediaInfo());
        facts.pictureSize = pictureOf(*video);
    } else if (const auto* image = dynamic_cast<const EditImageSlice*>(&slice)) {
        facts.path = image->path();
        facts.name = image->name();
        // True only while the slice holds an image, so the value can change between two calls for
        // the same slice.
        facts.imageLoaded = static_cast<bool>(image->image());
        facts.pictureSize = pictureOf(*image);
    } else if (const auto* audio = dynamic_cast<const EditAudioSlice*>(&slice)) {
        facts.path = audio->path();
        facts.name = audio->name();
        facts.media = mediaOf(audio->mediaInfo());
        // The recording state is looked up inside the audio branch, after path, name and media are
        // set, so a recorded slice gets those as well.
        if (const auto* record = dynamic_cast<const EditRecordSlice*>(audio))
            facts.recording = record->recording();
    } else if (const auto* text = dynamic_cast<const EditTextSlice*>(&slice)) {
        facts.name = text->contextText();
    }
    return facts;
}

}  // namespace cutloom
