#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedder/method_result.h"
#include "embedder/value.h"

namespace host {

// The argument checks every row of the method table shares. A row declares its argument's shape once (a
// plain value of one type, a map with required keys, or nothing read at all) together with what it answers
// to an argument that does not fit; the dispatcher applies it before the row's handler runs, so a handler
// only ever sees arguments of the declared shape.

// Kinds a value can be checked for. Integer accepts only 64-bit integers; Number accepts integers and reals.
enum class ArgType { Integer, Number, Text, Bytes, Boolean };

bool hasType(const embedder::Value& value, ArgType type);

// What a method answers to an argument it refuses: an error (code, message, null details) or, for a few
// methods, a plain null.
class Refusal {
  public:
    static Refusal error(std::string code, std::optional<std::string> message);
    static Refusal null() { return Refusal(); }

    bool isError() const { return isError_; }
    const std::string& code() const { return code_; }
    const std::optional<std::string>& message() const { return message_; }

    void answer(const embedder::MethodResult& result) const;

  private:
    Refusal() = default;
    bool isError_ = false;
    std::string code_;
    std::optional<std::string> message_;
};

// The refusals the channel's methods answer, texts as the UI expects them.
namespace refusals {
Refusal invalidArgs();          // "INVALID_ARGS" / "Invalid arguments"
Refusal invalidArgType();       // "INVALID_ARG_TYPE" / "Invalid argument TYPE"
Refusal argumentError();        // "Argument Error", no message
Refusal logArgError();          // "ARG_ERROR" / "Invalid arguments"
Refusal charSetInvalid();       // "CharacterSet INVALID_ARGUMENTS" / "参数无效"
Refusal recorderArgsInvalid();  // "INVALID_ARGUMENTS" / "Missing or invalid arguments: device, path"
}  // namespace refusals

// One required key of a map argument: present, of its type and, when a condition is given, accepted by it.
struct KeyRule {
    std::string_view key;
    ArgType type;
    std::function<bool(const embedder::Value& value)> accept = {};
};

// The shape a method's argument must have. Keys a rule does not list are optional: the handler reads them
// through ArgumentMap, which falls back to the default when they are absent or of another type.
class ArgumentRule {
  public:
    using MapCondition = std::function<bool(const embedder::Value& map)>;

    // The argument is not read: anything passes, nothing included.
    static ArgumentRule ignored();
    // A plain value of the type; anything else (null included) gets the refusal.
    static ArgumentRule plain(ArgType type, Refusal refusal);
    // A map whose required keys are checked in order: not a map gets notAMap, the first key that is absent,
    // of another type or not accepted gets badKey.
    static ArgumentRule map(std::vector<KeyRule> required, Refusal notAMap, Refusal badKey);
    static ArgumentRule map(std::vector<KeyRule> required, Refusal refusal);
    // A plain value of the type, or a map whose required keys are checked as map() does: a method whose
    // one argument may come with optional ones beside it in a map. Anything else gets the refusal.
    static ArgumentRule plainOrMap(ArgType type, std::vector<KeyRule> required, Refusal refusal);

    // A condition across keys, checked after the keys; failing it gets badKey.
    ArgumentRule also(MapCondition condition) &&;

    // Nothing when the argument fits, else the refusal to answer.
    std::optional<Refusal> check(const embedder::Value& argument) const;

  private:
    enum class Shape { Ignored, Plain, Map, PlainOrMap };
    ArgumentRule(Shape shape, ArgType type, Refusal first, Refusal second)
        : shape_(shape), type_(type), notFitting_(std::move(first)), badKey_(std::move(second)) {}

    Shape shape_;
    ArgType type_;
    Refusal notFitting_;  // a plain value of another type, or not a map
    Refusal badKey_;
    std::vector<KeyRule> required_;
    MapCondition condition_;
};

// Typed reads of a map argument (or of any value: a non-map reads as empty). Each read answers the value
// under the key when it has the asked type, else the fallback.
class ArgumentMap {
  public:
    explicit ArgumentMap(const embedder::Value& argument) : argument_(argument) {}

    std::int64_t integer(std::string_view key, std::int64_t fallback = 0) const;
    // An integer, or a real truncated toward zero and held to the 64-bit range.
    std::int64_t numberAsInteger(std::string_view key, std::int64_t fallback = 0) const;
    double number(std::string_view key, double fallback = 0) const;
    bool boolean(std::string_view key, bool fallback = false) const;
    std::string text(std::string_view key, std::string fallback = {}) const;
    // Null when the key is absent or holds no bytes.
    const embedder::Bytes* bytes(std::string_view key) const;

  private:
    const embedder::Value& argument_;
};

// A number value as a 64-bit integer: integers as they are, reals truncated toward zero and held to the
// 64-bit range (NaN reads as 0).
std::int64_t numberToInteger(const embedder::Value& value);

// Conditions shared by rows.
bool isNonZeroInteger(const embedder::Value& value);
// A text of decimal digits only whose value fits 32 bits unsigned; *parsed receives it when given.
bool parseDecimalUint32(std::string_view text, std::uint32_t* parsed = nullptr);

}  // namespace host
