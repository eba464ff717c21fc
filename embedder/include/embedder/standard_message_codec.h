#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "embedder/export.h"
#include "embedder/value.h"

namespace embedder {

// The outcome of decoding: a value, or the reason the bytes were refused.
struct DecodeResult {
    std::optional<Value> value;
    std::string error;
};

// Binary form of a Value. Each value starts with a one-byte kind tag; sizes and counts use one byte below
// 254, 254 + two bytes or 255 + four bytes (little endian), integers and doubles eight little-endian bytes:
//   0 null, 1 true, 2 false, 3 int64, 4 double, 5 UTF-8 text (size, bytes), 6 bytes (size, bytes),
//   7 list (count, values), 8 map (count, then a text value and a value per entry).
// Decoding never reads past the input and refuses, with a reason, unknown tags, truncated data, counts larger
// than the remaining bytes could hold, text that is not UTF-8, non-text or repeated map keys, nesting deeper
// than kMaxDepth and trailing bytes.
class EMBEDDER_API StandardMessageCodec {
  public:
    static constexpr int kMaxDepth = 128;

    static Bytes encode(const Value& value);
    static void encodeTo(const Value& value, Bytes& out);
    static DecodeResult decode(std::span<const std::uint8_t> bytes);
};

namespace detail {

// Sequential reader over one buffer, shared by the message and method codecs. Every read checks the bounds;
// after the first failure all reads fail and error() names the first reason.
class EMBEDDER_API ValueReader {
  public:
    explicit ValueReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<Value> readValue();
    std::optional<std::uint8_t> readByte();
    bool atEnd() const { return position_ == bytes_.size(); }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    void fail(std::string reason);

  private:
    std::optional<Value> readValueAt(int depth);
    std::optional<std::size_t> readSize();
    bool readRaw(std::size_t count, const std::uint8_t** data);
    std::size_t remaining() const { return bytes_.size() - position_; }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::string error_;
};

EMBEDDER_API bool isValidUtf8(std::span<const std::uint8_t> bytes);

}  // namespace detail
}  // namespace embedder
