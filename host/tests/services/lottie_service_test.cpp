// Lottie decoder objects through the real channel: size and length of animations made here, rendered frames
// read back through the media core (premultiplied B, G, R, A bytes uploaded unchanged), the single waiting
// slot, and files that must not load (limits on the JSON before rlottie sees it). Every texture an answer
// carries is released and the ledger ends each test empty.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "lottie/lottie_animation.h"
#include "media_test_support.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;
using host_test::AnswerLog;
using host_test::isCancel;
using host_test::TextureLedger;

[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new host_test::MediaCore);

struct Animation {
    int fr = 30, ip = 0, op = 31, w = 40, h = 20;
    // One rectangle filling the left `fill` part of the width; its colour runs from `from` at the first
    // frame to `to` at the last, at `opacity` percent.
    double fill = 1.0;
    const char* from = "[1,0,0,1]";
    const char* to = "[0,0,1,1]";
    int opacity = 100;
    std::string extra = {};  // more members of the top-level object

    std::string json() const {
        const double rw = w * fill;
        return "{\"v\":\"5.5.2\",\"fr\":" + std::to_string(fr) + ",\"ip\":" + std::to_string(ip) +
               ",\"op\":" + std::to_string(op) + ",\"w\":" + std::to_string(w) +
               ",\"h\":" + std::to_string(h) + extra + R"(,"layers":[{"ty":4,"ind":1,"ip":)" +
               std::to_string(ip) + ",\"op\":" + std::to_string(op) +
               R"(,"st":0,"ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},)"
               R"("a":{"a":0,"k":[0,0,0]},"s":{"a":0,"k":[100,100,100]}},"shapes":[{"ty":"gr","it":[)"
               R"({"ty":"rc","d":1,"s":{"a":0,"k":[)" +
               std::to_string(rw) + "," + std::to_string(h) + R"(]},"p":{"a":0,"k":[)" +
               std::to_string(rw / 2) + "," + std::to_string(h / 2.0) + R"(]},"r":{"a":0,"k":0}},)" +
               R"({"ty":"fl","c":{"a":1,"k":[{"t":)" + std::to_string(ip) + ",\"s\":" + from +
               ",\"e\":" + to + R"(,"i":{"x":[1],"y":[1]},"o":{"x":[0],"y":[0]}},{"t":)" +
               std::to_string(op - 1) + R"(}]},"o":{"a":0,"k":)" + std::to_string(opacity) + R"(},"r":1},)" +
               R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},)"
               R"("r":{"a":0,"k":0},"o":{"a":0,"k":100}}]}]}]})";
    }
};

class LottieService : public ::testing::Test {
  protected:
    void SetUp() override { liveBefore_ = TextureLedger::instance().live(); }
    void TearDown() override {
        EXPECT_EQ(TextureLedger::instance().live(), liveBefore_) << "textures made and never released";
        EXPECT_EQ(TextureLedger::instance().strayReleases(), 0) << "a release of a texture never handed out";
    }

    static host::HostOptions options(const std::filesystem::path& logs) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = files_.path() / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    MethodResponse call(const std::string& method, Value argument) { return channel_.call(method, argument); }
    std::int64_t open(const std::string& path) {
        const MethodResponse decoder = call("createLottieDecoder", Value(path));
        EXPECT_TRUE(decoder.isSuccess()) << decoder.toDebugString();
        return decoder.value().isInt() ? decoder.value().asInt() : 0;
    }
    std::int64_t open(const Animation& animation) {
        return open(write("a" + std::to_string(++made_) + ".json", animation.json()));
    }
    MethodResponse frame(std::int64_t decoder, Value pos) {
        return call("readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", std::move(pos)}}));
    }
    void destroy(std::int64_t decoder) {
        const MethodResponse done = call("destroyLottieDecoder", Value(decoder));
        EXPECT_TRUE(done.isSuccess() && done.value().isNull()) << done.toDebugString();
    }

    std::size_t liveBefore_ = 0;
    int made_ = 0;
    host_test::TempDir files_;
    host_test::TempDir logs_;
    host_test::HostChannel channel_{options(logs_.path())};
};

TEST_F(LottieService, SizeAndLengthAreTheAnimationsOwn) {
    // rlottie measures an animation from its first to its last frame: (op - ip - 1) / fr seconds.
    const struct {
        Animation animation;
        std::int64_t durationMs;
    } cases[] = {
        {Animation{.fr = 24, .op = 62, .w = 64, .h = 48}, 2542},  // 61 / 24 s = 2541.67 ms
        {Animation{.fr = 30, .op = 46, .w = 200, .h = 100}, 1500},
        {Animation{.fr = 16, .op = 2, .w = 30, .h = 30}, 63},  // 62.5 ms: halves away from zero
        {Animation{.fr = 25, .ip = 10, .op = 35, .w = 512, .h = 256}, 960},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.animation.json());
        const std::int64_t decoder = open(c.animation);
        ASSERT_GT(decoder, 0);
        const MethodResponse size = call("readLottieSize", Value(decoder));
        EXPECT_EQ(size.value(), Value(Value::Map{{"width", c.animation.w}, {"height", c.animation.h}}));
        const MethodResponse duration = call("readLottieDuration", Value(decoder));
        EXPECT_EQ(duration.value(), Value(c.durationMs));
        destroy(decoder);
    }
}

TEST_F(LottieService, FramesArePremultipliedBgraBytesUploadedUnchanged) {
    // A rectangle over the left half, half transparent, red at the first frame and blue at the last.
    const std::int64_t decoder = open(Animation{.fill = 0.5, .opacity = 50});
    ASSERT_GT(decoder, 0);
    const struct {
        Value pos;
        int b, r;  // expected premultiplied blue and red of the rectangle (alpha 127)
    } cases[] = {{Value(0.0), 0, 127}, {Value(0), 0, 127},   {Value(0.5), 63, 63},
                 {Value(1), 127, 0},   {Value(7.5), 127, 0}, {Value(-3.0), 0, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos.toDebugString());
        const MethodResponse response = frame(decoder, c.pos);
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        const Value& answer = response.value();
        const std::int64_t texture = answer.find("texture0")->asInt();
        EXPECT_EQ(answer, Value(Value::Map{
                              {"width", 40}, {"height", 20}, {"pixelFormat", 1}, {"texture0", texture}}));
        const auto upload = TextureLedger::instance().upload(texture);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->format, 0);
        EXPECT_EQ(upload->stride, 40u * 4);
        EXPECT_EQ(std::make_pair(upload->width, upload->height), std::make_pair(40u, 20u));
        if (host_test::MediaCore::available()) {
            // Texture channels r, g, b, a hold the bytes B, G, R, A.
            const int expected[4] = {c.b, 0, c.r, 127};
            for (int channel = 0; channel < 4; ++channel) {
                const auto values =
                    host_test::readChannel(host_test::texturePointer(texture), 40, 20, channel);
                ASSERT_EQ(values.size(), 800u);
                EXPECT_NEAR(values[10 * 40 + 10], expected[channel], 2) << "channel " << channel << " inside";
                EXPECT_NEAR(values[10 * 40 + 30], 0, 2) << "channel " << channel << " outside";
            }
        }
        host_test::releaseFrame(answer);
    }
    destroy(decoder);
}

TEST_F(LottieService, ANewerRequestCancelsTheWaitingOneWhileTheRenderingUnderWayCompletes) {
    const std::int64_t decoder = open(Animation{});
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();
    AnswerLog log(channel_);
    ledger.holdNextUpload();
    log.send("A", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 0.0}}));
    ASSERT_TRUE(ledger.waitHeld());
    log.send("B", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 0.5}}));
    log.send("C", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 1.0}}));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(isCancel(*log.answer("B"))) << log.answer("B")->toDebugString();
    ledger.release();
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"B", "A", "C"}));
    ASSERT_TRUE(log.answer("A")->isSuccess());
    ASSERT_TRUE(log.answer("C")->isSuccess());
    host_test::releaseFrame(log.answer("A")->value());
    host_test::releaseFrame(log.answer("C")->value());
    destroy(decoder);
}

TEST_F(LottieService, DestroyFinishesTheRenderingThenCancelsTheWaitingRequestBeforeItsOwnAnswer) {
    const std::int64_t decoder = open(Animation{});
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();
    AnswerLog log(channel_);
    ledger.holdNextUpload();
    log.send("rendering", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 0.0}}));
    ASSERT_TRUE(ledger.waitHeld());
    log.send("waiting", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 1.0}}));
    const std::size_t registered = channel_.plugin().handles().size();
    log.send("destroy", "destroyLottieDecoder", Value(decoder));
    // Only once the destroy call is stopping the decoder may the rendering finish, or the worker would go
    // on with the waiting request.
    for (int i = 0; i < 6000 && channel_.plugin().handles().size() != registered - 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(channel_.plugin().handles().size(), registered - 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ledger.release();
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"rendering", "waiting", "destroy"}));
    ASSERT_TRUE(log.answer("rendering")->isSuccess());
    EXPECT_TRUE(isCancel(*log.answer("waiting")));
    host_test::releaseFrame(log.answer("rendering")->value());
    // The id is gone.
    EXPECT_TRUE(isCancel(frame(decoder, Value(0.0))));
    EXPECT_TRUE(call("readLottieSize", Value(decoder)).value().isNull());
    EXPECT_TRUE(call("readLottieDuration", Value(decoder)).value().isNull());
}

TEST_F(LottieService, DecodersOfOneFileRenderSideBySide) {
    const std::string path = write("shared.json", Animation{.w = 256, .h = 256}.json());
    const std::int64_t first = open(path);
    const std::int64_t second = open(path);
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);
    EXPECT_NE(first, second);
    AnswerLog log(channel_);
    constexpr int kRounds = 10;
    for (int i = 0; i < kRounds; ++i) {
        // Each answer arrives before the next request, so nothing is replaced.
        log.send("first", "readLottieFrame", Value(Value::Map{{"handle", first}, {"pos", i / 10.0}}));
        log.send("second", "readLottieFrame", Value(Value::Map{{"handle", second}, {"pos", 1 - i / 10.0}}));
        ASSERT_TRUE(log.waitFor(2 * (i + 1)));
    }
    ASSERT_EQ(log.arrived().size(), static_cast<std::size_t>(2 * kRounds));
    for (const auto& [label, response] : log.arrived()) {
        ASSERT_TRUE(response.isSuccess()) << label << ": " << response.toDebugString();
        host_test::releaseFrame(response.value());
    }
    destroy(first);
    destroy(second);
}

TEST_F(LottieService, FilesThatDoNotLoadAnswerNullAndNeverHoldTheHost) {
    const std::string nested = [] {
        std::string deep;
        for (int i = 0; i < host::LottieAnimation::kMaxNesting; ++i)
            deep += '[';
        for (int i = 0; i < host::LottieAnimation::kMaxNesting; ++i)
            deep += ']';
        return deep;
    }();
    const std::filesystem::path fifo = files_.path() / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string padded = Animation{}.json() + std::string(host::LottieAnimation::kMaxFileBytes, ' ');
    const std::string refused[] = {
        (files_.path() / "missing.json").string(),
        files_.path().string(),
        fifo.string(),
        write("empty.json", ""),
        write("text.json", "This is not an animation."),
        write("object.json", "{}"),
        write("truncated.json", Animation{}.json().substr(0, 300)),
        write("zero_rate.json", Animation{.fr = 0}.json()),
        write("no_width.json", Animation{.w = 0}.json()),
        write("too_wide.json", Animation{.w = 100000}.json()),
        write("too_tall.json", Animation{.h = 5000}.json()),
        // One level more than allowed in a member rlottie would skip: refused before rlottie reads it.
        write("deep.json", Animation{.extra = ",\"x\":[" + nested + "]"}.json()),
        write("padded.json", padded),
        (files_.path() / "a.json").string() + std::string("\0x", 2),
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path.substr(0, 200));
        const MethodResponse response = call("createLottieDecoder", Value(path));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_TRUE(response.value().isNull()) << response.value().toDebugString();
    }
    // Within the limits the same animations load.
    for (const std::string& text :
         {Animation{.extra = ",\"x\":" + nested.substr(1, nested.size() - 2)}.json(),
          Animation{}.json() +
              std::string(host::LottieAnimation::kMaxFileBytes - Animation{}.json().size(), ' '),
          Animation{.w = 4096, .h = 16}.json()}) {
        const std::int64_t decoder = open(write("fits" + std::to_string(++made_) + ".json", text));
        EXPECT_GT(decoder, 0);
        if (decoder != 0) destroy(decoder);
    }
}

TEST(LottieNesting, CountsObjectsAndArraysOutsideStrings) {
    using host::LottieAnimation;
    EXPECT_TRUE(LottieAnimation::nestingWithin("", 0));
    EXPECT_TRUE(LottieAnimation::nestingWithin("{\"a\":[1,{\"b\":2}]}", 3));
    EXPECT_FALSE(LottieAnimation::nestingWithin("{\"a\":[1,{\"b\":2}]}", 2));
    EXPECT_TRUE(LottieAnimation::nestingWithin(R"({"a":"[[[[{{{{"})", 1));
    EXPECT_TRUE(LottieAnimation::nestingWithin(R"({"a":"\"[[[[","b":"\\"})", 1));
    EXPECT_FALSE(LottieAnimation::nestingWithin(R"({"a":"\\",[[]]})", 2));  // the string ends after "\\"
    EXPECT_TRUE(LottieAnimation::nestingWithin("]]]]}}}}[", 1)) << "closing brackets never go below zero";
}

TEST_F(LottieService, HandlesThatNameNoLiveDecoderAnswerNullOrCancel) {
    EXPECT_TRUE(call("readLottieSize", Value(424242)).value().isNull());
    EXPECT_TRUE(call("readLottieDuration", Value(424242)).value().isNull());
    EXPECT_TRUE(isCancel(frame(424242, Value(0.5))));
    destroy(0);
    destroy(424242);
    // Reals are read as integers for the frame's handle.
    const std::int64_t decoder = open(Animation{});
    const MethodResponse response =
        call("readLottieFrame", Value(Value::Map{{"handle", static_cast<double>(decoder)}, {"pos", 1}}));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    host_test::releaseFrame(response.value());
    destroy(decoder);
    destroy(decoder);
}

}  // namespace
