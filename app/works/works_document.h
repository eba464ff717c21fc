#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QRectF>
#include <QString>

#include "drawable/edit_types.h"
#include "drawable/item_limits.h"
#include "works/works_encoding.h"

namespace cutloom {

// A ".clw2" document as plain values, between the XML text and the project model: the writer fills one from
// the project and prints it, the reader parses one (checking every limit) before any model object is made.
// Times are the model's milliseconds; the text holds frame numbers. A slice's duration in the text is the
// number of frames it spans, so on reading it ends on the grid frame that many frames after its start.

// What the editor opens at most. A file beyond the counts, the size or the depth is refused as damaged
// rather than filling memory; a value of one entry beyond its bound is clamped to it, and an entry whose time
// cannot be (no number, a start beyond the bounds, a negative length) is left out (WorksRepairs), so that one
// bad slice never costs the whole project.
struct WorksLimits {
    static constexpr std::int64_t kMaxFileBytes = 256LL * 1024 * 1024;
    static constexpr int kMaxDepth = 64;
    static constexpr std::int64_t kMaxMaterials = 100'000;
    static constexpr std::int64_t kMaxTracks = 10'000;
    static constexpr std::int64_t kMaxSlices = 500'000;
    static constexpr std::int64_t kMaxTransitions = 500'000;
    // 1,000 hours of 30 frames per second; transition durations (ms) are bounded by the same span.
    static constexpr std::int64_t kMaxFrames = 1000LL * 3600 * 30;
    static constexpr std::int64_t kMaxMilliseconds = 1000LL * 3600 * 1000;
    // Canvas sides in pixels; item sides, positions and crop values as ItemLimits bounds them.
    static constexpr std::int64_t kMaxSide = 8192;
    static constexpr double kMaxItemSide = ItemLimits::kMaxSide;
    static constexpr double kMaxCoordinate = ItemLimits::kMaxCoordinate;
    static constexpr int kMaxFontSize = 1000;
    // Border and outline widths in pixels, and any other plain integer value.
    static constexpr int kMaxStrokeWidth = 1000;
    static constexpr std::int64_t kMaxInteger = 1'000'000'000;
};

// What a read mended: values clamped to their bounds (adjusted entries) and entries left out, of every kind
// (slices, transitions, materials, the canvas), and of them the slices, which the user is told apart.
struct WorksRepairs {
    std::int64_t adjusted = 0;
    std::int64_t dropped = 0;
    std::int64_t adjustedSlices = 0;
    std::int64_t droppedSlices = 0;
    bool any() const { return adjusted > 0 || dropped > 0; }
};

struct WorksMaterial {
    EditMaterialType type = EditMaterialType::none;
    QString uuid;
    // Media kinds, and an imported subtitle file (a subtitle-kind material with a path, written with the
    // rows of a medium); empty for a subtitle template.
    QString path;
    // Subtitle templates.
    QString name;
    FontInfo font;
    std::uint32_t color = 0xFFFFFFFF;
};

// One slice. Which fields a kind writes and reads is fixed by the format; the others keep their defaults.
struct WorksSlice {
    EditSliceType type = EditSliceType::unknow;
    bool sticker = false;  // an image slice whose path ends in ".gif" or ".json"
    std::int64_t start = 0;
    std::int64_t duration = 0;
    std::int64_t offset = 0;
    QString path;
    // Read: absent when the element had no `name` (the reader then names the slice after its file).
    std::optional<QString> name;
    std::int64_t originalDuration = 0;  // written only
    int volume = 128;
    bool mute = false;
    QString uuid;
    // Scene-item kinds: x and y are the item's position (its centre), width and height its size.
    std::optional<QRectF> previewRect;
    int rotation = 0;  // whole degrees, 0 to 359 when written
    int stretch = 0;
    std::optional<QRectF> clipRect;
    // The picture size the crop is measured against (the slice's origin size when written); 0 when the file
    // gave none.
    double originalWidth = 0;
    double originalHeight = 0;
    int transparent = 255;
    int z = -1;
    std::array<int, 6> adjustments{};  // contrast, bright, highlight, hue, temperature, saturation
    // Text.
    FontInfo font;
    std::uint32_t color = 0xFFFFFFFF;
    std::uint32_t backgroundColor = 0xFF000000;
    int backgroundAlpha = 0;
    int borderWidth = 2;
    std::uint32_t borderColor = 0xFF000000;
    int outlineWidth = 1;
    int outlineAlpha = 255;
    std::uint32_t outlineColor = 0xFF000000;
    bool border = false;
    bool outline = false;
    QString content;
};

struct WorksTrack {
    EditTrackType type = EditTrackType::unknow;
    std::int64_t row = -1;  // index in its kind's list minus 1: the default track is -1
    std::vector<WorksSlice> slices;
};

struct WorksTransition {
    std::int64_t start = 0;
    std::int64_t end = 0;       // written only: start + gap + duration
    std::int64_t duration = 0;  // milliseconds, also in the text
    QString shader;
    QString fromUuid;
    QString toUuid;
};

struct WorksDocument {
    static constexpr const char* kVersion = "1.0.0";

    // What the root says; a reader opens only kVersion and otherwise reads nothing further.
    QString version = QString::fromLatin1(kVersion);
    bool archived = false;
    // Read: absent when the file had no usable size.
    std::optional<std::array<std::int64_t, 2>> sceneSize;
    bool hasResource = true;
    std::vector<WorksMaterial> materials;
    // Read: in the order to apply (by row, stable); written: video, image, music, audio, text.
    std::vector<WorksTrack> tracks;
    std::vector<WorksTransition> transitions;
    // Read: what the reader had to mend.
    WorksRepairs repairs;

    bool versionSupported() const { return version == QLatin1String(kVersion); }
};

}  // namespace cutloom
