// The host-service channel as the UI sees it, through the embedder's channel and codec: every method has a
// row, bad arguments of every row get exactly the answer the UI expects (code, message, details), names match
// exactly, the rows that need no service answer now, and events reach the UI in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;

// What a call must answer.
struct Expected {
    // Decides what else is compared: for an error the code, the message and null details; for
    // anything else only that the answer's value is null.
    MethodResponse::Kind kind;
    // Compared for errors only; kNullAnswer leaves it empty because nothing reads it there.
    std::string code;
    // No value means the answer must carry no message at all, not that any message will do: the
    // two optionals are compared whole.
    std::optional<std::string> message;
};

// The UI tells these refusals apart by code, and the same fault has different codes in different
// rows. "Invalid arguments" is the text of both INVALID_ARGS and ARG_ERROR, so a row moved from
// one constant to the other still fails on the code.
const Expected kInvalidArgs{MethodResponse::Kind::Error, "INVALID_ARGS", "Invalid arguments"};
const Expected kInvalidArgType{MethodResponse::Kind::Error, "INVALID_ARG_TYPE", "Invalid argument TYPE"};
const Expected kArgumentError{MethodResponse::Kind::Error, "Argument Error", std::nullopt};
const Expected kLogArgError{MethodResponse::Kind::Error, "ARG_ERROR", "Invalid arguments"};
// The code holds a space and the message is not ASCII; both are compared byte by byte, so saving
// this file in another encoding would break the match.
const Expected kCharSetError{MethodResponse::Kind::Error, "CharacterSet INVALID_ARGUMENTS", "参数无效"};
const Expected kRecorderError{MethodResponse::Kind::Error, "INVALID_ARGUMENTS",
                              "Missing or invalid arguments: device, path"};
// Some bad arguments are answered with success and null, so the UI gets no error to show.
const Expected kNullAnswer{MethodResponse::Kind::Success, "", std::nullopt};

// Names the map kind outright, so that map({}) is an empty map, a different case from Value(),
// which is null.
Value map(Value::Map entries) {
    return Value(std::move(entries));
}

// A map with every key of `base` except `without`, and `changes` applied.
Value variant(const Value::Map& base, std::string_view without, Value::Map changes = {}) {
    // Works on a copy, so the shared base maps stay intact for the next case. An empty `without`
    // erases nothing, as no base has an empty key; that is how a case changes an entry without
    // removing one.
    Value::Map result = base;
    result.erase(std::string(without));
    // Changes come after the erase and overwrite or add: variant(kRecorder, "", {{"device", 12}})
    // keeps the path and swaps the string "12" for an integer.
    for (auto& [key, value] : changes)
        result[key] = value;
    return Value(std::move(result));
}

// The base maps must be acceptable as they stand. Each variant spoils a single entry, so a refusal
// can be put down to that entry; a base with a fault of its own would make all its variants pass
// for the wrong reason.
const Value::Map kWriter{{"path", "/tmp/out.mp4"},  {"sample_rate", 44100},           {"channel_num", 2},
                         {"audio_bitrate", 128000}, {"audio_extradata", Bytes{1, 2}}, {"enable_video", true}};
const Value::Map kVideoEncoder{
    {"width", 320}, {"height", 240}, {"fps", 30}, {"bitrate", 2000}, {"key_frame_interval", 1}};
// Both line sizes equal the width of 320, the tightest fit: the cases below expect a luma line
// size of 319 to be refused.
const Value::Map kFrame{{"data_y", 4096}, {"linesize_y", 320}, {"data_uv", 8192}, {"linesize_uv", 320},
                        {"width", 320},   {"height", 240},     {"pts", 33366}};
const Value::Map kAudioEncoder{{"type", 1}, {"sample_rate", 44100}, {"channel_num", 2}, {"bitrate", 128000}};
// The device is a number written as a string; the integer 12 is one of the refused forms.
const Value::Map kRecorder{{"device", "12"}, {"path", "/tmp/voice.wav"}};

// One call and its answer. A method may appear with two different expected answers, since some
// rows tell a wrong argument from a wrong entry inside it.
struct BadArgument {
    std::string method;
    Value argument;
    Expected expected;
};

// Every row that checks its argument, with the arguments it must refuse. Written from the protocol, not from
// the table's rules: absent keys, wrong kinds (an integer is not a real and a real is not an integer where an
// integer is asked for), null for "no argument", and the extra conditions of some rows.
std::vector<BadArgument> badArguments() {
    std::vector<BadArgument> cases;
    // Makes one case per argument, so that a failure names the single call that went wrong. The
    // list is taken by value because its items are moved into the cases.
    const auto add = [&](std::string method, std::vector<Value> arguments, const Expected& expected) {
        for (Value& argument : arguments)
            cases.push_back({method, std::move(argument), expected});
    };
    // Keys are case-sensitive, so "fontname" counts as absent, and a byte array is no string even
    // when its one byte is the letter A.
    add("getCharSet",
        {Value(), Value(5), Value("DejaVu Sans"), map({}), map({{"fontName", 5}}),
         map({{"fontName", Bytes{65}}}), map({{"fontname", "DejaVu Sans"}})},
        kCharSetError);
    // These rows take the path as a bare string, so even a map with a well-formed "path" entry is
    // refused.
    for (const char* method : {"readThumbnail", "parseMediaInfo", "createLottieDecoder"})
        add(method, {Value(), Value(5), Value(1.5), map({{"path", "/tmp/a.mp4"}}), Value(Bytes{47})},
            kInvalidArgs);
    // These rows take a bare integer handle. None of the values gets as far as a handle lookup
    // that matters here: the kind alone must refuse them.
    for (const char* method : {"destroyDecoder", "destroyLottieDecoder", "readLottieSize",
                               "readLottieDuration", "destroyAudioPlayer", "audioPlayerStart",
                               "audioPlayerStop", "audioPlayerGetProgress", "audioPlayerGetBufferSamples"})
        add(method, {Value(), Value("7"), Value(7.0), Value(true), map({{"handle", 7}})}, kInvalidArgs);
    // The decoders' MediaInfo handle comes alone or in a map beside the optional "forward".
    for (const char* method : {"createAudioDecoder", "createVideoDecoder"})
        add(method,
            {Value(), Value("7"), Value(7.0), Value(true), Value::List{Value(7)}, map({}),
             map({{"forward", true}}), map({{"handle", 7.0}, {"forward", true}}), map({{"handle", "7"}})},
            kInvalidArgs);
    // Refused in two stages: an argument that is no map gets INVALID_ARGS, while a map with an
    // absent or wrong entry gets INVALID_ARG_TYPE. The two calls to add keep the stages apart.
    add("readAudioSamples", {Value(), Value(7), Value::List{Value(7)}}, kInvalidArgs);
    // A handle that is present but null is answered like an absent one.
    add("readAudioSamples",
        {map({{"pts", 0}, {"duration", 20}}), map({{"handle", 7}, {"duration", 20}}),
         map({{"handle", 7}, {"pts", 0}}), map({{"handle", 7}, {"pts", "0"}, {"duration", 20}}),
         map({{"handle", Value()}, {"pts", 0}, {"duration", 20}})},
        kInvalidArgType);
    add("readVideoFrame", {Value(), Value("x")}, kInvalidArgs);
    add("readVideoFrame",
        {map({{"handle", 7}, {"pts", 0}}), map({{"handle", 7}, {"format", 1}}),
         map({{"handle", 7}, {"format", true}, {"pts", 0}}), map({{"format", 1}, {"pts", 0}})},
        kInvalidArgType);
    add("readLottieFrame", {Value(), Value(3), Value(0.5)}, kInvalidArgs);
    add("readLottieFrame", {map({{"handle", 3}}), map({{"pos", 0.5}}), map({{"handle", 3}, {"pos", "0.5"}})},
        kInvalidArgType);
    // Unlike the read rows above, this one has a single answer: a missing buffer or a handle of
    // 3.0 gets INVALID_ARGS too, not the type code.
    add("audioPlayerWriteBuffer",
        {Value(), Value(3), map({{"handle", 3}}), map({{"buffer", Bytes{0, 0, 0, 0}}}),
         map({{"handle", 3}, {"buffer", "abcd"}}), map({{"handle", 3.0}, {"buffer", Bytes{0, 0, 0, 0}}})},
        kInvalidArgs);
    // Takes away each of the six keys in turn, then gives four of them the wrong kind; 1 does not
    // pass for true.
    add("createMediaWriter",
        {Value(), Value("/tmp/out.mp4"), variant(kWriter, "path"), variant(kWriter, "sample_rate"),
         variant(kWriter, "channel_num"), variant(kWriter, "audio_bitrate"),
         variant(kWriter, "audio_extradata"), variant(kWriter, "enable_video"),
         variant(kWriter, "", {{"sample_rate", 44100.0}}), variant(kWriter, "", {{"enable_video", 1}}),
         variant(kWriter, "", {{"audio_extradata", "x"}}), variant(kWriter, "", {{"path", 5}})},
        kArgumentError);
    add("createVideoEncoder",
        {Value(), Value(320), variant(kVideoEncoder, "key_frame_interval"), variant(kVideoEncoder, "width"),
         variant(kVideoEncoder, "", {{"fps", 30.0}}), variant(kVideoEncoder, "", {{"bitrate", "2000"}})},
        kArgumentError);
    // Here values of the right kind are refused as well: zero data, a size of zero or less, and
    // lines shorter than the picture. An NV12 chroma row holds interleaved U and V at half the
    // width, so it needs as many bytes as a luma row: 320 here, which makes 100 too short.
    add("videoEncoderSendNV12Frame",
        {Value(), variant(kFrame, "pts"), variant(kFrame, "data_uv"), variant(kFrame, "", {{"data_y", 0}}),
         variant(kFrame, "", {{"data_uv", 0}}), variant(kFrame, "", {{"pts", 33366.0}}),
         variant(kFrame, "", {{"linesize_y", 319}}), variant(kFrame, "", {{"linesize_uv", 100}}),
         variant(kFrame, "", {{"width", 0}}), variant(kFrame, "", {{"height", -2}})},
        kArgumentError);
    // Types 0 and 3 are proper integers just outside the accepted range, so the value itself must
    // be checked, not only its kind.
    add("createAudioEncoder",
        {Value(), Value(1), variant(kAudioEncoder, "bitrate"), variant(kAudioEncoder, "type"),
         variant(kAudioEncoder, "", {{"type", 3}}), variant(kAudioEncoder, "", {{"type", 0}}),
         variant(kAudioEncoder, "", {{"type", 1.0}})},
        kArgumentError);
    add("audioEncoderGetExtraData", {Value(), Value("1"), Value(1.0), map({{"handle", 1}})}, kArgumentError);
    add("audioEncoderFlush", {Value(), map({{"handle", 1}})}, kArgumentError);
    add("audioEncoderSetWriter",
        {Value(), Value(1), map({{"handle", 1}}), map({{"writer", 1}}),
         map({{"handle", 1}, {"writer", "w"}})},
        kArgumentError);
    // An empty list is not an empty byte array, so it is refused as data.
    add("audioEncoderSendS16Samples",
        {Value(), map({{"handle", 1}, {"pts", 0}}), map({{"handle", 1}, {"data", Bytes{0, 0}}}),
         map({{"pts", 0}, {"data", Bytes{0, 0}}}), map({{"handle", 1}, {"pts", 0.0}, {"data", Bytes{0, 0}}}),
         map({{"handle", 1}, {"pts", 0}, {"data", Value::List{}}})},
        kArgumentError);
    // The one row in this table whose bad arguments are answered with success and null.
    add("showFileInExplorer", {Value(), Value(5), map({{"path", "/tmp"}}), Value(Bytes{47})}, kNullAnswer);
    add("writeLog",
        {Value(), Value("hello"), map({{"level", 4}}), map({{"content", "x"}}),
         map({{"level", "4"}, {"content", "x"}}), map({{"level", 4.0}, {"content", "x"}}),
         map({{"level", 4}, {"content", 5}})},
        kLogArgError);
    // The device string must be a plain decimal number that fits 32 unsigned bits. 4294967296 is
    // 2^32, one past the largest. "-1" and " 12" matter because strtoul and its kin accept a sign
    // and leading blanks, so a row relying on them alone would let both through.
    add("audioRecorderStart",
        {Value(), Value("12"), variant(kRecorder, "device"), variant(kRecorder, "path"),
         variant(kRecorder, "", {{"device", 12}}), variant(kRecorder, "", {{"device", "abc"}}),
         variant(kRecorder, "", {{"device", "Default"}}), variant(kRecorder, "", {{"device", ""}}),
         variant(kRecorder, "", {{"device", "-1"}}), variant(kRecorder, "", {{"device", "4294967296"}}),
         variant(kRecorder, "", {{"device", " 12"}}), variant(kRecorder, "", {{"path", Value()}})},
        kRecorderError);
    return cases;
}

class HostMethodTable : public ::testing::Test {
  protected:
    // Sends the log to the test's own folder and keeps it out of the system log, since the
    // writeLog cases go through a real host.
    host::HostOptions options() {
        host::HostOptions options;
        options.log.directory = logs_.path();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }

    // Must stay above channel_: members are built in order of declaration and options() reads this
    // path. They are destroyed in reverse, so the channel goes before its log folder.
    host_test::TempDir logs_;
    host_test::HostChannel channel_{options()};
};

TEST_F(HostMethodTable, HasOneRowForEachOfTheFortyEightMethodsInTheDispatchersOrder) {
    const std::vector<std::string_view> expected = {"getFamilyNames",
                                                    "getCharSet",
                                                    "readThumbnail",
                                                    "parseMediaInfo",
                                                    "createAudioDecoder",
                                                    "createVideoDecoder",
                                                    "destroyDecoder",
                                                    "readAudioSamples",
                                                    "readVideoFrame",
                                                    "createMediaWriter",
                                                    "destroyMediaWriter",
                                                    "mediaWriterPushAudioPacket",
                                                    "mediaWriterPushVideoPacket",
                                                    "createLottieDecoder",
                                                    "destroyLottieDecoder",
                                                    "readLottieSize",
                                                    "readLottieDuration",
                                                    "readLottieFrame",
                                                    "createAudioPlayer",
                                                    "destroyAudioPlayer",
                                                    "audioPlayerStart",
                                                    "audioPlayerStop",
                                                    "audioPlayerWriteBuffer",
                                                    "audioPlayerGetProgress",
                                                    "audioPlayerGetBufferSamples",
                                                    "createVideoEncoder",
                                                    "destroyVideoEncoder",
                                                    "videoEncoderGetSps",
                                                    "videoEncoderGetPps",
                                                    "videoEncoderSetWriter",
                                                    "videoEncoderFlush",
                                                    "videoEncoderSendNV12Frame",
                                                    "createAudioEncoder",
                                                    "destroyAudioEncoder",
                                                    "audioEncoderGetExtraData",
                                                    "audioEncoderSetWriter",
                                                    "audioEncoderSendS16Samples",
                                                    "audioEncoderFlush",
                                                    "showFileInExplorer",
                                                    "saveFileBookmark",
                                                    "writeLog",
                                                    "startAudioDeviceEnumerator",
                                                    "createAudioRecorder",
                                                    "destroyAudioRecorder",
                                                    "audioRecorderStart",
                                                    "audioRecorderStop",
                                                    "audioRecorderGetProgress",
                                                    "ffmpegPath"};
    // Compares the whole list, so a missing, extra, renamed or moved row fails; a new method must
    // be added here at its place in the table.
    EXPECT_EQ(channel_.plugin().methods().methods(), expected);
}

TEST_F(HostMethodTable, EveryRowRefusesItsBadArgumentsWithTheExpectedAnswer) {
    const std::vector<BadArgument> cases = badArguments();
    for (const BadArgument& bad : cases) {
        SCOPED_TRACE(bad.method + "(" + bad.argument.toDebugString() + ")");
        const MethodResponse response = channel_.call(bad.method, bad.argument);
        // Stops the whole test on a wrong kind, so the accessors below are used only on an answer
        // of the kind they belong to.
        ASSERT_EQ(response.kind(), bad.expected.kind) << response.toDebugString();
        if (bad.expected.kind == MethodResponse::Kind::Error) {
            EXPECT_EQ(response.errorCode(), bad.expected.code);
            EXPECT_EQ(response.errorMessage(), bad.expected.message);
            EXPECT_TRUE(response.errorDetails().isNull()) << response.errorDetails().toDebugString();
        } else {
            EXPECT_TRUE(response.value().isNull()) << response.value().toDebugString();
        }
    }
    // Every method that checks its argument is in the table above.
    for (const char* method :
         {"getCharSet", "readThumbnail", "createVideoDecoder", "readAudioSamples", "readVideoFrame",
          "createMediaWriter", "readLottieFrame", "audioPlayerWriteBuffer", "createVideoEncoder",
          "videoEncoderSendNV12Frame", "createAudioEncoder", "audioEncoderSendS16Samples", "writeLog",
          "audioRecorderStart"}) {
        // A method listed here fails the test if its cases are dropped from badArguments(),
        // instead of quietly going unchecked.
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const BadArgument& c) {
            return c.method == method;
        })) << method;
    }
}

TEST_F(HostMethodTable, NamesMatchExactlyAndUnknownNamesAnswerNotImplemented) {
    for (const char* method :
         {"GetFamilyNames", "getfamilynames", "getFamilyNames ", " writeLog", "fooBar", "", "KivoEmbeded",
          "getFamilyName", "createForwardVideoDecoder", "createForwardAudioDecoder"}) {
        // The argument sent is one writeLog would accept, so " writeLog" would succeed if the
        // lookup trimmed blanks.
        SCOPED_TRACE(method);
        EXPECT_TRUE(
            channel_.call(method, Value(Value::Map{{"level", 4}, {"content", "x"}})).isNotImplemented());
    }
    // The exact name still answers on the same channel, so the refusals above are due to the
    // spelling.
    EXPECT_TRUE(channel_.call("getFamilyNames").isSuccess());
}

TEST_F(HostMethodTable, RowsThatNeedNoServiceAnswerWhateverTheirIgnoredArgument) {
    // No encoder is created in this test, so these bytes are fixed answers, not taken from a
    // stream.
    const Bytes sps{0x00, 0x00, 0x01, 0x67};
    const Bytes pps{0x00, 0x00, 0x01, 0x68};
    const struct {
        const char* method;
        Value answer;
    } rows[] = {
        {"mediaWriterPushAudioPacket", Value()}, {"mediaWriterPushVideoPacket", Value()},
        {"videoEncoderGetSps", Value(sps)},      {"videoEncoderGetPps", Value(pps)},
        {"videoEncoderFlush", Value()},          {"saveFileBookmark", Value(true)},
        {"createAudioRecorder", Value()},        {"destroyAudioRecorder", Value()},
    };
    for (const auto& row : rows) {
        // Null, an integer, a string and a map go to every row; the answer must not depend on
        // which.
        for (const Value& argument : {Value(), Value(1), Value("x"), Value(Value::Map{{"handle", 1}})}) {
            SCOPED_TRACE(std::string(row.method) + "(" + argument.toDebugString() + ")");
            const MethodResponse response = channel_.call(row.method, argument);
            ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
            EXPECT_EQ(response.value(), row.answer);
        }
    }
    // Checked rows with nothing to do answer null once the argument passes.
    for (const Value& handle : {Value(0), Value(12345)}) {
        // No encoder exists here, so neither handle names one, yet any integer passes the check
        // and gets null. Only the kind is refused, as the bad arguments for this method show.
        const MethodResponse flush = channel_.call("audioEncoderFlush", handle);
        ASSERT_TRUE(flush.isSuccess()) << flush.toDebugString();
        EXPECT_TRUE(flush.value().isNull());
    }
}

TEST_F(HostMethodTable, EventsReachTheUiInTheOrderTheyWereSentFromAnyThread) {
    std::vector<std::pair<std::string, Value>> received;  // UI loop (the test thread) only
    constexpr int kEvents = 50;
    const std::thread::id uiThread = std::this_thread::get_id();
    // Atomic because a handler called on a wrong thread, the very fault looked for, would write it
    // from there.
    std::atomic<bool> onUiThread{true};
    // Set before the sender starts, so that the first event already finds a handler.
    channel_.ui().setMethodCallHandler([&](const embedder::MethodCall& call, embedder::MethodResult result) {
        onUiThread = onUiThread && std::this_thread::get_id() == uiThread;
        received.emplace_back(call.method, call.argument);
        result.success();  // the host ignores it
        // Checked after the append, so the fiftieth event is stored before the run is told to end.
        if (received.size() == kEvents) channel_.finish();
    });
    std::thread sender;
    const bool finished = channel_.run([&] {
        sender = std::thread([&] {
            for (int i = 0; i < kEvents; ++i) {
                // Alternates two event names, so order is tested across names and not just within
                // one.
                const std::string_view name =
                    i % 2 == 0 ? host::kEventDeviceListChanged : host::kEventDefaultInputDeviceChanged;
                channel_.plugin().sendEvent(name, Value(Value::Map{{"id", i}, {"isInput", true}}));
            }
        });
    });
    // Joined before any ASSERT: a failed one returns at once, and destroying a std::thread that is
    // still joinable terminates the process.
    sender.join();
    ASSERT_TRUE(finished);
    EXPECT_TRUE(onUiThread);
    // Must hold before the loop below indexes up to kEvents.
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kEvents));
    for (int i = 0; i < kEvents; ++i) {
        // Spelled out rather than taken from the host's constants, so a changed constant fails
        // too. With the id, it pins each place: received[3] must be onDefaultInputDeviceChanged
        // with id 3.
        EXPECT_EQ(received[i].first, i % 2 == 0 ? "onDeviceListChanged" : "onDefaultInputDeviceChanged");
        EXPECT_EQ(received[i].second.find("id")->asInt(), i);
    }
}

}  // namespace
