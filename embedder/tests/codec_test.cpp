// Values and the standard codecs: round trips of every kind, and refusal of malformed or truncated bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "embedder/standard_message_codec.h"
#include "embedder/standard_method_codec.h"
#include "embedder/value.h"

namespace embedder {
namespace {

// The generator has a fixed seed, so each run gets the same 1048576 bytes and a failure can be
// repeated. The block is far above 65535 bytes, so its size needs the four-byte form.
Bytes bigBytes() {
    Bytes bytes(1 << 20);
    std::mt19937 random(7);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(random());
    return bytes;
}

// The name becomes the suffix of the generated test name, so it must be unique in the table and
// hold only letters, digits and underscores, as GoogleTest requires.
struct RoundTripCase {
    const char* name;
    Value value;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// the struct. Without it a failing case would be printed as raw object bytes.
void PrintTo(const RoundTripCase& test, std::ostream* out) {
    *out << test.name;
}

// The string sizes sit on both sides of the points where the size prefix changes form: 253 fits
// one byte, 254 needs the marker 254 and two bytes, and 65536 needs the marker 255 and four bytes.
// The value 0xfffffff0 would come back as -16 if it were narrowed to a signed 32-bit integer on
// the way.
std::vector<RoundTripCase> roundTripCases() {
    Value::Map nested{{"list", Value::List{1, 2.5, "three", Value::List{}, Value::Map{}}},
                      {"map", Value::Map{{"inner", Value::Map{{"deep", Value::List{nullptr, true}}}}}},
                      {"bytes", Bytes{0, 255, 128}}};
    return {
        {"null", Value()},
        {"true", Value(true)},
        {"false", Value(false)},
        {"zero", Value(0)},
        {"int_min", Value(std::numeric_limits<std::int64_t>::min())},
        {"int_max", Value(std::numeric_limits<std::int64_t>::max())},
        {"uint32_id", Value(std::uint32_t{0xfffffff0u})},
        {"double", Value(0.1)},
        {"negative_zero", Value(-0.0)},
        {"infinity", Value(std::numeric_limits<double>::infinity())},
        {"empty_string", Value("")},
        {"ascii", Value("KivoEmbeded")},
        {"non_ascii", Value("麦克风: 扬声器/耳机 — é ü 😀")},
        {"size_253", Value(std::string(253, 'a'))},
        {"size_254", Value(std::string(254, 'b'))},
        {"size_65535", Value(std::string(65535, 'c'))},
        {"size_65536", Value(std::string(65536, 'd'))},
        {"empty_bytes", Value(Bytes{})},
        {"pcm_block", Value(Bytes(17640, 0x5a))},
        {"one_mib_bytes", Value(bigBytes())},
        {"empty_list", Value(Value::List{})},
        {"empty_map", Value(Value::Map{})},
        {"mixed_list", Value(Value::List{nullptr, false, 1, 1.0, "1", Bytes{1}})},
        {"nested", Value(nested)},
        {"device_map",
         Value(Value::Map{{"id", 73}, {"name", "Null Output"}, {"isInput", false}, {"channelCount", 2}})},
    };
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecRoundTrip, DecodesToTheSameValueAndKind) {
    const Value& value = GetParam().value;
    DecodeResult decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(value));
    // The checks below dereference the optional, so the test has to stop here when decoding
    // failed.
    ASSERT_TRUE(decoded.value) << decoded.error;
    EXPECT_EQ(decoded.value->kind(), value.kind());
    EXPECT_EQ(*decoded.value, value) << decoded.value->toDebugString();
    // -0.0 and 0.0 compare equal, so the equality check above can't notice a lost sign; only the
    // sign bit tells them apart.
    if (value.isDouble()) {
        EXPECT_EQ(std::signbit(decoded.value->asDouble()), std::signbit(value.asDouble()));
    }
}

// The same value passes through each envelope that can carry one: as argument of a call, as result
// of a success and as details of an error. This shows that the framing around the value leaves it
// intact.
TEST_P(CodecRoundTrip, TravelsAsMethodArgumentAndAnswer) {
    const Value& value = GetParam().value;
    std::string error;
    std::optional<MethodCall> call = StandardMethodCodec::decodeMethodCall(
        StandardMethodCodec::encodeMethodCall({"readVideoFrame", value}), &error);
    ASSERT_TRUE(call) << error;
    EXPECT_EQ(call->method, "readVideoFrame");
    EXPECT_EQ(call->argument, value);

    MethodResponse success = StandardMethodCodec::decodeResponse(
        StandardMethodCodec::encodeResponse(MethodResponse::success(value)));
    ASSERT_TRUE(success.isSuccess()) << success.toDebugString();
    EXPECT_EQ(success.value(), value);

    MethodResponse failure = StandardMethodCodec::decodeResponse(
        StandardMethodCodec::encodeResponse(MethodResponse::error("Failed", "a reason", value)));
    ASSERT_TRUE(failure.isError());
    EXPECT_EQ(failure.errorCode(), "Failed");
    EXPECT_EQ(failure.errorMessage(), "a reason");
    EXPECT_EQ(failure.errorDetails(), value);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, CodecRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Value, KindsStayDistinct) {
    EXPECT_NE(Value(1), Value(1.0));
    EXPECT_NE(Value(1), Value(true));
    EXPECT_NE(Value(0), Value());
    EXPECT_NE(Value(""), Value(Bytes{}));
    EXPECT_NE(Value(Value::List{}), Value(Value::Map{}));
    EXPECT_EQ(Value("text").kind(), Value::Kind::String);  // a C string is text, never a bool
    EXPECT_EQ(Value(std::int64_t{5}).asDouble(), 0.0);     // no silent conversion between kinds
    Value map(Value::Map{{"id", 7}});
    ASSERT_NE(map.find("id"), nullptr);
    EXPECT_EQ(map.find("id")->asInt(), 7);
    EXPECT_EQ(map.find("missing"), nullptr);
    // Looking up a key in a value that is not a map gives a null pointer, the same answer as for a
    // missing key.
    EXPECT_EQ(Value(3).find("id"), nullptr);
}

TEST(MethodCodec, ErrorWithoutMessageAndNotImplementedKeepTheirForm) {
    MethodResponse noMessage = StandardMethodCodec::decodeResponse(
        StandardMethodCodec::encodeResponse(MethodResponse::error("Argument Error")));
    ASSERT_TRUE(noMessage.isError());
    // An absent message comes back as an empty optional, which a caller can tell from a message of
    // zero length.
    EXPECT_FALSE(noMessage.errorMessage().has_value());
    EXPECT_TRUE(noMessage.errorDetails().isNull());

    // Not implemented is encoded as zero bytes, so an empty answer is a valid one and not a
    // malformed one.
    Bytes empty = StandardMethodCodec::encodeResponse(MethodResponse::notImplemented());
    EXPECT_TRUE(empty.empty());
    EXPECT_TRUE(StandardMethodCodec::decodeResponse(empty).isNotImplemented());
}

struct MalformedCase {
    const char* name;
    Bytes bytes;
};

void PrintTo(const MalformedCase& test, std::ostream* out) {
    *out << test.name;
}

// Each entry starts with a tag byte, and most break one rule only. In map_key_not_text the map
// holds one pair: tag 3 with its eight bytes as key, then 0 (null) as value, so just the kind of
// the key is wrong. In list_count_beyond_input the four size bytes, lowest first, announce
// 268435455 items while one follows.
std::vector<MalformedCase> malformedCases() {
    return {
        {"empty", {}},
        {"unknown_tag", {9}},
        {"int_cut_short", {3, 1, 2, 3}},
        {"double_cut_short", {4, 0}},
        {"string_size_missing", {5}},
        {"string_longer_than_input", {5, 10, 'a', 'b'}},
        {"two_byte_size_cut", {5, 254, 1}},
        {"four_byte_size_huge", {6, 255, 0xff, 0xff, 0xff, 0xff}},
        {"invalid_utf8", {5, 2, 0xc3, 0x28}},
        {"overlong_utf8", {5, 2, 0xc0, 0x80}},
        {"surrogate_utf8", {5, 3, 0xed, 0xa0, 0x80}},
        {"list_count_beyond_input", {7, 255, 0xff, 0xff, 0xff, 0x0f, 0}},
        {"list_item_missing", {7, 2, 0}},
        {"map_key_not_text", {8, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"map_value_missing", {8, 1, 5, 1, 'k'}},
        {"map_repeated_key", {8, 2, 5, 1, 'k', 0, 5, 1, 'k', 1}},
        {"map_count_beyond_input", {8, 200, 5, 1, 'k', 0}},
        {"trailing_bytes", {0, 0}},
    };
}

class CodecMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(CodecMalformed, IsRefusedWithAReason) {
    DecodeResult decoded = StandardMessageCodec::decode(GetParam().bytes);
    // The streamed text is evaluated only when the expectation fails, which is when a value
    // exists, so the dereference never touches an empty optional.
    EXPECT_FALSE(decoded.value) << decoded.value->toDebugString();
    EXPECT_FALSE(decoded.error.empty());
}

INSTANTIATE_TEST_SUITE_P(Bytes, CodecMalformed, ::testing::ValuesIn(malformedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Codec, EveryTruncationOfAValidEncodingIsRefused) {
    // The 300 data bytes need the two-byte size form, so some cuts fall inside a size prefix as
    // well as inside contents.
    const Value value(Value::Map{{"handle", 12},
                                 {"pts", 1.5},
                                 {"name", "名前"},
                                 {"data", Bytes(300, 1)},
                                 {"list", Value::List{true, nullptr, Value::Map{{"x", -1}}}}});
    const Bytes full = StandardMessageCodec::encode(value);
    for (std::size_t size = 0; size < full.size(); ++size) {
        // A copy of exactly `size` bytes, so that ASan catches any read past the end.
        Bytes cut(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(StandardMessageCodec::decode(cut).value) << "prefix of " << size << " bytes";
    }
    const Bytes call = StandardMethodCodec::encodeMethodCall({"writeLog", value});
    for (std::size_t size = 0; size < call.size(); ++size) {
        Bytes cut(call.begin(), call.begin() + static_cast<std::ptrdiff_t>(size));
        std::string error;
        EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(cut, &error)) << "prefix of " << size << " bytes";
    }
    const Bytes answer =
        StandardMethodCodec::encodeResponse(MethodResponse::error("Cancel", "Task Canceled", value));
    // The loop starts at 1 because the empty prefix means not implemented. decodeResponse reports
    // bad bytes as an error response, so the code is compared too: the encoded answer is itself an
    // error, with the code "Cancel".
    for (std::size_t size = 1; size < answer.size(); ++size) {
        Bytes cut(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(size));
        MethodResponse response = StandardMethodCodec::decodeResponse(cut);
        EXPECT_TRUE(response.isError() && response.errorCode() == kErrorMalformed) << "prefix of " << size;
    }
}

TEST(Codec, NestingBeyondTheLimitIsRefusedWithoutExhaustingTheStack) {
    Bytes deep(100000, 7);  // a list of one list of one list ...
    // Odd positions become the item count 1, giving the pairs 7 1 7 1 and so on: 50000 nested
    // lists.
    for (std::size_t i = 1; i < deep.size(); i += 2)
        deep[i] = 1;
    // Keeps whole pairs of tag and count if the length above is ever made odd; with 100000 it
    // changes nothing.
    deep.resize(deep.size() / 2 * 2);
    // The null closes the innermost list, so the input is complete and depth is the only reason to
    // refuse it.
    deep.push_back(0);
    DecodeResult decoded = StandardMessageCodec::decode(deep);
    EXPECT_FALSE(decoded.value);
    EXPECT_EQ(decoded.error, "nesting too deep");
}

TEST(Codec, RandomBytesNeverCrash) {
    std::mt19937 random(1234);
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes bytes(random() % 40);
        for (auto& byte : bytes)
            byte = static_cast<std::uint8_t>(random() % 12);  // mostly valid tags
        DecodeResult decoded = StandardMessageCodec::decode(bytes);
        if (decoded.value) {
            ++accepted;
            // All bytes are below 12, so the size markers 254 and 255 can't occur and every size
            // takes one byte. An accepted input therefore has to encode to its own length again.
            EXPECT_EQ(StandardMessageCodec::encode(*decoded.value).size(), bytes.size());
        } else {
            EXPECT_FALSE(decoded.error.empty());
        }
        std::string error;
        // Both results are ignored, since here it only matters that the calls return.
        StandardMethodCodec::decodeMethodCall(bytes, &error);
        StandardMethodCodec::decodeResponse(bytes);
    }
    // Guards against a run in which every input is refused and the length check above is never
    // reached.
    EXPECT_GT(accepted, 0);
}

}  // namespace
}  // namespace embedder
