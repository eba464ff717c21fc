/*
 * Implements a tagged value that can be built, copied, moved and turned into compact text and
 * back. The tag decides which payload member counts and whether block_ is owned, so ownership
 * rests on two helpers: setBlock() allocates and clear() releases by tag. write() and read()
 * mirror each other: plain kinds carry a bracketed type word, while lists and maps are handed to
 * their containers, and ValueArray calls back here for its elements. That recursion depends on
 * read() reporting exactly how many characters an item took.
 */
#include "utils/value.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "utils/c_locale_scope.h"
#include "utils/value_array.h"
#include "utils/value_io.h"
#include "utils/value_map.h"

namespace tolk {

namespace {

bool starts_with(const char* text, const char* prefix) {
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Parses a decimal after a ':' in a type word or header; false when there are no digits.
bool parse_length(const char* p, long long* out) {
    // strtoll leaves `end` at `p` when it converts nothing, which tells a missing number from a
    // real 0; `out` is then left untouched.
    char* end = nullptr;
    long long v = strtoll(p, &end, 10);
    if (end == p) return false;
    *out = v;
    return true;
}

}  // namespace

Value::Value() {
    // Zeroes the whole union, so an accessor meant for another kind, such as toInt() on a null
    // value, reads 0 and not leftover memory. The other constructors reach this one by delegation.
    memset(&payload_, 0, sizeof(payload_));
}

Value::Value(bool b) : Value() {
    tag_ = VT_BOOL;
    payload_.b = b;
}

Value::Value(int64_t i) : Value() {
    tag_ = VT_INT;
    payload_.i = i;
}

Value::Value(double d) : Value() {
    tag_ = VT_DOUBLE;
    payload_.d = d;
}

Value::Value(const char* text) : Value(text ? text : "", text ? static_cast<int32_t>(strlen(text)) : 0) {}

Value::Value(const char* bytes, int32_t length) : Value() {
    // Tagged before the allocation, because setBlock() resets the tag to null when malloc fails;
    // the reverse order would leave a string tag on a failed value.
    tag_ = VT_STRING;
    setBlock(bytes, length);
}

Value::Value(const ValueArray& list) : Value() {
    // Cloned before the tag is set: the delegated constructor has already completed, so if clone()
    // throws, the destructor runs and must still find a null value.
    payload_.container = list.clone();
    tag_ = VT_LIST;
}

Value::Value(const ValueMap& map) : Value() {
    payload_.container = map.clone();
    tag_ = VT_MAP;
}

Value::Value(const Value& other) : Value() {
    copyValue(other);
}

// Takes the block together with the function that releases it, then resets the source to null so
// that its destructor does not free what now belongs here.
Value::Value(Value&& other) noexcept : Value() {
    payload_ = other.payload_;
    tag_ = other.tag_;
    block_ = other.block_;
    length_ = other.length_;
    release_ = other.release_;
    memset(&other.payload_, 0, sizeof(other.payload_));
    other.tag_ = VT_NULL;
    other.block_ = nullptr;
    other.length_ = 0;
}

Value& Value::operator=(const Value& other) {
    copyValue(other);
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    // Without this test, clear() would destroy the very contents about to be taken over.
    if (this == &other) return *this;
    clear();
    payload_ = other.payload_;
    tag_ = other.tag_;
    block_ = other.block_;
    length_ = other.length_;
    release_ = other.release_;
    memset(&other.payload_, 0, sizeof(other.payload_));
    other.tag_ = VT_NULL;
    other.block_ = nullptr;
    other.length_ = 0;
    return *this;
}

Value::~Value() {
    clear();
}

Value Value::makeInt2(int32_t a, int32_t b) {
    Value v;
    v.tag_ = VT_INT2;
    v.payload_.i4[0] = a;
    v.payload_.i4[1] = b;
    return v;
}

Value Value::makeInt4(int32_t a, int32_t b, int32_t c, int32_t d) {
    Value v;
    v.tag_ = VT_INT4;
    v.payload_.i4[0] = a;
    v.payload_.i4[1] = b;
    v.payload_.i4[2] = c;
    v.payload_.i4[3] = d;
    return v;
}

Value Value::makeDouble2(double a, double b) {
    Value v;
    v.tag_ = VT_DOUBLE2;
    v.payload_.d4[0] = a;
    v.payload_.d4[1] = b;
    return v;
}

Value Value::makeDouble4(double a, double b, double c, double d) {
    Value v;
    v.tag_ = VT_DOUBLE4;
    v.payload_.d4[0] = a;
    v.payload_.d4[1] = b;
    v.payload_.d4[2] = c;
    v.payload_.d4[3] = d;
    return v;
}

Value Value::makePointer(void* p) {
    Value v;
    v.tag_ = VT_POINTER;
    v.payload_.p = p;
    return v;
}

Value Value::makeAddress(void* address, int32_t length) {
    Value v;
    v.tag_ = VT_ADDRESS;
    // The address is kept in block_, not in the payload. clear() and copyValue() test for
    // VT_ADDRESS so that it is neither freed nor duplicated.
    v.block_ = static_cast<char*>(address);
    v.length_ = length;
    return v;
}

Value Value::makeError(int64_t code, const char* message) {
    Value v;
    v.tag_ = VT_ERROR;
    v.payload_.i = code;
    // A null message leaves block_ null; write() then ends the text after the comma, so code 5
    // gives "[err:2]5,".
    if (message) v.setBlock(message, static_cast<int32_t>(strlen(message)));
    return v;
}

ValueArray* Value::list() const {
    return tag_ == VT_LIST ? static_cast<ValueArray*>(payload_.container) : nullptr;
}

ValueMap* Value::map() const {
    return tag_ == VT_MAP ? static_cast<ValueMap*>(payload_.container) : nullptr;
}

// The tag must still describe the contents when this runs: containers are deleted through their
// virtual destructor, and a string or error block goes to release_. release_ itself is kept, since
// setBlock() sets it anew with each block.
void Value::clear() {
    if (tag_ == VT_MAP || tag_ == VT_LIST) {
        delete payload_.container;
    } else if (tag_ != VT_NULL && block_ && tag_ != VT_ADDRESS && tag_ != VT_POINTER) {
        release_(block_);
    }
    memset(&payload_, 0, sizeof(payload_));
    block_ = nullptr;
    length_ = 0;
    tag_ = VT_NULL;
}

// Owned, zero-terminated copy; an allocation failure turns the value into null.
void Value::setBlock(const char* bytes, int32_t length) {
    if (length < 0 || !bytes) length = 0;
    // Widened before the terminator's byte is added, so a length of 2147483647 does not overflow
    // int32_t.
    char* block = static_cast<char*>(::malloc(static_cast<size_t>(length) + 1));
    if (!block) {
        clear();
        return;
    }
    if (length > 0) memcpy(block, bytes, static_cast<size_t>(length));
    block[length] = '\0';
    // Overwrites block_ without releasing it, so callers must arrive with none held: the
    // constructors and makeError() start empty, and copyValue(), fastSet() and read() call clear()
    // first.
    block_ = block;
    length_ = length;
    // The block came from malloc, so a function set earlier through setReleaseFunc() must not be
    // applied to it.
    release_ = &::free;
}

void Value::copyValue(const Value& source) {
    if (this == &source) return;
    clear();
    if (source.tag_ == VT_MAP || source.tag_ == VT_LIST) {
        // clone() is virtual, so the copy has the right container type without a switch here.
        // Should there be no container to hold, the value becomes null, so that a map or list tag
        // is not paired with a null pointer.
        payload_.container = source.payload_.container ? source.payload_.container->clone() : nullptr;
        tag_ = payload_.container ? source.tag_ : static_cast<int16_t>(VT_NULL);
        return;
    }
    payload_ = source.payload_;
    tag_ = source.tag_;
    if (source.block_ && source.length_ > 0) {
        // An address is only a reference, so the copy points to the same bytes; strings and errors
        // get a block of their own, released with free whatever the source uses.
        if (source.tag_ == VT_ADDRESS) {
            block_ = source.block_;
            length_ = source.length_;
        } else {
            setBlock(source.block_, source.length_);
        }
    }
}

bool Value::fastSet(const char* text) {
    clear();
    if (!text || !*text) return false;
    tag_ = VT_STRING;
    setBlock(text, static_cast<int32_t>(strlen(text)));
    // setBlock() resets the tag when it cannot allocate, so the tag doubles as the success flag.
    return tag_ == VT_STRING;
}

void Value::setArray(ValueArray& list) {
    clear();
    auto* taken = new ValueArray();
    // Splicing relinks the list nodes, so no element is copied and references to the elements stay
    // valid.
    taken->items().splice(taken->items().end(), list.items());
    payload_.container = taken;
    tag_ = VT_LIST;
}

std::string Value::write() const {
    char buf[128];
    buf[0] = '\0';
    // printf takes its decimal point from the current locale. A locale that writes 1,5 would clash
    // with the comma between the numbers of "[d2]" and "[d4]", so the scope has to cover the
    // formatting below.
    CLocaleScope c_locale;
    switch (tag_) {
        case VT_NULL:
            return "<null>";
        case VT_BOOL:
            snprintf(buf, sizeof(buf), "[b]%s", payload_.b ? "true" : "false");
            break;
        case VT_INT:
            snprintf(buf, sizeof(buf), "[i]%lld", static_cast<long long>(payload_.i));
            break;
        case VT_DOUBLE:
            snprintf(buf, sizeof(buf), "[f]%lf", payload_.d);
            break;
        case VT_INT2:
            snprintf(buf, sizeof(buf), "[i2]%d,%d", payload_.i4[0], payload_.i4[1]);
            break;
        case VT_INT4:
            snprintf(buf, sizeof(buf), "[i4]%d,%d,%d,%d", payload_.i4[0], payload_.i4[1], payload_.i4[2],
                     payload_.i4[3]);
            break;
        case VT_DOUBLE2:
            snprintf(buf, sizeof(buf), "[d2]%lf,%lf", payload_.d4[0], payload_.d4[1]);
            break;
        case VT_DOUBLE4:
            snprintf(buf, sizeof(buf), "[d4]%lf,%lf,%lf,%lf", payload_.d4[0], payload_.d4[1], payload_.d4[2],
                     payload_.d4[3]);
            break;
        case VT_POINTER:
            snprintf(buf, sizeof(buf), "[v]%p", payload_.p);
            break;
        case VT_ADDRESS:
            snprintf(buf, sizeof(buf), "[ptr]%llu,%d",
                     static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(block_)), length_);
            break;
        case VT_STRING: {
            // A string can lack a block, because copyValue() allocates none for a zero-length
            // source; it is then written as "[str:0]".
            std::string out = "[str:" + std::to_string(block_ ? length_ : 0) + "]";
            if (block_) out.append(block_, static_cast<size_t>(length_));
            return out;
        }
        case VT_ERROR: {
            // The length covers the code, the comma and the message: code 5 with "disk" gives the
            // body "5,disk" and the text "[err:6]5,disk".
            std::string body = std::to_string(payload_.i) + ",";
            if (block_) body.append(block_, static_cast<size_t>(length_));
            return "[err:" + std::to_string(body.size()) + "]" + body;
        }
        case VT_MAP:
        case VT_LIST:
            return payload_.container ? payload_.container->write() : std::string();
        default:
            return std::string();
    }
    return buf;
}

// An item ends at its declared length if it has one, otherwise at the next backtick or the end of
// the text: "[i]42`" yields 42 and `used` = 5. When the result is false, the value is null and
// `used` is 0.
bool Value::read(const char* text, int* used) {
    clear();
    if (used) *used = 0;
    // The shortest readable item, such as "[i]1", has four characters. strnlen looks no further
    // than that, so the check does not scan a long text.
    if (!text || strnlen(text, 4) < 4) return false;
    if (starts_with(text, "<null>")) {
        if (used) *used = 6;
        return true;
    }
    // Containers are parsed in place on the heap and adopted: nested levels are never copied.
    if (starts_with(text, "{list")) {
        auto list = std::make_unique<ValueArray>();
        int n = 0;
        // On failure the unique_ptr frees the partly filled list, and the value stays null because
        // the tag has not been set yet.
        if (!list->read(text, &n)) return false;
        payload_.container = list.release();
        tag_ = VT_LIST;
        if (used) *used = n;
        return true;
    }
    if (starts_with(text, "{map")) {
        auto map = std::make_unique<ValueMap>();
        int n = 0;
        if (!map->read(text, &n)) return false;
        payload_.container = map.release();
        tag_ = VT_MAP;
        if (used) *used = n;
        return true;
    }

    const char* bracket = strchr(text, ']');
    if (!bracket) return false;
    // A ']' as the first character makes the difference -1, which becomes huge as a size_t. The
    // limit below refuses it along with words that would not fit the 16-byte buffer with their
    // terminator.
    size_t word_len = static_cast<size_t>(bracket - (text + 1));
    if (word_len > 15) return false;
    char word[16];
    memcpy(word, text + 1, word_len);
    word[word_len] = '\0';

    const char* data = bracket + 1;
    const char* text_end = data + strlen(data);
    // The backtick is the separator between list items. It ends an item only where no length is
    // given; strings and errors with a length move item_end, since their text may itself contain
    // backticks.
    const char* tick = strchr(data, '`');
    const char* item_end = tick ? tick : text_end;

    CLocaleScope c_locale;
    if (strcmp(word, "b") == 0) {
        // Text other than "true" reads as false; this kind has no parse failure.
        payload_.b = starts_with(data, "true");
        tag_ = VT_BOOL;
    } else if (strcmp(word, "i") == 0) {
        long long v = 0;
        if (sscanf(data, "%lld", &v) == 1) {
            payload_.i = v;
            tag_ = VT_INT;
        }
    } else if (strcmp(word, "f") == 0) {
        double v = 0;
        if (sscanf(data, "%lf", &v) == 1) {
            payload_.d = v;
            tag_ = VT_DOUBLE;
        }
    } else if (strcmp(word, "v") == 0) {
        void* v = nullptr;
        // glibc writes a null pointer as "(nil)", which its own scanf does not read back.
        if (starts_with(data, "(nil)") || sscanf(data, "%p", &v) == 1) {
            payload_.p = v;
            tag_ = VT_POINTER;
        }
    } else if (strcmp(word, "i2") == 0) {
        int a = 0, b = 0;
        // When fewer numbers match, nothing is assigned and the tag stays null, which the check
        // after the branches turns into a failure. The other numeric kinds rely on the same check.
        if (sscanf(data, "%d,%d", &a, &b) == 2) *this = makeInt2(a, b);
    } else if (strcmp(word, "i4") == 0) {
        int a = 0, b = 0, c = 0, d = 0;
        if (sscanf(data, "%d,%d,%d,%d", &a, &b, &c, &d) == 4) *this = makeInt4(a, b, c, d);
    } else if (strcmp(word, "d2") == 0) {
        double a = 0, b = 0;
        if (sscanf(data, "%lf,%lf", &a, &b) == 2) *this = makeDouble2(a, b);
    } else if (strcmp(word, "d4") == 0) {
        double a = 0, b = 0, c = 0, d = 0;
        if (sscanf(data, "%lf,%lf,%lf,%lf", &a, &b, &c, &d) == 4) *this = makeDouble4(a, b, c, d);
    } else if (strcmp(word, "ptr") == 0) {
        unsigned long long address = 0;
        int length = 0;
        if (sscanf(data, "%llu,%d", &address, &length) == 2) {
            *this = makeAddress(reinterpret_cast<void*>(static_cast<uintptr_t>(address)), length);
        }
    } else if (starts_with(word, "str")) {
        long long n = -1;
        bool has_length = false;
        if (word[3] == ':') {
            has_length = parse_length(word + 4, &n);
            if (!has_length) fprintf(stderr, "> Value:read() err: type='%s', missing 'len'.\n", word);
        }
        if (has_length) {
            // The declared length is limited to the text that is there: "[str:9]abc" gives n = 3.
            // For "[str:3]a`b`" item_end lands beyond the inner backtick, and `used` becomes 7 + 3
            // = 10.
            long long available = text_end - data;
            if (n < 0) n = 0;
            if (n > available) n = available;
            item_end = data + n;
        }
        tag_ = VT_STRING;
        setBlock(data, static_cast<int32_t>(item_end - data));
    } else if (starts_with(word, "err")) {
        long long total = -1;
        bool has_length = false;
        if (word[3] == ':') {
            has_length = parse_length(word + 4, &total);
            if (!has_length) fprintf(stderr, "> Value:read() err: type='%s', missing 'len'.\n", word);
        }
        long long code = 0;
        sscanf(data, "%lld", &code);
        // The search stops at item_end so that an error without a message does not pick up a comma
        // from the next item.
        const char* comma = static_cast<const char*>(memchr(data, ',', static_cast<size_t>(item_end - data)));
        tag_ = VT_ERROR;
        payload_.i = code;
        if (comma) {
            const char* message = comma + 1;
            if (has_length) {
                // The declared length includes the code and comma: in "[err:6]5,disk" the message
                // starts 2 characters into the data, so count is 6 - 2 = 4.
                long long count = total - (message - data);
                if (count > 0) {
                    long long available = text_end - message;
                    if (count > available) count = available;
                    item_end = message + count;
                    setBlock(message, static_cast<int32_t>(count));
                }
            } else {
                setBlock(message, static_cast<int32_t>(item_end - message));
            }
        }
    } else {
        return false;
    }
    // Catches both numbers that did not parse and a setBlock() that ran out of memory.
    if (tag_ == VT_NULL) return false;
    // The separator is not counted; ValueArray::read() steps over it itself.
    if (used) *used = static_cast<int>(item_end - text);
    return true;
}

}  // namespace tolk
