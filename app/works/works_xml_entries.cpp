#include "works/works_xml_entries.h"

#include <algorithm>
#include <cmath>

#include "drawable/edit_time.h"
#include "works/works_error.h"

namespace cutloom::works_xml {

using Key = WorksXmlKey;
using Limits = WorksLimits;

void fail(const std::string& message) {
    throw WorksError("damaged project file: " + message);
}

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

std::int64_t bounded(std::int64_t value, std::int64_t low, std::int64_t high, const char* what) {
    if (value < low || value > high) fail(std::string(what) + " out of range: " + integerText(value));
    return value;
}

// Frame numbers: beyond the limit the file is refused; negative ones are time 0, as the model counts them.
std::int64_t time(std::int64_t frames, const char* what) {
    return timeOfFrame(bounded(frames, -Limits::kMaxFrames, Limits::kMaxFrames, what));
}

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

int plainInteger(std::int64_t value, const char* what) {
    return static_cast<int>(bounded(value, -Limits::kMaxInteger, Limits::kMaxInteger, what));
}

int clamped(std::int64_t value, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

bool whenPresentBool(const WorksXmlFields& fields, Key key, bool fallback) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return fallback;
    if (*value == "true") return true;
    if (*value == "false") return false;
    throw Skip{};
}

std::optional<QRectF> rect(const WorksXmlFields& fields, Key key, const char* what) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return std::nullopt;
    const std::optional<QRectF> r = readRectUtf8(*value);
    if (!r) return std::nullopt;
    for (const double v : {r->x(), r->y(), r->width(), r->height()})
        if (std::abs(v) > Limits::kMaxCoordinate) fail(std::string(what) + " out of range");
    return r;
}

std::optional<QRectF> previewRect(const WorksXmlFields& fields) {
    std::optional<QRectF> r = rect(fields, Key::previewRect, "previewRect");
    if (r && (r->width() < 0 || r->height() < 0 || r->width() > Limits::kMaxSide ||
              r->height() > Limits::kMaxSide))
        fail("previewRect size out of range");
    return r;
}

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

FontInfo font(const WorksXmlFields& fields) {
    const std::optional<std::string_view> value = fields.text(Key::font);
    if (!value) throw Skip{};
    const std::optional<FontInfo> info = str2FontInfoUtf8(*value);
    if (!info) throw Skip{};
    bounded(info->size, 1, Limits::kMaxFontSize, "font size");
    return *info;
}

// The rows every visual kind reads tolerantly.
void readLook(const WorksXmlFields& fields, WorksSlice& slice, bool zWhenPresent) {
    slice.previewRect = previewRect(fields);
    slice.clipRect = rect(fields, Key::clipRect, "clipRect");
    slice.stretch = plainInteger(tolerant(fields, Key::stretch, 0), "stretch");
    slice.transparent = clamped(tolerant(fields, Key::transparent, 255), 255);
    slice.rotation = plainInteger(tolerant(fields, Key::roration, 0), "roration");
    slice.z =
        plainInteger(zWhenPresent ? whenPresent(fields, Key::z, -1) : tolerant(fields, Key::z, -1), "z");
    static constexpr std::pair<Key, const char*> kAdjustments[] = {
        {Key::contrast, "contrast"}, {Key::bright, "bright"},           {Key::highlight, "highlight"},
        {Key::hue, "hue"},           {Key::temperature, "temperature"}, {Key::saturation, "saturation"}};
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        slice.adjustments[i] =
            plainInteger(tolerant(fields, kAdjustments[i].first, 0), kAdjustments[i].second);
}

bool isStickerPath(const QString& path) {
    return path.endsWith(QStringLiteral(".gif")) || path.endsWith(QStringLiteral(".json"));
}

WorksSlice sliceOf(const WorksXmlFields& fields, EditSliceType type, Reading& reading) {
    WorksSlice slice;
    slice.type = type;
    slice.start = time(required(fields, Key::start), "start");
    slice.duration = time(required(fields, Key::duration), "duration");
    slice.uuid = fields.qstring(Key::uuid).value_or(QString());
    if (type != EditSliceType::text) {
        const std::optional<QString> path = reading.paths.of(fields.text(Key::path));
        if (!path) throw Skip{};
        slice.path = *path;
        slice.name = reading.names.of(fields.text(Key::name));
    }
    switch (type) {
        case EditSliceType::video:
            slice.offset = std::max<std::int64_t>(time(required(fields, Key::offset), "offset"), 0);
            slice.volume = clamped(whenPresent(fields, Key::volume, 128), 128);
            slice.mute = whenPresentBool(fields, Key::mute, false);
            readLook(fields, slice, true);
            break;
        case EditSliceType::image:
            slice.sticker = isStickerPath(slice.path);
            if (slice.sticker) slice.offset = time(tolerant(fields, Key::offset, 0), "offset");
            readLook(fields, slice, false);
            break;
        case EditSliceType::music:
            slice.volume = clamped(whenPresent(fields, Key::volume, 128), 128);
            slice.mute = whenPresentBool(fields, Key::mute, false);
            slice.offset = time(tolerant(fields, Key::offset, 0), "offset");
            break;
        case EditSliceType::audio:
            slice.mute = whenPresentBool(fields, Key::mute, false);
            slice.offset = time(tolerant(fields, Key::offset, 0), "offset");
            slice.volume = clamped(tolerant(fields, Key::volume, 128), 128);
            break;
        case EditSliceType::text: {
            slice.previewRect = previewRect(fields);
            if (!slice.previewRect) throw Skip{};
            slice.font = font(fields);
            slice.color = color(fields, Key::color, std::nullopt);
            const std::optional<QString> content = fields.qstring(Key::content);
            if (!content) throw Skip{};
            slice.content = *content;
            slice.backgroundColor = color(fields, Key::backgroundcolor, std::nullopt);
            slice.backgroundAlpha = clamped(required(fields, Key::backgroundtransparent), 255);
            slice.rotation = plainInteger(required(fields, Key::roration), "roration");
            slice.z = plainInteger(whenPresent(fields, Key::z, -1), "z");
            slice.borderColor = color(fields, Key::bordercolor, 0xFF000000u);
            slice.outlineColor = color(fields, Key::outlinecolor, 0xFF000000u);
            slice.transparent = clamped(tolerant(fields, Key::transparent, 255), 255);
            slice.borderWidth = static_cast<int>(
                bounded(tolerant(fields, Key::borderwidth, 2), 0, Limits::kMaxStrokeWidth, "borderwidth"));
            slice.outlineWidth = static_cast<int>(
                bounded(tolerant(fields, Key::outlinewidth, 1), 0, Limits::kMaxStrokeWidth, "outlinewidth"));
            slice.outlineAlpha = clamped(tolerant(fields, Key::outlinetransparent, 255), 255);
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
    if (width && height)
        document.sceneSize =
            std::array<std::int64_t, 2>{bounded(*width, 1, Limits::kMaxSide, "canvas width"),
                                        bounded(*height, 1, Limits::kMaxSide, "canvas height")};
}

void readMaterial(const WorksXmlFields& fields, WorksDocument& document) {
    const WorksXmlFields::Integer flag = fields.integer(Key::type);
    if (!flag.present) return;
    if (!flag.value) fail("a material type that is not an integer");
    WorksMaterial material;
    material.type = materialTypeOfFlag(*flag.value);
    material.uuid = fields.qstring(Key::uuid).value_or(QString());
    if (material.type == EditMaterialType::none) return;
    if (material.type == EditMaterialType::subtitle) {
        try {
            const std::optional<QString> name = fields.qstring(Key::name);
            if (!name) return;
            material.name = *name;
            material.font = font(fields);
            material.color = color(fields, Key::color, std::nullopt);
        } catch (const Skip&) {
            return;
        }
    } else {
        const std::optional<QString> path = fields.qstring(Key::path);
        if (!path) return;
        material.path = *path;
    }
    document.materials.push_back(std::move(material));
}

void readSlice(const WorksXmlFields& fields, WorksTrack& track, Reading& reading) {
    const WorksXmlFields::Integer kind = fields.integer(Key::type);
    if (!kind.value) return;
    const EditSliceType type = sliceTypeOfFlag(*kind.value);
    if (type == EditSliceType::unknow) return;
    try {
        track.slices.push_back(sliceOf(fields, type, reading));
    } catch (const Skip&) {
    }
}

void readTransition(const WorksXmlFields& fields, WorksDocument& document) {
    const WorksXmlFields::Integer start = fields.integer(Key::startframe);
    const WorksXmlFields::Integer duration = fields.integer(Key::durationframe);
    const std::optional<QString> name = fields.qstring(Key::name);
    const std::optional<QString> from = fields.qstring(Key::fromUUid);
    const std::optional<QString> to = fields.qstring(Key::toUUid);
    if (!start.value || !duration.value || !name || !from || !to) return;
    if (from->isEmpty() && to->isEmpty()) return;
    WorksTransition transition;
    transition.start = time(*start.value, "startframe");
    transition.duration = bounded(*duration.value, 0, Limits::kMaxMilliseconds, "durationframe");
    transition.shader = *name;
    transition.fromUuid = *from;
    transition.toUuid = *to;
    document.transitions.push_back(std::move(transition));
}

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

void sortTracks(WorksDocument& document) {
    std::stable_sort(document.tracks.begin(), document.tracks.end(),
                     [](const WorksTrack& a, const WorksTrack& b) { return a.row < b.row; });
}

}  // namespace cutloom::works_xml
