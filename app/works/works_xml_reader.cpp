#include <algorithm>
#include <array>
#include <cstring>
#include <forward_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "drawable/edit_time.h"
#include "works/works_error.h"
#include "works/works_xml.h"

namespace cutloom {

namespace {

using Limits = WorksLimits;

[[noreturn]] void fail(const std::string& message) {
    throw WorksError("damaged project file: " + message);
}

// The text of all text nodes inside the element, joined, walked without recursion.
std::string joinedText(pugi::xml_node element) {
    std::string text;
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node != element) node = node.next_sibling();
    }
    return text;
}

QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The child elements the reader asks for, each found by one switch on its name rather than by comparing
// names: a slice has some twenty of them.
enum class Key : unsigned char {
    start, duration, offset, path, name, volume, mute, uuid, type, previewRect, roration, stretch, clipRect,
    transparent, z, contrast, bright, highlight, hue, temperature, saturation, font, color, backgroundcolor,
    backgroundtransparent, borderwidth, bordercolor, outlinewidth, outlinetransparent, outlinecolor, border,
    outline, content, width, height, startframe, durationframe, fromUUid, toUUid, none
};
constexpr std::size_t kKeys = static_cast<std::size_t>(Key::none);

// Whether a name is exactly the literal, compared in line up to the first difference.
template <std::size_t N>
bool same(const char* name, const char (&literal)[N]) {
    for (std::size_t i = 0; i < N; ++i)
        if (name[i] != literal[i]) return false;
    return true;
}

std::optional<Key> keyOf(const char* name) {
    const auto is = [name](const auto& literal) { return same(name, literal); };
    switch (name[0]) {
        case 'b':
            if (is("bright")) return Key::bright;
            if (is("backgroundcolor")) return Key::backgroundcolor;
            if (is("backgroundtransparent")) return Key::backgroundtransparent;
            if (is("borderwidth")) return Key::borderwidth;
            if (is("bordercolor")) return Key::bordercolor;
            if (is("border")) return Key::border;
            break;
        case 'c':
            if (is("clipRect")) return Key::clipRect;
            if (is("contrast")) return Key::contrast;
            if (is("color")) return Key::color;
            if (is("content")) return Key::content;
            break;
        case 'd':
            if (is("duration")) return Key::duration;
            if (is("durationframe")) return Key::durationframe;
            break;
        case 'f':
            if (is("font")) return Key::font;
            if (is("fromUUid")) return Key::fromUUid;
            break;
        case 'h':
            if (is("highlight")) return Key::highlight;
            if (is("hue")) return Key::hue;
            if (is("height")) return Key::height;
            break;
        case 'm':
            if (is("mute")) return Key::mute;
            break;
        case 'n':
            if (is("name")) return Key::name;
            break;
        case 'o':
            if (is("offset")) return Key::offset;
            if (is("outline")) return Key::outline;
            if (is("outlinewidth")) return Key::outlinewidth;
            if (is("outlinetransparent")) return Key::outlinetransparent;
            if (is("outlinecolor")) return Key::outlinecolor;
            break;
        case 'p':
            if (is("path")) return Key::path;
            if (is("previewRect")) return Key::previewRect;
            break;
        case 'r':
            if (is("roration")) return Key::roration;
            break;
        case 's':
            if (is("start")) return Key::start;
            if (is("stretch")) return Key::stretch;
            if (is("saturation")) return Key::saturation;
            if (is("startframe")) return Key::startframe;
            break;
        case 't':
            if (is("type")) return Key::type;
            if (is("transparent")) return Key::transparent;
            if (is("temperature")) return Key::temperature;
            if (is("toUUid")) return Key::toUUid;
            break;
        case 'u':
            if (is("uuid")) return Key::uuid;
            break;
        case 'v':
            if (is("volume")) return Key::volume;
            break;
        case 'w':
            if (is("width")) return Key::width;
            break;
        case 'z':
            if (is("z")) return Key::z;
            break;
        default:
            break;
    }
    return std::nullopt;
}

// Every node below `top` (which lies at `depth`, the root element at 0) within the nesting limit, walked
// without recursion. The reader calls it for each node it does not read itself, so every node of a file is
// checked once.
void checkBelow(pugi::xml_node top, int depth) {
    pugi::xml_node node = top.first_child();
    int level = depth + 1;
    while (node) {
        if (level > Limits::kMaxDepth) fail("elements nested too deeply");
        if (const pugi::xml_node child = node.first_child()) {
            node = child;
            ++level;
            continue;
        }
        pugi::xml_node next = node.next_sibling();
        while (!next) {
            node = node.parent();
            --level;
            if (node == top) return;
            next = node.next_sibling();
        }
        node = next;
    }
}

// Children of one element, by the format's rules of missing and unparsable values.
class Fields {
  public:
    // Finds the first child element of each name in one pass, and checks the nesting below them.
    Fields(pugi::xml_node element, int depth) {
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
            const pugi::xml_node first = child.first_child();
            // A lone text (nearly always) is seen in the parsed buffer; anything more is walked.
            const bool loneLeaf = !first || (!first.next_sibling() && !first.first_child());
            if (!loneLeaf) checkBelow(child, depth + 1);
            if (child.type() != pugi::node_element) continue;
            const std::optional<Key> key = keyOf(child.name());
            if (!key) continue;
            Slot& slot = slots_[static_cast<std::size_t>(*key)];
            if (slot.present) continue;
            slot.present = true;
            if (!first) continue;
            const pugi::xml_node_type type = first.type();
            if (loneLeaf && (type == pugi::node_pcdata || type == pugi::node_cdata))
                slot.text = first.value();
            else
                slot.text = joined_.emplace_front(joinedText(child));
        }
    }

    // The element's text, or none when there is no such element.
    std::optional<std::string_view> text(Key key) const {
        const Slot& slot = slots_[static_cast<std::size_t>(key)];
        if (!slot.present) return std::nullopt;
        return slot.text;
    }
    std::optional<QString> qstring(Key key) const {
        const std::optional<std::string_view> value = text(key);
        if (!value) return std::nullopt;
        return qtext(*value);
    }
    // Missing: nullopt; present but not an integer: the flag says so.
    struct Integer {
        bool present = false;
        std::optional<std::int64_t> value;
    };
    Integer integer(Key key) const {
        const std::optional<std::string_view> value = text(key);
        if (!value) return {};
        return {true, parseInteger(*value)};
    }

  private:
    struct Slot {
        bool present = false;
        std::string_view text;
    };
    std::array<Slot, kKeys> slots_{};
    std::forward_list<std::string> joined_;  // texts of several nodes, each kept in place
};

// Slices of one file mostly name a few media files: equal texts share one string (and its memory in the
// model) instead of each decoding its own.
class SharedText {
  public:
    std::optional<QString> of(const std::optional<std::string_view>& text) {
        if (!text) return std::nullopt;
        if (!last_ || *text != *last_) {
            last_ = *text;
            value_ = qtext(*text);
        }
        return value_;
    }

  private:
    std::optional<std::string_view> last_;  // in the parsed buffer, which outlives the read
    QString value_;
};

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

std::int64_t required(const Fields& fields, Key key) {
    const Fields::Integer value = fields.integer(key);
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t whenPresent(const Fields& fields, Key key, std::int64_t fallback) {
    const Fields::Integer value = fields.integer(key);
    if (!value.present) return fallback;
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t tolerant(const Fields& fields, Key key, std::int64_t fallback) {
    return fields.integer(key).value.value_or(fallback);
}

int plainInteger(std::int64_t value, const char* what) {
    return static_cast<int>(bounded(value, -Limits::kMaxInteger, Limits::kMaxInteger, what));
}

int clamped(std::int64_t value, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

bool whenPresentBool(const Fields& fields, Key key, bool fallback) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return fallback;
    if (*value == "true") return true;
    if (*value == "false") return false;
    throw Skip{};
}

std::optional<QRectF> rect(const Fields& fields, Key key, const char* what) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) return std::nullopt;
    const std::optional<QRectF> r = readRectUtf8(*value);
    if (!r) return std::nullopt;
    for (const double v : {r->x(), r->y(), r->width(), r->height()})
        if (std::abs(v) > Limits::kMaxCoordinate) fail(std::string(what) + " out of range");
    return r;
}

std::optional<QRectF> previewRect(const Fields& fields) {
    std::optional<QRectF> r = rect(fields, Key::previewRect, "previewRect");
    if (r && (r->width() < 0 || r->height() < 0 || r->width() > Limits::kMaxSide ||
              r->height() > Limits::kMaxSide))
        fail("previewRect size out of range");
    return r;
}

std::uint32_t color(const Fields& fields, Key key, std::optional<std::uint32_t> fallback) {
    const std::optional<std::string_view> value = fields.text(key);
    if (!value) {
        if (!fallback) throw Skip{};
        return *fallback;
    }
    const std::optional<std::uint32_t> parsed = parseColorUtf8(*value);
    if (!parsed) throw Skip{};
    return *parsed;
}

FontInfo font(const Fields& fields) {
    const std::optional<std::string_view> value = fields.text(Key::font);
    if (!value) throw Skip{};
    const std::optional<FontInfo> info = str2FontInfoUtf8(*value);
    if (!info) throw Skip{};
    bounded(info->size, 1, Limits::kMaxFontSize, "font size");
    return *info;
}

// The rows every visual kind reads tolerantly.
void readLook(const Fields& fields, WorksSlice& slice, bool zWhenPresent) {
    slice.previewRect = previewRect(fields);
    slice.clipRect = rect(fields, Key::clipRect, "clipRect");
    slice.stretch = plainInteger(tolerant(fields, Key::stretch, 0), "stretch");
    slice.transparent = clamped(tolerant(fields, Key::transparent, 255), 255);
    slice.rotation = plainInteger(tolerant(fields, Key::roration, 0), "roration");
    slice.z = plainInteger(zWhenPresent ? whenPresent(fields, Key::z, -1) : tolerant(fields, Key::z, -1), "z");
    static constexpr std::pair<Key, const char*> kAdjustments[] = {
        {Key::contrast, "contrast"}, {Key::bright, "bright"},           {Key::highlight, "highlight"},
        {Key::hue, "hue"},           {Key::temperature, "temperature"}, {Key::saturation, "saturation"}};
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        slice.adjustments[i] = plainInteger(tolerant(fields, kAdjustments[i].first, 0), kAdjustments[i].second);
}

bool isStickerPath(const QString& path) {
    return path.endsWith(QStringLiteral(".gif")) || path.endsWith(QStringLiteral(".json"));
}

// What one read keeps across entries.
struct Reading {
    SharedText paths;
    SharedText names;
};

WorksSlice readSlice(const Fields& fields, EditSliceType type, Reading& reading) {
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

class Counter {
  public:
    Counter(std::int64_t limit, const char* what) : limit_(limit), what_(what) {}
    void count() {
        if (++count_ > limit_) fail(std::string("more ") + what_ + " than a project holds");
    }

  private:
    std::int64_t limit_;
    const char* what_;
    std::int64_t count_ = 0;
};

template <std::size_t N>
bool named(pugi::xml_node node, const char (&name)[N]) {
    return same(node.name(), name);
}

// The Resource element lies at depth 1.
void readResource(pugi::xml_node resource, WorksDocument& document) {
    Counter materials(Limits::kMaxMaterials, "materials");
    for (pugi::xml_node data = resource.first_child(); data; data = data.next_sibling()) {
        if (!named(data, "MaterialData")) {
            checkBelow(data, 2);
            continue;
        }
        materials.count();
        const Fields fields(data, 2);
        const Fields::Integer flag = fields.integer(Key::type);
        if (!flag.present) continue;
        if (!flag.value) fail("a material type that is not an integer");
        WorksMaterial material;
        material.type = materialTypeOfFlag(*flag.value);
        material.uuid = fields.qstring(Key::uuid).value_or(QString());
        if (material.type == EditMaterialType::none) continue;
        if (material.type == EditMaterialType::subtitle) {
            try {
                const std::optional<QString> name = fields.qstring(Key::name);
                if (!name) continue;
                material.name = *name;
                material.font = font(fields);
                material.color = color(fields, Key::color, std::nullopt);
            } catch (const Skip&) {
                continue;
            }
        } else {
            const std::optional<QString> path = fields.qstring(Key::path);
            if (!path) continue;
            material.path = *path;
        }
        document.materials.push_back(std::move(material));
    }
}

// A classify element lies at depth 2.
void readTrack(pugi::xml_node classify, WorksDocument& document, Counter& slices, Reading& reading) {
    const pugi::xml_attribute typeAttribute = classify.attribute("type");
    const pugi::xml_attribute rowAttribute = classify.attribute("row");
    const std::optional<std::int64_t> flag = parseInteger(typeAttribute.value());
    const std::optional<std::int64_t> row = parseInteger(rowAttribute.value());
    WorksTrack track;
    if (typeAttribute && rowAttribute && flag && row) {
        track.type = trackTypeOfFlag(*flag);
        track.row = *row;
    }
    if (track.type == EditTrackType::unknow) return checkBelow(classify, 2);
    for (pugi::xml_node item = classify.first_child(); item; item = item.next_sibling()) {
        if (!named(item, "sourceItem")) {
            checkBelow(item, 3);
            continue;
        }
        slices.count();
        const Fields fields(item, 3);
        const Fields::Integer kind = fields.integer(Key::type);
        if (!kind.value) continue;
        const EditSliceType type = sliceTypeOfFlag(*kind.value);
        if (type == EditSliceType::unknow) continue;
        try {
            track.slices.push_back(readSlice(fields, type, reading));
        } catch (const Skip&) {
        }
    }
    document.tracks.push_back(std::move(track));
}

// The Trans element lies at depth 2.
void readTransitions(pugi::xml_node trans, WorksDocument& document) {
    Counter transitions(Limits::kMaxTransitions, "transitions");
    for (pugi::xml_node item = trans.first_child(); item; item = item.next_sibling()) {
        if (!named(item, "TransItem")) {
            checkBelow(item, 3);
            continue;
        }
        transitions.count();
        const Fields fields(item, 3);
        const Fields::Integer start = fields.integer(Key::startframe);
        const Fields::Integer duration = fields.integer(Key::durationframe);
        const std::optional<QString> name = fields.qstring(Key::name);
        const std::optional<QString> from = fields.qstring(Key::fromUUid);
        const std::optional<QString> to = fields.qstring(Key::toUUid);
        if (!start.value || !duration.value || !name || !from || !to) continue;
        if (from->isEmpty() && to->isEmpty()) continue;
        WorksTransition transition;
        transition.start = time(*start.value, "startframe");
        transition.duration = bounded(*duration.value, 0, Limits::kMaxMilliseconds, "durationframe");
        transition.shader = *name;
        transition.fromUuid = *from;
        transition.toUuid = *to;
        document.transitions.push_back(std::move(transition));
    }
}

// The Timeline element lies at depth 1; its first Trans element holds the transitions.
void readTimeline(pugi::xml_node timeline, WorksDocument& document) {
    Counter tracks(Limits::kMaxTracks, "tracks");
    Counter slices(Limits::kMaxSlices, "slices");
    Reading reading;
    pugi::xml_node trans;
    for (pugi::xml_node child = timeline.first_child(); child; child = child.next_sibling()) {
        if (named(child, "classify")) {
            tracks.count();
            readTrack(child, document, slices, reading);
        } else if (!trans && named(child, "Trans")) {
            trans = child;
            readTransitions(trans, document);
        } else {
            checkBelow(child, 2);
        }
    }
    std::stable_sort(document.tracks.begin(), document.tracks.end(),
                     [](const WorksTrack& a, const WorksTrack& b) { return a.row < b.row; });
}

// The Render element lies at depth 1; the size is in its first scene element.
void readRender(pugi::xml_node render, WorksDocument& document) {
    pugi::xml_node scene;
    for (pugi::xml_node child = render.first_child(); child; child = child.next_sibling()) {
        if (scene || !named(child, "scene")) {
            checkBelow(child, 2);
            continue;
        }
        scene = child;
        const Fields fields(scene, 2);
        const std::optional<std::int64_t> width = fields.integer(Key::width).value;
        const std::optional<std::int64_t> height = fields.integer(Key::height).value;
        if (width && height)
            document.sceneSize =
                std::array<std::int64_t, 2>{bounded(*width, 1, Limits::kMaxSide, "canvas width"),
                                            bounded(*height, 1, Limits::kMaxSide, "canvas height")};
    }
}

// Nothing a project holds nests deeper than a few levels; pugixml parses and frees without recursion, and
// every node is visited once, by the read of its section or by checkBelow.
void readRoot(pugi::xml_node root, WorksDocument& document) {
    pugi::xml_node render;
    pugi::xml_node resource;
    pugi::xml_node timeline;
    for (pugi::xml_node child = root.first_child(); child; child = child.next_sibling()) {
        if (!render && named(child, "Render")) {
            render = child;
            readRender(child, document);
        } else if (!resource && named(child, "Resource")) {
            resource = child;
            readResource(child, document);
        } else if (!timeline && named(child, "Timeline")) {
            timeline = child;
            readTimeline(child, document);
        } else {
            checkBelow(child, 1);
        }
    }
    document.hasResource = static_cast<bool>(resource);
}

}  // namespace

WorksDocument parseWorksXml(std::string_view text) {
    if (static_cast<std::int64_t>(text.size()) > Limits::kMaxFileBytes) fail("larger than any project");
    pugi::xml_document xml;
    const pugi::xml_parse_result parsed = xml.load_buffer(
        text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    if (!parsed)
        fail(std::string(parsed.description()) + " at byte " +
             integerText(static_cast<std::int64_t>(parsed.offset)));
    pugi::xml_node root;
    for (pugi::xml_node child = xml.first_child(); child; child = child.next_sibling()) {
        if (!root && named(child, "KivoEdit"))
            root = child;
        else
            checkBelow(child, 0);
    }
    if (!root) fail("no KivoEdit root element");

    WorksDocument document;
    document.version = qtext(root.attribute("Version").value());
    if (!root.attribute("Version")) document.version.clear();
    if (!document.versionSupported()) {
        checkBelow(root, 0);
        return document;
    }
    document.archived = std::string_view(root.attribute("Archived").value()) == "1";
    readRoot(root, document);
    return document;
}

}  // namespace cutloom
