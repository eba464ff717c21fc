// Lottie decoder objects through the real channel: size and length of animations made here, rendered frames
// read back through the media core (premultiplied B, G, R, A bytes uploaded unchanged), the single waiting
// slot, and files that must not load (limits on the JSON before rlottie sees it). Every texture an answer
// carries is released and the ledger ends each test empty.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "lottie/lottie_animation.h"
#include "lottie/lottie_json_check.h"
#include "media_test_support.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;
using host_test::AnswerLog;
using host_test::isCancel;
using host_test::TextureLedger;

// The variable exists so that the registration runs during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it.
[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new host_test::MediaCore);

// Builds the JSON of a small animation from a few numbers, so a test names only what it changes.
// The defaults last one second: (31 - 0 - 1) / 30.
struct Animation {
    // fr is the frame rate, ip the first frame and op the frame just past the last, so the
    // defaults show frames 0 to 30.
    int fr = 30, ip = 0, op = 31, w = 40, h = 20;
    // One rectangle filling the left `fill` part of the width; its colour runs from `from` at the first
    // frame to `to` at the last, at `opacity` percent.
    double fill = 1.0;
    // JSON arrays of red, green, blue and alpha from 0 to 1, spliced into the text as they stand.
    const char* from = "[1,0,0,1]";
    const char* to = "[0,0,1,1]";
    int opacity = 100;
    // Goes in straight after the height, so a non-empty value must begin with a comma.
    std::string extra = {};  // more members of the top-level object

    std::string json() const {
        // A Lottie rectangle is placed by its centre, so half its size as the position puts its
        // corner at the origin. With w = 40 and fill = 0.5 it is 20 wide, centred at x = 10, and
        // covers x from 0 to 20.
        const double rw = w * fill;
        // The colour keyframes sit at ip and op - 1 with linear easing, which makes the middle of
        // the animation an even mix of both colours.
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

// A transform that changes nothing: full opacity, no rotation or offset, 100 percent scale. It has
// no comma at either end, so the text around it must supply them.
const char* const kTransform =
    R"("ks":{"o":{"a":0,"k":100},"r":{"a":0,"k":0},"p":{"a":0,"k":[0,0,0]},"a":{"a":0,"k":[0,0,0]},)"
    R"("s":{"a":0,"k":[100,100,100]}})";

// An animation whose root layer shows precomposition "a0"; asset "a<n>" holds `refs` layers showing
// "a<n+1>", the last one a rectangle. rlottie builds refs^(levels - 1) rectangles.
std::string precomps(int levels, int refs) {
    // The growth is exponential while the file stays small: precomps(7, 20) writes 122 layers yet
    // stands for 20^6 = 64,000,000 rectangles, and precomps(3, 10) stands for 100.
    std::string assets;
    for (int level = 0; level < levels; ++level) {
        std::string layers;
        // The last level refers to no further asset, which ends the chain; it holds one rectangle
        // whatever refs is.
        if (level == levels - 1) {
            layers =
                std::string(R"({"ty":4,"ind":1,"ip":0,"op":30,"st":0,)") + kTransform +
                R"(,"shapes":[{"ty":"rc","d":1,"s":{"a":0,"k":[4,4]},"p":{"a":0,"k":[2,2]},"r":{"a":0,"k":0}},)"
                R"({"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}}]})";
        } else {
            // Every layer at this level shows the same next asset, so each level multiplies the
            // count by refs.
            for (int i = 0; i < refs; ++i)
                layers += std::string(i ? "," : "") + R"({"ty":0,"ind":)" + std::to_string(i + 1) +
                          R"(,"refId":"a)" + std::to_string(level + 1) +
                          R"(","w":32,"h":32,"ip":0,"op":30,"st":0,)" + kTransform + "}";
        }
        assets += std::string(level ? "," : "") + R"({"id":"a)" + std::to_string(level) + R"(","layers":[)" +
                  layers + "]}";
    }
    return R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":32,"h":32,"assets":[)" + assets +
           R"(],"layers":[{"ty":0,"ind":1,"refId":"a0","w":32,"h":32,"ip":0,"op":30,"st":0,)" + kTransform +
           "}]}";
}

// A rectangle repeated `copies` times (keyframed copy counts are read at their largest).
std::string repeated(const std::string& copies) {
    // copies is spliced in as raw JSON, so a caller can pass a fixed value such as {"a":0,"k":30}
    // or a keyframed one. The repeater follows the rectangle and its fill because it repeats the
    // shapes that come before it in the group.
    return std::string(
               R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":32,"h":32,"layers":[{"ty":4,"ind":1,"ip":0,)"
               R"("op":30,"st":0,)") +
           kTransform +
           R"(,"shapes":[{"ty":"gr","it":[{"ty":"rc","d":1,"s":{"a":0,"k":[4,4]},"p":{"a":0,"k":[2,2]},)"
           R"("r":{"a":0,"k":0}},{"ty":"fl","c":{"a":0,"k":[1,0,0,1]},"o":{"a":0,"k":100}},{"ty":"rp","c":)" +
           copies +
           R"(,"o":{"a":0,"k":0},"m":1,"tr":{"ty":"tr","p":{"a":0,"k":[4,0]},"a":{"a":0,"k":[0,0]},)"
           R"("s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},"so":{"a":0,"k":100},"eo":{"a":0,"k":100}}},)"
           R"({"ty":"tr","p":{"a":0,"k":[0,0]},"a":{"a":0,"k":[0,0]},"s":{"a":0,"k":[100,100]},"r":{"a":0,"k":0},)"
           R"("o":{"a":0,"k":100}}]}]}]})";
}

// Encodes the made-up PNG bytes for a data URI, padding included: the single byte 0x4D becomes
// "TQ==".
std::string base64(const std::vector<unsigned char>& bytes) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Packs three bytes into 24 bits. Bytes past the end count as zero, and the bounds checks
        // keep the last, shorter group from reading beyond the vector.
        const unsigned n = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        text += kDigits[n >> 18 & 63];
        text += kDigits[n >> 12 & 63];
        // With one byte left the last two digits are padding, with two bytes left only the final
        // one is.
        text += i + 1 < bytes.size() ? kDigits[n >> 6 & 63] : '=';
        text += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return text;
}

// A PNG's signature and header chunk declaring width x height (what a decoder allocates for).
std::vector<unsigned char> pngHeader(std::uint32_t width, std::uint32_t height) {
    // The signature is followed by the chunk's length, 13, and its type. The length counts the
    // data alone, not the type or the checksum.
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a,
                                      0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // PNG stores numbers with the high byte first: 40000 is 0x9C40 and becomes 00 00 9C 40.
    for (const std::uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            png.push_back(static_cast<unsigned char>(v >> shift));
    // Bit depth 8, colour type 6 (RGBA) and three zero method bytes complete the 13 bytes of data;
    // the other four fill the checksum's place. No pixel data follows, so the file stays tiny
    // whatever size it declares.
    png.insert(png.end(), {8, 6, 0, 0, 0, 0, 0, 0, 0});
    return png;
}

// An image layer showing one picture asset.
std::string withPicture(const std::string& reference) {
    // The asset is marked as embedded whatever the reference is, so a plain file path arrives with
    // the same flag as a data URI.
    return R"({"v":"5.5.2","fr":30,"ip":0,"op":30,"w":32,"h":32,"assets":[{"id":"i","w":2,"h":2,"u":"","p":")" +
           reference + R"(","e":1}],"layers":[{"ty":2,"ind":1,"refId":"i","ip":0,"op":30,"st":0,)" +
           kTransform + "}]}";
}

// A 2 x 2 PNG.
const char* const kSmallPng =
    "data:image/"
    "png;base64,"
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAYAAABytg0kAAAAFklEQVQIW2P8z8Dwn4GBgYGJAQoAAAsBAv8WW8S6AAAAAElFTkSuQmC"
    "C";

// Runs each test against its own host and compares the texture ledger before and after. A test has
// to release the textures it was answered with itself, because TearDown runs before the channel
// member is destroyed.
class LottieService : public ::testing::Test {
  protected:
    // The ledger is shared across tests, so the count is compared with this starting value and not
    // with zero.
    void SetUp() override { liveBefore_ = TextureLedger::instance().live(); }
    void TearDown() override {
        EXPECT_EQ(TextureLedger::instance().live(), liveBefore_) << "textures made and never released";
        EXPECT_EQ(TextureLedger::instance().strayReleases(), 0) << "a release of a texture never handed out";
    }

    // Static because it runs inside the initialiser of channel_, before the fixture is fully
    // built.
    static host::HostOptions options(const std::filesystem::path& logs) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        return options;
    }

    std::string write(const std::string& name, const std::string& text) {
        const std::filesystem::path path = files_.path() / name;
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    MethodResponse call(const std::string& method, Value argument) { return channel_.call(method, argument); }
    // Returns 0 when the host answers null. A refused file is still a successful answer, so the
    // expectation below passes and callers have to check the id.
    std::int64_t open(const std::string& path) {
        const MethodResponse decoder = call("createLottieDecoder", Value(path));
        EXPECT_TRUE(decoder.isSuccess()) << decoder.toDebugString();
        return decoder.value().isInt() ? decoder.value().asInt() : 0;
    }
    std::int64_t open(const Animation& animation) {
        // The counter gives each animation its own file, so opening a second one does not
        // overwrite the first.
        return open(write("a" + std::to_string(++made_) + ".json", animation.json()));
    }
    // pos is a Value so that tests can send whole numbers as well as reals.
    MethodResponse frame(std::int64_t decoder, Value pos) {
        return call("readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", std::move(pos)}}));
    }
    // Expects a null success, which is also the answer for an id that names nothing, so a passing
    // call does not prove that a decoder existed.
    void destroy(std::int64_t decoder) {
        const MethodResponse done = call("destroyLottieDecoder", Value(decoder));
        EXPECT_TRUE(done.isSuccess() && done.value().isNull()) << done.toDebugString();
    }

    std::size_t liveBefore_ = 0;
    int made_ = 0;
    host_test::TempDir files_;
    // Must stay above channel_, whose initialiser reads this path. Members are destroyed in
    // reverse, so the folder also outlives the host that logs into it.
    host_test::TempDir logs_;
    host_test::HostChannel channel_{options(logs_.path())};
};

TEST_F(LottieService, SizeAndLengthAreTheAnimationsOwn) {
    // rlottie measures an animation from its first to its last frame: (op - ip - 1) / fr seconds.
    const struct {
        Animation animation;
        // The second row is 45 / 30 s = 1500 ms. The last one starts at frame 10, giving (35 - 10
        // - 1) / 25 s = 960 ms, so a length that ignored ip would fail.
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
        // Whole numbers are taken like reals, and positions outside 0 to 1 are held to the nearer
        // end: 7.5 shows the last frame and -3.0 the first.
        Value pos;
        // Premultiplied means the colour is already scaled by the alpha: full red at 50 percent
        // opacity is stored as about 127, not 255. Halfway through, red and blue are each half of
        // that, about 63.
        int b, r;  // expected premultiplied blue and red of the rectangle (alpha 127)
    } cases[] = {{Value(0.0), 0, 127}, {Value(0), 0, 127},   {Value(0.5), 63, 63},
                 {Value(1), 127, 0},   {Value(7.5), 127, 0}, {Value(-3.0), 0, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pos.toDebugString());
        const MethodResponse response = frame(decoder, c.pos);
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        const Value& answer = response.value();
        // The id differs from frame to frame, so it is taken from the answer and put back into the
        // expected map. The comparison then pins down the other members and rules out extra ones.
        const std::int64_t texture = answer.find("texture0")->asInt();
        EXPECT_EQ(answer, Value(Value::Map{
                              {"width", 40}, {"height", 20}, {"pixelFormat", 1}, {"texture0", texture}}));
        const auto upload = TextureLedger::instance().upload(texture);
        ASSERT_TRUE(upload);
        EXPECT_EQ(upload->format, 0);
        // 160 bytes for 40 pixels of four bytes, so the rows are uploaded without padding.
        EXPECT_EQ(upload->stride, 40u * 4);
        EXPECT_EQ(std::make_pair(upload->width, upload->height), std::make_pair(40u, 20u));
        // Without a media core the pixels cannot be read back; the recorded upload is still
        // checked above.
        if (host_test::MediaCore::available()) {
            // Texture channels r, g, b, a hold the bytes B, G, R, A.
            const int expected[4] = {c.b, 0, c.r, 127};
            for (int channel = 0; channel < 4; ++channel) {
                const auto values =
                    host_test::readChannel(host_test::texturePointer(texture), 40, 20, channel);
                // 40 x 20 values, row after row. The assertion guards the two indexed reads below.
                ASSERT_EQ(values.size(), 800u);
                // Index 10 * 40 + 10 is the pixel at x = 10, y = 10, inside the rectangle that
                // ends at x = 20. The next check reads x = 30 in the same row, where all four
                // channels must be zero. The tolerance of 2 allows for rounding.
                EXPECT_NEAR(values[10 * 40 + 10], expected[channel], 2) << "channel " << channel << " inside";
                EXPECT_NEAR(values[10 * 40 + 30], 0, 2) << "channel " << channel << " outside";
            }
        }
        // Releases the texture in each round; otherwise TearDown would count it as leaked.
        host_test::releaseFrame(answer);
    }
    destroy(decoder);
}

TEST_F(LottieService, ANewerRequestCancelsTheWaitingOneWhileTheRenderingUnderWayCompletes) {
    const std::int64_t decoder = open(Animation{});
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();
    AnswerLog log(channel_);
    // Armed before A is sent, so that A's upload is the one that stops.
    ledger.holdNextUpload();
    log.send("A", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 0.0}}));
    // Only when A is held in its upload is it certain to be rendering and not waiting. Sending B
    // earlier could cancel A instead.
    ASSERT_TRUE(ledger.waitHeld());
    log.send("B", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 0.5}}));
    log.send("C", "readLottieFrame", Value(Value::Map{{"handle", decoder}, {"pos", 1.0}}));
    // A is held and C waits behind it, so the one answer that can arrive now is B's cancellation.
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(isCancel(*log.answer("B"))) << log.answer("B")->toDebugString();
    ledger.release();
    // waitFor takes the total number of answers, so 3 includes B's earlier one.
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"B", "A", "C"}));
    ASSERT_TRUE(log.answer("A")->isSuccess());
    ASSERT_TRUE(log.answer("C")->isSuccess());
    // The cancelled B carried no texture, which leaves two frames to release.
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
    // Taken before the destroy call is sent, so that the drop by one can be put down to that call.
    const std::size_t registered = channel_.plugin().handles().size();
    log.send("destroy", "destroyLottieDecoder", Value(decoder));
    // Only once the destroy call is stopping the decoder may the rendering finish, or the worker would go
    // on with the waiting request.
    for (int i = 0; i < 6000 && channel_.plugin().handles().size() != registered - 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The loop above gives up after 6000 waits of 5 ms, some 30 seconds. This assertion turns such
    // a timeout into a failure before the order of answers is judged.
    ASSERT_EQ(channel_.plugin().handles().size(), registered - 1);
    // The id leaving the registry does not by itself show that the decoder has been told to stop,
    // so the pause allows time for that step while the upload is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ledger.release();
    ASSERT_TRUE(log.waitFor(3));
    // The destroy answer comes last, so a caller that receives it has no frame answers of this
    // decoder still to come.
    EXPECT_EQ(log.order(), (std::vector<std::string>{"rendering", "waiting", "destroy"}));
    ASSERT_TRUE(log.answer("rendering")->isSuccess());
    EXPECT_TRUE(isCancel(*log.answer("waiting")));
    host_test::releaseFrame(log.answer("rendering")->value());
    // The id is gone.
    EXPECT_TRUE(isCancel(frame(decoder, Value(0.0))));
    // Size and length of a vanished id are answered with null, whereas a frame request is answered
    // with a cancellation.
    EXPECT_TRUE(call("readLottieSize", Value(decoder)).value().isNull());
    EXPECT_TRUE(call("readLottieDuration", Value(decoder)).value().isNull());
}

TEST_F(LottieService, DecodersOfOneFileRenderSideBySide) {
    // Two decoders are opened on one path and must get separate ids, each with its own waiting
    // slot.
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
        // The second decoder plays backwards, so the two mostly render different frames at the
        // same time: round 3 asks for 0.3 and 0.7.
        log.send("second", "readLottieFrame", Value(Value::Map{{"handle", second}, {"pos", 1 - i / 10.0}}));
        ASSERT_TRUE(log.waitFor(2 * (i + 1)));
    }
    // Two answers for each of the 10 rounds and no more; an extra answer would make the count
    // differ.
    ASSERT_EQ(log.arrived().size(), static_cast<std::size_t>(2 * kRounds));
    for (const auto& [label, response] : log.arrived()) {
        ASSERT_TRUE(response.isSuccess()) << label << ": " << response.toDebugString();
        host_test::releaseFrame(response.value());
    }
    destroy(first);
    destroy(second);
}

TEST_F(LottieService, FilesThatDoNotLoadAnswerNullAndNeverHoldTheHost) {
    // As many nested empty arrays as the nesting limit allows by itself; anything wrapped around
    // them goes over it.
    const std::string nested = [] {
        std::string deep;
        for (int i = 0; i < host::LottieJsonCheck::Limits{}.maxNesting; ++i)
            deep += '[';
        for (int i = 0; i < host::LottieJsonCheck::Limits{}.maxNesting; ++i)
            deep += ']';
        return deep;
    }();
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. A
    // loader that simply opened the path would hang instead of answering null.
    const std::filesystem::path fifo = files_.path() / "fifo.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A valid animation followed by kMaxFileBytes spaces, so its size alone is the reason to
    // refuse it.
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
        // Small files that would build huge trees or pictures, or read pictures from anywhere.
        write("laughs.json", precomps(7, 20)),
        // rlottie also takes whole numbers as asset ids.
        write("numeric_ids.json",
              [] {
                  std::string text = precomps(7, 20);
                  // Asset "a0" becomes the bare number 10 and "a6" becomes 16, while the
                  // references become the strings "10" to "16". The tree is as large as before, so
                  // a check that followed only string ids would miss it.
                  for (int level = 0; level < 7; ++level) {
                      const std::string n = std::to_string(level + 10);
                      for (const auto& [from, to] :
                           {std::pair(R"("id":"a)" + std::to_string(level) + "\"", R"("id":)" + n),
                            std::pair(R"("refId":"a)" + std::to_string(level) + "\"",
                                      R"("refId":")" + n + "\"")})
                          for (std::size_t at = text.find(from); at != std::string::npos;
                               at = text.find(from))
                              text.replace(at, from.size(), to);
                  }
                  return text;
              }()),
        write("cycle.json",
              precomps(3, 2).replace(precomps(3, 2).find(R"("refId":"a2")"), 12, R"("refId":"a0")")),
        write("repeater.json", repeated(R"({"a":0,"k":100000000})")),
        write("keyframed_repeater.json", repeated(R"({"a":1,"k":[{"t":0,"s":[2],"e":[1e9]},{"t":29}]})")),
        write("huge_picture.json", withPicture("data:image/png;base64," + base64(pngHeader(40000, 40000)))),
        write("linked_picture.json", withPicture("/etc/passwd")),
        write("gif_picture.json", withPicture("data:image/gif;base64,R0lGODlhAQABAAAAACw=")),
        (files_.path() / "a.json").string() + std::string("\0x", 2),
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path.substr(0, 200));
        // A refused file is a successful call with a null value, not an error.
        const MethodResponse response = call("createLottieDecoder", Value(path));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        EXPECT_TRUE(response.value().isNull()) << response.value().toDebugString();
    }
    // Within the limits the same kinds of animation load.
    for (const std::string& text :
         {precomps(3, 10), repeated(R"({"a":0,"k":30})"), withPicture(kSmallPng),
          Animation{.extra = ",\"x\":" + nested.substr(1, nested.size() - 2)}.json(),
          Animation{}.json() +
              std::string(host::LottieAnimation::kMaxFileBytes - Animation{}.json().size(), ' '),
          Animation{.w = 4096, .h = 16}.json()}) {
        // Some of these sit exactly on a limit: arrays nested maxNesting - 1 deep plus the
        // top-level object make maxNesting, and the padded text is kMaxFileBytes long. A check
        // that was off by one would refuse them.
        const std::int64_t decoder = open(write("fits" + std::to_string(++made_) + ".json", text));
        EXPECT_GT(decoder, 0);
        if (decoder != 0) destroy(decoder);
    }
}

TEST(LottieJsonCheck, AcceptsWellFormedJsonWithinTheNestingLimitOnly) {
    using host::LottieJsonCheck;
    // Objects and arrays both count as levels. The first text opens an object, an array and an
    // object, which makes 3; in the second the empty array under "b" is the fourth level and is
    // refused even though it holds nothing.
    const LottieJsonCheck::Limits three{.maxNesting = 3};
    EXPECT_TRUE(LottieJsonCheck::acceptable(R"({"a":[1,{"b":2}]})", three));
    EXPECT_FALSE(LottieJsonCheck::acceptable(R"({"a":[1,{"b":[]}]})", three));
    // Brackets inside strings, escaped quotes and escapes of every kind are text.
    EXPECT_TRUE(LottieJsonCheck::acceptable(R"({"a":"[[[[{{{{","b":"\"[[[[","c":"\\","d":"\u005b\n"})",
                                            LottieJsonCheck::Limits{.maxNesting = 1}));
    // Numbers in every JSON form, read independently of the C locale; literals.
    EXPECT_TRUE(LottieJsonCheck::acceptable("[0, -0, 1.5, -2e10, 3E-7, 1e999, -1e-999, true, false, null]"));
    // Ids written as numbers of any size.
    EXPECT_TRUE(
        LottieJsonCheck::acceptable(R"({"id":1e30,"layers":[{"refId":5}],"x":{"id":-1e999,"refId":-7.5}})"));
    // These use the default limits and are far too shallow to reach them, so they fail on form
    // alone: missing values, trailing commas, number forms JSON does not have, bad escapes, a raw
    // tab in a string, or text after the first value.
    for (const char* broken : {"",           " ",     "{",         "[1,]",        "{\"a\"}",
                               "{\"a\":1,}", "[01]",  "[1.]",      "[.5]",        "[+1]",
                               "[1e]",       "[\"a]", "[\"\\x\"]", "[\"\\u12\"]", "[\"tab\there\"]",
                               "[tru]",      "[NaN]", "{} {}",     "[1] x",       "{'a':1}",
                               "[1 2]"})
        EXPECT_FALSE(LottieJsonCheck::acceptable(broken)) << broken;
}

TEST_F(LottieService, HandlesThatNameNoLiveDecoderAnswerNullOrCancel) {
    // Ids are handed out from 1 upwards, so a fresh host is nowhere near this number.
    EXPECT_TRUE(call("readLottieSize", Value(424242)).value().isNull());
    EXPECT_TRUE(call("readLottieDuration", Value(424242)).value().isNull());
    EXPECT_TRUE(isCancel(frame(424242, Value(0.5))));
    // Destroying an id that was never handed out, zero included, is answered like any other
    // destroy.
    destroy(0);
    destroy(424242);
    // Reals are read as integers for the frame's handle.
    const std::int64_t decoder = open(Animation{});
    // The id is sent as a real and pos as a whole number, the reverse of the usual kinds, and the
    // frame must still be rendered.
    const MethodResponse response =
        call("readLottieFrame", Value(Value::Map{{"handle", static_cast<double>(decoder)}, {"pos", 1}}));
    ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
    host_test::releaseFrame(response.value());
    destroy(decoder);
    // The second destroy finds the id gone and still gets the ordinary null answer, so callers may
    // repeat it.
    destroy(decoder);
}

}  // namespace
