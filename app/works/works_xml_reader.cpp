#include <algorithm>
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

// Children of one element, by the format's rules of missing and unparsable values.
class Fields {
  public:
    // Indexes the child elements once: a slice asks for some twenty of its children.
    explicit Fields(pugi::xml_node element) {
        children_.reserve(kUsualChildren);
        for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
            if (child.type() == pugi::node_element) children_.emplace_back(child.name(), child);
    }

    // The first child element of that name.
    pugi::xml_node child(std::string_view name) const {
        for (const auto& [childName, node] : children_)
            if (childName == name) return node;
        return {};
    }
    // The element's text, seen in the parsed buffer when it is one text node (nearly always), else joined
    // into storage that lives as long as these fields.
    std::optional<std::string_view> text(std::string_view name) const {
        const pugi::xml_node found = child(name);
        if (!found) return std::nullopt;
        const pugi::xml_node first = found.first_child();
        if (!first) return std::string_view();
        const pugi::xml_node_type type = first.type();
        if (!first.next_sibling() && (type == pugi::node_pcdata || type == pugi::node_cdata))
            return std::string_view(first.value());
        return std::string_view(joined_.emplace_front(joinedText(found)));
    }
    std::optional<QString> qstring(const char* name) const {
        const std::optional<std::string_view> value = text(name);
        if (!value) return std::nullopt;
        return qtext(*value);
    }
    // Missing: nullopt; present but not an integer: the flag says so.
    struct Integer {
        bool present = false;
        std::optional<std::int64_t> value;
    };
    Integer integer(const char* name) const {
        const std::optional<std::string_view> value = text(name);
        if (!value) return {};
        return {true, parseInteger(*value)};
    }

  private:
    static constexpr std::size_t kUsualChildren = 32;  // a slice's rows, made room for at once
    std::vector<std::pair<std::string_view, pugi::xml_node>> children_;
    mutable std::forward_list<std::string> joined_;  // texts of several nodes, each kept in place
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

std::int64_t required(const Fields& fields, const char* name) {
    const Fields::Integer value = fields.integer(name);
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t whenPresent(const Fields& fields, const char* name, std::int64_t fallback) {
    const Fields::Integer value = fields.integer(name);
    if (!value.present) return fallback;
    if (!value.value) throw Skip{};
    return *value.value;
}

std::int64_t tolerant(const Fields& fields, const char* name, std::int64_t fallback) {
    return fields.integer(name).value.value_or(fallback);
}

int plainInteger(std::int64_t value, const char* what) {
    return static_cast<int>(bounded(value, -Limits::kMaxInteger, Limits::kMaxInteger, what));
}

int clamped(std::int64_t value, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, high));
}

bool whenPresentBool(const Fields& fields, const char* name, bool fallback) {
    const std::optional<std::string_view> value = fields.text(name);
    if (!value) return fallback;
    if (*value == "true") return true;
    if (*value == "false") return false;
    throw Skip{};
}

std::optional<QRectF> rect(const Fields& fields, const char* name) {
    const std::optional<std::string_view> value = fields.text(name);
    if (!value) return std::nullopt;
    const std::optional<QRectF> r = readRectUtf8(*value);
    if (!r) return std::nullopt;
    for (const double v : {r->x(), r->y(), r->width(), r->height()})
        if (std::abs(v) > Limits::kMaxCoordinate) fail(std::string(name) + " out of range");
    return r;
}

std::optional<QRectF> previewRect(const Fields& fields) {
    std::optional<QRectF> r = rect(fields, "previewRect");
    if (r && (r->width() < 0 || r->height() < 0 || r->width() > Limits::kMaxSide ||
              r->height() > Limits::kMaxSide))
        fail("previewRect size out of range");
    return r;
}

std::uint32_t color(const Fields& fields, const char* name, std::optional<std::uint32_t> fallback) {
    const std::optional<QString> value = fields.qstring(name);
    if (!value) {
        if (!fallback) throw Skip{};
        return *fallback;
    }
    try {
        return parseColor(*value);
    } catch (const WorksError&) {
        throw Skip{};
    }
}

FontInfo font(const Fields& fields) {
    const std::optional<QString> value = fields.qstring("font");
    if (!value) throw Skip{};
    const std::optional<FontInfo> info = str2FontInfo(*value);
    if (!info) throw Skip{};
    bounded(info->size, 1, Limits::kMaxFontSize, "font size");
    return *info;
}

// The rows every visual kind reads tolerantly.
void readLook(const Fields& fields, WorksSlice& slice, bool zWhenPresent) {
    slice.previewRect = previewRect(fields);
    slice.clipRect = rect(fields, "clipRect");
    slice.stretch = plainInteger(tolerant(fields, "stretch", 0), "stretch");
    slice.transparent = clamped(tolerant(fields, "transparent", 255), 255);
    slice.rotation = plainInteger(tolerant(fields, "roration", 0), "roration");
    slice.z = plainInteger(zWhenPresent ? whenPresent(fields, "z", -1) : tolerant(fields, "z", -1), "z");
    static constexpr const char* kAdjustments[] = {"contrast", "bright",      "highlight",
                                                   "hue",      "temperature", "saturation"};
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        slice.adjustments[i] = plainInteger(tolerant(fields, kAdjustments[i], 0), kAdjustments[i]);
}

bool isStickerPath(const QString& path) {
    return path.endsWith(QStringLiteral(".gif")) || path.endsWith(QStringLiteral(".json"));
}

WorksSlice readSlice(const Fields& fields, EditSliceType type) {
    WorksSlice slice;
    slice.type = type;
    slice.start = time(required(fields, "start"), "start");
    slice.duration = time(required(fields, "duration"), "duration");
    slice.uuid = fields.qstring("uuid").value_or(QString());
    if (type != EditSliceType::text) {
        const std::optional<QString> path = fields.qstring("path");
        if (!path) throw Skip{};
        slice.path = *path;
        slice.name = fields.qstring("name");
    }
    switch (type) {
        case EditSliceType::video:
            slice.offset = std::max<std::int64_t>(time(required(fields, "offset"), "offset"), 0);
            slice.volume = clamped(whenPresent(fields, "volume", 128), 128);
            slice.mute = whenPresentBool(fields, "mute", false);
            readLook(fields, slice, true);
            break;
        case EditSliceType::image:
            slice.sticker = isStickerPath(slice.path);
            if (slice.sticker) slice.offset = time(tolerant(fields, "offset", 0), "offset");
            readLook(fields, slice, false);
            break;
        case EditSliceType::music:
            slice.volume = clamped(whenPresent(fields, "volume", 128), 128);
            slice.mute = whenPresentBool(fields, "mute", false);
            slice.offset = time(tolerant(fields, "offset", 0), "offset");
            break;
        case EditSliceType::audio:
            slice.mute = whenPresentBool(fields, "mute", false);
            slice.offset = time(tolerant(fields, "offset", 0), "offset");
            slice.volume = clamped(tolerant(fields, "volume", 128), 128);
            break;
        case EditSliceType::text: {
            slice.previewRect = previewRect(fields);
            if (!slice.previewRect) throw Skip{};
            slice.font = font(fields);
            slice.color = color(fields, "color", std::nullopt);
            const std::optional<QString> content = fields.qstring("content");
            if (!content) throw Skip{};
            slice.content = *content;
            slice.backgroundColor = color(fields, "backgroundcolor", std::nullopt);
            slice.backgroundAlpha = clamped(required(fields, "backgroundtransparent"), 255);
            slice.rotation = plainInteger(required(fields, "roration"), "roration");
            slice.z = plainInteger(whenPresent(fields, "z", -1), "z");
            slice.borderColor = color(fields, "bordercolor", 0xFF000000u);
            slice.outlineColor = color(fields, "outlinecolor", 0xFF000000u);
            slice.transparent = clamped(tolerant(fields, "transparent", 255), 255);
            slice.borderWidth = static_cast<int>(
                bounded(tolerant(fields, "borderwidth", 2), 0, Limits::kMaxStrokeWidth, "borderwidth"));
            slice.outlineWidth = static_cast<int>(
                bounded(tolerant(fields, "outlinewidth", 1), 0, Limits::kMaxStrokeWidth, "outlinewidth"));
            slice.outlineAlpha = clamped(tolerant(fields, "outlinetransparent", 255), 255);
            slice.border = fields.text("border") == std::optional<std::string_view>("true");
            slice.outline = fields.text("outline") == std::optional<std::string_view>("true");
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

void readResource(pugi::xml_node resource, WorksDocument& document) {
    Counter materials(Limits::kMaxMaterials, "materials");
    for (pugi::xml_node data = resource.child("MaterialData"); data;
         data = data.next_sibling("MaterialData")) {
        materials.count();
        const Fields fields(data);
        const Fields::Integer flag = fields.integer("type");
        if (!flag.present) continue;
        if (!flag.value) fail("a material type that is not an integer");
        WorksMaterial material;
        material.type = materialTypeOfFlag(*flag.value);
        material.uuid = fields.qstring("uuid").value_or(QString());
        if (material.type == EditMaterialType::none) continue;
        if (material.type == EditMaterialType::subtitle) {
            try {
                const std::optional<QString> name = fields.qstring("name");
                if (!name) continue;
                material.name = *name;
                material.font = font(fields);
                material.color = color(fields, "color", std::nullopt);
            } catch (const Skip&) {
                continue;
            }
        } else {
            const std::optional<QString> path = fields.qstring("path");
            if (!path) continue;
            material.path = *path;
        }
        document.materials.push_back(std::move(material));
    }
}

void readTimeline(pugi::xml_node timeline, WorksDocument& document) {
    Counter tracks(Limits::kMaxTracks, "tracks");
    Counter slices(Limits::kMaxSlices, "slices");
    for (pugi::xml_node classify = timeline.child("classify"); classify;
         classify = classify.next_sibling("classify")) {
        tracks.count();
        const std::optional<std::int64_t> flag = parseInteger(classify.attribute("type").value());
        const std::optional<std::int64_t> row = parseInteger(classify.attribute("row").value());
        if (!classify.attribute("type") || !classify.attribute("row") || !flag || !row) continue;
        WorksTrack track;
        track.type = trackTypeOfFlag(*flag);
        track.row = *row;
        if (track.type == EditTrackType::unknow) continue;
        for (pugi::xml_node item = classify.child("sourceItem"); item;
             item = item.next_sibling("sourceItem")) {
            slices.count();
            const Fields fields(item);
            const Fields::Integer kind = fields.integer("type");
            if (!kind.value) continue;
            const EditSliceType type = sliceTypeOfFlag(*kind.value);
            if (type == EditSliceType::unknow) continue;
            try {
                track.slices.push_back(readSlice(fields, type));
            } catch (const Skip&) {
            }
        }
        document.tracks.push_back(std::move(track));
    }
    std::stable_sort(document.tracks.begin(), document.tracks.end(),
                     [](const WorksTrack& a, const WorksTrack& b) { return a.row < b.row; });

    const pugi::xml_node trans = timeline.child("Trans");
    Counter transitions(Limits::kMaxTransitions, "transitions");
    for (pugi::xml_node item = trans.child("TransItem"); item; item = item.next_sibling("TransItem")) {
        transitions.count();
        const Fields fields(item);
        const Fields::Integer start = fields.integer("startframe");
        const Fields::Integer duration = fields.integer("durationframe");
        const std::optional<QString> name = fields.qstring("name");
        const std::optional<QString> from = fields.qstring("fromUUid");
        const std::optional<QString> to = fields.qstring("toUUid");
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

// pugixml parses and frees without recursion, but nothing a project holds nests deeper than a few levels.
// The library's own walk (no recursion either) visits each node with one call, where stepping through the
// node handles costs several calls into the library per node.
class DepthCheck : public pugi::xml_tree_walker {
  public:
    bool for_each(pugi::xml_node& /*node*/) override {
        deep_ = depth() > Limits::kMaxDepth;
        return !deep_;
    }
    bool deep() const { return deep_; }

  private:
    bool deep_ = false;
};

void checkDepth(pugi::xml_document& xml) {
    DepthCheck check;
    xml.traverse(check);
    if (check.deep()) fail("elements nested too deeply");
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
    checkDepth(xml);
    const pugi::xml_node root = xml.child("KivoEdit");
    if (!root) fail("no KivoEdit root element");

    WorksDocument document;
    document.version = qtext(root.attribute("Version").value());
    if (!root.attribute("Version")) document.version.clear();
    if (!document.versionSupported()) return document;
    document.archived = std::string_view(root.attribute("Archived").value()) == "1";

    const pugi::xml_node scene = root.child("Render").child("scene");
    if (scene) {
        const Fields fields(scene);
        const std::optional<std::int64_t> width = fields.integer("width").value;
        const std::optional<std::int64_t> height = fields.integer("height").value;
        if (width && height)
            document.sceneSize =
                std::array<std::int64_t, 2>{bounded(*width, 1, Limits::kMaxSide, "canvas width"),
                                            bounded(*height, 1, Limits::kMaxSide, "canvas height")};
    }
    const pugi::xml_node resource = root.child("Resource");
    document.hasResource = static_cast<bool>(resource);
    if (resource) readResource(resource, document);
    const pugi::xml_node timeline = root.child("Timeline");
    if (timeline) readTimeline(timeline, document);
    return document;
}

}  // namespace cutloom
