/*
 * Turns a Value tree into bytes and back. Each value is a tag byte followed by its payload, with
 * numbers in little-endian order and containers written as a count and then their elements.
 * Encoding appends to a buffer, so several values can stand back to back. Decoding moves a
 * ValueReader over the input; after its first failure every further read yields nothing, so
 * callers can check for errors once at the end.
 */
#include "embedder/standard_message_codec.h"

#include <bit>
#include <cstring>
#include <limits>

#include "embedder/log.h"

namespace embedder {
namespace {

// Encoder and reader share these numbers, and so must the peer: changing one breaks the format.
enum Tag : std::uint8_t {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt = 3,
    kDouble = 4,
    kString = 5,
    kBytes = 6,
    kList = 7,
    kMap = 8,
};

// Writes the lowest byte first whatever the host's byte order: 258 becomes 2, 1 and six zeros.
void writeFixed64(std::uint64_t bits, Bytes& out) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Sizes above four bytes' range cannot be written; the caller encodes null instead and logs it.
void writeSize(std::size_t size, Bytes& out) {
    // One byte holds sizes up to 253, as 254 and 255 announce a two- or four-byte size. So 300 is
    // written as 254, 44, 1 and 70000 as 255, 112, 17, 1, 0.
    if (size < 254) {
        out.push_back(static_cast<std::uint8_t>(size));
    } else if (size <= 0xffff) {
        out.push_back(254);
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
    } else {
        out.push_back(255);
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    }
}

// Asked before the tag is pushed, so that encodeValue can still write null instead without leaving
// half a value behind.
bool fitsSize(std::size_t size) {
    if (size <= std::numeric_limits<std::uint32_t>::max()) return true;
    logMessage(LogLevel::Error, "standard codec: a value larger than 4 GiB was encoded as null");
    return false;
}

// Map keys go through here as well, so they carry a string tag and can be read back like any other
// value.
void writeText(const std::string& text, Bytes& out) {
    out.push_back(kString);
    writeSize(text.size(), out);
    out.insert(out.end(), text.begin(), text.end());
}

void encodeValue(const Value& value, Bytes& out) {
    switch (value.kind()) {
        case Value::Kind::Null:
            out.push_back(kNull);
            return;
        case Value::Kind::Bool:
            out.push_back(value.asBool() ? kTrue : kFalse);
            return;
        case Value::Kind::Int:
            out.push_back(kInt);
            writeFixed64(static_cast<std::uint64_t>(value.asInt()), out);
            return;
        case Value::Kind::Double:
            out.push_back(kDouble);
            // Stores the bit pattern, not a converted number, so negative zero and NaN survive the
            // trip.
            writeFixed64(std::bit_cast<std::uint64_t>(value.asDouble()), out);
            return;
        case Value::Kind::String:
            if (!fitsSize(value.asString().size())) break;
            writeText(value.asString(), out);
            return;
        case Value::Kind::Bytes: {
            const Bytes& bytes = value.asBytes();
            if (!fitsSize(bytes.size())) break;
            out.push_back(kBytes);
            writeSize(bytes.size(), out);
            out.insert(out.end(), bytes.begin(), bytes.end());
            return;
        }
        case Value::Kind::List:
            if (!fitsSize(value.asList().size())) break;
            out.push_back(kList);
            writeSize(value.asList().size(), out);
            for (const Value& item : value.asList())
                encodeValue(item, out);
            return;
        case Value::Kind::Map:
            if (!fitsSize(value.asMap().size())) break;
            out.push_back(kMap);
            writeSize(value.asMap().size(), out);
            for (const auto& [key, item] : value.asMap()) {
                writeText(key, out);
                encodeValue(item, out);
            }
            return;
    }
    // Reached only by the cases that broke off because their size did not fit.
    out.push_back(kNull);
}

}  // namespace

Bytes StandardMessageCodec::encode(const Value& value) {
    Bytes out;
    encodeTo(value, out);
    return out;
}

void StandardMessageCodec::encodeTo(const Value& value, Bytes& out) {
    encodeValue(value, out);
}

DecodeResult StandardMessageCodec::decode(std::span<const std::uint8_t> bytes) {
    detail::ValueReader reader(bytes);
    std::optional<Value> value = reader.readValue();
    // The input must be exactly one value: the bytes 0, 0 fail, as the first is already a complete
    // null.
    if (value && !reader.atEnd()) reader.fail("trailing bytes after the value");
    if (reader.failed()) return {std::nullopt, reader.error()};
    return {std::move(value), {}};
}

namespace detail {

void ValueReader::fail(std::string reason) {
    // The first reason stays, so a later failure cannot hide the original cause.
    if (error_.empty()) error_ = std::move(reason);
}

std::optional<std::uint8_t> ValueReader::readByte() {
    const std::uint8_t* data = nullptr;
    if (!readRaw(1, &data)) return std::nullopt;
    return *data;
}

// Hands out a pointer into the input, not a copy, so it is valid only as long as those bytes are.
// A failed read leaves both the position and the pointer as they were.
bool ValueReader::readRaw(std::size_t count, const std::uint8_t** data) {
    if (failed()) return false;
    // Compared with what is left, because adding a huge count to the position could wrap around.
    if (count > remaining()) {
        fail("truncated input");
        return false;
    }
    *data = bytes_.data() + position_;
    position_ += count;
    return true;
}

// Reverses writeSize, and also accepts a longer form than needed: 254, 5, 0 gives 5.
std::optional<std::size_t> ValueReader::readSize() {
    std::optional<std::uint8_t> first = readByte();
    if (!first) return std::nullopt;
    if (*first < 254) return *first;
    const std::size_t width = *first == 254 ? 2 : 4;
    const std::uint8_t* data = nullptr;
    if (!readRaw(width, &data)) return std::nullopt;
    std::size_t size = 0;
    for (std::size_t i = 0; i < width; ++i)
        size |= static_cast<std::size_t>(data[i]) << (8 * i);
    return size;
}

std::optional<Value> ValueReader::readValue() {
    return readValueAt(0);
}

std::optional<Value> ValueReader::readValueAt(int depth) {
    // The outermost value has depth 0 and each list or map adds one. This bounds the recursion,
    // whose depth the input would otherwise decide.
    if (depth > StandardMessageCodec::kMaxDepth) {
        fail("nesting too deep");
        return std::nullopt;
    }
    std::optional<std::uint8_t> tag = readByte();
    if (!tag) return std::nullopt;
    const std::uint8_t* data = nullptr;
    switch (*tag) {
        case kNull:
            return Value();
        case kTrue:
            return Value(true);
        case kFalse:
            return Value(false);
        case kInt:
        case kDouble: {
            if (!readRaw(8, &data)) return std::nullopt;
            std::uint64_t bits = 0;
            for (int i = 0; i < 8; ++i)
                bits |= static_cast<std::uint64_t>(data[i]) << (8 * i);
            if (*tag == kInt) return Value(static_cast<std::int64_t>(bits));
            return Value(std::bit_cast<double>(bits));
        }
        case kString:
        case kBytes: {
            std::optional<std::size_t> size = readSize();
            if (!size || !readRaw(*size, &data)) return std::nullopt;
            std::span<const std::uint8_t> raw(data, *size);
            if (*tag == kBytes) return Value(Bytes(raw.begin(), raw.end()));
            if (!isValidUtf8(raw)) {
                fail("text is not valid UTF-8");
                return std::nullopt;
            }
            return Value(std::string(raw.begin(), raw.end()));
        }
        case kList: {
            std::optional<std::size_t> count = readSize();
            if (!count) return std::nullopt;
            // Checked before reserve, so that a few bytes claiming billions of elements cannot
            // cause a huge allocation.
            if (*count > remaining()) {  // every element takes at least one byte
                fail("list count exceeds the input");
                return std::nullopt;
            }
            Value::List list;
            list.reserve(*count);
            for (std::size_t i = 0; i < *count; ++i) {
                std::optional<Value> item = readValueAt(depth + 1);
                if (!item) return std::nullopt;
                list.push_back(std::move(*item));
            }
            return Value(std::move(list));
        }
        case kMap: {
            std::optional<std::size_t> count = readSize();
            if (!count) return std::nullopt;
            // Halving what is left cannot overflow, as doubling the count might. With 5 bytes
            // left, 2 entries pass and 3 do not.
            if (*count > remaining() / 2) {  // every entry takes at least two bytes
                fail("map count exceeds the input");
                return std::nullopt;
            }
            Value::Map map;
            for (std::size_t i = 0; i < *count; ++i) {
                std::optional<Value> key = readValueAt(depth + 1);
                if (!key) return std::nullopt;
                if (!key->isString()) {
                    fail("map key is not text");
                    return std::nullopt;
                }
                std::optional<Value> item = readValueAt(depth + 1);
                if (!item) return std::nullopt;
                // emplace does not overwrite, so a duplicate key is noticed and the whole input
                // refused, rather than one of the two values being picked silently.
                if (!map.emplace(key->asString(), std::move(*item)).second) {
                    fail("repeated map key");
                    return std::nullopt;
                }
            }
            return Value(std::move(map));
        }
        default:
            fail("unknown value tag " + std::to_string(*tag));
            return std::nullopt;
    }
}

// Assembles each multi-byte sequence into its code point and then checks the range: E2 82 AC gives
// 2, then 0x82, then 0x20AC. Empty input is valid.
bool isValidUtf8(std::span<const std::uint8_t> bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xe0) == 0xc0) {
            length = 2;
            code = lead & 0x1f;
        } else if ((lead & 0xf0) == 0xe0) {
            length = 3;
            code = lead & 0x0f;
        } else if ((lead & 0xf8) == 0xf0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Keeps the reads below inside the input when it ends in the middle of a sequence.
        if (length > bytes.size() - i) return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80) return false;
            code = (code << 6) | (bytes[i + k] & 0x3f);
        }
        // Indexed by sequence length: the smallest code point that needs so many bytes. C0 80
        // gives 0, below 0x80, and is refused as overlong; ED A0 80 gives the surrogate 0xD800 and
        // is refused too.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return false;
        i += length;
    }
    return true;
}

}  // namespace detail
}  // namespace embedder
