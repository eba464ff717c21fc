#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "framedeck_api.h"

namespace tolk {

class MultiValues;
class ValueArray;
class ValueMap;

// Kind tags of a Value.
enum ValueType : int16_t {
    VT_NULL = 0,
    VT_BOOL = 1,
    VT_INT = 2,
    VT_DOUBLE = 3,
    VT_STRING = 4,
    VT_MAP = 5,
    VT_LIST = 6,
    VT_INT2 = 7,
    VT_INT4 = 8,
    VT_DOUBLE2 = 9,
    VT_DOUBLE4 = 10,
    VT_POINTER = 11,  // untyped pointer, never released
    VT_ADDRESS = 12,  // address with size, not owned
    VT_ERROR = 99,
};

// Releases a value's block (strings and errors); the C library's free unless set otherwise.
using ReleaseFunc = void (*)(void*);

// A tagged value of one of fourteen kinds. A value owns its block for strings and errors and its container
// for maps and lists; copies are deep. Plain data: one thread at a time uses a given value.
class FRAMEDECK_API Value {
  public:
    Value();
    Value(bool b);
    Value(int64_t i);
    // Any other integer type is held as a 64-bit integer.
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    Value(T i) : Value(static_cast<int64_t>(i)) {}
    Value(double d);
    // A string holding a copy of `text` (null gives the empty string).
    Value(const char* text);
    Value(const char* bytes, int32_t length);
    Value(const ValueArray& list);
    Value(const ValueMap& map);
    Value(const Value& other);
    Value(Value&& other) noexcept;
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    virtual ~Value();

    static Value makeInt2(int32_t a, int32_t b);
    static Value makeInt4(int32_t a, int32_t b, int32_t c, int32_t d);
    static Value makeDouble2(double a, double b);
    static Value makeDouble4(double a, double b, double c, double d);
    static Value makePointer(void* p);
    // Refers to `length` bytes at `address` without owning them.
    static Value makeAddress(void* address, int32_t length);
    static Value makeError(int64_t code, const char* message);

    // The compact text form: "[i]1", "[str:2]hi", "{list:N}..." and so on.
    virtual std::string write() const;
    // Parses one value from the start of `text`; `used` receives the characters the value occupies.
    virtual bool read(const char* text, int* used = nullptr);
    bool readJson(const char* text, int* used = nullptr);
    std::string writeJson(bool pretty = false, int indent = 0) const;

    // Makes this value a deep copy of `source`; copying onto itself does nothing.
    void copyValue(const Value& source);
    // Makes this value a string copy of `text`; false (value null) for a null or empty text.
    bool fastSet(const char* text);
    // Makes this value a list that takes over every element of `list`, leaving it empty.
    void setArray(ValueArray& list);
    // Back to null, releasing what the value owns.
    void clear();

    ValueType type() const { return static_cast<ValueType>(tag_); }
    bool isNull() const { return tag_ == VT_NULL; }
    bool toBool() const { return payload_.b; }
    // The 64-bit integer payload, whatever the kind.
    int64_t toInt() const { return payload_.i; }
    double toDouble() const { return payload_.d; }
    // Strings and error messages: the owned, zero-terminated text (null when there is none).
    const char* str() const { return block_; }
    int32_t length() const { return length_; }
    const int32_t* ints() const { return payload_.i4; }
    const double* doubles() const { return payload_.d4; }
    void* pointer() const { return tag_ == VT_ADDRESS ? static_cast<void*>(block_) : payload_.p; }
    int64_t errorCode() const { return payload_.i; }
    ValueArray* list() const;
    ValueMap* map() const;

    void setReleaseFunc(ReleaseFunc release) { release_ = release ? release : &::free; }

  private:
    void setBlock(const char* bytes, int32_t length);

    union Payload {
        bool b;
        int64_t i;
        double d;
        int32_t i4[4];
        double d4[4];
        void* p;
        MultiValues* container;
    };
    static_assert(sizeof(Payload) == 32, "the payload is 32 bytes");

    Payload payload_;
    int16_t tag_ = VT_NULL;
    char* block_ = nullptr;
    int32_t length_ = 0;
    ReleaseFunc release_ = &::free;

    friend class ValueTextReader;
};

}  // namespace tolk
