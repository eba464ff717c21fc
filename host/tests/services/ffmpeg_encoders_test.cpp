// The encoders over libavcodec that the host keeps beside its routed ones: the Annex B scan that splits the
// H.264 header, the channel handlers' argument checks and answers, one encode through each handler into the
// elementary-stream writer judged by ffprobe and ffmpeg, the audio packets' times across a jump, and that no
// method of the host's channel reaches these handlers. The handlers are reached here through a channel of
// the test's own on the host's engine, as a caller that routes them would.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "encode/elementary_stream_writer.h"
#include "encode/ffmpeg_audio_encode_handler.h"
#include "encode/ffmpeg_video_encode_handler.h"
#include "encode/h264_nalu.h"
#include "encode/packet_sink.h"
#include "services/export_driver.h"
#include "services/media_tools.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using host::H264::FindNaluIndices;
using host::H264::NaluIndex;
using host_test::Nv12Picture;

// ---------------------------------------------------------------------------------------------------------
// The Annex B scan.

TEST(AnnexBScan, FindsEveryUnitWithItsStartCodeAndPayload) {
    // Each unit is given as the offset of its start code, the offset of its payload and the
    // payload's size. In "3-byte then 4-byte" the second unit starts at 5, not 6: the zero in
    // front of 0, 0, 1 belongs to its start code, so the payload begins at 9 and the first unit's
    // payload is the two bytes at 3 and 4.
    const struct {
        const char* name;
        Bytes buffer;
        std::vector<NaluIndex> units;
    } cases[] = {
        {"empty", {}, {}},
        {"fewer than 4 bytes, a whole start code", {0, 0, 1}, {}},
        {"3-byte start code", {0, 0, 1, 0x67}, {{0, 3, 1}}},
        {"4-byte start code", {0, 0, 0, 1, 0x67, 0x42}, {{0, 4, 2}}},
        {"3-byte then 4-byte", {0, 0, 1, 0x67, 0x42, 0, 0, 0, 1, 0x68, 0xCE}, {{0, 3, 2}, {5, 9, 2}}},
        {"4-byte then 3-byte", {0, 0, 0, 1, 0x67, 0, 0, 1, 0x68, 0xCE, 0x38}, {{0, 4, 1}, {5, 8, 3}}},
        {"bytes before the first unit belong to none", {0xAA, 0xBB, 0, 0, 1, 0x65, 1, 2}, {{2, 5, 3}}},
        {"a trailing unit of one byte", {9, 0, 0, 1, 0x67, 0x42, 0, 0, 1, 0x68}, {{1, 4, 2}, {6, 9, 1}}},
        {"three trailing units", {0, 0, 1, 6, 0, 0, 1, 7, 0, 0, 1, 8, 8}, {{0, 3, 1}, {4, 7, 1}, {8, 11, 2}}},
        {"a start code in the last three bytes starts nothing", {0, 0, 1, 0x67, 0x42, 0, 0, 1}, {{0, 3, 5}}},
        {"an empty unit between two start codes", {0, 0, 1, 0, 0, 1, 0x68, 0xEE}, {{0, 3, 0}, {3, 6, 2}}},
        {"no start code at all", {1, 2, 3, 4, 5, 6, 7, 8}, {}},
    };
    // The buffers end at different distances from their last start code, which fixes the scan's
    // limit. With {0, 0, 1, 0x67, 0x42, 0, 0, 1} the code at offset 5 has no byte after it, so it
    // stays in the first payload, whose size is 8 - 3 = 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<NaluIndex> found = FindNaluIndices(c.buffer.data(), c.buffer.size());
        // An assertion, because the loop below indexes both lists by the found count and would run
        // past the expected units if the scan returned more.
        ASSERT_EQ(found.size(), c.units.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE("unit " + std::to_string(i));
            EXPECT_EQ(found[i].startOffset, c.units[i].startOffset);
            EXPECT_EQ(found[i].payloadStartOffset, c.units[i].payloadStartOffset);
            EXPECT_EQ(found[i].payloadSize, c.units[i].payloadSize);
        }
    }
}

TEST(AnnexBScan, TheUnitTypeIsTheLowFiveBitsOfTheHeader) {
    // The upper three bits must not leak into the type: 0x67 and 0x27 differ only there and both
    // give 7, and 0xE8 is 1110 1000, which leaves 01000, or 8.
    const struct {
        std::uint8_t header;
        int type;
    } cases[] = {{0x67, 7}, {0x68, 8}, {0x65, 5}, {0x06, 6}, {0x27, 7}, {0xE8, 8}, {0x1F, 31}, {0x80, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(host::H264::ParseNaluType(c.header), c.type) << int{c.header};
}

// ---------------------------------------------------------------------------------------------------------
// The handlers, behind a channel of this test's own.

constexpr const char* kHandlerChannel = "ffmpeg-encoders-under-test";

// Interleaved 16-bit stereo of a sine at half scale: `frames` frames from sample index `first`.
Bytes sine(double hz, std::int64_t first, int frames, int rate = 44100) {
    // Four bytes per frame, two channels of two bytes each, so the 882 frames of a 20 ms block
    // make 3528 bytes.
    Bytes bytes(static_cast<std::size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        // The time comes from the absolute index, not from the start of the block, so blocks made
        // one after another join without a break in phase. A restart at zero in each block could
        // put clicks into the tone and change the level measured from it.
        const double t = static_cast<double>(first + i) / rate;
        // 16384 is half of 32768, so both peaks fit in 16 bits without clipping.
        const auto sample = static_cast<std::int16_t>(std::lround(16384.0 * std::sin(2 * M_PI * hz * t)));
        for (int channel = 0; channel < 2; ++channel) {
            // Low byte first, and the same sample in both channels. A negative sample keeps its
            // two's complement bytes: -2 becomes 0xFE, 0xFF.
            bytes[static_cast<std::size_t>(i) * 4 + channel * 2] = static_cast<std::uint8_t>(sample & 0xFF);
            bytes[static_cast<std::size_t>(i) * 4 + channel * 2 + 1] =
                static_cast<std::uint8_t>((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}

// Plane addresses cross the channel as plain integers, which carry no ownership or length. The
// memory behind one has to stay alive until the call that uses it has been answered.
Value address(const void* pointer) {
    return Value(static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer)));
}

// A sink that keeps the audio packets' times, for the tests that look at them.
class PacketTimes final : public host::PacketSink {
  public:
    // The packet's bytes are dropped. Only the times are kept, in order of arrival, so a test can
    // check both how many packets came and how they are spaced.
    void WriteVideoPacket(const std::uint8_t*, std::size_t, std::int64_t pts) override {
        video.push_back(pts);
    }
    void WriteAudioPacket(const std::uint8_t*, std::size_t, std::int64_t pts) override {
        audio.push_back(pts);
    }
    std::vector<std::int64_t> video;
    std::vector<std::int64_t> audio;
};

// One channel name has two ends here: callerSide_ sends through the engine's UI messenger and
// handlerSide_ receives on the registrar's. The tests therefore reach the handlers with encoded
// arguments and answers through the engine rather than by calling their methods directly.
class FFmpegEncodeHandlers : public ::testing::Test {
  protected:
    FFmpegEncodeHandlers() {
        // The handlers run on the engine's platform thread, as the host's own rows do.
        using Method = void (*)(FFmpegEncodeHandlers&, const Value&, const embedder::MethodResult&);
        // The table is static and shared by the fixtures of all tests, so its lambdas capture
        // nothing, which also lets them convert to plain function pointers. The fixture of the
        // running test is passed in at the call instead; capturing it here would leave later tests
        // with the first one's handlers.
        static const std::map<std::string, Method> routes{
            {"createVideoEncoder",
             [](auto& t, auto& a, auto& r) { t.video_.createVideoEncoderForArguments(a, r); }},
            {"destroyVideoEncoder",
             [](auto& t, auto& a, auto& r) { t.video_.destroyVideoEncoderForArguments(a, r); }},
            {"videoGetSps", [](auto& t, auto& a, auto& r) { t.video_.getSpsForArguments(a, r); }},
            {"videoGetPps", [](auto& t, auto& a, auto& r) { t.video_.getPpsForArguments(a, r); }},
            {"videoSetWriter", [](auto& t, auto& a, auto& r) { t.video_.setWriterForArguments(a, r); }},
            {"videoSendNV12Frame",
             [](auto& t, auto& a, auto& r) { t.video_.sendNV12FrameForArguments(a, r); }},
            {"videoFlush", [](auto& t, auto& a, auto& r) { t.video_.flushForArguments(a, r); }},
            {"createAudioEncoder",
             [](auto& t, auto& a, auto& r) { t.audio_.createAudioEncoderForArguments(a, r); }},
            {"destroyAudioEncoder",
             [](auto& t, auto& a, auto& r) { t.audio_.destroyAudioEncoderForArguments(a, r); }},
            {"audioGetExtraData", [](auto& t, auto& a, auto& r) { t.audio_.getExtraDataForArguments(a, r); }},
            {"audioSetWriter", [](auto& t, auto& a, auto& r) { t.audio_.setWriterForArguments(a, r); }},
            {"audioSendS16Samples",
             [](auto& t, auto& a, auto& r) { t.audio_.sendS16SamplesForArguments(a, r); }},
            {"audioFlush", [](auto& t, auto& a, auto& r) { t.audio_.flushForArguments(a, r); }},
        };
        handlerSide_.setMethodCallHandler(
            [this](const embedder::MethodCall& call, embedder::MethodResult result) {
                const auto route = routes.find(call.method);
                // A misspelt method name in a test shows up as "not implemented" rather than as an
                // error from a handler, so it can't pass for a refusal.
                if (route == routes.end()) return result.notImplemented();
                route->second(*this, call.argument, result);
            });
    }
    // The installed handler holds this fixture's address and uses video_ and audio_, so it is
    // taken off before any member is destroyed.
    ~FFmpegEncodeHandlers() override { handlerSide_.setMethodCallHandler({}); }

    // Static, because it runs while the members are still being initialised and so must not depend
    // on the object.
    static host::HostOptions options(const std::filesystem::path& logs) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }
    void requireTools() {
        if (!host_test::haveMediaTools()) GTEST_SKIP() << "no ffprobe/ffmpeg on PATH to judge the files";
    }

    // Turns the asynchronous channel into a plain call: the loop runs until the answer arrives,
    // the callback stores it, and finish() lets run() return. Because of this wait, pictures and
    // samples that live in the calling scope are still there while the handler works.
    MethodResponse call(const std::string& method, Value argument = {}) {
        std::optional<MethodResponse> response;
        host_.run([&] {
            callerSide_.invokeMethod(method, argument, [&](const MethodResponse& answer) {
                response = answer;
                host_.finish();
            });
        });
        if (!response) {
            // Without an answer the test is marked as failed and gets an error response to go on
            // with, so the caller's own checks fail in the ordinary way instead of an empty
            // optional being read.
            ADD_FAILURE() << "no answer to \"" << method << "\"";
            return MethodResponse::error("TEST_TIMEOUT");
        }
        return *response;
    }
    // A refused creation is reported here and comes back as 0, which the tests then assert against
    // before they use the id in further calls.
    std::int64_t create(const std::string& method, Value::Map option) {
        const MethodResponse answer = call(method, Value(std::move(option)));
        EXPECT_TRUE(answer.isSuccess()) << answer.toDebugString();
        return answer.isSuccess() ? answer.value().asInt() : 0;
    }

    // The order of the members matters. The log directory must exist before host_ is built from
    // it, handles_ before the two handlers that are given it, and host_ before the channels that
    // use its engine; destruction runs the other way round.
    host_test::TempDir logs_;
    host_test::TempDir folder_;
    host_test::HostChannel host_{options(logs_.path())};
    // Both handlers and the tests' sinks share this one registry, so ids of different kinds come
    // from the same place. That is what lets a test offer an audio encoder's id where a video
    // encoder or a writer is expected.
    host::HandleRegistry handles_;
    host::FFmpegVideoEncodeHandler video_{handles_};
    host::FFmpegAudioEncodeHandler audio_{handles_};
    embedder::MethodChannel handlerSide_{host_.engine().registrarFor(kHandlerChannel).messenger(),
                                         kHandlerChannel};
    embedder::MethodChannel callerSide_{host_.engine().uiMessenger(), kHandlerChannel};
};

// A valid set of options from which the tests vary one key at a time, so that a refusal can be put
// down to that key.
const Value::Map kVideo{
    {"width", 64}, {"height", 48}, {"fps", 30}, {"bitrate", 400000}, {"key_frame_interval", 1}};
// Type 1 selects AAC; the sound test below switches it to 2 for MP3.
const Value::Map kAac{{"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}, {"type", 1}};

// The map is taken by value, so the constants stay as they are and calls can be nested to change
// several keys. A key that is present is replaced, one that isn't is added.
Value::Map with(Value::Map map, const std::string& key, Value value) {
    map[key] = std::move(value);
    return map;
}
Value::Map without(Value::Map map, const std::string& key) {
    map.erase(key);
    return map;
}

TEST_F(FFmpegEncodeHandlers, RefuseArgumentsOfTheWrongShapeAndEncodersThatDoNotOpen) {
    // Both encoders are open before any bad call is made, so the cases below are refused for their
    // arguments and not for want of an encoder. The ids also serve as real handles of the wrong
    // kind.
    const std::int64_t video = create("createVideoEncoder", kVideo);
    const std::int64_t audio = create("createAudioEncoder", kAac);
    ASSERT_NE(video, 0);
    ASSERT_NE(audio, 0);
    const auto sink = std::make_shared<PacketTimes>();
    // It is registered under the base type PacketSink, as the elementary-stream writers are in the
    // other tests. The test keeps its own pointer to read the recorded times.
    const std::int64_t writer = handles_.add(std::shared_ptr<host::PacketSink>(sink));
    // It lives for the whole test because frame holds the addresses of its planes, and frame is
    // sent again after the refusals.
    const Nv12Picture picture(64, 48);
    const Value::Map frame{{"handle", video},
                           {"data_y", address(picture.y.data())},
                           {"linesize_y", picture.strideY},
                           {"data_uv", address(picture.uv.data())},
                           {"linesize_uv", picture.strideUV},
                           {"width", 64},
                           {"height", 48},
                           {"pts", 0}};
    const Value::Map samples{{"handle", audio}, {"data", sine(440, 0, 882)}, {"pts", 0}};

    // Two codes split the refusals. INVALID_ARGS covers an argument of the wrong form, a handle
    // that names the wrong thing and planes that don't fit, while INVALID_ARG_TYPE covers a map
    // whose key is missing or holds the wrong type. Rows that take a map spoil one entry of a good
    // one, so no second error can hide the first.
    const struct {
        const char* method;
        Value argument;
        const char* code;
        const char* message;
    } cases[] = {
        // Not a map, or not an integer handle.
        {"createVideoEncoder", Value(), "INVALID_ARGS", "Invalid arguments"},
        {"createVideoEncoder", Value(7), "INVALID_ARGS", "Invalid arguments"},
        {"createAudioEncoder", Value(Value::List{}), "INVALID_ARGS", "Invalid arguments"},
        {"destroyVideoEncoder", Value(static_cast<double>(video)), "INVALID_ARGS", "Invalid arguments"},
        {"destroyAudioEncoder", Value("1"), "INVALID_ARGS", "Invalid arguments"},
        {"videoGetSps", Value(), "INVALID_ARGS", "Invalid arguments"},
        {"videoGetPps", Value(Value::Map{{"handle", video}}), "INVALID_ARGS", "Invalid arguments"},
        {"videoFlush", Value(true), "INVALID_ARGS", "Invalid arguments"},
        {"audioGetExtraData", Value(Value::Map{{"handle", audio}}), "INVALID_ARGS", "Invalid arguments"},
        {"audioFlush", Value(), "INVALID_ARGS", "Invalid arguments"},
        {"videoSetWriter", Value(video), "INVALID_ARGS", "Invalid arguments"},
        {"audioSendS16Samples", Value(Bytes{1, 2, 3, 4}), "INVALID_ARGS", "Invalid arguments"},
        // Handles that name no encoder of that kind, writers that name no sink.
        {"videoGetSps", Value(audio), "INVALID_ARGS", "Invalid arguments"},
        {"audioGetExtraData", Value(video), "INVALID_ARGS", "Invalid arguments"},
        {"destroyVideoEncoder", Value(std::int64_t{1} << 40), "INVALID_ARGS", "Invalid arguments"},
        {"videoSetWriter", Value(Value::Map{{"handle", video}, {"writer", audio}}), "INVALID_ARGS",
         "Invalid arguments"},
        {"audioSetWriter", Value(Value::Map{{"handle", writer}, {"writer", writer}}), "INVALID_ARGS",
         "Invalid arguments"},
        // Planes the encoder cannot read: none, narrower than the width, another size.
        {"videoSendNV12Frame", Value(with(frame, "data_uv", 0)), "INVALID_ARGS", "Invalid arguments"},
        {"videoSendNV12Frame", Value(with(frame, "linesize_y", 63)), "INVALID_ARGS", "Invalid arguments"},
        {"videoSendNV12Frame", Value(with(frame, "height", 50)), "INVALID_ARGS", "Invalid arguments"},
        // A key missing or not a number.
        {"createVideoEncoder", Value(without(kVideo, "key_frame_interval")), "INVALID_ARG_TYPE",
         "Invalid argument TYPE"},
        {"createVideoEncoder", Value(with(kVideo, "fps", "30")), "INVALID_ARG_TYPE", "Invalid argument TYPE"},
        {"createAudioEncoder", Value(without(kAac, "type")), "INVALID_ARG_TYPE", "Invalid argument TYPE"},
        {"videoSetWriter", Value(Value::Map{{"handle", video}}), "INVALID_ARG_TYPE", "Invalid argument TYPE"},
        {"videoSendNV12Frame", Value(without(frame, "pts")), "INVALID_ARG_TYPE", "Invalid argument TYPE"},
        {"audioSendS16Samples", Value(with(samples, "data", "abcd")), "INVALID_ARG_TYPE",
         "Invalid argument TYPE"},
        {"audioSendS16Samples", Value(without(samples, "pts")), "INVALID_ARG_TYPE", "Invalid argument TYPE"},
        // Well-formed options the codecs refuse.
        {"createVideoEncoder", Value(with(kVideo, "width", 0)), "INVALID_VIDEO_ENCODER_PARAM",
         "Open Encoder Failed"},
        {"createVideoEncoder", Value(with(kVideo, "width", 63)), "INVALID_VIDEO_ENCODER_PARAM",
         "Open Encoder Failed"},
        {"createVideoEncoder", Value(with(kVideo, "height", std::int64_t{1} << 33)),
         "INVALID_VIDEO_ENCODER_PARAM", "Open Encoder Failed"},
        {"createAudioEncoder", Value(with(kAac, "sample_rate", 0)), "INVALID_AUDIO_ENCODER_PARAM",
         "Open Encoder Failed"},
        {"createAudioEncoder", Value(with(kAac, "channel_num", 0)), "INVALID_AUDIO_ENCODER_PARAM",
         "Open Encoder Failed"},
    };
    for (const auto& c : cases) {
        // Methods appear in several rows, so the argument is part of the trace to tell them apart.
        SCOPED_TRACE(std::string(c.method) + " " + c.argument.toDebugString());
        // Counted anew for each row: a creation that fails must not leave a half-built encoder in
        // the registry, and a refused destroy must not take one out.
        const std::size_t objects = handles_.size();
        const MethodResponse answer = call(c.method, c.argument);
        ASSERT_TRUE(answer.isError()) << answer.toDebugString();
        EXPECT_EQ(answer.errorCode(), c.code);
        EXPECT_EQ(answer.errorMessage(), std::optional<std::string>(c.message));
        EXPECT_EQ(handles_.size(), objects) << "a refused call adds or removes nothing";
    }

    // The same encoders still answer, reals read as integers; calls with nothing to return answer null.
    EXPECT_EQ(call("videoSendNV12Frame", Value(with(frame, "pts", 33333.9))).value(), Value(0));
    // No writer has been set yet, and the block is still accepted with 0: an encoder takes input
    // before it has anywhere to put its output.
    EXPECT_EQ(call("audioSendS16Samples", Value(samples)).value(), Value(0));
    // The order is part of the check: writers first, then the flushes that push out what is held,
    // then the destroys. Inside a map a handle may be a real number, whereas the bare real handle
    // above was refused. A writer of 0 is accepted too, although the id of an encoder in its place
    // was not.
    for (const auto& [method, argument] : std::vector<std::pair<const char*, Value>>{
             {"videoSetWriter", Value(Value::Map{{"handle", video}, {"writer", writer}})},
             {"audioSetWriter", Value(Value::Map{{"handle", static_cast<double>(audio)}, {"writer", 0}})},
             {"videoFlush", Value(video)},
             {"audioFlush", Value(audio)},
             {"destroyVideoEncoder", Value(video)},
             {"destroyAudioEncoder", Value(audio)}}) {
        const MethodResponse answer = call(method, argument);
        EXPECT_TRUE(answer.isSuccess() && answer.value().isNull())
            << method << ": " << answer.toDebugString();
    }
    // Of the pictures offered in this test only one was accepted, so a count of one also shows
    // that none of the refused ones was encoded.
    EXPECT_EQ(sink->video.size(), 1u) << "the picture sent before the writer came reached it at the flush";
    EXPECT_EQ(call("videoGetSps", Value(video)).errorCode(), "INVALID_ARGS") << "destroyed";
    // Three objects were registered, two encoders and the sink. Destroying an encoder removes its
    // own entry and leaves the writer it was using.
    EXPECT_EQ(handles_.size(), 1u) << "only the writer is left";
}

TEST_F(FFmpegEncodeHandlers, AVideoEncodeBecomesAnH264StreamOfThePictures) {
    requireTools();
    const std::int64_t encoder =
        create("createVideoEncoder", with(with(kVideo, "width", 320), "height", 240));
    ASSERT_NE(encoder, 0);
    // The parameter sets are available before any picture has been sent, and they have to be,
    // since the writer is given them when it opens.
    const Bytes sps = call("videoGetSps", Value(encoder)).value().asBytes();
    const Bytes pps = call("videoGetPps", Value(encoder)).value().asBytes();
    ASSERT_FALSE(sps.empty());
    ASSERT_FALSE(pps.empty());
    // The first byte is already the unit's header, which shows that the sets come without a start
    // code; with one, the byte would be 0 and the type 0.
    EXPECT_EQ(host::H264::ParseNaluType(sps[0]), 7);
    EXPECT_EQ(host::H264::ParseNaluType(pps[0]), 8);

    const std::filesystem::path path = folder_.path() / "pictures.h264";
    std::string error;
    // Only a video stream is described; the empty second argument leaves sound out. A null result
    // means the file could not be opened, with the reason in error.
    const std::shared_ptr<host::ElementaryStreamWriter> writer = host::ElementaryStreamWriter::open(
        host::ElementaryStreamWriter::VideoStream{path, sps, pps}, {}, &error);
    ASSERT_TRUE(writer) << error;
    // The registry and the test share the writer, so it outlives the encoder and can be closed
    // after the encoder is destroyed.
    const std::int64_t writerId = handles_.add(std::shared_ptr<host::PacketSink>(writer));
    ASSERT_TRUE(
        call("videoSetWriter", Value(Value::Map{{"handle", encoder}, {"writer", writerId}})).isSuccess());

    // Dark pictures, then bright ones; the strides are wider than the pictures.
    constexpr int kFrames = 30;
    for (int n = 0; n < kFrames; ++n) {
        // A new picture each time round, whose memory is gone before the next one is sent. The
        // test thus also depends on the handler having finished with the planes when it answers.
        Nv12Picture picture(320, 240);
        // Pictures 0 to 14 get luma 60 and 15 to 29 get 200. The fill covers the padding at the
        // end of each row as well.
        std::fill(picture.y.begin(), picture.y.end(), n < kFrames / 2 ? 60 : 200);
        // The times advance by 33333, a thirtieth of a second in microseconds, which agrees with
        // the 30 fps in the options. The last picture, number 29, is stamped 966657.
        const MethodResponse answer =
            call("videoSendNV12Frame", Value(Value::Map{{"handle", encoder},
                                                        {"data_y", address(picture.y.data())},
                                                        {"linesize_y", picture.strideY},
                                                        {"data_uv", address(picture.uv.data())},
                                                        {"linesize_uv", picture.strideUV},
                                                        {"width", 320},
                                                        {"height", 240},
                                                        {"pts", std::int64_t{n} * 33333}}));
        ASSERT_EQ(answer.value(), Value(0)) << "picture " << n << ": " << answer.toDebugString();
    }
    // The encoder may still hold pictures back, so it is flushed while it and the writer both
    // exist, then destroyed, and the file is closed last. Closing before the flush would lose the
    // end of the stream and with it the frame count below.
    ASSERT_TRUE(call("videoFlush", Value(encoder)).isSuccess());
    ASSERT_TRUE(call("destroyVideoEncoder", Value(encoder)).isSuccess());
    ASSERT_TRUE(writer->close(&error)) << error;

    const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string());
    ASSERT_TRUE(probe);
    ASSERT_EQ(probe->streamCount(), 1);
    EXPECT_EQ(probe->stream(0, "codec_name"), "h264");
    EXPECT_EQ(probe->stream(0, "width"), "320");
    EXPECT_EQ(probe->stream(0, "height"), "240");
    // This counts frames that were read by decoding, so a picture dropped on the way or left in
    // the encoder makes it fall short of 30.
    EXPECT_EQ(probe->stream(0, "nb_read_frames"), std::to_string(kFrames));
    // The pictures' brightness, decoded: the first dark, the last bright.
    const std::optional<std::string> brightness = host_test::runTool(
        {"ffprobe", "-v", "error", "-f", "lavfi", "-i", "movie=" + path.string() + ",signalstats",
         "-show_entries", "frame_tags=lavfi.signalstats.YAVG", "-of", "csv=p=0"});
    ASSERT_TRUE(brightness);
    std::vector<double> means;
    // The last line may lack a newline. Then end is npos, substr takes what remains, and the loop
    // must break before end + 1 wraps round to 0 and starts again from the top. Blank lines are
    // passed over because stod throws on them.
    for (std::size_t start = 0; start < brightness->size();) {
        const std::size_t end = brightness->find('\n', start);
        const std::string line = brightness->substr(start, end - start);
        if (!line.empty()) means.push_back(std::stod(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    ASSERT_EQ(means.size(), static_cast<std::size_t>(kFrames));
    // The margin of 3 allows for lossy coding and is small beside the 140 between the two levels,
    // so pictures in the wrong order or read with the wrong stride would not slip through.
    EXPECT_NEAR(means.front(), 60, 3);
    EXPECT_NEAR(means.back(), 200, 3);
}

TEST_F(FFmpegEncodeHandlers, AnAudioEncodeBecomesAStreamOfTheSound) {
    requireTools();
    const struct {
        std::int64_t type;
        const char* file;
        const char* codec;
    } cases[] = {{1, "sound.aac", "aac"}, {2, "sound.mp3", "mp3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        const std::int64_t encoder = create("createAudioEncoder", with(kAac, "type", c.type));
        ASSERT_NE(encoder, 0);
        const Bytes extradata = call("audioGetExtraData", Value(encoder)).value().asBytes();
        if (c.type == 1) {
            // AudioSpecificConfig of AAC LC, 44.1 kHz (index 4), stereo.
            ASSERT_GE(extradata.size(), 2u);
            // The fields are packed without regard to bytes: five bits of object type, four of
            // frequency index, which straddle the two bytes, and four of channel count. For 0x12,
            // 0x10 that gives 0x12 >> 3 = 2, then (2 << 1) | 0 = 4, then (0x10 >> 3) & 15 = 2.
            EXPECT_EQ(extradata[0] >> 3, 2);
            EXPECT_EQ(((extradata[0] & 7) << 1) | (extradata[1] >> 7), 4);
            EXPECT_EQ((extradata[1] >> 3) & 15, 2);
        }
        const std::filesystem::path path = folder_.path() / c.file;
        std::string error;
        const std::shared_ptr<host::ElementaryStreamWriter> writer = host::ElementaryStreamWriter::open(
            {}, host::ElementaryStreamWriter::AudioStream{path, extradata}, &error);
        ASSERT_TRUE(writer) << error;
        const std::int64_t writerId = handles_.add(std::shared_ptr<host::PacketSink>(writer));
        ASSERT_TRUE(
            call("audioSetWriter", Value(Value::Map{{"handle", encoder}, {"writer", writerId}})).isSuccess());
        // Two seconds of a 440 Hz tone in 20 ms blocks, stamped by their first sample frame.
        for (std::int64_t first = 0; first < 2 * 44100; first += 882) {
            const MethodResponse answer =
                call("audioSendS16Samples",
                     Value(Value::Map{{"handle", encoder}, {"data", sine(440, first, 882)}, {"pts", first}}));
            ASSERT_EQ(answer.value(), Value(0)) << answer.toDebugString();
        }
        // The input doesn't end on a codec frame boundary, so the last samples only come out with
        // the flush; without it the decoded sound could fall below two seconds.
        ASSERT_TRUE(call("audioFlush", Value(encoder)).isSuccess());
        ASSERT_TRUE(call("destroyAudioEncoder", Value(encoder)).isSuccess());
        ASSERT_TRUE(writer->close(&error)) << error;

        const std::optional<host_test::Probe> probe = host_test::Probe::of(path.string());
        ASSERT_TRUE(probe);
        ASSERT_EQ(probe->streamCount(), 1);
        EXPECT_EQ(probe->stream(0, "codec_name"), c.codec);
        EXPECT_EQ(probe->stream(0, "sample_rate"), "44100");
        EXPECT_EQ(probe->stream(0, "channels"), "2");
        // Decoded, the whole two seconds come back (a codec frame of priming or padding more at most), at
        // the tone's level: a half-scale sine is 9 dB below full scale.
        const std::optional<std::string> decoded = host_test::runTool(
            {"ffmpeg", "-v", "error", "-i", path.string(), "-f", "s16le", "-ac", "2", "-"});
        ASSERT_TRUE(decoded);
        // Two channels of two bytes make four bytes a frame, so two seconds are 352800 bytes.
        const double seconds = static_cast<double>(decoded->size()) / 4 / 44100;
        EXPECT_GE(seconds, 2.0);
        // The allowance is two frames of 1152 samples, the MP3 size and the larger of the two
        // codecs': 2304 / 44100 is about 0.052 s.
        EXPECT_LE(seconds, 2.0 + 2 * 1152.0 / 44100);
        double energy = 0;
        const std::size_t count = decoded->size() / 2;
        for (std::size_t i = 0; i < count; ++i) {
            // The low byte must be read as unsigned and the high one as signed. The bytes 0xFF,
            // 0xFF then give -1 * 256 + 255 = -1; a signed low byte would give -257.
            const auto low = static_cast<std::uint8_t>((*decoded)[2 * i]);
            const auto high = static_cast<std::int8_t>((*decoded)[2 * i + 1]);
            const double sample = static_cast<std::int16_t>(high * 256 + low) / 32768.0;
            energy += sample * sample;
        }
        // The mean square of a sine with amplitude 0.5 is 0.125, and ten times its logarithm is
        // -9.03 dB. Silence, a missing channel or samples with swapped bytes would land well away
        // from that.
        const double rmsDb = 10 * std::log10(energy / static_cast<double>(count));
        EXPECT_NEAR(rmsDb, -9.0, 1.0);
    }
}

TEST_F(FFmpegEncodeHandlers, AudioPacketTimesContinueAtTheIndexOfABlockAfterAJump) {
    const std::int64_t encoder = create("createAudioEncoder", kAac);
    ASSERT_NE(encoder, 0);
    const auto sink = std::make_shared<PacketTimes>();
    const std::int64_t writerId = handles_.add(std::shared_ptr<host::PacketSink>(sink));
    ASSERT_TRUE(
        call("audioSetWriter", Value(Value::Map{{"handle", encoder}, {"writer", writerId}})).isSuccess());
    // A fifth of a second, then a block five seconds in (more than a tenth of a second after the end), then
    // one that follows it.
    constexpr std::int64_t kJump = 5 * 44100;
    // Two runs of ten blocks: the first covers samples 0 to 8819, the second starts at 220500. The
    // first run ends inside a codec frame, as 8820 is 8 * 1024 + 628, so the jump comes while
    // samples are still waiting.
    std::vector<std::int64_t> starts;
    for (std::int64_t first = 0; first < 10 * 882; first += 882)
        starts.push_back(first);
    for (std::int64_t first = kJump; first < kJump + 10 * 882; first += 882)
        starts.push_back(first);
    for (const std::int64_t first : starts) {
        const MethodResponse answer =
            call("audioSendS16Samples",
                 Value(Value::Map{{"handle", encoder}, {"data", sine(440, first, 882)}, {"pts", first}}));
        ASSERT_EQ(answer.value(), Value(0)) << answer.toDebugString();
    }
    ASSERT_TRUE(call("audioFlush", Value(encoder)).isSuccess());

    // The 17640 samples sent make about 17 AAC frames of 1024. The assertion also guards the reads
    // of the first packet below against an empty list.
    ASSERT_GT(sink->audio.size(), 10u);
    // Before the jump the packets follow each other a codec frame apart from the first sample on (AAC's
    // priming frame is stamped one frame before it); after it they go on from the block's own index.
    EXPECT_EQ(sink->audio.front(), -1024);
    // Finds the first neighbouring pair that is not exactly one frame apart and points at its
    // earlier member, so jump + 1 is valid whenever the result isn't the end.
    const auto jump = std::adjacent_find(sink->audio.begin(), sink->audio.end(),
                                         [](std::int64_t a, std::int64_t b) { return b - a != 1024; });
    ASSERT_NE(jump, sink->audio.end());
    // The packet before the gap must start within the first run, which ends at 8820; a later time
    // would mean that the encoder had gone on counting into the gap.
    EXPECT_LT(*jump, 10 * 882);
    // Exactly 220500: neither moved back by a priming frame nor rounded to a multiple of 1024
    // counted from the start.
    EXPECT_EQ(*(jump + 1), kJump) << "the block's index, in samples";
    // The search stops at the first gap, so this covers the rest of the list, where a step back in
    // time would otherwise go unseen.
    EXPECT_TRUE(std::is_sorted(sink->audio.begin(), sink->audio.end()));
}

// ---------------------------------------------------------------------------------------------------------
// The host's channel routes its encoder methods to its own encoders, never to these handlers: each call
// below is answered as the routed encoders answer it, where the handlers would answer otherwise.

TEST_F(FFmpegEncodeHandlers, NoMethodOfTheHostChannelReachesThem) {
    const MethodResponse argumentError = MethodResponse::error("Argument Error");
    // The arguments are chosen so that the two sides answer differently; a call that both answer
    // alike would prove nothing about the routing. For instance, a null argument to
    // videoEncoderGetSps gets a start code and a header byte here, where the handler would refuse
    // it.
    const struct {
        const char* method;
        Value argument;
        MethodResponse routed;  // what the host's own encoder rows answer
    } calls[] = {
        // The handlers: "INVALID_ARG_TYPE".
        {"createVideoEncoder", Value(without(kVideo, "key_frame_interval")), argumentError},
        {"audioEncoderSendS16Samples", Value(Value::Map{{"handle", 1}, {"pts", 0}}), argumentError},
        {"audioEncoderSetWriter", Value(Value::Map{}), argumentError},
        // The handlers: "INVALID_ARGS".
        {"videoEncoderSendNV12Frame", Value(), argumentError},
        {"audioEncoderFlush", Value(Value::Map{{"handle", 1}}), argumentError},
        {"destroyVideoEncoder", Value("no handle"), MethodResponse::success()},
        {"videoEncoderSetWriter", Value(), MethodResponse::success()},
        {"videoEncoderFlush", Value(), MethodResponse::success()},
        {"audioEncoderGetExtraData", Value(1), MethodResponse::success()},
        {"destroyAudioEncoder", Value(), MethodResponse::success()},
        // The handlers: the parameter sets without start codes, or "INVALID_ARGS" without an encoder.
        {"videoEncoderGetSps", Value(), MethodResponse::success(Bytes{0x00, 0x00, 0x01, 0x67})},
        {"videoEncoderGetPps", Value(), MethodResponse::success(Bytes{0x00, 0x00, 0x01, 0x68})},
        // The handlers: an AAC encoder's id for any type but 2.
        {"createAudioEncoder", Value(with(kAac, "type", 3)), argumentError},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(std::string(c.method) + " " + c.argument.toDebugString());
        // This goes through the host's own channel and not through call(), which would reach the
        // test's channel and so the handlers themselves.
        const MethodResponse answer = host_.call(c.method, c.argument);
        // The kind, code, message and value are compared one by one, so a failure names the part
        // that differs.
        EXPECT_EQ(answer.kind(), c.routed.kind()) << answer.toDebugString();
        EXPECT_EQ(answer.errorCode(), c.routed.errorCode());
        EXPECT_EQ(answer.errorMessage(), c.routed.errorMessage());
        EXPECT_EQ(answer.value(), c.routed.value());
    }
    // Nor do the handlers' own names reach anything.
    for (const char* method :
         {"createVideoEncoderForArguments", "sendNV12FrameForArguments", "createAudioEncoderForArguments",
          "sendS16SamplesForArguments", "flushForArguments"})
        EXPECT_TRUE(host_.call(method).isNotImplemented()) << method;
}

}  // namespace
