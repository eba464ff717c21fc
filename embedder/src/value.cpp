/*
 * Reads a Value's variant without throwing: each typed accessor returns the held alternative, or
 * false, zero or a shared empty object when another kind is held. find() returns a pointer
 * instead, so a missing key can be told from a stored value. The debug printer switches on kind(),
 * reads through the matching accessor and calls itself for the items of lists and maps.
 */
#include "embedder/value.h"

#include <cstdio>

namespace embedder {
namespace {

// One immortal const object per type, so an accessor that returns a reference has something valid
// to refer to on a kind mismatch.
template <typename T>
const T& emptyOf() {
    static const T empty{};
    return empty;
}

// Appends to the caller's string, so nested lists and maps build one buffer. Strings and keys are
// copied verbatim, without escaping.
void appendDebug(const Value& value, std::string& out) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out += "null";
            return;
        case Value::Kind::Bool:
            out += value.asBool() ? "true" : "false";
            return;
        case Value::Kind::Int:
            out += std::to_string(value.asInt());
            return;
        case Value::Kind::Double: {
            char buffer[40];
            // 17 significant digits bring back the same double when parsed: 0.1 becomes
            // 0.10000000000000001.
            std::snprintf(buffer, sizeof buffer, "%.17g", value.asDouble());
            out += buffer;
            // Searches only the number just appended, as earlier text may hold these letters. 3.0
            // prints as "3" and gains ".0", which tells it from an Int; "1e+20", "nan" and "inf"
            // stay as they are.
            if (out.find_first_of(".eEn", out.size() - std::char_traits<char>::length(buffer)) ==
                std::string::npos) {
                out += ".0";
            }
            return;
        }
        case Value::Kind::String:
            out += '"';
            out += value.asString();
            out += '"';
            return;
        case Value::Kind::Bytes:
            out += "bytes[" + std::to_string(value.asBytes().size()) + "]";
            return;
        case Value::Kind::List: {
            out += '[';
            bool first = true;
            for (const Value& item : value.asList()) {
                if (!first) out += ", ";
                first = false;
                appendDebug(item, out);
            }
            out += ']';
            return;
        }
        case Value::Kind::Map: {
            out += '{';
            bool first = true;
            for (const auto& [key, item] : value.asMap()) {
                if (!first) out += ", ";
                first = false;
                out += '"' + key + "\": ";
                appendDebug(item, out);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

bool Value::asBool() const {
    const bool* value = std::get_if<bool>(&data_);
    return value != nullptr && *value;
}

// No conversion takes place: a Double 2.5 reads as 0, the same as a stored 0, so check the kind
// where that matters.
std::int64_t Value::asInt() const {
    const std::int64_t* value = std::get_if<std::int64_t>(&data_);
    return value != nullptr ? *value : 0;
}

double Value::asDouble() const {
    const double* value = std::get_if<double>(&data_);
    return value != nullptr ? *value : 0.0;
}

// The reference points into this Value or to the shared empty string; it must not outlive a change
// to the Value.
const std::string& Value::asString() const {
    const std::string* value = std::get_if<std::string>(&data_);
    return value != nullptr ? *value : emptyOf<std::string>();
}

const embedder::Bytes& Value::asBytes() const {
    const embedder::Bytes* value = std::get_if<embedder::Bytes>(&data_);
    return value != nullptr ? *value : emptyOf<embedder::Bytes>();
}

const Value::List& Value::asList() const {
    const List* value = std::get_if<List>(&data_);
    return value != nullptr ? *value : emptyOf<List>();
}

const Value::Map& Value::asMap() const {
    const Map* value = std::get_if<Map>(&data_);
    return value != nullptr ? *value : emptyOf<Map>();
}

// Null means either "not a map" or "no such key"; a key that stores null gives a non-null pointer
// to a Null value.
const Value* Value::find(std::string_view key) const {
    const Map* map = std::get_if<Map>(&data_);
    if (map == nullptr) return nullptr;
    auto it = map->find(key);
    return it != map->end() ? &it->second : nullptr;
}

std::string Value::toDebugString() const {
    std::string out;
    appendDebug(*this, out);
    return out;
}

const char* kindName(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return "null";
        case Value::Kind::Bool:
            return "bool";
        case Value::Kind::Int:
            return "int";
        case Value::Kind::Double:
            return "double";
        case Value::Kind::String:
            return "string";
        case Value::Kind::Bytes:
            return "bytes";
        case Value::Kind::List:
            return "list";
        case Value::Kind::Map:
            return "map";
    }
    // Reached only by a number outside the enumerators.
    return "?";
}

}  // namespace embedder
