/*
 * Turns the child elements of one project entry into typed values. A reader first maps an
 * element's name to a key, and the fields keep the first text given for that key. The conversions
 * here run only when a value is asked for, so text that nobody requests is never decoded or
 * parsed.
 */
#include "works/works_xml_fields.h"

#include "works/works_encoding.h"

namespace cutloom {

// The first letter picks a short group and whole names are compared within it: "hue" goes to 'h',
// fails against "highlight" and matches on the second comparison. A new name must go under its own
// first letter, or it ends as none and its text is dropped by the fields.
WorksXmlKey worksXmlKeyOf(std::string_view name) {
    using Key = WorksXmlKey;
    // name[0] below needs at least one character.
    if (name.empty()) return Key::none;
    // Compares the full length and the case, so "border" cannot match "borderwidth" and the order
    // within a group affects only speed.
    const auto is = [name](std::string_view candidate) { return name == candidate; };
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
            if (is("originalSize")) return Key::originalSize;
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
    return Key::none;
}

// An empty element gives an empty string, not nullopt, which is kept for a missing one. The key
// must not be none, as it has no slot.
std::optional<QString> WorksXmlFields::qstring(WorksXmlKey key) const {
    const std::optional<std::string_view> value = text(key);
    if (!value) return std::nullopt;
    // The size is passed because a view need not end in a zero byte. The result owns its
    // characters and may outlive the parsed buffer.
    return QString::fromUtf8(value->data(), static_cast<qsizetype>(value->size()));
}

WorksXmlFields::Integer WorksXmlFields::integer(WorksXmlKey key) const {
    const std::optional<std::string_view> value = text(key);
    if (!value) return {};
    // Filled by position, so present must stay declared before value in Integer.
    return {true, parseInteger(*value)};
}

}  // namespace cutloom
