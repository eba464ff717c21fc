/*
 * Rebuilds an older project's XML tree, rooted at KivoMVEditor, as a new tree rooted at KivoEdit.
 * The canvas size is read first because visual items are placed relative to its centre; materials
 * follow, then timeline tracks, and transitions last, once the rows have been walked. Helpers at
 * the top decode the older value notations, such as "x:1;y:2" pairs and tagged values like
 * "[i]64", and give nothing on bad input, so the converter can leave out a single item and go on.
 * A few faults instead throw WorksError and end the conversion. Text whose uid elements are not
 * well-formed XML has to pass through the repair function before it is parsed.
 */
#include "works/works_converter_clw1.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QRegularExpression>
#include <QString>
#include <QUuid>

#include <pugixml.hpp>

#include "drawable/edit_time.h"
#include "works/works_encoding.h"
#include "works/works_error.h"

namespace cutloom {
namespace {

// Legacy times are multiplied by 10 and added: larger values are no real project's and would overflow.
constexpr std::int64_t kMaxLegacyInteger = 1'000'000'000'000LL;
// Stands in for a missing version attribute on the timeline tree and the preview scene. typeCode
// also compares against it to choose numeric type codes, so changing it changes how types are
// read.
constexpr const char* kDefaultVersion = "1.0.1";
// Used when a text item has no content element at all; an element that is present but empty gives
// empty text instead.
constexpr const char* kDefaultContent = "鼠标双击我,修改文字";

// Ends the whole conversion. The output tree is filled in place, so whatever was appended before
// the throw stays in it.
[[noreturn]] void fail(const std::string& message) {
    throw WorksError("cannot convert the older project: " + message);
}

// All text inside the element, in document order, joined; walked without recursion.
std::string textOf(pugi::xml_node element) {
    // The walk keeps its place in the tree itself, so deep nesting costs no stack. A null element
    // gives empty text, which lets callers pass the result of child() unchecked.
    std::string text;
    if (!element) return text;
    pugi::xml_node node = element.first_child();
    while (node && node != element) {
        if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
        if (node.first_child()) {
            node = node.first_child();
            continue;
        }
        // Climbs until a node has a next sibling or the starting element is reached. In
        // <a>x<b>y</b>z</a>, after y it climbs to b and moves on to z, then climbs to a, which
        // ends the outer loop with "xyz".
        while (node != element && !node.next_sibling())
            node = node.parent();
        if (node != element) node = node.next_sibling();
    }
    return text;
}

// The result points into the caller's characters: when it is made from a temporary string, use it
// within the same expression and do not store it.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Removes the prefix once, and leaves text without it unchanged, so tagged and untagged values are
// both accepted: "[i]64" and "64" both give "64".
std::string withoutPrefix(std::string text, std::string_view prefix) {
    if (std::string_view(text).substr(0, prefix.size()) == prefix) text.erase(0, prefix.size());
    return text;
}

// With the bound applied here, a sum of three such values times 10 stays within 3 * 10^13, far
// inside 64 bits. Code that does arithmetic on legacy numbers relies on reading them through this
// function.
std::optional<std::int64_t> legacyInteger(std::string_view text) {
    const std::optional<std::int64_t> value = parseInteger(text);
    if (!value || *value > kMaxLegacyInteger || *value < -kMaxLegacyInteger) return std::nullopt;
    return value;
}

// A null parent, a missing child, text that is no integer and a value out of bounds all give
// nothing; callers cannot tell these cases apart.
std::optional<std::int64_t> integerChild(pugi::xml_node parent, const char* name) {
    const pugi::xml_node child = parent.child(name);
    if (!child) return std::nullopt;
    return legacyInteger(textOf(child));
}

// Takes milliseconds. startPts and duration count units of 10 ms and are multiplied by 10 before
// the call, while mv_cut_pos and mv_duration are passed as they are.
std::int64_t frames(std::int64_t ms) {
    return frameIndexOf(ms);
}

// "key:value;key:value" with the keys given; a part that is not exactly one "key: number" gives nothing.
std::optional<std::unordered_map<std::string, double>> readPairs(std::string_view text) {
    // Strict, unlike readMap: one bad part rejects the whole text. Empty text and a trailing ';'
    // are rejected too, since both leave an empty part without a colon. When a key is repeated,
    // the last value wins.
    std::unordered_map<std::string, double> values;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        const std::string_view part =
            text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        const std::size_t colon = part.find(':');
        if (colon == std::string_view::npos || part.find(':', colon + 1) != std::string_view::npos)
            return std::nullopt;
        const std::optional<double> value = parseReal(trimmed(part.substr(colon + 1)));
        if (!value) return std::nullopt;
        values[std::string(trimmed(part.substr(0, colon)))] = *value;
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return values;
}

// x and y are the corner from which w and h extend: x = 100 with w = 50 has its centre at 125.
struct Rect {
    double x = 0, y = 0, w = 0, h = 0;
    double centreX() const { return x + w / 2; }
    double centreY() const { return y + h / 2; }
};

// Needs all four keys, in any order, and ignores others. Text from a missing element is empty and
// so gives nothing.
std::optional<Rect> readRect(std::string_view text) {
    const auto pairs = readPairs(text);
    if (!pairs || !pairs->count("x") || !pairs->count("y") || !pairs->count("w") || !pairs->count("h"))
        return std::nullopt;
    return Rect{pairs->at("x"), pairs->at("y"), pairs->at("w"), pairs->at("h")};
}

std::optional<std::pair<double, double>> readPos(std::string_view text) {
    const auto pairs = readPairs(text);
    if (!pairs || !pairs->count("x") || !pairs->count("y")) return std::nullopt;
    return std::make_pair(pairs->at("x"), pairs->at("y"));
}

// Values sorted by their tag: "[qstr]" goes to strings and "[i]" to integers. Looking a key up in
// the right map therefore also checks its type.
struct MapValues {
    std::unordered_map<std::string, std::string> strings;
    std::unordered_map<std::string, std::int64_t> integers;
};

// Lenient, unlike readPairs: a part that cannot be used is skipped and the rest kept.
// "[map]{map}name:[qstr]clip.a;dur:[i]100" gives the string name = "clip.a" and the integer dur =
// 100. Keys are not trimmed.
MapValues readMap(std::string text) {
    text = withoutPrefix(std::move(text), "[map]{map}");
    MapValues map;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(';', start);
        const std::string part =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t colon = part.find(':');
        // A second colon drops the part, so a string value that contains a colon is lost and its
        // key counts as missing.
        if (colon != std::string::npos && part.find(':', colon + 1) == std::string::npos) {
            const std::string key = part.substr(0, colon);
            const std::string value = part.substr(colon + 1);
            if (value.rfind("[qstr]", 0) == 0) {
                map.strings[key] = value.substr(6);
            } else if (value.rfind("[i]", 0) == 0) {
                // A number that is malformed or out of bounds leaves the key out, so the caller
                // treats it as missing rather than as zero.
                if (const auto number = legacyInteger(std::string_view(value).substr(3)))
                    map.integers[key] = *number;
            }
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return map;
}

// Maps the names onto the same 0 to 4 that version "1.0.1" writes as numbers, so later code deals
// with one numbering.
int typeNameToInt(std::string_view name) {
    if (name == "movie") return 0;
    if (name == "music") return 1;
    if (name == "image") return 2;
    if (name == "text") return 3;
    if (name == "mic") return 4;
    return -1;
}

// The newer codes are separate bits: image 1, movie 2, mic 4, text 8, music 16. The literal 8 and
// 1 written for text and image items elsewhere must agree with this table.
int clw1TypeToClw2Type(int type) {
    switch (type) {
        case 0:
            return 2;
        case 1:
            return 16;
        case 2:
            return 1;
        case 3:
            return 8;
        case 4:
            return 4;
        default:
            return -1;
    }
}

// A type code written as a number (version "1.0.1") or a name ("1.2.0"); -1 for anything else.
int typeCode(std::string_view text, std::string_view version) {
    if (version == "1.2.0") return typeNameToInt(text);
    if (version != kDefaultVersion) return -1;
    // The range is checked before narrowing to int. Callers use the result as an index into a
    // five-element array, so nothing above 4 may get through.
    const std::optional<std::int64_t> number = parseInteger(text);
    return number && *number >= 0 && *number <= 4 ? static_cast<int>(*number) : -1;
}

// Appends without looking for an existing child of that name; calling it twice with one name
// writes two elements.
void add(pugi::xml_node parent, const char* name, const std::string& text) {
    parent.append_child(name).text().set(text.c_str());
}

void add(pugi::xml_node parent, const char* name, std::int64_t value) {
    add(parent, name, integerText(value));
}

// Keeps the braces, the form the older uids have in the repaired elements as well.
std::string newUuid() {
    return QUuid::createUuid().toString(QUuid::WithBraces).toStdString();
}

// A transition as read from an image, held until the objects can be searched. from and to are
// object uids, empty where that side has no item. duration and width are in units of 10 ms; width
// is how far before the end of the from item the transition starts.
struct TransitionRecord {
    std::string name;
    std::string from;
    std::string to;
    std::int64_t duration = 0;
    std::int64_t width = 0;
};

// Serves one conversion: the object list and its index are filled along the way and not cleared.
// It holds node handles into the legacy document, which must outlive it.
class Converter {
  public:
    Converter(const pugi::xml_node root, std::vector<std::string>* warnings)
        : root_(root), warnings_(warnings) {}

    // Without a readable canvas there is no centre to place items against, so the timeline is left
    // out, while the materials are still written.
    void convert(pugi::xml_node out) {
        const std::optional<Rect> canvas = buildRender(out);
        buildResource(out);
        if (canvas) buildTimeLine(out, *canvas);
    }

  private:
    std::optional<Rect> buildRender(pugi::xml_node out) {
        const pugi::xml_node element = root_.child("Preview").child("ViewInfo").child("canvas_rect");
        if (!element) return std::nullopt;
        const std::optional<Rect> canvas = readRect(textOf(element));
        if (!canvas) return std::nullopt;
        // Created only once the canvas is read, so a bad one leaves no empty Render. The scene
        // gets rounded sizes; the returned canvas stays unrounded for the centre calculation.
        pugi::xml_node scene = out.append_child("Render").append_child("scene");
        add(scene, "width", roundToInteger(canvas->w));
        add(scene, "height", roundToInteger(canvas->h));
        return canvas;
    }

    void buildResource(pugi::xml_node out) {
        const pugi::xml_node model = root_.child("Resource").child("ViewModel").child("KivoSceneModel");
        const pugi::xml_node manager = model.child("ObjectMgr");
        if (!manager) return;
        const pugi::xml_attribute versionAttribute = model.attribute("version");
        // Stricter than the timeline, which assumes a default version: here a missing one ends the
        // conversion, while an unknown one just writes no materials.
        if (!versionAttribute) fail("the materials have no version");
        const std::string version = versionAttribute.value();
        if (version != "1.0.1" && version != "1.2.0") return;
        pugi::xml_node resource = out.append_child("Resource");
        for (pugi::xml_node object = manager.child("Object"); object;
             object = object.next_sibling("Object")) {
            // Appended before the type is known, so an object of a type not handled below still
            // leaves an empty MaterialData in its place.
            pugi::xml_node material = resource.append_child("MaterialData");
            const pugi::xml_node typeNode = object.child("type");
            const int code = typeNode ? typeCode(trimmed(textOf(typeNode)), version) : -1;
            if (code >= 0 && code <= 2) {
                const std::string url = textOf(object.child("url"));
                add(material, "uuid", textOf(object.child("uuid")));
                add(material, "type", clw1TypeToClw2Type(code));
                // The file name is what follows the last separator of either kind:
                // "C:\clips\a.mp4" and "/clips/a.mp4" both give "a.mp4".
                add(material, "name",
                    QString::fromStdString(url)
                        .section(QLatin1Char('/'), -1)
                        .section(QLatin1Char('\\'), -1)
                        .toStdString());
                add(material, "draggable", std::string("true"));
                add(material, "path", url);
            } else if (code == 3) {
                template_(object, material);
            }
        }
    }

    // A subtitle template: name, font and colour; anything missing leaves the material empty.
    static void template_(pugi::xml_node object, pugi::xml_node material) {
        // The content element must be present for the template to count, although its text is not
        // copied.
        const pugi::xml_node values = object.child("values");
        if (!object.child("name") || !values.child("color") || !values.child("content") ||
            !values.child("font"))
            return;
        const std::optional<FontInfo> font =
            str2FontInfo(QString::fromStdString(withoutPrefix(textOf(values.child("font")), "[font]")));
        if (!font) return;
        std::uint32_t color = 0;
        std::string fontText;
        // Both conversions that may throw run before the first add, so a bad colour or font leaves
        // the material empty rather than half filled.
        try {
            color =
                parseColor(QString::fromStdString(withoutPrefix(textOf(values.child("color")), "[color]")));
            fontText = fontInfoToString(*font).toStdString();
        } catch (const WorksError&) {
            return;
        }
        add(material, "type", 8);
        // The name's text, not its markup: the current format keeps it as text.
        add(material, "name", textOf(object.child("name")));
        add(material, "font", fontText);
        add(material, "color", colorToHexString(color).toStdString());
    }

    void buildTimeLine(pugi::xml_node out, const Rect& canvas) {
        const pugi::xml_node tree = root_.child("TimeLine").child("PosCtrl").child("Tree");
        if (!tree) return;
        const std::string treeVersion =
            tree.attribute("version") ? tree.attribute("version").value() : kDefaultVersion;
        if (treeVersion != "1.0.1" && treeVersion != "1.2.0") return;

        // Item keys by type code, then by row. An unset entry means the tree has no group of that
        // kind; both that and a group without rows are written as one empty track.
        std::optional<std::vector<std::vector<std::string>>> rows[5];
        for (pugi::xml_node group = tree.child("Group"); group; group = group.next_sibling("Group")) {
            const pugi::xml_attribute type = group.attribute("type");
            const int code = type ? typeCode(type.value(), treeVersion) : -1;
            if (code < 0 || code > 4) continue;
            auto& kind = rows[code].emplace();  // the last group of a kind wins
            for (pugi::xml_node row = group.child("Row"); row; row = row.next_sibling("Row")) {
                auto& keys = kind.emplace_back();
                for (pugi::xml_node item = row.child("Item"); item; item = item.next_sibling("Item")) {
                    const pugi::xml_node uid = item.child("uid");
                    // An item without a uid costs only itself: it is reported with its path, when
                    // the caller wants warnings, and the row goes on.
                    if (!uid) {
                        if (warnings_) warnings_->push_back("parse clw1 error at " + elementPath(item));
                        continue;
                    }
                    keys.push_back(textOf(uid));
                }
            }
        }

        const pugi::xml_node scene = root_.child("Preview").child("ViewModel").child("KivoSceneModel");
        // Must be set before the rows are built, because buildSlice reads item types by it. It can
        // differ from the tree's version, which governs only the group types.
        sceneVersion_ = scene.attribute("version") ? scene.attribute("version").value() : kDefaultVersion;
        for (pugi::xml_node object = scene.child("ObjectMgr").child("Object"); object;
             object = object.next_sibling("Object")) {
            const pugi::xml_node buddy = object.child("values").child("buddy_uid");
            if (!buddy) continue;
            // Objects are indexed by buddy_uid, the key the timeline rows refer to, and not by
            // their own uid, which transitions use.
            const std::string key = withoutPrefix(textOf(buddy), "[qstr]");
            const auto found = index_.find(key);
            if (found != index_.end()) {
                objects_[found->second].second = object;  // replaced in its place
            } else {
                // The size before the append is the position the new object gets, so this line has
                // to come before emplace_back.
                index_.emplace(key, objects_.size());
                objects_.emplace_back(key, object);
            }
        }

        pugi::xml_node timeline = out.append_child("Timeline");
        std::vector<TransitionRecord> transitions;
        // Sets the order of the tracks in the output: movie, image, music, mic, text.
        for (const int code : {0, 2, 1, 4, 3}) {
            const int flag = clw1TypeToClw2Type(code);
            if (!rows[code] || rows[code]->empty()) {
                classify(timeline, flag, -1);
                continue;
            }
            for (std::size_t j = 0; j < rows[code]->size(); ++j) {
                // Row numbers start at -1: the first row is -1, the second 0, the third 1.
                pugi::xml_node track = classify(timeline, flag, static_cast<std::int64_t>(j) - 1);
                for (const std::string& key : (*rows[code])[j]) {
                    const auto found = index_.find(key);
                    // A key that no object carries is passed over without a warning.
                    if (found == index_.end()) continue;
                    for (auto& record : buildSlice(objects_[found->second].second, track, canvas))
                        transitions.push_back(std::move(record));
                }
            }
        }
        // Written after all tracks, and even when there are no transitions.
        pugi::xml_node trans = timeline.append_child("Trans");
        for (const TransitionRecord& record : transitions)
            buildTrans(record, trans);
    }

    static pugi::xml_node classify(pugi::xml_node timeline, int flag, std::int64_t row) {
        pugi::xml_node track = timeline.append_child("classify");
        track.append_attribute("type").set_value(flag);
        track.append_attribute("row").set_value(integerText(row).c_str());
        return track;
    }

    static std::string elementPath(pugi::xml_node element) {
        // Names from the element up, joined from the root down (appending only: GCC 12 warns falsely with
        // -Wrestrict about "/" + std::string&&).
        std::vector<std::string_view> names;
        // Stops at the document node, which is not an element. An item without uid gives
        // "/KivoMVEditor/TimeLine/PosCtrl/Tree/Group/Row/Item".
        for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent())
            names.emplace_back(node.name());
        std::string path;
        for (auto name = names.rbegin(); name != names.rend(); ++name)
            path.append("/").append(*name);
        return path;
    }

    // What every visual item needs: its place, size, rotation, opacity and stacking.
    struct Visual {
        std::string previewRect;
        std::int64_t rotation = 0;
        std::int64_t alpha = 0;
        std::int64_t z = 0;
    };
    // All or nothing: when one of the five values is missing or unreadable, the caller drops the
    // item.
    static std::optional<Visual> visual(pugi::xml_node object, const Rect& canvas) {
        const std::optional<Rect> rect = readRect(textOf(object.child("rect")));
        const std::optional<std::pair<double, double>> pos = readPos(textOf(object.child("pos")));
        const std::optional<std::int64_t> z = integerChild(object, "zvalue");
        const std::optional<std::int64_t> alpha = integerChild(object, "alpha");
        const std::optional<double> rotate =
            object.child("rotate") ? parseReal(trimmed(textOf(object.child("rotate")))) : std::nullopt;
        if (!object.child("rect") || !object.child("pos") || !rect || !pos || !z || !alpha || !rotate)
            return std::nullopt;
        // The older rect is relative to pos, while the new one holds the distance between the
        // item's centre and the canvas centre. With pos 100,50, rect 0,0,200,100 and canvas
        // 0,0,640,360, x is 100 + 100 - 320 = -120 and y is 50 + 50 - 180 = -80.
        const double x = pos->first + rect->centreX() - canvas.centreX();
        const double y = pos->second + rect->centreY() - canvas.centreY();
        return Visual{rectTextUtf8(x, y, rect->w, rect->h), roundToInteger(*rotate), *alpha, *z};
    }

    std::vector<TransitionRecord> buildSlice(pugi::xml_node object, pugi::xml_node track,
                                             const Rect& canvas) {
        const int code = typeCode(trimmed(textOf(object.child("type"))), sceneVersion_);
        // The url and uid elements must exist but may be empty; an empty uid is handled separately
        // for each type below.
        if (code < 0 || !object.child("url") || !object.child("uid")) return {};
        const pugi::xml_node user = object.child("dobj_user");
        const std::optional<std::int64_t> start = integerChild(user, "startPts");
        const std::optional<std::int64_t> duration = integerChild(user, "duration");
        if (!user || !start || !duration) return {};
        const std::string url = textOf(object.child("url"));
        std::string uid = textOf(object.child("uid"));
        const pugi::xml_node values = object.child("values");

        if (code == 3) {
            if (url != "[text]" || !values.child("buddy_uid")) return {};
            const std::optional<Visual> look = visual(object, canvas);
            const std::optional<FontInfo> font =
                str2FontInfo(QString::fromStdString(withoutPrefix(textOf(values.child("font")), "[font]")));
            if (!look || !values.child("font") || !font || !values.child("color")) return {};
            std::uint32_t color = 0;
            std::string fontText;
            try {
                color = parseColor(
                    QString::fromStdString(withoutPrefix(textOf(values.child("color")), "[color]")));
                fontText = fontInfoToString(*font).toStdString();
            } catch (const WorksError&) {
                return {};
            }
            // Appended only after every check has passed, so a rejected text item leaves nothing
            // in the track. The media and image branches keep the same order.
            pugi::xml_node item = track.append_child("sourceItem");
            add(item, "start", frames(*start * 10));
            add(item, "duration", frames(*duration * 10));
            add(item, "uuid", uid);  // kept as it is, even empty
            add(item, "type", 8);
            add(item, "previewRect", look->previewRect);
            add(item, "roration", look->rotation);
            add(item, "stretch", 0);
            add(item, "transparent", look->alpha);
            add(item, "z", look->z);
            add(item, "font", fontText);
            add(item, "color", colorToHexString(color).toStdString());
            add(item, "backgroundcolor", std::string("#000000"));
            add(item, "backgroundtransparent", 0);
            std::string content = kDefaultContent;
            // Strips both tags in turn, so "[qstr][str]Hi", "[qstr]Hi" and "[str]Hi" all give
            // "Hi".
            if (values.child("content"))
                content = withoutPrefix(withoutPrefix(textOf(values.child("content")), "[qstr]"), "[str]");
            add(item, "content", content);
            add(item, "subtitle", std::string("true"));
            return {};
        }

        // Text items have returned by now, so only media and images get a fresh uuid in place of
        // an empty one.
        if (uid.empty()) uid = newUuid();
        if (code == 0 || code == 1 || code == 4) {
            const std::optional<std::int64_t> cut = integerChild(user, "mv_cut_pos");
            const std::optional<std::int64_t> length = integerChild(user, "mv_duration");
            if (!cut || !length) return {};
            std::optional<Visual> look;
            // Music and mic items have no place on the canvas. look stays unset for them and may
            // be dereferenced only when code is 0.
            if (code == 0) {
                look = visual(object, canvas);
                if (!look) return {};
            }
            // 128 is both full volume and the fallback for a missing or unreadable value. Others
            // are clamped: 200 becomes 128 and -5 becomes 0.
            std::int64_t volume = 128;
            if (const auto read = legacyInteger(withoutPrefix(textOf(values.child("volume")), "[i]"));
                values.child("volume") && read)
                volume = std::clamp<std::int64_t>(*read, 0, 128);
            const bool mute = withoutPrefix(textOf(values.child("silence")), "[b]") == "true";
            pugi::xml_node item = track.append_child("sourceItem");
            add(item, "start", frames(*start * 10));
            add(item, "duration", frames(*duration * 10));
            add(item, "offset", frames(*cut));
            add(item, "path", url);
            add(item, "originalduraion", frames(*length));
            add(item, "volume", volume);
            add(item, "mute", std::string(mute ? "true" : "false"));
            add(item, "uuid", uid);
            add(item, "type", clw1TypeToClw2Type(code));
            if (code == 0) {
                add(item, "previewRect", look->previewRect);
                add(item, "roration", look->rotation);
                add(item, "stretch", 0);
                clipRect(values, item);
                add(item, "transparent", look->alpha);
                add(item, "z", look->z);
            }
            return {};
        }

        // An image, with the transitions it carries.
        const std::optional<Visual> look = visual(object, canvas);
        if (!look) return {};
        std::vector<TransitionRecord> records;
        // The object's own uid, not the fresh uuid made above: buildTrans searches the legacy
        // objects, where a new uuid would not be found.
        const std::string self = textOf(object.child("uid"));
        // Reads one side's transition, or nothing if any of its four values is missing. from is
        // left empty for the caller to fill in.
        const auto record = [&](const char* side) -> std::optional<TransitionRecord> {
            if (!values.child(side)) return std::nullopt;
            const MapValues map = readMap(textOf(values.child(side)));
            if (!map.strings.count("name") || !map.integers.count("dur") || !map.strings.count("to") ||
                !map.integers.count("width"))
                return std::nullopt;
            return TransitionRecord{map.strings.at("name"),
                                    {},
                                    map.strings.at("to"),
                                    map.integers.at("dur"),
                                    map.integers.at("width")};
        };
        // A left transition counts only when it names no other item; it then leads into this image
        // from nothing, and the image becomes its to side.
        if (auto left = record("transit.left"); left && left->to.empty()) {
            left->to = self;
            records.push_back(std::move(*left));
        }
        if (auto right = record("transit.right")) {
            right->from = self;
            // Turns the width round to count from the other end: a duration of 100 and a width of
            // 30 give 100 - 30 - 1 = 69.
            right->width = right->duration - right->width - 1;
            records.push_back(std::move(*right));
        }
        pugi::xml_node item = track.append_child("sourceItem");
        add(item, "start", frames(*start * 10));
        add(item, "duration", frames(*duration * 10));
        add(item, "path", url);
        add(item, "uuid", uid);
        add(item, "type", 1);
        add(item, "previewRect", look->previewRect);
        add(item, "roration", look->rotation);
        add(item, "stretch", 0);
        clipRect(values, item);
        add(item, "transparent", look->alpha);
        add(item, "z", look->z);
        return records;
    }

    // The clip is optional: a missing or unreadable one adds nothing, and the item is kept.
    static void clipRect(pugi::xml_node values, pugi::xml_node item) {
        if (!values.child("clipRect")) return;
        const std::optional<Rect> clip = readRect(withoutPrefix(textOf(values.child("clipRect")), "[rectf]"));
        if (clip) add(item, "clipRect", rectTextUtf8(clip->x, clip->y, clip->w, clip->h));
    }

    void buildTrans(const TransitionRecord& record, pugi::xml_node trans) {
        pugi::xml_node from, to;
        // A linear search, because the index is keyed by buddy_uid and transitions name uids. A
        // side with an empty uid counts as settled, so the loop ends once the sides that are named
        // have been found.
        for (const auto& [key, object] : objects_) {
            const std::string uid = textOf(object.child("uid"));
            if (!record.from.empty() && uid == record.from) from = object;
            if (!record.to.empty() && uid == record.to) to = object;
            if ((from || record.from.empty()) && (to || record.to.empty())) break;
        }
        if (!from && !to) return;
        // The ratio below divides by the duration, so zero must not get that far. A transition
        // with neither item found has already been dropped and does not end the conversion.
        if (record.duration == 0) fail("a transition has no length");
        const pugi::xml_node anchor = from ? from : to;
        const pugi::xml_node user = anchor.child("dobj_user");
        if (!user) return;
        const std::optional<std::int64_t> start = integerChild(user, "startPts");
        const std::optional<std::int64_t> duration = integerChild(user, "duration");
        if (!start || !duration) fail("an item of a transition has no time");
        // Measured from the end of the from item, or from the start of the to item when there is
        // no from. A from item at 500 lasting 400 with width 69 gives (500 + 400 - 69) * 10 = 8310
        // ms; a duration of 100 then ends it at 9310 ms.
        const std::int64_t startMs = from ? (*start + *duration - record.width) * 10 : *start * 10;
        if (startMs < 0) return;
        const std::int64_t endMs = startMs + record.duration * 10;
        QString name = QString::fromStdString(record.name);
        // Only the dot after these four words becomes an underscore: "clip.left" turns into
        // "clip_left", and other dots stay.
        for (const char* part : {"clip", "over", "scale", "trans"})
            name.replace(QString::fromLatin1(part) + u'.', QString::fromLatin1(part) + u'_');
        pugi::xml_node item = trans.append_child("TransItem");
        add(item, "startframe", frames(startMs));
        add(item, "endframe", frames(endMs));
        add(item, "durationframe", record.duration * 10);
        add(item, "name", name.toStdString());
        // The width as tenths of the duration, rounded: 69 of 100 gives 6.9, written as 7.
        add(item, "ratio",
            roundToInteger(static_cast<double>(record.width) * 10 / static_cast<double>(record.duration)));
        add(item, "fromUUid", from ? textOf(from.child("uid")) : std::string());
        add(item, "toUUid", to ? textOf(to.child("uid")) : std::string());
    }

    pugi::xml_node root_;
    std::vector<std::string>* warnings_;
    std::string sceneVersion_ = kDefaultVersion;
    std::vector<std::pair<std::string, pugi::xml_node>> objects_;  // insertion order
    // Positions in objects_ by buddy_uid. They stay valid because objects are replaced in place
    // and not removed.
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace

void WorksConverterClw1::convert(const pugi::xml_document& legacy, pugi::xml_document& out,
                                 std::vector<std::string>* warnings) {
    // Checked before anything is appended, so a file of another kind leaves out untouched.
    const pugi::xml_node root = legacy.child("KivoMVEditor");
    if (!root) fail("the file is no project of the older editor");
    pugi::xml_node edit = out.append_child("KivoEdit");
    edit.append_attribute("Version").set_value("1.0.0");
    // Carried over only for the exact value "1"; otherwise the new root has no Archived attribute.
    if (std::string_view(root.attribute("archive").value()) == "1")
        edit.append_attribute("Archived").set_value("1");
    Converter(root, warnings).convert(edit);
}

std::string WorksConverterClw1::repairUidElements(const std::string& text) {
    static const QRegularExpression pattern(QStringLiteral(
        "<uid\\s+(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\})="
        "\"(\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\})\"/>"));
    // Returns the text byte for byte when there is nothing to repair. Otherwise it goes through
    // QString, where bytes that are not valid UTF-8 would be replaced.
    if (text.find("<uid") == std::string::npos) return text;
    QString repaired = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // An attribute name cannot begin with a brace, so <uid {A}="{B}"/> would not parse. It becomes
    // a uid with key {A} and value {B}, which textOf later joins to "{A}{B}". A uid element of any
    // other shape is left as it is.
    repaired.replace(pattern, QStringLiteral("<uid><key>\\1</key><value>\\2</value></uid>"));
    return repaired.toStdString();
}

}  // namespace cutloom
