/*
 * Decides whether a method call's argument fits what a row expects, and reads values out of an
 * argument map. A factory builds an ArgumentRule, optionally narrowed by also; check then returns
 * nothing for a fitting argument or the Refusal to send, which answer turns into an error or a
 * plain success. ArgumentMap's getters do not refuse: a missing key or a wrong type gives the
 * caller's fallback, or null for bytes. Both sides rest on hasType and numberToInteger, so a
 * change there shifts what is accepted and what is read.
 */
#include "host/argument_check.h"

#include <cmath>
#include <limits>

namespace host {

using embedder::Value;

// Matches the stored type without converting: a whole number held as a double fits Number but not
// Integer.
bool hasType(const Value& value, ArgType type) {
    switch (type) {
        case ArgType::Integer:
            return value.isInt();
        case ArgType::Number:
            return value.isInt() || value.isDouble();
        case ArgType::Text:
            return value.isString();
        case ArgType::Bytes:
            return value.isBytes();
        case ArgType::Boolean:
            return value.isBool();
    }
    return false;
}

Refusal Refusal::error(std::string code, std::optional<std::string> message) {
    Refusal refusal;
    refusal.isError_ = true;
    refusal.code_ = std::move(code);
    refusal.message_ = std::move(message);
    return refusal;
}

void Refusal::answer(const embedder::MethodResult& result) const {
    if (isError_)
        result.error(code_, message_);
    else
        result.success();
}

namespace refusals {
Refusal invalidArgs() {
    return Refusal::error("INVALID_ARGS", "Invalid arguments");
}
Refusal invalidArgType() {
    return Refusal::error("INVALID_ARG_TYPE", "Invalid argument TYPE");
}
Refusal argumentError() {
    return Refusal::error("Argument Error", std::nullopt);
}
Refusal logArgError() {
    return Refusal::error("ARG_ERROR", "Invalid arguments");
}
Refusal charSetInvalid() {
    return Refusal::error("CharacterSet INVALID_ARGUMENTS", "参数无效");
}
Refusal recorderArgsInvalid() {
    return Refusal::error("INVALID_ARGUMENTS", "Missing or invalid arguments: device, path");
}
}  // namespace refusals

// The type and both refusals only fill the constructor's parameters; check returns before it looks
// at them.
ArgumentRule ArgumentRule::ignored() {
    return ArgumentRule(Shape::Ignored, ArgType::Integer, Refusal::null(), Refusal::null());
}

ArgumentRule ArgumentRule::plain(ArgType type, Refusal refusal) {
    return ArgumentRule(Shape::Plain, type, std::move(refusal), Refusal::null());
}

// notAMap answers an argument that is no map; badKey answers a missing key, a wrong type, a failed
// accept or a failed condition.
ArgumentRule ArgumentRule::map(std::vector<KeyRule> required, Refusal notAMap, Refusal badKey) {
    ArgumentRule rule(Shape::Map, ArgType::Integer, std::move(notAMap), std::move(badKey));
    rule.required_ = std::move(required);
    return rule;
}

ArgumentRule ArgumentRule::map(std::vector<KeyRule> required, Refusal refusal) {
    // Copied in a statement of its own: inside the call below, the order of a copy and a move of
    // the same object would be unspecified.
    Refusal badKey = refusal;
    return map(std::move(required), std::move(refusal), std::move(badKey));
}

ArgumentRule ArgumentRule::plainOrMap(ArgType type, std::vector<KeyRule> required, Refusal refusal) {
    Refusal badKey = refusal;
    ArgumentRule rule(Shape::PlainOrMap, type, std::move(refusal), std::move(badKey));
    rule.required_ = std::move(required);
    return rule;
}

// Callable on a temporary only, so it chains onto a factory. It holds one condition: a second call
// replaces the first.
ArgumentRule ArgumentRule::also(MapCondition condition) && {
    condition_ = std::move(condition);
    return std::move(*this);
}

std::optional<Refusal> ArgumentRule::check(const Value& argument) const {
    switch (shape_) {
        case Shape::Ignored:
            return std::nullopt;
        case Shape::Plain:
            if (hasType(argument, type_)) return std::nullopt;
            return notFitting_;
        case Shape::PlainOrMap:
            // A fitting plain value passes at once; the required keys and the condition apply to
            // the map form only.
            if (hasType(argument, type_)) return std::nullopt;
            break;
        case Shape::Map:
            break;
    }
    if (!argument.isMap()) return notFitting_;
    for (const KeyRule& rule : required_) {
        const Value* value = argument.find(rule.key);
        if (value == nullptr || !hasType(*value, rule.type)) return badKey_;
        // Runs after the type test, so accept may read the value as the key's type.
        if (rule.accept && !rule.accept(*value)) return badKey_;
    }
    // Runs last, so the condition can count on the required keys being present with their types.
    if (condition_ && !condition_(argument)) return badKey_;
    return std::nullopt;
}

std::int64_t ArgumentMap::integer(std::string_view key, std::int64_t fallback) const {
    const Value* value = argument_.find(key);
    return value != nullptr && value->isInt() ? value->asInt() : fallback;
}

// Unlike integer, takes doubles too: 2.9 reads as 2. Text gives the fallback, not
// numberToInteger's 0.
std::int64_t ArgumentMap::numberAsInteger(std::string_view key, std::int64_t fallback) const {
    const Value* value = argument_.find(key);
    return value != nullptr && hasType(*value, ArgType::Number) ? numberToInteger(*value) : fallback;
}

double ArgumentMap::number(std::string_view key, double fallback) const {
    const Value* value = argument_.find(key);
    if (value == nullptr) return fallback;
    if (value->isDouble()) return value->asDouble();
    // Integers beyond 2^53 may be rounded here.
    if (value->isInt()) return static_cast<double>(value->asInt());
    return fallback;
}

bool ArgumentMap::boolean(std::string_view key, bool fallback) const {
    const Value* value = argument_.find(key);
    return value != nullptr && value->isBool() ? value->asBool() : fallback;
}

std::string ArgumentMap::text(std::string_view key, std::string fallback) const {
    const Value* value = argument_.find(key);
    return value != nullptr && value->isString() ? value->asString() : std::move(fallback);
}

// Points at the stored bytes instead of copying them, so the result must not outlive the argument.
// Present but empty bytes still give a non-null pointer.
const embedder::Bytes* ArgumentMap::bytes(std::string_view key) const {
    const Value* value = argument_.find(key);
    return value != nullptr && value->isBytes() ? &value->asBytes() : nullptr;
}

// Cuts toward zero (2.9 gives 2, -2.9 gives -2) and clamps to the 64-bit range, because casting a
// double outside that range is undefined.
std::int64_t numberToInteger(const Value& value) {
    if (value.isInt()) return value.asInt();
    if (!value.isDouble()) return 0;
    const double real = std::trunc(value.asDouble());
    // NaN fails both comparisons below and would reach the cast.
    if (std::isnan(real)) return 0;
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double kLimit = 9223372036854775808.0;
    if (real >= kLimit) return std::numeric_limits<std::int64_t>::max();
    // Strictly less: -2^63 itself fits and may be cast.
    if (real < -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(real);
}

bool isNonZeroInteger(const Value& value) {
    return value.isInt() && value.asInt() != 0;
}

// Takes digits only, so "+5", "-1" and " 5" fail, while leading zeros pass: "007" gives 7. On
// failure *parsed stays untouched; a null parsed just validates.
bool parseDecimalUint32(std::string_view text, std::uint32_t* parsed) {
    // Ten digits are enough for 4294967295 and keep the 64-bit sum from overflowing.
    if (text.empty() || text.size() > 10) return false;
    std::uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    // Ten digits can still be too large: "4294967296" stops here.
    if (number > std::numeric_limits<std::uint32_t>::max()) return false;
    if (parsed != nullptr) *parsed = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace host
