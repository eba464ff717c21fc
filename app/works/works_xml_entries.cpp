/*
 * Turns the child texts already gathered for one element into a record of the document, deciding
 * for each value whether it is taken, mended, or costs the entry. Failures inside a slice,
 * transition or subtitle template travel as the private exceptions Skip and Drop, caught by the
 * function that reads that entry, so one bad entry leaves its neighbours intact; fail() instead
 * ends the whole read. Mended values are noted in an Entry and reach the document's repairs once
 * the entry is kept. A track must come from trackOf before readSlice can append to it, and
 * sortTracks belongs after the last track.
 */
#include "works/works_xml_entries.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_time.h"
#include "works/works_error.h"

namespace cutloom::works_xml {

using Key = WorksXmlKey;
using Limits = WorksLimits;

// Does not return, and callers rely on that: readMaterial dereferences the parsed type right after
// the check that calls this.
void fail(const std::string& message) {
    throw WorksError("damaged project file: " + message);
}

// Remembers one text and its conversion, so a run of entries with the same path or name converts
// it once and shares the string data. The texts A, A, B, A cost three conversions. A missing text
// answers none and leaves the remembered pair as it was.
std::optional<QString> SharedText::of(const std::optional<std::string_view>& text) {
    if (!text) return std::nullopt;
    if (!last_ || *text != *last_) {
        last_.emplace(*text);
        value_ = QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size()));
    }
    return value_;
}

namespace {

// Ends the read of one entry (a slice or a transition) without failing the file.
struct Skip {};
// The same for an entry whose time lies beyond the limits: it is left out, and the reader says so.
struct Drop {};

// One entry's reading: whether a value had to be clamped to its bound.
struct Entry {
    // A flag rather than a count: an entry with five clamped values still adds one to the repairs.
    bool adjusted = false;

    // Bounds are inclusive. A NaN fails both range comparisons and is not below low, so it comes
    // back as high with the entry marked.
    template <typename T>
    T clamp(T value, T low, T high) {
        if (value >= low && value <= high) return value;
        adjusted = true;
        return value < low ? low : high;
    }
};

// A time field's frame number. An integer is taken as it is; a number in another form (12.5, 1e20, inf) is
// rounded, which mends the entry when it changes the value. None when the field is missing or holds no number
// ("nan", words).
std::optional<double> frameField(const WorksXmlFields& fields, Key key, Entry& entry) {
    const std::optional<std::string_view> text = fields.text(key);
    if (!text) return std::nullopt;
    // Tried first so that ordinary whole numbers skip the rounding and never mark the entry.
    if (const std::optional<std::int64_t> whole = parseInteger(*text)) return static_cast<double>(*whole);
    const std::optional<double> number = parseNumber(*text);
    if (!number) return std::nullopt;
    // Halves go away from zero: 12.5 becomes 13 and marks the entry. 1e20 and infinity equal their
    // rounded value, so they pass unmarked and are left for the caller's bounds to settle.
    const double rounded = std::round(*number);
    if (rounded != *number) entry.adjusted = true;
    return rounded;
}

// A position on the timeline or in the media, in frames: below 0 it is 0 (mended); beyond the bounds, or no
// number, the entry cannot be placed and is left out.
std::int64_t placedFrame(std::optional<double> frame, Entry& entry) {
    // The comparison is negated so that a NaN is refused as well. It must come before the cast
    // below, because converting a double outside the integer's range is undefined.
    if (!frame || !(*frame <= static_cast<double>(Limits::kMaxFrames))) throw Drop{};
    if (*frame < 0) {
        entry.adjusted = true;
        return 0;
    }
    return static_cast<std::int64_t>(*frame);
}

// An offset into the media in ms. Missing: 0 where the kind reads it tolerantly, else the slice is left out;
// a text that is no number likewise, mended to 0 where tolerated.
std::int64_t offsetTime(const WorksXmlFields& fields, bool required, Entry& entry) {
    if (!fields.text(Key::offset)) {
        if (required) throw Drop{};
        return 0;
    }
    // With required set, a text that is no number passes on as none, and placedFrame drops the
    // slice for it. An offset beyond the bounds drops the slice even where a missing one is
    // tolerated.
    const std::optional<double> frame = frameField(fields, Key::offset, entry);
    if (!frame && !required) {
        entry.adjusted = true;
        return 0;
    }
    return timeOfFrame(placedFrame(frame, entry));
}

// The strictest of three integer readers: missing and unreadable both skip the entry. whenPresent
// forgives a missing value but not an unreadable one, and tolerant forgives both. The choice
// between them for each field decides which files lose a slice.
std::int64_t required(const WorksXmlFields& fields, Key key) {
    const WorksXmlFields::Integer value = fields.integer(key);
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t whenPresent(const WorksXmlFields& fields, Key key, std::int64_t fallback) {
    const WorksXmlFields::Integer value = fields.integer(key);
    if (!value.present) return fallback;
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t tolerant(const WorksXmlFields& fields, Key key, std::int64_t fallback) {
    return fields.integer(key).value.value_or(fallback);
}

// Marks the entry when it clamps, unlike clamped below, which limits volumes and opacities without
// a trace: a volume of 300 becomes 128 and no repair is counted.
int plainInteger(std::int64_t value, Entry& entry) {
    return static_cast<int>(entry.clamp(value, -Limits::kMaxInteger, Limits::kMaxInteger));
}

int clamped(std::int64_t value, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

// The match is exact, so "True", "1" or an empty text skips the entry instead of giving the
// fallback.
bool whenPresentBool(const WorksXmlFields& fields, Key key, bool fallback) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return fallback;
    if (*value == "true") return true;
    if (*value == "false") return false;
    throw Skip{};
}

// Missing and unreadable both answer none, so a caller that needs a rectangle has to check for it.
// The four numbers are clamped separately, and a negative side is still allowed here.
std::optional<QRectF> rect(const WorksXmlFields& fields, Key key, Entry& entry) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return std::nullopt;
    const std::optional<QRectF> r = readRectUtf8(*value);
    if (!r) return std::nullopt;
    const double limit = Limits::kMaxCoordinate;
    return QRectF(entry.clamp(r->x(), -limit, limit), entry.clamp(r->y(), -limit, limit),
                  entry.clamp(r->width(), -limit, limit), entry.clamp(r->height(), -limit, limit));
}

// The item's centre and size: a side beyond the limit (or below 0) is clamped, the centre kept.
std::optional<QRectF> previewRect(const WorksXmlFields& fields, Entry& entry) {
    std::optional<QRectF> r = rect(fields, Key::previewRect, entry);
    if (!r) return r;
    // Changing the width or height of a QRectF leaves x and y alone, which is what keeps the
    // centre stored there.
    r->setWidth(entry.clamp(r->width(), 0.0, Limits::kMaxItemSide));
    r->setHeight(entry.clamp(r->height(), 0.0, Limits::kMaxItemSide));
    return r;
}

// Passing no fallback makes the colour mandatory. A fallback covers a missing element alone; an
// unreadable colour skips the entry either way.
std::uint32_t color(const WorksXmlFields& fields, Key key, std::optional<std::uint32_t> fallback) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) {
        if (!fallback) throw Skip{};
        return *fallback;
    }
    const std::optional<std::uint32_t> parsed = parseColorUtf8(*value);
    if (!parsed) throw Skip{};
    return *parsed;
}

FontInfo font(const WorksXmlFields& fields, Entry& entry) {
    const std::optional<std::string_view> value = fields.text(Key::font);
    if (!value) throw Skip{};
    std::optional<FontInfo> info = str2FontInfoUtf8(*value);
    if (!info) throw Skip{};
    info->size = entry.clamp(info->size, 1, Limits::kMaxFontSize);
    return *info;
}

// The rows every visual kind reads tolerantly.
void readLook(const WorksXmlFields& fields, WorksSlice& slice, bool zWhenPresent, Entry& entry) {
    slice.previewRect = previewRect(fields, entry);
    slice.clipRect = rect(fields, Key::clipRect, entry);
    if (const std::optional<std::string_view> origin = fields.text(Key::originalSize)) {
        // Only a usable size counts: it says what picture size the crop was made against.
        const std::optional<QSizeF> size = readOriginSizeUtf8(*origin);
        // An unusable size is ignored without marking the entry, and both fields keep their
        // defaults, so width and height are never set one without the other.
        if (size && size->width() > 0 && size->height() > 0 && size->width() <= Limits::kMaxCoordinate &&
            size->height() <= Limits::kMaxCoordinate) {
            slice.originalWidth = size->width();
            slice.originalHeight = size->height();
        }
    }
    slice.stretch = plainInteger(tolerant(fields, Key::stretch, 0), entry);
    slice.transparent = clamped(tolerant(fields, Key::transparent, 255), 255);
    slice.rotation = plainInteger(tolerant(fields, Key::roration, 0), entry);
    // An unreadable z skips a video but leaves an image at -1; a missing one gives -1 for both.
    slice.z =
        plainInteger(zWhenPresent ? whenPresent(fields, Key::z, -1) : tolerant(fields, Key::z, -1), entry);
    // The order is the index order of slice.adjustments, and the loop runs over that array's size,
    // so the two must change together.
    static constexpr Key kAdjustments[] = {Key::contrast, Key::bright,      Key::highlight,
                                           Key::hue,      Key::temperature, Key::saturation};
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        slice.adjustments[i] = plainInteger(tolerant(fields, kAdjustments[i], 0), entry);
}

// Case matters: "a.gif" is a sticker and "a.GIF" a plain image, whose offset is then not read.
bool isStickerPath(const QString& path) {
    return path.endsWith(QStringLiteral(".gif")) || path.endsWith(QStringLiteral(".json"));
}

// Throws at the first value that cannot be used. Times are read before anything else, so a slice
// lacking both a valid start and a path counts as dropped, not silently skipped.
WorksSlice sliceOf(const WorksXmlFields& fields, EditSliceType type, Reading& reading, Entry& entry) {
    WorksSlice slice;
    slice.type = type;
    const std::int64_t startFrame = placedFrame(frameField(fields, Key::start, entry), entry);
    slice.start = timeOfFrame(startFrame);
    // The frames the slice spans from its start: it ends on the grid as it did when written. A length beyond
    // the bounds ends at them; a negative one, or none, leaves the slice out.
    const std::optional<double> length = frameField(fields, Key::duration, entry);
    if (!length || *length < 0) throw Drop{};
    // The frames left before the limit. A slice starting 10 frames before it with a length of 25
    // is cut to 10, and one starting on the limit gets length 0.
    const double room = static_cast<double>(Limits::kMaxFrames - startFrame);
    slice.duration = lengthOfFrames(slice.start, static_cast<std::int64_t>(entry.clamp(*length, 0.0, room)));
    slice.uuid = fields.qstring(Key::uuid).value_or(QString());
    if (type != EditSliceType::text) {
        const std::optional<QString> path = reading.paths.of(fields.text(Key::path));
        if (!path) throw Skip{};
        slice.path = *path;
        // A missing name stays none and does not cost the slice, unlike a missing path.
        slice.name = reading.names.of(fields.text(Key::name));
    }
    switch (type) {
        case EditSliceType::video:
            // Video is the one kind whose missing offset drops the slice; the others start at 0.
            slice.offset = offsetTime(fields, true, entry);
            slice.volume = clamped(whenPresent(fields, Key::volume, 128), 128);
            slice.mute = whenPresentBool(fields, Key::mute, false);
            readLook(fields, slice, true, entry);
            break;
        case EditSliceType::image:
            slice.sticker = isStickerPath(slice.path);
            if (slice.sticker) slice.offset = offsetTime(fields, false, entry);
            readLook(fields, slice, false, entry);
            break;
        case EditSliceType::music:
            slice.volume = clamped(whenPresent(fields, Key::volume, 128), 128);
            slice.mute = whenPresentBool(fields, Key::mute, false);
            slice.offset = offsetTime(fields, false, entry);
            break;
        case EditSliceType::audio:
            slice.mute = whenPresentBool(fields, Key::mute, false);
            slice.offset = offsetTime(fields, false, entry);
            // Read tolerantly, so an unreadable volume gives 128 here, while the same text skips a
            // music or video slice.
            slice.volume = clamped(tolerant(fields, Key::volume, 128), 128);
            break;
        case EditSliceType::text: {
            slice.previewRect = previewRect(fields, entry);
            if (!slice.previewRect) throw Skip{};
            slice.font = font(fields, entry);
            slice.color = color(fields, Key::color, std::nullopt);
            const std::optional<QString> content = fields.qstring(Key::content);
            if (!content) throw Skip{};
            slice.content = *content;
            slice.backgroundColor = color(fields, Key::backgroundcolor, std::nullopt);
            slice.backgroundAlpha = clamped(required(fields, Key::backgroundtransparent), 255);
            slice.rotation = plainInteger(required(fields, Key::roration), entry);
            slice.z = plainInteger(whenPresent(fields, Key::z, -1), entry);
            slice.borderColor = color(fields, Key::bordercolor, 0xFF000000u);
            slice.outlineColor = color(fields, Key::outlinecolor, 0xFF000000u);
            slice.transparent = clamped(tolerant(fields, Key::transparent, 255), 255);
            // Stroke widths outside their range mark the entry, while the opacities around them
            // are limited silently.
            slice.borderWidth = static_cast<int>(
                entry.clamp<std::int64_t>(tolerant(fields, Key::borderwidth, 2), 0, Limits::kMaxStrokeWidth));
            slice.outlineWidth = static_cast<int>(entry.clamp<std::int64_t>(
                tolerant(fields, Key::outlinewidth, 1), 0, Limits::kMaxStrokeWidth));
            slice.outlineAlpha = clamped(tolerant(fields, Key::outlinetransparent, 255), 255);
            // Anything but exactly "true", a missing element included, means off; this never skips
            // the slice.
            slice.border = fields.text(Key::border) == std::optional<std::string_view>("true");
            slice.outline = fields.text(Key::outline) == std::optional<std::string_view>("true");
            break;
        }
        default:
            throw Skip{};
    }
    return slice;
}

}  // namespace

void readScene(const WorksXmlFields& fields, WorksDocument& document) {
    const std::optional<std::int64_t> width = fields.integer(Key::width).value;
    const std::optional<std::int64_t> height = fields.integer(Key::height).value;
    // One side alone is not used: the document's canvas size then stays unset.
    if (!width || !height) return;
    std::array<std::int64_t, 2> size{std::max<std::int64_t>(*width, 1), std::max<std::int64_t>(*height, 1)};
    // A canvas beyond the limit shrinks to it, keeping its shape as well as whole pixels allow.
    const std::int64_t longest = std::max(size[0], size[1]);
    // A canvas of twice the limit by 100 becomes the limit by 50. The lower bound of 1 keeps a
    // very thin side from rounding to 0.
    if (longest > Limits::kMaxSide)
        for (std::int64_t& side : size)
            side = std::clamp<std::int64_t>(
                std::llround(static_cast<double>(side) * Limits::kMaxSide / static_cast<double>(longest)), 1,
                Limits::kMaxSide);
    if (size[0] != *width || size[1] != *height) ++document.repairs.adjusted;
    document.sceneSize = size;
}

void readMaterial(const WorksXmlFields& fields, WorksDocument& document) {
    const WorksXmlFields::Integer flag = fields.integer(Key::type);
    if (!flag.present) return;
    // Unlike a missing type, which passes over this material, an unreadable one ends the whole
    // read.
    if (!flag.value) fail("a material type that is not an integer");
    WorksMaterial material;
    material.type = materialTypeOfFlag(*flag.value);
    material.uuid = fields.qstring(Key::uuid).value_or(QString());
    if (material.type == EditMaterialType::none) return;
    // A subtitle material with a path is an imported subtitle file; without one, a template.
    const std::optional<QString> path = fields.qstring(Key::path);
    if (material.type == EditMaterialType::subtitle && !path) {
        try {
            const std::optional<QString> name = fields.qstring(Key::name);
            if (!name) return;
            material.name = *name;
            Entry entry;
            material.font = font(fields, entry);
            material.color = color(fields, Key::color, std::nullopt);
            if (entry.adjusted) ++document.repairs.adjusted;
        } catch (const Skip&) {
            // An incomplete template is left out uncounted, as is any other material without a
            // path.
            return;
        }
    } else {
        if (!path) return;
        material.path = *path;
    }
    document.materials.push_back(std::move(material));
}

void readSlice(const WorksXmlFields& fields, WorksTrack& track, Reading& reading, WorksRepairs& repairs) {
    const WorksXmlFields::Integer kind = fields.integer(Key::type);
    if (!kind.value) return;
    const EditSliceType type = sliceTypeOfFlag(*kind.value);
    if (type == EditSliceType::unknow) return;
    Entry entry;
    try {
        // The slice is appended after sliceOf has returned, so a throw leaves the track unchanged
        // and any mends noted so far uncounted.
        track.slices.push_back(sliceOf(fields, type, reading, entry));
        if (entry.adjusted) {
            ++repairs.adjusted;
            ++repairs.adjustedSlices;
        }
    } catch (const Skip&) {
    } catch (const Drop&) {
        ++repairs.dropped;
        ++repairs.droppedSlices;
    }
}

void readTransition(const WorksXmlFields& fields, WorksDocument& document) {
    const std::optional<QString> name = fields.qstring(Key::name);
    const std::optional<QString> from = fields.qstring(Key::fromUUid);
    const std::optional<QString> to = fields.qstring(Key::toUUid);
    if (!name || !from || !to) return;
    // One empty end is accepted; a transition attached to nothing is not.
    if (from->isEmpty() && to->isEmpty()) return;
    WorksTransition transition;
    Entry entry;
    try {
        transition.start = timeOfFrame(placedFrame(frameField(fields, Key::startframe, entry), entry));
        // Milliseconds, bounded by the same span.
        const std::optional<double> duration = frameField(fields, Key::durationframe, entry);
        // Too long a duration drops the transition, where a slice's would be cut to fit.
        if (!duration || !(*duration >= 0 && *duration <= static_cast<double>(Limits::kMaxMilliseconds)))
            throw Drop{};
        transition.duration = static_cast<std::int64_t>(*duration);
    } catch (const Drop&) {
        ++document.repairs.dropped;
        return;
    }
    if (entry.adjusted) ++document.repairs.adjusted;
    transition.shader = *name;
    transition.fromUuid = *from;
    transition.toUuid = *to;
    document.transitions.push_back(std::move(transition));
}

// None tells the caller to pass over the whole track: readTimeline still scans its slices to get
// beyond them but neither counts nor keeps them.
std::optional<WorksTrack> trackOf(std::optional<std::string_view> type, std::optional<std::string_view> row) {
    if (!type || !row) return std::nullopt;
    const std::optional<std::int64_t> flag = parseInteger(*type);
    const std::optional<std::int64_t> index = parseInteger(*row);
    if (!flag || !index) return std::nullopt;
    WorksTrack track;
    track.type = trackTypeOfFlag(*flag);
    track.row = *index;
    if (track.type == EditTrackType::unknow) return std::nullopt;
    return track;
}

// Kinds are sorted together by row alone; stability keeps tracks with equal rows in file order.
void sortTracks(WorksDocument& document) {
    std::stable_sort(document.tracks.begin(), document.tracks.end(),
                     [](const WorksTrack& a, const WorksTrack& b) { return a.row < b.row; });
}

}  // namespace cutloom::works_xml
