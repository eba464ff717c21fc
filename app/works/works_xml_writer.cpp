/*
 * Turns a WorksDocument into one XML string in a single forward pass. Each helper appends to the
 * same Printer, so the order of the calls is the order of the elements in the result and nothing
 * can be changed once appended. The work goes from the document to its materials, tracks with
 * their slices, and transitions, with small row helpers shared between the kinds. Values that may
 * hold reserved characters must go through text() or attribute(); raw(), plain() and number() copy
 * what they get. A failure is raised as an exception, and the partly built string is then dropped
 * with the Printer.
 */
#include <charconv>
#include <cstring>
#include <string_view>

#include "drawable/edit_time.h"
#include "works/works_error.h"
#include "works/works_xml.h"

namespace cutloom {

namespace {

// The text is printed directly, without building a tree: the format is fixed, so only the escaping must be
// what the XML library that reads it prints (its raw form, byte for byte): "&", "<" and ">" in text, "&", "<"
// and '"' in attributes, control characters as "&#NN;" (tab, line feed and carriage return stay in text),
// and a value ends at its first NUL. An element without text or children is "<name/>".

enum class Context { text, attribute };

// Works on single bytes. Those from 0x80 up are not special, so UTF-8 sequences pass through
// unchanged. NUL counts as special in both contexts, which keeps a string holding one off the fast
// path in text().
bool isSpecial(unsigned char c, Context context) {
    if (context == Context::text)
        return c == '&' || c == '<' || c == '>' || (c < 32 && c != '\t' && c != '\n' && c != '\r');
    return c == '&' || c == '<' || c == '"' || c < 32;
}

// Keeps no stack of open elements: every open() needs its close() with the same name from the
// caller, and a mismatch shows up only in the printed text.
class Printer {
  public:
    explicit Printer(std::size_t expected) { out_.reserve(expected); }

    // Moves the buffer out instead of copying it, so it has to be the last call on the printer.
    std::string take() { return std::move(out_); }

    void raw(std::string_view text) { out_.append(text); }
    void open(std::string_view name) {
        out_ += '<';
        out_.append(name);
        out_ += '>';
    }
    void close(std::string_view name) {
        out_.append("</", 2);
        out_.append(name);
        out_ += '>';
    }
    void empty(std::string_view name) {
        out_ += '<';
        out_.append(name);
        out_.append("/>", 2);
    }

    // Inside a start tag printed with raw(); the value escaped and cut at a NUL.
    void attribute(std::string_view name, std::string_view value) {
        out_ += ' ';
        out_.append(name);
        out_.append("=\"", 2);
        // Without a NUL, find() gives npos and substr() keeps the whole value.
        escaped(value.substr(0, value.find('\0')), Context::attribute);
        out_ += '"';
    }
    void attribute(std::string_view name, std::int64_t value) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so 24 bytes are
        // enough and the conversion result needs no error check.
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        attribute(name, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }

    // <name>value</name>, the value escaped and cut at a NUL.
    void text(std::string_view name, std::string_view value) {
        value = value.substr(0, value.find('\0'));
        // Tested after the cut, so a value that begins with a NUL also prints as an empty element.
        if (value.empty()) return empty(name);
        open(name);
        escaped(value, Context::text);
        close(name);
    }
    // The suffix needs no escaping (the numeric fields of the font string); it is part of the value, so it
    // is lost with the rest behind a NUL.
    void text(std::string_view name, const QString& value, std::string_view suffix = {}) {
        // Anything with a non-ASCII or special character takes the slow way through UTF-8. The
        // suffix is joined before the cut at a NUL, so a NUL inside the value drops the suffix as
        // well.
        if (!plainAscii(value)) {
            std::string bytes = value.toStdString();
            bytes.append(suffix);
            return text(name, std::string_view(bytes));
        }
        // An empty value with a suffix must not end here: an empty font family still prints its
        // numeric fields.
        if (value.isEmpty() && suffix.empty()) return empty(name);
        open(name);
        const std::size_t size = static_cast<std::size_t>(value.size());
        const std::size_t at = out_.size();
        // Each unit is known to be below 0x80, so one UTF-16 unit becomes exactly one byte and the
        // final size is known. The target pointer is taken only after the resize, which may move
        // the buffer.
        out_.resize(at + size);
        const char16_t* units = reinterpret_cast<const char16_t*>(value.constData());
        char* target = out_.data() + at;
        for (std::size_t i = 0; i < size; ++i)
            target[i] = static_cast<char>(units[i]);
        out_.append(suffix);
        close(name);
    }
    // The value needs no escaping (numbers, colours, fixed words).
    void plain(std::string_view name, std::string_view value) {
        open(name);
        out_.append(value);
        close(name);
    }
    void integer(std::string_view name, std::int64_t value) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        plain(name, std::string_view(buffer, static_cast<std::size_t>(result.ptr - buffer)));
    }
    void boolean(std::string_view name, bool value) { plain(name, value ? "true" : "false"); }
    void frames(std::string_view name, std::int64_t ms) { integer(name, frameIndexOf(ms)); }
    // "#RRGGBB": alpha is not written.
    void color(std::string_view name, std::uint32_t argb) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        char buffer[7] = {'#'};
        // Takes the hex digits from bit 20 down to bit 0, leaving out the top eight bits:
        // 0xFF3366CC gives "#3366CC". The buffer has no closing NUL, so its length is passed along
        // with it.
        for (int i = 0; i < 6; ++i)
            buffer[1 + i] = kDigits[(argb >> (20 - 4 * i)) & 0xF];
        plain(name, std::string_view(buffer, sizeof buffer));
    }
    // One "key: N" of the rectangle and size texts, rounded half away from zero.
    void number(std::string_view key, double value) {
        // The key brings its own separator, such as ", y: ", so that several numbers can be
        // chained inside one element.
        out_.append(key);
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, roundToInteger(value));
        out_.append(buffer, result.ptr);
    }

  private:
    // Plain ASCII needing no escaping: paths, identifiers, most texts.
    static bool plainAscii(const QString& value) {
        const char16_t* units = reinterpret_cast<const char16_t*>(value.constData());
        // The range test has to come before the cast to a byte: U+0126 cut to eight bits would be
        // 0x26 and pass for "&". Text rules apply here, so a double quote stays on the fast path.
        for (qsizetype i = 0; i < value.size(); ++i)
            if (units[i] >= 0x80 || isSpecial(static_cast<unsigned char>(units[i]), Context::text))
                return false;
        return true;
    }

    // Copies unescaped runs in one piece; "from" is the start of the run not yet copied. For "a<b"
    // the loop appends "a" and "&lt;" and sets "from" to 2, and the append after the loop adds
    // "b".
    void escaped(std::string_view value, Context context) {
        std::size_t from = 0;
        for (std::size_t i = 0; i < value.size(); ++i) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (!isSpecial(c, context)) continue;
            out_.append(value.data() + from, i - from);
            from = i + 1;
            switch (c) {
                case '&':
                    out_.append("&amp;");
                    break;
                case '<':
                    out_.append("&lt;");
                    break;
                case '>':
                    out_.append("&gt;");
                    break;
                case '"':
                    out_.append("&quot;");
                    break;
                default: {
                    // Only control characters reach this case, all below 32, so two digits are
                    // enough: a line feed in an attribute becomes "&#10;" and a tab "&#09;".
                    const char reference[] = {'&', '#', static_cast<char>('0' + c / 10),
                                              static_cast<char>('0' + c % 10), ';'};
                    out_.append(reference, sizeof reference);
                }
            }
        }
        out_.append(value.data() + from, value.size() - from);
    }

    std::string out_;
};

// <name>x: X, y: Y, width: W, height: H</name>
void rectRow(Printer& out, std::string_view name, double x, double y, double width, double height) {
    out.open(name);
    out.number("x: ", x);
    out.number(", y: ", y);
    out.number(", width: ", width);
    out.number(", height: ", height);
    out.close(name);
}

// Rotation and stretch depend on the preview rectangle: without one, all three rows are left out.
void sceneItemRows(Printer& out, const WorksSlice& slice) {
    if (!slice.previewRect) return;
    const QRectF& r = *slice.previewRect;
    rectRow(out, "previewRect", r.x(), r.y(), r.width(), r.height());
    out.integer("roration", slice.rotation);
    out.integer("stretch", slice.stretch);
}

void lookRows(Printer& out, const WorksSlice& slice) {
    out.integer("transparent", slice.transparent);
    out.integer("z", slice.z);
    static constexpr std::string_view kAdjustments[] = {"contrast", "bright",      "highlight",
                                                        "hue",      "temperature", "saturation"};
    // Names and values are paired by index, so the order of kAdjustments must follow that of
    // slice.adjustments, which may hold at most six values.
    for (std::size_t i = 0; i < slice.adjustments.size(); ++i)
        out.integer(kAdjustments[i], slice.adjustments[i]);
}

// Unlike the preview rectangle, a missing clip rectangle is still written, as "x: 0, y: 0, width:
// 0, height: 0".
void pictureRows(Printer& out, const WorksSlice& slice) {
    sceneItemRows(out, slice);
    const QRectF clip = slice.clipRect.value_or(QRectF());
    rectRow(out, "clipRect", clip.left(), clip.top(), clip.width(), clip.height());
    out.open("originalSize");
    out.number("width: ", slice.originalWidth);
    out.number(", height: ", slice.originalHeight);
    out.close("originalSize");
    lookRows(out, slice);
}

void identityRows(Printer& out, const WorksSlice& slice) {
    out.text("uuid", slice.uuid);
    out.integer("type", kindFlag(slice.type));
}

// The ten-field font string "family,size,-1,5,weight,italic,underline,strikeOut,0,0"; a family holding ","
// is refused.
void fontRow(Printer& out, const FontInfo& font) {
    // The fields are split by commas, so one inside the family would shift all that follow. The
    // exception ends the whole printing, not just this row.
    if (font.family.contains(QLatin1Char(',')))
        throw WorksError("the font family \"" + font.family.toStdString() +
                         "\" holds a comma, which a project file cannot keep");
    // Starts with the comma that follows the family. The size may use up to 15 bytes and the fixed
    // tail takes 18, so 34 of the 40 are used at most; the memcpy below has no bounds check, so
    // longer fields need a larger buffer. Size 12 in bold alone gives ",12,-1,5,75,0,0,0,0,0".
    char buffer[40] = {','};
    char* end = std::to_chars(buffer + 1, buffer + 16, font.size).ptr;
    const auto field = [&end](std::string_view text) {
        std::memcpy(end, text.data(), text.size());
        end += text.size();
    };
    field(font.bold ? ",-1,5,75" : ",-1,5,50");
    field(font.italic ? ",1" : ",0");
    field(font.underline ? ",1" : ",0");
    field(font.strikeOut ? ",1" : ",0");
    field(",0,0");
    out.text("font", font.family, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// Start and duration come first for every kind, converted from milliseconds to frame numbers; the
// switch then decides which rows follow and where the identity rows stand among them.
void printSlice(Printer& out, const WorksSlice& slice) {
    out.open("sourceItem");
    out.frames("start", slice.start);
    out.frames("duration", slice.duration);
    switch (slice.type) {
        case EditSliceType::video:
            out.frames("offset", slice.offset);
            out.text("path", slice.path);
            // A slice without a name still gets the element, as "<name/>".
            out.text("name", slice.name.value_or(QString()));
            out.frames("originalduraion", slice.originalDuration);
            out.integer("volume", slice.volume);
            out.boolean("mute", slice.mute);
            identityRows(out, slice);
            pictureRows(out, slice);
            break;
        case EditSliceType::image:
            out.text("path", slice.path);
            // Among pictures only stickers carry an offset; for the others the value in the slice
            // is not written.
            if (slice.sticker) out.frames("offset", slice.offset);
            identityRows(out, slice);
            pictureRows(out, slice);
            break;
        case EditSliceType::music:
        case EditSliceType::audio:
            out.text("path", slice.path);
            out.text("name", slice.name.value_or(QString()));
            out.frames("offset", slice.offset);
            out.integer("volume", slice.volume);
            out.boolean("mute", slice.mute);
            identityRows(out, slice);
            break;
        case EditSliceType::text:
            // Text has neither clipRect nor originalSize, so it calls the scene and look helpers
            // directly instead of pictureRows().
            identityRows(out, slice);
            sceneItemRows(out, slice);
            lookRows(out, slice);
            fontRow(out, slice.font);
            out.color("color", slice.color);
            out.color("backgroundcolor", slice.backgroundColor);
            // color() drops alpha, so the opacity of the background and of the outline is kept in
            // rows of its own.
            out.integer("backgroundtransparent", slice.backgroundAlpha);
            out.integer("borderwidth", slice.borderWidth);
            out.color("bordercolor", slice.borderColor);
            out.integer("outlinewidth", slice.outlineWidth);
            out.integer("outlinetransparent", slice.outlineAlpha);
            out.color("outlinecolor", slice.outlineColor);
            // The switches are separate from width and colour, so a border or outline that is
            // turned off keeps its settings in the file.
            out.boolean("border", slice.border);
            out.boolean("outline", slice.outline);
            out.text("content", slice.content);
            out.boolean("subtitle", true);
            break;
        default:
            // Other kinds keep only their timing, identifier and type.
            identityRows(out, slice);
            break;
    }
    out.close("sourceItem");
}

void printMaterial(Printer& out, const WorksMaterial& material) {
    out.open("MaterialData");
    out.text("uuid", material.uuid);
    switch (material.type) {
        case EditMaterialType::subtitle:
            // The path separates two uses of the subtitle type: without one the material is a text
            // style with font and colour, with one it is a file.
            if (material.path.isEmpty()) {
                out.integer("type", kindFlag(material.type));
                out.text("name", material.name);
                fontRow(out, material.font);
                out.color("color", material.color);
                break;
            }
            // An imported subtitle file: the rows of a medium (a template's reader skips it, having no
            // font).
            [[fallthrough]];
        case EditMaterialType::video:
        case EditMaterialType::image:
        case EditMaterialType::music:
        case EditMaterialType::audio:
            out.integer("type", kindFlag(material.type));
            // The name is taken from the path and not from material.name: "/clips/a.mp4" gives
            // "a.mp4", and a path without a slash is used whole.
            out.text("name", material.path.section(QLatin1Char('/'), -1));
            out.plain("draggable", "true");
            out.text("path", material.path);
            break;
        default:
            // Other types leave an element that holds only the identifier.
            break;
    }
    out.close("MaterialData");
}

void printTransition(Printer& out, const WorksTransition& transition) {
    out.open("TransItem");
    out.frames("startframe", transition.start);
    out.frames("endframe", transition.end);
    // Printed as stored, while start and end above are converted from milliseconds.
    out.integer("durationframe", transition.duration);
    out.text("name", transition.shader);
    out.integer("ratio", 5);
    out.text("fromUUid", transition.fromUuid);
    out.text("toUUid", transition.toUuid);
    out.close("TransItem");
}

}  // namespace

std::string printWorksXml(const WorksDocument& document) {
    // Counted beforehand only to size the buffer: 10 slices, 3 materials and 2 transitions reserve
    // 1024 + 7000 + 1000 = 9024 bytes. A low estimate costs reallocations, not correctness.
    std::size_t slices = 0;
    for (const WorksTrack& track : document.tracks)
        slices += track.slices.size();
    // A picture slice takes some 600 bytes; reserving a little too much is cheaper than growing.
    Printer out(1024 + 700 * slices + 200 * (document.materials.size() + document.transitions.size()));

    // The start tag stays open until the ">" below, because attribute() may only be called inside
    // it.
    out.raw("<KivoEdit");
    out.attribute("Version", document.version.toStdString());
    if (document.archived) out.attribute("Archived", "1");
    out.raw("><Render><scene>");
    // A document without a scene size is written as 0 by 0, so the scene element is always
    // complete.
    const std::array<std::int64_t, 2> size = document.sceneSize.value_or(std::array<std::int64_t, 2>{0, 0});
    out.integer("width", size[0]);
    out.integer("height", size[1]);
    out.raw("</scene></Render>");

    if (document.materials.empty()) {
        out.empty("Resource");
    } else {
        out.open("Resource");
        for (const WorksMaterial& material : document.materials)
            printMaterial(out, material);
        out.close("Resource");
    }

    out.open("Timeline");
    for (const WorksTrack& track : document.tracks) {
        out.raw("<classify");
        out.attribute("type", kindFlag(track.type));
        out.attribute("row", track.row);
        // A track without slices is still written, as a self-closing element, so its type and row
        // are kept.
        if (track.slices.empty()) {
            out.raw("/>");
            continue;
        }
        out.raw(">");
        for (const WorksSlice& slice : track.slices)
            printSlice(out, slice);
        out.close("classify");
    }
    // The transitions belong inside the Timeline element, after the last track; the element is
    // present even when there are none.
    if (document.transitions.empty()) {
        out.empty("Trans");
    } else {
        out.open("Trans");
        for (const WorksTransition& transition : document.transitions)
            printTransition(out, transition);
        out.close("Trans");
    }
    out.raw("</Timeline></KivoEdit>");
    return out.take();
}

}  // namespace cutloom
