#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "embedder/export.h"

namespace embedder {

using Bytes = std::vector<std::uint8_t>;

// One value of the standard codec: null, bool, 64-bit integer, double, UTF-8 text, bytes, list or a map with
// text keys. The kinds stay distinct: the integer 1, the double 1.0 and true are three different values.
class EMBEDDER_API Value {
  public:
    enum class Kind { Null, Bool, Int, Double, String, Bytes, List, Map };
    using List = std::vector<Value>;
    using Map = std::map<std::string, Value, std::less<>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool value) : data_(value) {}
    template <std::integral I>
    requires(!std::same_as<I, bool>) Value(I value) : data_(static_cast<std::int64_t>(value)) {}
    Value(double value) : data_(value) {}
    Value(const char* text) : data_(std::string(text)) {}
    Value(std::string_view text) : data_(std::string(text)) {}
    Value(std::string text) : data_(std::move(text)) {}
    Value(embedder::Bytes bytes) : data_(std::move(bytes)) {}
    Value(List list) : data_(std::move(list)) {}
    Value(Map map) : data_(std::move(map)) {}

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Each accessor answers the held value when the kind matches and an empty one (false, 0, "", ...)
    // otherwise; callers check the kind first where a wrong kind matters.
    bool asBool() const;
    std::int64_t asInt() const;
    double asDouble() const;
    const std::string& asString() const;
    const embedder::Bytes& asBytes() const;
    const List& asList() const;
    const Map& asMap() const;

    // The entry under key when this is a map holding it, else null.
    const Value* find(std::string_view key) const;

    // A readable form for logs and test messages; bytes are shown by their size only.
    std::string toDebugString() const;

    bool operator==(const Value& other) const { return data_ == other.data_; }

  private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, embedder::Bytes, List, Map> data_;
};

EMBEDDER_API const char* kindName(Value::Kind kind);

}  // namespace embedder
