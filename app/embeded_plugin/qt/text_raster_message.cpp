/*
 * Turns a text drawing request into a map value that can travel as a message, and back again. Both
 * directions walk the same list of keys and fields, and overloads chosen by each field's type do
 * the converting. Decoding is all or nothing: a key that is absent, or holds another type or an
 * integer out of range, yields no request, while extra keys are ignored.
 */
#include "embeded_plugin/qt/text_raster_message.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace cutloom {

using embedder::Value;

namespace {

// One table drives both directions, so a parameter cannot be sent and never read.
template <typename Visit>
void forEachField(TextRasterRequest& request, Visit&& visit) {
    visit("canvasWidth", request.canvasWidth);
    visit("canvasHeight", request.canvasHeight);
    visit("text", request.text);
    visit("fontFamily", request.fontFamily);
    visit("fontSize", request.fontSize);
    visit("maxWidth", request.maxWidth);
    visit("textColor", request.textColor);
    visit("textAlpha", request.textAlpha);
    visit("bold", request.bold);
    visit("italic", request.italic);
    visit("underline", request.underline);
    visit("strikeOut", request.strikeOut);
    visit("backgroundColor", request.backgroundColor);
    visit("backgroundAlpha", request.backgroundAlpha);
    visit("border", request.border);
    visit("borderWidth", request.borderWidth);
    visit("borderColor", request.borderColor);
    visit("outline", request.outline);
    visit("outlineWidth", request.outlineWidth);
    visit("outlineColor", request.outlineColor);
    visit("outlineAlpha", request.outlineAlpha);
}

Value valueOf(double number) {
    return Value(number);
}
Value valueOf(const QString& text) {
    return Value(text.toStdString());
}
Value valueOf(bool flag) {
    return Value(flag);
}
// Takes the integer fields: the plain overloads win for double, QString and bool, and without this
// template an int would be ambiguous between double and bool. Widening to 64 bits keeps an
// unsigned colour positive, so 0xFF000000 travels as 4278190080.
template <typename I>
Value valueOf(I number) {
    return Value(static_cast<std::int64_t>(number));
}

bool read(const Value& value, double& out) {
    // Strict on type: an integer is refused here, not converted. Infinity and NaN pass unchanged.
    if (!value.isDouble()) return false;
    out = value.asDouble();
    return true;
}
bool read(const Value& value, QString& out) {
    if (!value.isString()) return false;
    out = QString::fromStdString(value.asString());
    return true;
}
bool read(const Value& value, bool& out) {
    if (!value.isBool()) return false;
    out = value.asBool();
    return true;
}
template <typename I>
bool read(const Value& value, I& out) {
    if (!value.isInt()) return false;
    const std::int64_t number = value.asInt();
    // Checked before the cast, which would otherwise wrap silently: 4294967296 would become 0 in a
    // 32-bit field.
    if (number < std::numeric_limits<I>::min() || number > std::numeric_limits<I>::max()) return false;
    out = static_cast<I>(number);
    return true;
}

}  // namespace

Value TextRasterMessage::encode(const TextRasterRequest& request) {
    Value::Map map;
    // The shared field list needs a mutable request, so a copy is walked.
    TextRasterRequest copy = request;
    forEachField(copy, [&](std::string_view key, const auto& field) { map.emplace(key, valueOf(field)); });
    return Value(std::move(map));
}

std::optional<TextRasterRequest> TextRasterMessage::decode(const Value& message) {
    if (!message.isMap()) return std::nullopt;
    TextRasterRequest request;
    bool complete = true;
    forEachField(request, [&](std::string_view key, auto& field) {
        const Value* value = message.find(key);
        // A failure doesn't stop the walk; the partly filled request is dropped afterwards.
        if (value == nullptr || !read(*value, field)) complete = false;
    });
    if (!complete) return std::nullopt;
    return request;
}

}  // namespace cutloom
