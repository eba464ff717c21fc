// How the clients read answers that the real host never gives (other kinds, malformed maps, error answers
// where the host answers null) and the nulls it does give: a scripted handler on the channel's platform side
// answers each method with a canned response, through the standard codec both ways. The real host's own
// answers are tested in the other client tests.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

#include "clients_media_support.h"
#include "embedder/engine.h"
#include "embedder/method_channel.h"
#include "embeded_plugin/audio_decoder.h"
#include "embeded_plugin/audio_encoder.h"
#include "embeded_plugin/audio_player.h"
#include "embeded_plugin/audio_recorder.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/lottie_decoder.h"
#include "embeded_plugin/video_decoder.h"
#include "embeded_plugin/video_encoder.h"
#include "graphics/gs_c_api.h"
#include "support/loop_runner.h"

namespace {

using namespace cutloom;
using clients_test::TextureLedger;
using embedder::MethodResponse;
using embedder::Task;
using embedder::Value;

// The pointer itself is not used: initialising it registers the environment before main runs, and
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new clients_test::MediaCoreEnvironment);

// The UI's client over a channel whose platform side answers from a script.
class ScriptedHost : public ::testing::Test {
  protected:
    // Wires both ends of one channel: the client is installed on the UI messenger, and the handler
    // answers on the platform messenger under the same channel name. The handler captures this, so
    // the fixture's script and mutex must outlive its last call.
    void SetUp() override {
        EmbededPlatform::install(engine_.uiMessenger());
        // The channel object is a temporary that is gone after this statement, so the tests rely
        // on the messenger keeping the handler.
        embedder::MethodChannel(engine_.platformMessenger(), EmbededMethodChannel::kChannelName)
            .setMethodCallHandler([this](const embedder::MethodCall& call, embedder::MethodResult result) {
                // Held until the handler returns, because found points into the map and answer()
                // may replace that entry from the test's thread.
                std::lock_guard lock(mutex_);  // platform thread
                const auto found = script_.find(call.method);
                // A method without a script entry still gets an answer, so a client waiting for it
                // goes on with "not implemented" instead of hanging until the run gives up.
                const MethodResponse answer =
                    found != script_.end() ? found->second : MethodResponse::notImplemented();
                // The response is one of three kinds, so one of these three tests holds and the
                // result is completed once. Error code, message and details are passed on
                // unchanged, which the second test checks field by field.
                if (answer.isSuccess()) result.success(answer.value());
                if (answer.isError())
                    result.error(answer.errorCode(), answer.errorMessage(), answer.errorDetails());
                if (answer.isNotImplemented()) result.notImplemented();
            });
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the client is
    // uninstalled while the engine and its messengers still exist.
    void TearDown() override { EmbededPlatform::uninstall(); }

    // Sets or replaces the answer for a method. Replacing matters because many table rows script
    // the same method in turn; a plain insert would keep the first row's answer for all of them.
    void answer(const std::string& method, MethodResponse response) {
        std::lock_guard lock(mutex_);
        script_.insert_or_assign(method, std::move(response));
    }

    // Runs the coroutine to its end on the UI loop: its outcome as text, "raised <code>" for a HostError.
    std::string outcome(const std::function<Task<std::string>()>& start) {
        // Stays as it is if the loop's run ends before the coroutine does, so the failing row
        // shows this text beside the expected one.
        std::string text = "did not end";
        const auto body = [&]() -> Task<void> {
            try {
                text = co_await start();
            } catch (const HostError& error) {
                // Only HostError becomes text. Any other exception would leave the body before
                // finish() is reached.
                text = "raised " + error.code();
            }
            // Stands after the try block so that a result and a raised error both end the loop's
            // run.
            runner_.finish();
        };
        // The callback that starts the coroutine returns at its first suspension, so the task is
        // kept out here to outlast it. The order of the locals matters too: the coroutine uses
        // body's captures, and body and text are declared before task, hence destroyed after it.
        std::optional<Task<void>> task;
        EXPECT_TRUE(runner_.run([&] { task.emplace(body()); }));
        return text;
    }

    // Declared first: the platform thread's handler reads the script until the engine has ended that thread.
    std::mutex mutex_;
    std::map<std::string, MethodResponse> script_;  // guarded by mutex_: read on the platform thread
    // Must stand before engine_, whose initialiser takes this runner's loop. Members are destroyed
    // in reverse order, so the engine also goes before the loop it was given.
    embedder::testing::LoopRunner runner_;
    embedder::Engine engine_{runner_.loop()};
};

// The common text form for every create call in the table, so that "handle 0" stands for a create
// that gave no usable handle without raising.
std::string handleText(std::int64_t handle) {
    return "handle " + std::to_string(handle);
}

// Input for the decoder creates. The scripted host looks only at the method name, so these values
// never change the answer it gives.
MediaInfo someMedia() {
    return MediaInfo(5, 1000000, 64, 48, MediaInfo::kPixelFormatYuv420p, 0);
}

const MethodResponse kFailed = MethodResponse::error("Failed", "it failed");
const MethodResponse kCancel = MethodResponse::error("Cancel", "Task Canceled");
// A success without a value is the null answer. It differs from an error: createAudioDecoder gives
// handle 0 for null but raises for kFailed.
const MethodResponse kNull = MethodResponse::success();

// Each row: the method the host answers, its answer, what the client makes of it.
TEST_F(ScriptedHost, EachOperationTurnsItsAnswerIntoItsResult) {
    // One row of the table. The run member starts a new coroutine on each call, so several rows
    // can share one lambda and differ only in the answer they script.
    struct Case {
        const char* method;
        MethodResponse answer;
        std::function<Task<std::string>()> run;
        std::string expected;
    };
    // This lambda and the ones after it capture nothing and keep what they need in locals, so
    // their suspended coroutines do not depend on a closure staying alive.
    const auto videoDecoder = []() -> Task<std::string> {
        const VideoDecoder decoder = co_await VideoDecoder::create(someMedia());
        co_return handleText(decoder.handle());
    };
    const auto audioDecoder = []() -> Task<std::string> {
        const AudioDecoder decoder = co_await AudioDecoder::create(someMedia());
        co_return handleText(decoder.handle());
    };
    const auto lottieSize = []() -> Task<std::string> {
        // Wrapped around a handle directly, without a create call, so the row needs only the one
        // scripted answer. The number is arbitrary, since the handler ignores arguments.
        const LottieDecoder decoder(7);
        const nimbic::Size size = co_await decoder.size();
        // The casts give whole numbers for the text: a floating 40 would be printed by to_string
        // as 40.000000, not as the 40 the rows expect.
        co_return std::to_string(static_cast<int>(size.width)) + "x" +
            std::to_string(static_cast<int>(size.height));
    };
    const auto lottieDuration = []() -> Task<std::string> {
        const LottieDecoder decoder(7);
        co_return std::to_string(co_await decoder.duration());
    };
    const auto lottieFrame = []() -> Task<std::string> {
        const LottieDecoder decoder(7);
        const std::optional<LottieFrame> frame = co_await decoder.readPixel(0.5);
        co_return frame ? "frame" : "none";
    };
    const auto videoFrame = []() -> Task<std::string> {
        const VideoDecoder decoder(7);
        const std::optional<VideoFrame> frame = co_await decoder.readPixel(0, 1);
        co_return frame ? "frame" : "none";
    };
    const auto samples = []() -> Task<std::string> {
        const AudioDecoder decoder(7);
        const std::optional<embedder::Bytes> bytes = co_await decoder.readSamples(0, 20);
        co_return bytes ? std::to_string(bytes->size()) + " bytes" : "none";
    };
    const auto probe = []() -> Task<std::string> {
        const std::optional<MediaInfo> info = co_await EmbededPlugin::parseMediaInfo("/a.mp4");
        co_return info ? std::to_string(info->width()) + "x" + std::to_string(info->height()) : "none";
    };
    const auto thumbnail = []() -> Task<std::string> {
        const std::optional<RgbaImage> image = co_await EmbededPlugin::readThumbnail("/a.mp4");
        // The byte count is part of the text so that the rows also check whether row padding was
        // removed from the pixels.
        co_return image ? std::to_string(image->width) + "x" + std::to_string(image->height) + " " +
                              std::to_string(image->pixels.size())
                        : "none";
    };
    const auto player = []() -> Task<std::string> {
        const AudioPlayer created = co_await AudioPlayer::create();
        co_return handleText(created.handle());
    };
    const auto playerStart = []() -> Task<std::string> {
        const AudioPlayer player(3);
        const bool started = co_await player.start();
        co_return started ? "true" : "false";
    };
    const auto playerProgress = []() -> Task<std::string> {
        const AudioPlayer player(3);
        co_return std::to_string(co_await player.progress());
    };
    const auto playerBuffered = []() -> Task<std::string> {
        const AudioPlayer player(3);
        co_return std::to_string(co_await player.bufferSamples());
    };
    const auto recorder = []() -> Task<std::string> {
        const std::unique_ptr<AudioRecorder> created =
            co_await AudioRecorder::create(AudioRecorder::StopCallback());
        co_return handleText(created->handle());
    };
    const auto recorderStart = []() -> Task<std::string> {
        AudioRecorder recorder(0, {});
        const bool started = co_await recorder.start("85", "/tmp/a.wav");
        co_return started ? "true" : "false";
    };
    const auto recorderProgress = []() -> Task<std::string> {
        const AudioRecorder recorder(0, {});
        co_return std::to_string(co_await recorder.progress());
    };
    const auto videoEncoder = []() -> Task<std::string> {
        const VideoEncoder encoder = co_await VideoEncoder::create({64, 48, 30, 500, 1});
        co_return handleText(encoder.handle());
    };
    const auto sendFrame = []() -> Task<std::string> {
        // One array serves as both planes: an 8 by 8 NV12 image needs 8 * 8 = 64 bytes of luma and
        // 8 * 4 = 32 bytes of interleaved chroma, so 64 bytes cover either.
        const std::uint8_t plane[64] = {};
        const VideoEncoder encoder(2);
        const Nv12Planes planes{plane, 8, plane, 8, 8, 8, 0};
        co_return std::to_string(co_await encoder.sendNV12Frame(planes));
    };
    const auto sendSamples = []() -> Task<std::string> {
        const AudioEncoder encoder(2);
        // 3528 bytes are 882 stereo frames of 16-bit samples (4 bytes each), which is 20 ms at
        // 44100 Hz.
        co_return std::to_string(co_await encoder.sendS16Samples(embedder::Bytes(3528), 0));
    };
    const auto sps = []() -> Task<std::string> {
        const VideoEncoder encoder(2);
        const std::optional<embedder::Bytes> bytes = co_await encoder.sps();
        co_return bytes ? std::to_string(bytes->size()) + " bytes" : "none";
    };
    const auto ffmpeg = []() -> Task<std::string> { co_return co_await EmbededPlugin::ffmpegPath(); };
    // Rows are 10 bytes apart but hold 2 * 4 = 8 bytes of pixels, and the last row comes without
    // its padding: 2 * 10 + 8 = 28 bytes. The client accepts this and returns 2 * 4 * 3 = 24
    // packed bytes. The rejected answers below have 27 bytes, one too few, or a stride of 4,
    // shorter than a row.
    const Value thumbnailAnswer = Value::Map{
        {"pixel", embedder::Bytes(10 * 2 + 2 * 4, 9)}, {"stride", 10}, {"width", 2}, {"height", 3}};
    // The valid answer from which the variants below are copied, each with one thing changed. Its
    // quarter turn makes the stored 1920 x 1080 show as 1080 x 1920.
    const Value mediaAnswer = Value::Map{{"handle", 5},    {"duration", 1000}, {"width", 1920},
                                         {"height", 1080}, {"pixelFormat", 2}, {"rotate", 90}};
    Value::Map noRotate = mediaAnswer.asMap();
    noRotate.erase("rotate");
    Value::Map realWidth = mediaAnswer.asMap();
    // A whole number, but sent as a real: the client wants an integer here and raises instead of
    // converting.
    realWidth["width"] = 1920.0;
    // HDV: 1440 x 1080 stored at 4:3 shows 1920 x 1080, turned a quarter 1080 x 1920.
    Value::Map anamorphic = mediaAnswer.asMap();
    anamorphic["width"] = 1440;
    anamorphic["sampleAspectNum"] = 4;
    anamorphic["sampleAspectDen"] = 3;
    Value::Map halfAspect = anamorphic;
    // A numerator without its denominator is malformed, while mediaAnswer, which has neither, is
    // accepted.
    halfAspect.erase("sampleAspectDen");
    Value::Map realAspect = anamorphic;
    realAspect["sampleAspectNum"] = 4.0 / 3.0;
    Value::Map unknownAspect = anamorphic;
    // A zero numerator counts as an unknown aspect, not as an error: the width stays 1440, and the
    // quarter turn gives 1080 x 1440.
    unknownAspect["sampleAspectNum"] = 0;

    const std::vector<Case> cases = {
        // The video decoder swallows every failure of its create; the audio and Lottie ones raise errors.
        {"createVideoDecoder", kFailed, videoDecoder, "handle 0"},
        {"createVideoDecoder", MethodResponse::success("12"), videoDecoder, "handle 0"},
        {"createVideoDecoder", MethodResponse::success(12), videoDecoder, "handle 12"},
        {"createAudioDecoder", kFailed, audioDecoder, "raised Failed"},
        {"createAudioDecoder", kNull, audioDecoder, "handle 0"},
        {"createAudioDecoder", MethodResponse::success(true), audioDecoder, "raised WRONG_ANSWER"},
        // Lottie: the size swallows everything, the length raises errors, the frame turns them into none.
        {"readLottieSize", MethodResponse::success(Value::Map{{"width", 40}, {"height", 20}}), lottieSize,
         "40x20"},
        {"readLottieSize", kNull, lottieSize, "0x0"},
        {"readLottieSize", kFailed, lottieSize, "0x0"},
        {"readLottieSize", MethodResponse::success(Value::Map{{"width", 40}}), lottieSize, "0x0"},
        {"readLottieDuration", kNull, lottieDuration, "0"},
        {"readLottieDuration", kFailed, lottieDuration, "raised Failed"},
        {"readLottieDuration", MethodResponse::success("1000"), lottieDuration, "raised WRONG_ANSWER"},
        {"readLottieFrame", kCancel, lottieFrame, "none"},
        {"readLottieFrame", kNull, lottieFrame, "none"},
        {"readVideoFrame", kFailed, videoFrame, "none"},
        {"readVideoFrame", MethodResponse::success(Value::Map{{"width", 1}}), videoFrame, "none"},
        // Audio reads raise what the host raises; null is none.
        {"readAudioSamples", kCancel, samples, "raised Cancel"},
        {"readAudioSamples", kNull, samples, "none"},
        {"readAudioSamples", MethodResponse::success(embedder::Bytes(3528)), samples, "3528 bytes"},
        {"readAudioSamples", MethodResponse::success(3528), samples, "raised WRONG_ANSWER"},
        // Probe and thumbnail: null is none, a malformed map a failure.
        {"parseMediaInfo", MethodResponse::success(mediaAnswer), probe, "1080x1920"},
        {"parseMediaInfo", kNull, probe, "none"},
        {"parseMediaInfo", MethodResponse::success(noRotate), probe, "raised WRONG_ANSWER"},
        {"parseMediaInfo", MethodResponse::success(realWidth), probe, "raised WRONG_ANSWER"},
        {"parseMediaInfo", MethodResponse::success(anamorphic), probe, "1080x1920"},
        {"parseMediaInfo", MethodResponse::success(unknownAspect), probe, "1080x1440"},
        {"parseMediaInfo", MethodResponse::success(halfAspect), probe, "raised WRONG_ANSWER"},
        {"parseMediaInfo", MethodResponse::success(realAspect), probe, "raised WRONG_ANSWER"},
        {"readThumbnail", MethodResponse::success(thumbnailAnswer), thumbnail, "2x3 24"},
        {"readThumbnail", kNull, thumbnail, "none"},
        {"readThumbnail",
         MethodResponse::success(
             Value::Map{{"pixel", embedder::Bytes(27)}, {"stride", 10}, {"width", 2}, {"height", 3}}),
         thumbnail, "raised WRONG_ANSWER"},
        {"readThumbnail",
         MethodResponse::success(
             Value::Map{{"pixel", embedder::Bytes(40)}, {"stride", 4}, {"width", 2}, {"height", 3}}),
         thumbnail, "raised WRONG_ANSWER"},
        // The player and recorder take the nulls the host sends.
        {"createAudioPlayer", kNull, player, "handle 0"},
        {"createAudioPlayer", kFailed, player, "raised Failed"},
        {"audioPlayerStart", kNull, playerStart, "false"},
        {"audioPlayerStart", MethodResponse::success(true), playerStart, "true"},
        {"audioPlayerGetProgress", kNull, playerProgress, "0"},
        {"audioPlayerGetBufferSamples", MethodResponse::success(70560), playerBuffered, "70560"},
        {"createAudioRecorder", kNull, recorder, "handle 0"},
        {"audioRecorderStart", kNull, recorderStart, "false"},
        {"audioRecorderStart", MethodResponse::error("RECORDER_ERROR", "Failed to start recording"),
         recorderStart, "raised RECORDER_ERROR"},
        {"audioRecorderGetProgress", kNull, recorderProgress, "-1"},
        // Encoders: null creates handle 0, the sends take no null, the headers may be none.
        {"createVideoEncoder", kNull, videoEncoder, "handle 0"},
        {"createVideoEncoder", MethodResponse::error("Argument Error"), videoEncoder,
         "raised Argument Error"},
        {"videoEncoderSendNV12Frame", kNull, sendFrame, "raised WRONG_ANSWER"},
        {"videoEncoderSendNV12Frame", MethodResponse::success(1), sendFrame, "1"},
        {"audioEncoderSendS16Samples", kNull, sendSamples, "raised WRONG_ANSWER"},
        {"videoEncoderGetSps", kNull, sps, "none"},
        // A missing ffmpeg is a failure; an unknown method raises too.
        {"ffmpegPath", kNull, ffmpeg, "raised WRONG_ANSWER"},
        {"ffmpegPath", MethodResponse::success("/usr/bin/ffmpeg"), ffmpeg, "/usr/bin/ffmpeg"},
        {"ffmpegPath", MethodResponse::notImplemented(), ffmpeg, "raised NOT_IMPLEMENTED"},
    };
    for (const Case& c : cases) {
        // The new answer is in place before the coroutine starts, so the call in this row cannot
        // meet the previous row's answer.
        answer(c.method, c.answer);
        // A failed expectation does not stop the loop, so one run reports every row that differs,
        // each with its method and answer.
        EXPECT_EQ(outcome(c.run), c.expected) << c.method << " answering " << c.answer.toDebugString();
    }
}

TEST_F(ScriptedHost, AnErrorAnswerArrivesWithTheHostsCodeMessageAndDetails) {
    answer("audioRecorderStart",
           MethodResponse::error("RECORDER_ERROR", "Failed to start recording", Value("the device is busy")));
    // Scripted openly although an unscripted method would be answered the same way, so the test
    // does not lean on the handler's fallback.
    answer("audioPlayerStop", MethodResponse::notImplemented());
    std::optional<HostError> refused, missing;
    ASSERT_TRUE(runner_.run([&] {
        // The lambda object is a temporary that dies while its coroutine is suspended. It
        // therefore captures nothing and takes references as parameters, which live in the
        // coroutine frame; they refer to the test's locals and fixture, which outlast the run.
        [](std::optional<HostError>& refused, std::optional<HostError>& missing,
           embedder::testing::LoopRunner& runner) -> Task<void> {
            AudioRecorder recorder(0, {});
            try {
                const bool started = co_await recorder.start("85", "/tmp/a.wav");
                // Records the failure without leaving the coroutine, so the second call is still
                // made and finish() is still reached.
                ADD_FAILURE() << "started: " << started;
            } catch (const HostError& error) {
                refused = error;
            }
            // A try block of its own, so the error raised by start does not skip the stop call.
            try {
                const AudioPlayer player(3);
                co_await player.stop();
            } catch (const HostError& error) {
                missing = error;
            }
            runner.finish();
        }(refused, missing, runner_)
                                                         .detach();
    }));
    // Fatal on purpose: the lines below dereference the optional, which is empty if the call did
    // not raise.
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), HostError::Kind::Error);
    EXPECT_EQ(refused->method(), "audioRecorderStart");
    EXPECT_EQ(refused->code(), "RECORDER_ERROR");
    EXPECT_EQ(refused->message(), std::optional<std::string>("Failed to start recording"));
    EXPECT_EQ(refused->details(), Value("the device is busy"));
    ASSERT_TRUE(missing);
    // The kind tells a method the host does not know from one that it refused, which was
    // Kind::Error above.
    EXPECT_EQ(missing->kind(), HostError::Kind::NotImplemented);
    EXPECT_EQ(missing->method(), "audioPlayerStop");
}

// A frame answer carries references for the UI even when the rest of it is malformed: they are released
// once, never leaked, and a well-formed answer's textures are held until the frame is destroyed.
TEST_F(ScriptedHost, AMalformedFrameAnswerStillReleasesTheTexturesItCarried) {
    CLIENTS_REQUIRE_MEDIA_CORE();
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    const auto texture = [&] {
        // Makes a 1 by 1 texture and gives its address as a 64-bit integer, the form in which a
        // reference travels through the codec. The texture belongs to whoever receives the answer;
        // the test keeps no reference of its own.
        return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(createGsTexture(pixel, 4, 0, 1, 1)));
    };
    // The starting point for the counts below, so that textures alive before this test do not
    // disturb them.
    const std::size_t before = TextureLedger::instance().live();
    struct Case {
        const char* what;
        // A function rather than a ready value, so a row's textures are made only when its turn
        // comes. Built with the table, the textures of later rows would be live during earlier
        // ones and spoil their counts.
        std::function<Value()> answer;
        bool frame;
    };
    const std::vector<Case> cases = {
        {"well formed",
         [&] {
             // The third texture is null, which is valid: the frame then reports two textures, not
             // three.
             return Value::Map{{"width", 1},
                               {"height", 1},
                               {"pixelFormat", 2},
                               {"texture0", texture()},
                               {"texture1", texture()},
                               {"texture2", Value()}};
         },
         true},
        {"no pixel format",
         [&] {
             return Value::Map{{"width", 1}, {"height", 1}, {"texture0", texture()}, {"texture1", texture()}};
         },
         false},
        {"a texture of another kind",
         [&] {
             // The unusable entry lies between two real references, so the client has to release
             // texture2 as well as texture0 and not stop at the bad one.
             return Value::Map{{"width", 1},       {"height", 1},
                               {"pixelFormat", 2}, {"texture0", texture()},
                               {"texture1", "7"},  {"texture2", texture()}};
         },
         false},
        {"no first texture",
         [&] {
             // Without texture0 there is no frame, yet the reference in texture1 was handed over
             // and must still be released.
             return Value::Map{{"width", 1}, {"height", 1}, {"pixelFormat", 1}, {"texture1", texture()}};
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Calling c.answer() creates the textures here. The script keeps the same addresses after
        // the read, so each row may read its answer only once: a second read would hand out
        // references already released.
        answer("readVideoFrame", MethodResponse::success(c.answer()));
        // What this row put into its answer: two textures in the first three rows, one in the
        // last.
        const std::size_t handedOver = TextureLedger::instance().live() - before;
        std::optional<VideoFrame> frame;
        ASSERT_TRUE(runner_.run([&] {
            // Parameters instead of captures, as in the test above. The frame is moved out before
            // finish(), so it is there when the run returns and outlives the coroutine.
            [](std::optional<VideoFrame>& out, embedder::testing::LoopRunner& runner) -> Task<void> {
                const VideoDecoder decoder(7);
                out = co_await decoder.readPixel(0, 2);
                runner.finish();
            }(frame, runner_)
                                                                                             .detach();
        }));
        EXPECT_EQ(frame.has_value(), c.frame);
        if (frame) {
            // The frame must own every reference the answer carried, or one of them could not be
            // released through it.
            EXPECT_EQ(frame->textureCount(), handedOver);
            EXPECT_EQ(TextureLedger::instance().live(), before + handedOver) << "held until destroyed";
            // Released explicitly, so that the count below is taken after the release while the
            // frame object itself is still in scope.
            frame->destroy();
        }
        // Checked for every row. With a frame, destroy() has brought the count back; without one,
        // the client must have released the references itself before the run ended.
        EXPECT_EQ(TextureLedger::instance().live(), before);
    }
}

}  // namespace
