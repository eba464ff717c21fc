// Probing, thumbnails and decoder objects through the real channel on real media: MediaInfo against ffprobe,
// thumbnail sizes against the divider rule, frames against ffmpeg's own decode (read back through the
// media core), audio blocks against ffmpeg's samples, the single-slot rules of the decoder objects, and
// broken media. Every texture an answer carries is released and the ledger ends each test empty.
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <tuple>

#include "hostile_files.h"
#include "media/decode_handler.h"
#include "media_test_support.h"
#include "support/loop_runner.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using host_test::AnswerLog;
using host_test::isCancel;
using host_test::mediaPath;
using host_test::TextureLedger;
using Reads = host::DecodeHandler::Reads;

[[maybe_unused]] const auto* const g_mediaCore =
    ::testing::AddGlobalTestEnvironment(new host_test::MediaCore);

// Media this suite makes for itself, once.
struct Clips {
    host_test::TempDir dir;
    std::string stripes;  // 320 x 240, 30 fps, 60 frames, lossless: frame n shows n in binary as 8 stripes
    std::string red;      // 320 x 240 solid red, 1 s at 30 fps, with a tone
    std::string odd;      // 1281 x 721, 3 frames (FFV1, which keeps odd sizes)
    std::string pattern;  // 320 x 240, one lossless FFV1 frame of a test pattern (every plane differs by row)
    std::string oddPattern;  // the same at 320 x 241: the chroma planes have a line more than their textures
    std::string picture;     // 96 x 64 RGBA PNG of a test pattern
    std::string padded;      // the pattern at 330 x 240: the library's line sizes exceed the rows
    std::string paddedPicture;  // the picture at 94 x 64: its line size exceeds its row
    std::string damaged;        // clip.mov with garbage over the middle of its media data
    std::string cut;            // a fast-start copy of h264_720p.mp4 cut after 60 % of its bytes

    Clips() {
        stripes = (dir.path() / "stripes30.mp4").string();
        red = (dir.path() / "red.mp4").string();
        odd = (dir.path() / "odd.mkv").string();
        pattern = (dir.path() / "pattern.mkv").string();
        oddPattern = (dir.path() / "odd_pattern.mkv").string();
        picture = (dir.path() / "picture.png").string();
        padded = (dir.path() / "padded.mkv").string();
        paddedPicture = (dir.path() / "padded_picture.png").string();
        damaged = (dir.path() / "damaged.mov").string();
        cut = (dir.path() / "cut.mp4").string();
        EXPECT_TRUE(host_test::ffmpeg(
            {"-f", "lavfi", "-i",
             "color=c=black:s=320x240:r=30:d=2,format=yuv420p,"
             "geq=lum='if(mod(floor(N/pow(2,floor(X/40))),2),235,16)':cb=128:cr=128",
             "-c:v", "libx264", "-qp", "0", "-bf", "3", "-g", "30", "-pix_fmt", "yuv420p", stripes}));
        EXPECT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=320x240:r=30:d=1", "-f", "lavfi",
                                       "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-c:v",
                                       "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", red}));
        EXPECT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "color=c=black:s=1281x721:r=10,format=gray",
                                       "-frames:v", "3", "-c:v", "ffv1", "-pix_fmt", "yuv420p", odd}));
        // Tagged BT.709, the colour the service's YUV planes come in: the planes are the decode as it stands.
        for (const auto& [height, file] : {std::pair{"240", &pattern}, std::pair{"241", &oddPattern}})
            EXPECT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=rate=10:size=320x240", "-vf",
                                           std::string("scale=320:") + height, "-frames:v", "1", "-c:v",
                                           "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt709", *file}));
        EXPECT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=10", "-frames:v", "1",
                                       "-pix_fmt", "rgba", picture}));
        EXPECT_TRUE(
            host_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=rate=10:size=330x240", "-frames:v", "1", "-c:v",
                               "ffv1", "-pix_fmt", "yuv420p", "-colorspace", "bt709", padded}));
        EXPECT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=94x64:rate=10", "-frames:v", "1",
                                       "-pix_fmt", "rgba", paddedPicture}));
        std::filesystem::copy_file(mediaPath("clip.mov"), damaged);
        const std::uintmax_t size = std::filesystem::file_size(damaged);
        {
            std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(static_cast<std::streamoff>(size / 3));
            for (std::uintmax_t i = 0; i < size / 4; ++i)
                file.put(static_cast<char>((i * 7919) & 0xff));
        }
        const std::string whole = (dir.path() / "whole.mp4").string();
        EXPECT_TRUE(host_test::ffmpeg(
            {"-i", mediaPath("h264_720p.mp4"), "-c", "copy", "-movflags", "+faststart", whole}));
        std::filesystem::copy_file(whole, cut);
        std::filesystem::resize_file(cut, std::filesystem::file_size(whole) * 6 / 10);
    }
};

class MediaService : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!host_test::mediaDir().empty() && std::filesystem::exists(host_test::mediaDir()))
            clips_ = new Clips();
    }
    static void TearDownTestSuite() {
        delete clips_;
        clips_ = nullptr;
    }

    void SetUp() override {
        HOST_REQUIRE_MEDIA();
        liveBefore_ = TextureLedger::instance().live();
    }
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

    MethodResponse call(const std::string& method, Value argument) { return channel_.call(method, argument); }

    // The MediaInfo handle of a file (0 when it does not probe).
    std::int64_t probe(const std::string& path) {
        const MethodResponse info = call("parseMediaInfo", Value(path));
        const Value* handle = info.value().find("handle");
        return handle != nullptr ? handle->asInt() : 0;
    }
    // A decoder of the file's first stream of the kind (0 when none opens); a forward one is asked for with
    // the handle in a map beside "forward".
    std::int64_t openDecoder(const std::string& path, const char* method, Reads reads = Reads::AnyOrder) {
        const std::int64_t info = probe(path);
        const MethodResponse decoder =
            call(method, reads == Reads::Forward ? Value(Value::Map{{"handle", info}, {"forward", true}})
                                                 : Value(info));
        EXPECT_TRUE(decoder.isSuccess()) << decoder.toDebugString();
        if (!decoder.value().isInt()) return 0;
        const auto object = channel_.plugin().handles().find<host::DecodeHandler>(decoder.value().asInt());
        EXPECT_TRUE(object && object->reads() == reads) << "the decoder reads as it was asked for";
        return decoder.value().asInt();
    }
    MethodResponse readVideo(std::int64_t decoder, std::int64_t pts, std::int64_t format) {
        return call("readVideoFrame",
                    Value(Value::Map{{"handle", decoder}, {"pts", pts}, {"format", format}}));
    }
    MethodResponse readAudio(std::int64_t decoder, std::int64_t pts, std::int64_t duration) {
        return call("readAudioSamples",
                    Value(Value::Map{{"handle", decoder}, {"pts", pts}, {"duration", duration}}));
    }
    void destroy(std::int64_t decoder) {
        const MethodResponse done = call("destroyDecoder", Value(decoder));
        EXPECT_TRUE(done.isSuccess() && done.value().isNull()) << done.toDebugString();
    }
    // Waits until the registry holds `count` objects: a destroy call has taken its decoder out and is
    // stopping it on the platform thread.
    bool waitForRegistrySize(std::size_t count) {
        for (int i = 0; i < 6000; ++i) {
            if (channel_.plugin().handles().size() == count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    static inline Clips* clips_ = nullptr;
    std::size_t liveBefore_ = 0;
    host_test::TempDir logs_;
    host_test::HostChannel channel_{options(logs_.path())};
};

std::int64_t microseconds(const std::string& seconds) {
    return std::llround(std::stod(seconds) * 1e6);
}

// --- MediaInfo ------------------------------------------------------------------------------------------

enum class DurationCheck { Container, Decoded, Still };

struct ProbeCase {
    const char* file;
    DurationCheck duration;
};

TEST_F(MediaService, ParseMediaInfoMatchesFfprobe) {
    const ProbeCase cases[] = {
        {"h264_1080p.mp4", DurationCheck::Container},
        {"h264_720p.mp4", DurationCheck::Container},
        {"clip.mov", DurationCheck::Container},
        {"rotated90.mp4", DurationCheck::Container},
        {"unlisted_first.mkv", DurationCheck::Container},
        {"subrip.mkv", DurationCheck::Container},
        {"tone.wav", DurationCheck::Container},
        {"no_xing.mp3", DurationCheck::Decoded},
        {"tone.aac", DurationCheck::Decoded},
        {"photo.jpg", DurationCheck::Container},
        {"animated.gif", DurationCheck::Container},
        {"alpha.png", DurationCheck::Still},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = mediaPath(c.file);
        const MethodResponse response = call("parseMediaInfo", Value(path));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        const Value& info = response.value();
        for (const char* key : {"handle", "duration", "width", "height", "pixelFormat", "rotate",
                                "sampleAspectNum", "sampleAspectDen"}) {
            ASSERT_NE(info.find(key), nullptr) << key;
            EXPECT_TRUE(info.find(key)->isInt()) << key;
        }
        EXPECT_EQ(info.asMap().size(), 8u);
        EXPECT_GT(info.find("handle")->asInt(), 0);

        auto stream = host_test::ffprobe(path, "stream=width,height,pix_fmt", {"-select_streams", "v:0"});
        const auto side = host_test::ffprobe(path, "stream_side_data=rotation", {"-select_streams", "v:0"});
        const bool video = stream.count("width") != 0;
        const std::map<std::string, std::int64_t> codes = {{"rgba", 1}, {"yuv420p", 2}, {"nv12", 3}};
        const std::int64_t pixelFormat =
            video && codes.count(stream["pix_fmt"]) ? codes.at(stream["pix_fmt"]) : 0;
        // ffprobe gives the display matrix's counter-clockwise angle; MediaInfo the clockwise one in [0,
        // 360).
        const double rotation =
            side.count("rotation") ? std::fmod(360.0 - std::stod(side.at("rotation")), 360.0) : 0;
        EXPECT_EQ(info.find("width")->asInt(), video ? std::stoll(stream["width"]) : 0);
        EXPECT_EQ(info.find("height")->asInt(), video ? std::stoll(stream["height"]) : 0);
        EXPECT_EQ(info.find("pixelFormat")->asInt(), pixelFormat) << stream["pix_fmt"];
        EXPECT_EQ(info.find("rotate")->asInt(), std::lround(rotation));

        const auto format = host_test::ffprobe(path, "format=duration");
        const std::int64_t duration = info.find("duration")->asInt();
        switch (c.duration) {
            case DurationCheck::Container:
                EXPECT_NEAR(duration, microseconds(format.at("duration")), 1);
                break;
            case DurationCheck::Decoded:  // ffprobe estimates from the bit rate; the library decodes to the
                                          // end
                EXPECT_NEAR(duration, microseconds(format.at("duration")), 50'000);
                break;
            case DurationCheck::Still:  // a single picture without a length shows for one 25 fps frame
                EXPECT_EQ(duration, 40'000);
                break;
        }
    }
    // The rotated fixture really is rotated.
    EXPECT_NE(call("parseMediaInfo", Value(mediaPath("rotated90.mp4"))).value().find("rotate")->asInt(), 0);
}

// The first video stream's pixel shape as ffprobe reads it, wherever the file keeps it (the H.264 or MPEG-2
// stream's own, or the MP4 container's over a square stream); the size stays the stored one. A file without
// video sends the unknown 0/1.
TEST_F(MediaService, ParseMediaInfoSendsTheSampleAspectAsFfprobeReadsIt) {
    struct Case {
        const char* file;
        std::vector<std::string> make;  // the ffmpeg arguments before the output path
        std::int64_t num, den, width;
    };
    const std::vector<std::string> pal = {"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25:duration=0.2"};
    const auto with = [&pal](std::vector<std::string> encode) {
        std::vector<std::string> arguments = pal;
        arguments.insert(arguments.end(), encode.begin(), encode.end());
        return arguments;
    };
    host_test::TempDir dir;
    const std::string square = (dir.path() / "square.mp4").string();
    const std::vector<Case> cases = {
        {"square.mp4", with({"-c:v", "libx264", "-pix_fmt", "yuv420p"}), 1, 1, 720},
        {"pal43.mp4", with({"-vf", "setsar=16/15", "-c:v", "libx264", "-pix_fmt", "yuv420p"}), 16, 15, 720},
        {"pal169.mkv", with({"-vf", "setsar=64/45", "-c:v", "libx264", "-pix_fmt", "yuv420p"}), 64, 45, 720},
        {"dvd.mpg", with({"-c:v", "mpeg2video", "-aspect", "16:9"}), 64, 45, 720},
        {"hdv.mp4", with({"-vf", "scale=1440:1080,setsar=4/3", "-c:v", "libx264", "-pix_fmt", "yuv420p"}), 4,
         3, 1440},
        {"boxed.mp4", {"-i", square, "-c", "copy", "-aspect", "4:3"}, 16, 15, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = (dir.path() / c.file).string();
        std::vector<std::string> arguments = c.make;
        arguments.push_back(path);
        ASSERT_TRUE(host_test::ffmpeg(arguments));
        const std::string read = host_test::ffprobe(path, "stream=sample_aspect_ratio",
                                                    {"-select_streams", "v:0"})["sample_aspect_ratio"];
        ASSERT_EQ(read, std::to_string(c.num) + ":" + std::to_string(c.den)) << "the fixture's own aspect";
        const MethodResponse response = call("parseMediaInfo", Value(path));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        const Value& info = response.value();
        ASSERT_TRUE(info.find("sampleAspectNum") && info.find("sampleAspectDen")) << info.toDebugString();
        const std::int64_t num = info.find("sampleAspectNum")->asInt();
        const std::int64_t den = info.find("sampleAspectDen")->asInt();
        EXPECT_GT(den, 0);
        EXPECT_EQ(num * c.den, den * c.num) << num << ":" << den;
        EXPECT_EQ(info.find("width")->asInt(), c.width);
        EXPECT_EQ(info.find("height")->asInt(), c.width == 1440 ? 1080 : 576);
    }
    const MethodResponse tone = call("parseMediaInfo", Value(mediaPath("tone.wav")));
    ASSERT_TRUE(tone.isSuccess()) << tone.toDebugString();
    ASSERT_TRUE(tone.value().find("sampleAspectNum") && tone.value().find("sampleAspectDen"));
    EXPECT_EQ(tone.value().find("sampleAspectNum")->asInt(), 0);
    EXPECT_EQ(tone.value().find("sampleAspectDen")->asInt(), 1);
}

TEST_F(MediaService, AFileKeepsItsHandleAndFilesThatDoNotProbeAnswerNull) {
    const std::int64_t first = probe(mediaPath("clip.mov"));
    EXPECT_GT(first, 0);
    EXPECT_EQ(probe(mediaPath("clip.mov")), first);
    EXPECT_NE(probe(mediaPath("tone.wav")), first);

    host_test::TempDir dir;
    for (const std::string& path :
         {mediaPath("truncated.mp4"), mediaPath("empty.mp4"), mediaPath("text.mp4"), mediaPath("missing.mp4"),
          dir.path().string(), std::string(), mediaPath("clip.mov") + std::string("\0x", 2)}) {
        SCOPED_TRACE(path);
        const MethodResponse info = call("parseMediaInfo", Value(path));
        ASSERT_TRUE(info.isSuccess()) << info.toDebugString();
        EXPECT_TRUE(info.value().isNull()) << info.value().toDebugString();
        const MethodResponse thumbnail = call("readThumbnail", Value(path));
        ASSERT_TRUE(thumbnail.isSuccess()) << thumbnail.toDebugString();
        EXPECT_TRUE(thumbnail.value().isNull());
    }
}

// A project names what it likes as media: a FIFO (whose open waits for a writer for good), a link to one, a
// device that never ends, network addresses (a request to wherever the file says, here a server that never
// answers), and a name in the working folder that the library would read as a protocol and an address. None
// is opened: each answers null at once and nothing reaches the server.
TEST_F(MediaService, OnlyLocalRegularFilesAreOpened) {
    test_tools::SilentServer server;
    ASSERT_TRUE(server.ok());
    host_test::TempDir dir;
    const std::string fifo = (dir.path() / "clip.mp4").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, dir.path() / "link.mp4");
    std::filesystem::create_symlink("/dev/zero", dir.path() / "zero.mp4");
    const std::string address = "tcp:127.0.0.1:" + std::to_string(server.port());
    std::ofstream(dir.path() / address) << "not media";
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    for (const std::string& path :
         {fifo, (dir.path() / "link.mp4").string(), (dir.path() / "zero.mp4").string(),
          server.url("/clip.mp4"), "tcp://127.0.0.1:" + std::to_string(server.port()), address}) {
        for (const char* method : {"parseMediaInfo", "readThumbnail"}) {
            SCOPED_TRACE(path + " " + method);
            MethodResponse answer = MethodResponse::success(Value(true));
            const bool rescued = test_tools::neededRescue([&] { answer = call(method, Value(path)); },
                                                          [&] {
                                                              test_tools::openFifoWriter(fifo);
                                                              server.release();
                                                          },
                                                          std::chrono::seconds(5));
            EXPECT_FALSE(rescued) << "the call waited until the watchdog ended its read";
            ASSERT_TRUE(answer.isSuccess()) << answer.toDebugString();
            EXPECT_TRUE(answer.value().isNull()) << answer.value().toDebugString();
        }
    }
    std::filesystem::current_path(previous);
    EXPECT_EQ(server.connections(), 0) << "a request left for the address a project named";
}

TEST_F(MediaService, DecodersOpenOnStreamsOfTheirKindOnlyAndHandlesAreCheckedByKind) {
    const struct {
        std::string file;
        bool audio, video;
    } cases[] = {{mediaPath("tone.wav"), true, false},
                 {mediaPath("photo.jpg"), false, true},
                 {mediaPath("unlisted_first.mkv"), true, true},
                 {clips_->odd, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::int64_t audio = openDecoder(c.file, "createAudioDecoder");
        const std::int64_t video = openDecoder(c.file, "createVideoDecoder");
        EXPECT_EQ(audio != 0, c.audio);
        EXPECT_EQ(video != 0, c.video);
        if (audio != 0) destroy(audio);
        if (video != 0) destroy(video);
    }
    // An id that is no MediaInfo handle (unknown, 0, or a decoder's) opens nothing.
    const std::int64_t decoder = openDecoder(mediaPath("clip.mov"), "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    for (const std::int64_t id : {std::int64_t{0}, std::int64_t{987654}, decoder}) {
        for (const char* method : {"createAudioDecoder", "createVideoDecoder"}) {
            for (const Value& argument : {Value(id), Value(Value::Map{{"handle", id}, {"forward", true}})}) {
                const MethodResponse none = call(method, argument);
                EXPECT_TRUE(none.isSuccess() && none.value().isNull())
                    << method << " " << argument.toDebugString();
            }
        }
    }
    // "forward" is optional: absent, false or of another kind, the decoder is the ordinary one.
    const std::int64_t info = probe(mediaPath("clip.mov"));
    for (const Value& forward : {Value(), Value(false), Value(1), Value("true")}) {
        Value::Map argument{{"handle", info}};
        if (!forward.isNull()) argument["forward"] = forward;
        const MethodResponse made = call("createVideoDecoder", Value(argument));
        ASSERT_TRUE(made.isSuccess() && made.value().isInt()) << made.toDebugString();
        const auto object = channel_.plugin().handles().find<host::DecodeHandler>(made.value().asInt());
        ASSERT_TRUE(object);
        EXPECT_EQ(object->reads(), Reads::AnyOrder) << forward.toDebugString();
        destroy(made.value().asInt());
    }
    // Destroying twice, 0 or an unknown id answers null.
    destroy(decoder);
    destroy(decoder);
    destroy(0);
    destroy(987654);
    // A decoder id is never a MediaInfo handle's: destroying one leaves the record usable.
    destroy(info);
    const std::int64_t again = openDecoder(mediaPath("clip.mov"), "createVideoDecoder");
    EXPECT_GT(again, 0);
    destroy(again);
}

// --- thumbnails -----------------------------------------------------------------------------------------

// The divider of a thumbnail: the smallest d with width / d <= 100, one less when width / d < 50 (d >= 2);
// then from that d the smallest with height / d <= 80, one less when height / d < 40. A picture divided by
// d >= 2 is width / d rounded up to a multiple of 16 wide and height / d rounded up to an even number high.
std::pair<int, int> thumbnailSize(int width, int height) {
    int d = 1;
    while (width / d > 100)
        ++d;
    if (d >= 2 && width / d < 50) --d;
    while (height / d > 80)
        ++d;
    if (d >= 2 && height / d < 40) --d;
    if (d < 2) return {width, height};
    return {(width / d + 15) / 16 * 16, (height / d + 1) / 2 * 2};
}

TEST_F(MediaService, ThumbnailsAreRgbaRowsReducedByTheDividerRule) {
    EXPECT_EQ(thumbnailSize(320, 240), std::make_pair(80, 60));
    EXPECT_EQ(thumbnailSize(1920, 1080), std::make_pair(96, 54));
    EXPECT_EQ(thumbnailSize(1280, 720), std::make_pair(112, 56));  // divider 13: 98 x 55
    EXPECT_EQ(thumbnailSize(64, 48), std::make_pair(64, 48));
    for (const std::string& path : {mediaPath("h264_1080p.mp4"), mediaPath("h264_720p.mp4"),
                                    mediaPath("clip.mov"), mediaPath("photo.jpg"), mediaPath("animated.gif"),
                                    mediaPath("alpha.png"), clips_->odd, clips_->red}) {
        SCOPED_TRACE(path);
        auto stream = host_test::ffprobe(path, "stream=width,height", {"-select_streams", "v:0"});
        const auto [width, height] = thumbnailSize(std::stoi(stream["width"]), std::stoi(stream["height"]));
        const MethodResponse response = call("readThumbnail", Value(path));
        ASSERT_TRUE(response.isSuccess()) << response.toDebugString();
        const Value& thumbnail = response.value();
        ASSERT_TRUE(thumbnail.isMap()) << thumbnail.toDebugString();
        EXPECT_EQ(thumbnail.asMap().size(), 4u);
        EXPECT_EQ(thumbnail.find("width")->asInt(), width);
        EXPECT_EQ(thumbnail.find("height")->asInt(), height);
        const std::int64_t stride = thumbnail.find("stride")->asInt();
        EXPECT_GE(stride, 4 * width);
        ASSERT_TRUE(thumbnail.find("pixel")->isBytes());
        EXPECT_EQ(static_cast<std::int64_t>(thumbnail.find("pixel")->asBytes().size()), stride * height);
    }
    // R, G, B, A in that order: a red clip gives red, opaque pixels.
    const Value red = call("readThumbnail", Value(clips_->red)).value();
    const Bytes& pixel = red.find("pixel")->asBytes();
    const std::size_t centre = static_cast<std::size_t>(30 * red.find("stride")->asInt() + 40 * 4);
    EXPECT_GT(pixel.at(centre), 230);
    EXPECT_LT(pixel.at(centre + 1), 30);
    EXPECT_LT(pixel.at(centre + 2), 30);
    EXPECT_EQ(pixel.at(centre + 3), 255);
    // No video: no picture.
    EXPECT_TRUE(call("readThumbnail", Value(mediaPath("tone.wav"))).value().isNull());
}

// Probes and thumbnails run beside each other off the platform thread: calls made together are all answered,
// each with its own file's answer as a call alone gives it, and first probes of one path made at once answer
// one handle.
TEST_F(MediaService, ProbesAndThumbnailsCalledTogetherAnswerEachItsOwnFile) {
    host_test::TempDir dir;
    // Fresh names, so that no probe of them is in the library's cache yet.
    std::vector<std::string> paths;
    for (const char* name : {"h264_720p.mp4", "clip.mov", "tone.wav", "photo.jpg", "animated.gif"}) {
        paths.push_back((dir.path() / (std::string("fresh_") + name)).string());
        std::filesystem::copy_file(mediaPath(name), paths.back());
    }
    constexpr int kProbesEach = 2;
    std::map<std::string, std::vector<MethodResponse>> probes;
    std::map<std::string, MethodResponse> thumbnails;
    std::size_t answers = 0;
    const std::size_t expected = paths.size() * (kProbesEach + 1);
    const auto answered = [&] {
        if (++answers == expected) channel_.finish();
    };
    ASSERT_TRUE(channel_.run(
        [&] {
            for (const std::string& path : paths) {
                for (int i = 0; i < kProbesEach; ++i)
                    channel_.ui().invokeMethod("parseMediaInfo", Value(path),
                                               [&, path](const MethodResponse& r) {
                                                   probes[path].push_back(r);
                                                   answered();
                                               });
                channel_.ui().invokeMethod("readThumbnail", Value(path), [&, path](const MethodResponse& r) {
                    thumbnails.emplace(path, r);
                    answered();
                });
            }
        },
        std::chrono::seconds(120)))
        << answers << " of " << expected << " answers";
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        ASSERT_EQ(probes[path].size(), static_cast<std::size_t>(kProbesEach));
        const MethodResponse alone = call("parseMediaInfo", Value(path));
        ASSERT_TRUE(alone.isSuccess() && alone.value().isMap()) << alone.toDebugString();
        EXPECT_GT(alone.value().find("handle")->asInt(), 0);
        for (const MethodResponse& probe : probes[path])
            EXPECT_EQ(probe.value(), alone.value()) << probe.toDebugString();
        const MethodResponse thumbnail = call("readThumbnail", Value(path));
        ASSERT_TRUE(thumbnails.count(path));
        EXPECT_EQ(thumbnails.at(path).value(), thumbnail.value());
        EXPECT_EQ(thumbnail.value().isNull(), path.ends_with("tone.wav"));
    }
}

// --- video frames ---------------------------------------------------------------------------------------

TEST_F(MediaService, FrameAnswersCarryOneRgbaOrThreeYuvTexturesOfTheirPlaneSizes) {
    const std::int64_t decoder = openDecoder(clips_->red, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();

    const MethodResponse rgba = readVideo(decoder, 500, 1);
    ASSERT_TRUE(rgba.isSuccess()) << rgba.toDebugString();
    EXPECT_EQ(rgba.value(), Value(Value::Map{{"width", 320},
                                             {"height", 240},
                                             {"pixelFormat", 1},
                                             {"texture0", rgba.value().find("texture0")->asInt()}}));
    const auto upload = ledger.upload(rgba.value().find("texture0")->asInt());
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->format, 0);
    EXPECT_EQ(upload->width, 320u);
    EXPECT_EQ(upload->height, 240u);
    EXPECT_GE(upload->stride, 320u * 4);
    if (host_test::MediaCore::available()) {
        // The bytes are R, G, B, A: red stays red.
        void* texture = host_test::texturePointer(rgba.value().find("texture0")->asInt());
        const std::size_t centre = 120 * 320 + 160;
        EXPECT_GT(host_test::readChannel(texture, 320, 240, 0).at(centre), 230);
        EXPECT_LT(host_test::readChannel(texture, 320, 240, 1).at(centre), 25);
        EXPECT_LT(host_test::readChannel(texture, 320, 240, 2).at(centre), 25);
        EXPECT_EQ(host_test::readChannel(texture, 320, 240, 3).at(centre), 255);
    }
    host_test::releaseFrame(rgba.value());

    // Every code but 1 and 3 asks for YUV 4:2:0; the low 32 bits of a wider value are the code.
    for (const std::int64_t format :
         {std::int64_t{2}, std::int64_t{0}, std::int64_t{7}, std::int64_t{-1}, (std::int64_t{1} << 32) + 2}) {
        SCOPED_TRACE(format);
        const MethodResponse yuv = readVideo(decoder, 500, format);
        ASSERT_TRUE(yuv.isSuccess()) << yuv.toDebugString();
        const Value& frame = yuv.value();
        EXPECT_EQ(frame.asMap().size(), 6u);
        EXPECT_EQ(frame.find("pixelFormat")->asInt(), 2);
        EXPECT_EQ(frame.find("width")->asInt(), 320);
        EXPECT_EQ(frame.find("height")->asInt(), 240);
        const auto luma = ledger.upload(frame.find("texture0")->asInt());
        const auto u = ledger.upload(frame.find("texture1")->asInt());
        const auto v = ledger.upload(frame.find("texture2")->asInt());
        ASSERT_TRUE(luma && u && v);
        EXPECT_EQ(std::make_tuple(luma->format, luma->width, luma->height), std::make_tuple(2, 320u, 240u));
        EXPECT_EQ(std::make_tuple(u->format, u->width, u->height), std::make_tuple(2, 160u, 120u));
        EXPECT_EQ(std::make_tuple(v->format, v->width, v->height), std::make_tuple(2, 160u, 120u));
        host_test::releaseFrame(frame);
    }

    // NV12 is decoded but not answered; nothing is made for it.
    const std::size_t live = ledger.live();
    const MethodResponse nv12 = readVideo(decoder, 500, 3);
    EXPECT_TRUE(nv12.isError());
    EXPECT_EQ(nv12.errorCode(), "Failed");
    EXPECT_EQ(nv12.errorMessage(), std::optional<std::string>("Unsupported decoded pixel format"));
    EXPECT_EQ(ledger.live(), live);
    // The decoder stays usable after a failure.
    const MethodResponse after = readVideo(decoder, 0, 2);
    ASSERT_TRUE(after.isSuccess()) << after.toDebugString();
    host_test::releaseFrame(after.value());
    destroy(decoder);
}

// Each plane reaches the media core as the library keeps it, top row first with the library's line size
// (which holds the 641 chroma samples of a row here), never copied whole on the way.
TEST_F(MediaService, OddPicturesGetChromaTexturesOfHalfTheSizeRoundedDownInPackedRows) {
    const std::int64_t decoder = openDecoder(clips_->odd, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    const MethodResponse yuv = readVideo(decoder, 0, 2);
    ASSERT_TRUE(yuv.isSuccess()) << yuv.toDebugString();
    EXPECT_EQ(yuv.value().find("width")->asInt(), 1281);
    EXPECT_EQ(yuv.value().find("height")->asInt(), 721);
    auto& ledger = TextureLedger::instance();
    const auto luma = ledger.upload(yuv.value().find("texture0")->asInt());
    const auto u = ledger.upload(yuv.value().find("texture1")->asInt());
    ASSERT_TRUE(luma && u);
    EXPECT_EQ(std::make_pair(luma->width, luma->height), std::make_pair(1281u, 721u));
    EXPECT_EQ(std::make_pair(u->width, u->height), std::make_pair(640u, 360u));
    EXPECT_GE(luma->stride, 1281u);
    EXPECT_GE(u->stride, 641u);
    EXPECT_EQ(luma->stride % 16, 0u);  // the library's aligned line size, not a packed row
    EXPECT_FALSE(luma->bottomUp || u->bottomUp);
    host_test::releaseFrame(yuv.value());
    destroy(decoder);
}

// Every plane read back through a drawn item against the command line's decode, upright and unshifted: Y,
// U and V, also of an odd height (chroma textures of half the height rounded down: the decode's top lines of
// its chroma planes), and RGBA from an RGBA picture. The same planes upside down differ widely: the pattern
// shows which way up it is.
TEST_F(MediaService, FramePlanesReadBackUprightAgainstTheCommandLineDecode) {
    HOST_REQUIRE_MEDIA_CORE();
    struct Plane {
        const char* key;
        int channel;
        int width, height;   // of the texture
        std::size_t offset;  // of the plane in the decode
        int stride;          // of the plane's rows in the decode
    };
    struct Case {
        std::string path;
        std::int64_t format;
        const char* pixFmt;  // of the command line's decode
        int bytesPerPixel;
        std::vector<Plane> planes;
    };
    // The read-back draws into a raw output, which keeps only even sizes 1:1: the odd picture's luma is
    // left to the even one, its chroma textures (160 x 120) are read.
    constexpr int kW = 320, kH = 240, kCw = kW / 2, kCh = kH / 2, kOddCh = (kH + 2) / 2;
    constexpr std::size_t kY = std::size_t{kW} * kH, kOddY = kY + kW;
    const Case cases[] = {
        {clips_->pattern,
         2,
         "yuv420p",
         1,
         {{"texture0", 0, kW, kH, 0, kW},
          {"texture1", 0, kCw, kCh, kY, kCw},
          {"texture2", 0, kCw, kCh, kY + std::size_t{kCw} * kCh, kCw}}},
        {clips_->oddPattern,
         2,
         "yuv420p",
         1,
         {{"texture1", 0, kCw, kCh, kOddY, kCw},
          {"texture2", 0, kCw, kCh, kOddY + std::size_t{kCw} * kOddCh, kCw}}},
        {clips_->picture,
         1,
         "rgba",
         4,
         {{"texture0", 0, 96, 64, 0, 96 * 4},
          {"texture0", 1, 96, 64, 1, 96 * 4},
          {"texture0", 2, 96, 64, 2, 96 * 4}}},
        // Rows shorter than the library's line sizes: its padding must not shift the rows below.
        {clips_->padded, 2, "yuv420p", 1, {{"texture0", 0, 330, 240, 0, 330}}},
        {clips_->paddedPicture,
         1,
         "rgba",
         4,
         {{"texture0", 0, 94, 64, 0, 94 * 4},
          {"texture0", 1, 94, 64, 1, 94 * 4},
          {"texture0", 2, 94, 64, 2, 94 * 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<std::string> raw =
            host_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", c.path, "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", c.pixFmt, "-"});
        ASSERT_TRUE(raw);
        const auto* decode = reinterpret_cast<const std::uint8_t*>(raw->data());
        const std::int64_t decoder = openDecoder(c.path, "createVideoDecoder");
        ASSERT_GT(decoder, 0);
        const MethodResponse frame = readVideo(decoder, 0, c.format);
        ASSERT_TRUE(frame.isSuccess()) << frame.toDebugString();
        for (const Plane& plane : c.planes) {
            SCOPED_TRACE(::testing::Message() << plane.key << " channel " << plane.channel);
            const std::vector<std::uint8_t> got =
                host_test::readChannel(host_test::texturePointer(frame.value().find(plane.key)->asInt()),
                                       plane.width, plane.height, plane.channel);
            ASSERT_EQ(got.size(), static_cast<std::size_t>(plane.width) * plane.height);
            int upright = 0, upsideDown = 0;
            for (int y = 0; y < plane.height; ++y) {
                for (int x = 0; x < plane.width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(x) * c.bytesPerPixel;
                    const int value = got[static_cast<std::size_t>(y) * plane.width + x];
                    const auto source = [&](int row) {
                        return static_cast<int>(
                            decode[plane.offset + static_cast<std::size_t>(row) * plane.stride + at]);
                    };
                    upright = std::max(upright, std::abs(value - source(y)));
                    upsideDown = std::max(upsideDown, std::abs(value - source(plane.height - 1 - y)));
                }
            }
            EXPECT_LE(upright, 2);
            EXPECT_GT(upsideDown, 40);
        }
        host_test::releaseFrame(frame.value());
        destroy(decoder);
    }
}

// Frame n of the stripes clip shows n in binary: stripe i (40 pixels wide) is bright when bit i is set.
int stripeNumber(const std::vector<std::uint8_t>& luma, int width) {
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (luma.at(static_cast<std::size_t>(120 * width + bit * 40 + 20)) > 128) n |= 1 << bit;
    return n;
}

TEST_F(MediaService, AThirtyFpsClipReadAtEveryGridTimeGivesEverySourceFrameOnce) {
    HOST_REQUIRE_MEDIA_CORE();
    constexpr int kWidth = 320, kHeight = 240, kFrames = 60;
    constexpr std::size_t kPicture = kWidth * kHeight;
    // ffmpeg's decode of the clip: its luma planes in presentation order.
    const std::optional<std::string> raw =
        host_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", clips_->stripes, "-f", "rawvideo",
                               "-pix_fmt", "yuv420p", "-"});
    ASSERT_TRUE(raw);
    const std::size_t frameBytes = kPicture * 3 / 2;
    ASSERT_EQ(raw->size(), frameBytes * kFrames);
    std::vector<std::vector<std::uint8_t>> reference;
    for (int n = 0; n < kFrames; ++n) {
        const auto* start = reinterpret_cast<const std::uint8_t*>(raw->data()) + n * frameBytes;
        reference.emplace_back(start, start + kPicture);
        ASSERT_EQ(stripeNumber(reference.back(), kWidth), n) << "the clip's frame " << n;
    }

    // Also a forward decoder (the export's), whose library worker keeps fewer frames than it fetches and
    // decodes ahead of a run would need if it dropped the ones still to come.
    for (const Reads reads : {Reads::AnyOrder, Reads::Forward}) {
        SCOPED_TRACE(reads == Reads::Forward ? "forward" : "any order");
        const std::int64_t decoder = openDecoder(clips_->stripes, "createVideoDecoder", reads);
        ASSERT_GT(decoder, 0);
        std::vector<int> shown;
        for (int n = 0; n < kFrames; ++n) {
            const std::int64_t grid = n * 1000 / 30;  // 0, 33, 66, 100, 133, ...
            const MethodResponse frame = readVideo(decoder, grid, 2);
            ASSERT_TRUE(frame.isSuccess()) << grid << ": " << frame.toDebugString();
            const std::vector<std::uint8_t> luma = host_test::readChannel(
                host_test::texturePointer(frame.value().find("texture0")->asInt()), kWidth, kHeight, 0);
            host_test::releaseFrame(frame.value());
            ASSERT_EQ(luma.size(), kPicture);
            shown.push_back(stripeNumber(luma, kWidth));
            int worst = 0;
            for (std::size_t i = 0; i < kPicture; ++i)
                worst = std::max(worst, std::abs(luma[i] - reference[static_cast<std::size_t>(n)][i]));
            EXPECT_LE(worst, 2) << "grid time " << grid << " against ffmpeg's frame " << n;
        }
        std::vector<int> expected(kFrames);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(shown, expected);
        destroy(decoder);
    }
}

// A forward audio decoder keeps about two seconds of frames: a run of 20 ms blocks over six seconds of AAC
// (some 260 frames) answers the very bytes of a decoder that keeps 500.
TEST_F(MediaService, AForwardAudioDecoderAnswersARunOfBlocksAsTheOrdinaryOne) {
    const host_test::TempDir dir;
    const std::string tone = (dir.path() / "tone6.m4a").string();
    ASSERT_TRUE(host_test::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=44100:duration=6",
                                   "-c:a", "aac", "-ac", "2", tone}));
    std::vector<std::string> answers[2];
    const Reads reads[2] = {Reads::AnyOrder, Reads::Forward};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        const std::int64_t decoder = openDecoder(tone, "createAudioDecoder", reads[k]);
        ASSERT_GT(decoder, 0);
        for (std::int64_t pts = 0; pts < 6000; pts += 20) {
            const MethodResponse block = readAudio(decoder, pts, 20);
            ASSERT_TRUE(block.isSuccess()) << pts << ": " << block.toDebugString();
            const embedder::Bytes& bytes = block.value().asBytes();
            answers[k].emplace_back(bytes.begin(), bytes.end());
        }
        destroy(decoder);
    }
    ASSERT_EQ(answers[0].size(), answers[1].size());
    for (std::size_t i = 0; i < answers[0].size(); ++i)
        ASSERT_EQ(answers[0][i], answers[1][i]) << "block at " << i * 20 << " ms";
    // Not silence: the blocks carry the tone.
    EXPECT_NE(answers[0][100], std::string(answers[0][100].size(), '\0'));
}

// The stripes clip joined to Opus in Matroska, whose pre-skip puts the file's start 7 ms before 0 while the
// pictures begin at their own 0: requests count from the file's start, so a picture begins 7 ms later on the
// request time line than its own timestamp says. A run of reads, one each millisecond (the object fetches
// ahead all along), must show at every millisecond the picture that ffmpeg's decode shows there.
TEST_F(MediaService, AFileThatStartsBeforeZeroShowsEachPictureFromItsOwnTimeOnTheFilesTimeLine) {
    HOST_REQUIRE_MEDIA_CORE();
    constexpr int kWidth = 320;
    const host_test::TempDir dir;
    const std::string opus = (dir.path() / "tone.ogg").string();
    const std::string joined = (dir.path() / "stripes_opus.mkv").string();
    ASSERT_TRUE(host_test::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=523:sample_rate=48000:duration=2", "-c:a", "libopus", opus}));
    // The muxer moves the file forward by the pre-skip; the video's offset brings its first picture to 0.
    ASSERT_TRUE(host_test::ffmpeg({"-itsoffset", "-0.007", "-i", clips_->stripes, "-i", opus, "-map", "0:v",
                                   "-map", "1:a", "-c", "copy", joined}));
    const auto format = host_test::ffprobe(joined, "format=start_time");
    ASSERT_EQ(format.count("start_time"), 1u);
    ASSERT_LT(std::stod(format.at("start_time")), 0.0) << "the file starts before 0";
    // ffmpeg's decode: when each picture begins on its time line (microseconds from the file's start).
    const std::optional<std::string> crc =
        host_test::runProgram({"ffmpeg", "-v", "error", "-nostdin", "-i", joined, "-map", "0:v", "-fps_mode",
                               "passthrough", "-enc_time_base", "1:1000000", "-f", "framecrc", "-"});
    ASSERT_TRUE(crc);
    std::vector<std::int64_t> begins;
    std::istringstream lines(*crc);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string stream, dts, pts;
        std::getline(fields, stream, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, pts, ',');
        begins.push_back(std::stoll(pts));
    }
    ASSERT_EQ(begins.size(), 60u);
    ASSERT_GT(begins[0], 0) << "the first picture begins after the file's start";

    const std::int64_t decoder = openDecoder(joined, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    std::ostringstream wrong;
    int checked = 0, misses = 0;
    for (std::int64_t ms = 0; ms < 700; ++ms) {
        const MethodResponse frame = readVideo(decoder, ms, 2);
        ASSERT_TRUE(frame.isSuccess()) << ms << ": " << frame.toDebugString();
        const std::vector<std::uint8_t> luma = host_test::readChannel(
            host_test::texturePointer(frame.value().find("texture0")->asInt()), kWidth, 240, 0);
        host_test::releaseFrame(frame.value());
        // A read whose last microsecond lies within a millisecond of a picture's beginning is left out:
        // there the rounding to the clip's time base decides.
        const std::int64_t end = ms * 1000 + 999;
        if (std::any_of(begins.begin(), begins.end(),
                        [&](std::int64_t b) { return std::abs(b - end) < 1000; }))
            continue;
        int shown = 0;
        while (shown + 1 < static_cast<int>(begins.size()) &&
               begins[static_cast<std::size_t>(shown) + 1] <= end)
            ++shown;
        ++checked;
        if (stripeNumber(luma, kWidth) != shown) {
            ++misses;
            wrong << " " << ms << " ms: " << stripeNumber(luma, kWidth) << " for " << shown << ";";
        }
    }
    EXPECT_EQ(misses, 0) << "of " << checked << " reads:" << wrong.str();
    destroy(decoder);
}

// While a run of reads goes on, the decoder object has the next picture fetched ahead; whatever the reads do
// next, each answer must still be the library's picture for its own time, in its own format.
TEST_F(MediaService, ReadsThatLeaveARunStillGetThePictureOfTheirOwnTimeAndFormat) {
    HOST_REQUIRE_MEDIA_CORE();
    constexpr int kWidth = 320, kHeight = 240, kLast = 59;
    struct Read {
        std::int64_t pts;
        std::int64_t format;
    };
    const auto grid = [](double fps, int from, int count, std::int64_t format) {
        std::vector<Read> reads;
        for (int n = from; n < from + count; ++n)
            reads.push_back({static_cast<std::int64_t>(n * 1000 / fps), format});
        return reads;
    };
    const auto join = [](std::vector<std::vector<Read>> parts) {
        std::vector<Read> reads;
        for (const auto& part : parts)
            reads.insert(reads.end(), part.begin(), part.end());
        return reads;
    };
    const std::vector<std::pair<const char*, std::vector<Read>>> cases = {
        {"a 60 fps timeline (every picture twice)", grid(60, 0, 40, 2)},
        {"a 24 fps timeline (pictures skipped)", grid(24, 0, 30, 2)},
        {"a run, a jump back into it, on again", join({grid(30, 0, 8, 2), {{500, 2}}, grid(30, 2, 6, 2)})},
        {"a run, a jump past the fetched picture, on again",
         join({grid(30, 0, 5, 2), {{900, 2}}, grid(30, 28, 4, 2)})},
        {"a run that changes format",
         join({grid(30, 0, 4, 2), grid(30, 4, 3, 1), grid(30, 7, 3, 2), grid(30, 10, 2, 7)})},
        {"a run past the last picture", grid(30, 55, 10, 2)},
        {"a run backwards", {{600, 2}, {566, 2}, {533, 2}, {500, 2}}},
    };
    for (const auto& [name, reads] : cases) {
        SCOPED_TRACE(name);
        const std::int64_t decoder = openDecoder(clips_->stripes, "createVideoDecoder");
        ASSERT_GT(decoder, 0);
        for (const Read& read : reads) {
            // The library is asked for the read's last microsecond; keep clear of the pictures' starts, where
            // the rounding to the clip's time base would decide.
            const std::int64_t us = read.pts * 1000 + 999;
            const std::int64_t intoPicture = (us * 30) % 1'000'000;
            ASSERT_TRUE(intoPicture > 3000 && intoPicture < 997'000) << "a table time near a picture's start";
            const int expected = static_cast<int>(std::min<std::int64_t>(us * 30 / 1'000'000, kLast));

            const MethodResponse frame = readVideo(decoder, read.pts, read.format);
            ASSERT_TRUE(frame.isSuccess()) << read.pts << ": " << frame.toDebugString();
            const bool rgba = read.format == 1;
            EXPECT_EQ(frame.value().find("pixelFormat")->asInt(), rgba ? 1 : 2) << read.pts;
            // RGBA: the green channel of a grey picture is its brightness, close to the luma's.
            const std::vector<std::uint8_t> luma =
                host_test::readChannel(host_test::texturePointer(frame.value().find("texture0")->asInt()),
                                       kWidth, kHeight, rgba ? 1 : 0);
            host_test::releaseFrame(frame.value());
            EXPECT_EQ(stripeNumber(luma, kWidth), expected) << "read at " << read.pts;
        }
        destroy(decoder);
    }
}

TEST_F(MediaService, DestroyingADecoderWhileItFetchesAheadAnswersAndReleasesEverything) {
    for (int round = 0; round < 5; ++round) {
        const std::int64_t decoder = openDecoder(clips_->stripes, "createVideoDecoder");
        ASSERT_GT(decoder, 0);
        // Two reads of a run: the second starts the fetch of the next picture, which the destroy meets.
        for (const std::int64_t pts : {0, 33}) {
            const MethodResponse frame = readVideo(decoder, 30 * round + pts, 2);
            ASSERT_TRUE(frame.isSuccess()) << frame.toDebugString();
            host_test::releaseFrame(frame.value());
        }
        destroy(decoder);
    }
}

// --- the single slot of each kind -----------------------------------------------------------------------

TEST_F(MediaService, ANewerRequestCancelsTheWaitingOneWhileTheOneBeingDecodedCompletes) {
    const std::int64_t decoder = openDecoder(clips_->red, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();
    AnswerLog log(channel_);
    ledger.holdNextUpload();
    log.send("A", "readVideoFrame", Value(Value::Map{{"handle", decoder}, {"pts", 0}, {"format", 1}}));
    ASSERT_TRUE(ledger.waitHeld()) << "the worker never reached its upload";
    // A is being decoded: B waits in the slot, C replaces it.
    log.send("B", "readVideoFrame", Value(Value::Map{{"handle", decoder}, {"pts", 100}, {"format", 2}}));
    log.send("C", "readVideoFrame", Value(Value::Map{{"handle", decoder}, {"pts", 200}, {"format", 2}}));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.order(), std::vector<std::string>{"B"});
    EXPECT_TRUE(isCancel(*log.answer("B"))) << log.answer("B")->toDebugString();
    ledger.release();
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"B", "A", "C"}));
    ASSERT_TRUE(log.answer("A")->isSuccess()) << log.answer("A")->toDebugString();
    ASSERT_TRUE(log.answer("C")->isSuccess()) << log.answer("C")->toDebugString();
    EXPECT_EQ(log.answer("A")->value().find("pixelFormat")->asInt(), 1);
    EXPECT_EQ(log.answer("C")->value().find("pixelFormat")->asInt(), 2);
    host_test::releaseFrame(log.answer("A")->value());
    host_test::releaseFrame(log.answer("C")->value());
    destroy(decoder);
}

TEST_F(MediaService, DestroyFinishesTheDecodingRequestThenCancelsTheLeftoversBeforeItsOwnAnswer) {
    const std::int64_t decoder = openDecoder(clips_->red, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    auto& ledger = TextureLedger::instance();
    AnswerLog log(channel_);
    ledger.holdNextUpload();
    log.send("decoding", "readVideoFrame", Value(Value::Map{{"handle", decoder}, {"pts", 0}, {"format", 2}}));
    ASSERT_TRUE(ledger.waitHeld());
    log.send("video", "readVideoFrame", Value(Value::Map{{"handle", decoder}, {"pts", 100}, {"format", 2}}));
    // An audio request on a video decoder waits until replaced or stopped.
    log.send("audio", "readAudioSamples",
             Value(Value::Map{{"handle", decoder}, {"pts", 0}, {"duration", 20}}));
    const std::size_t registered = channel_.plugin().handles().size();
    log.send("destroy", "destroyDecoder", Value(decoder));
    // The destroy call has taken the decoder out of the registry and is stopping it: only then may the
    // worker finish, or it would go on with the waiting request.
    ASSERT_TRUE(waitForRegistrySize(registered - 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ledger.release();
    ASSERT_TRUE(log.waitFor(4));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"decoding", "video", "audio", "destroy"}));
    ASSERT_TRUE(log.answer("decoding")->isSuccess()) << log.answer("decoding")->toDebugString();
    EXPECT_TRUE(isCancel(*log.answer("video")));
    EXPECT_TRUE(isCancel(*log.answer("audio")));
    EXPECT_TRUE(log.answer("destroy")->isSuccess() && log.answer("destroy")->value().isNull());
    host_test::releaseFrame(log.answer("decoding")->value());
    // The id is gone: a later read is answered like a leftover.
    EXPECT_TRUE(isCancel(readVideo(decoder, 0, 2)));
}

// The program's close order: the UI's loop and the engine end while a decoder's worker still carries out a
// frame read, and the host services go after them. The read's answer never reaches its caller, so the
// textures it was made with go back to the media core (the fixture's teardown counts them).
enum class CloseWhileDecoding { EngineEndsFirst, LoopEndsWithTheAnswerQueued };

TEST_F(MediaService, AFrameReadThatNeverReachesItsCallerGivesItsTexturesBack) {
    for (const CloseWhileDecoding close :
         {CloseWhileDecoding::EngineEndsFirst, CloseWhileDecoding::LoopEndsWithTheAnswerQueued}) {
        SCOPED_TRACE(close == CloseWhileDecoding::EngineEndsFirst ? "the engine ends while the read decodes"
                                                                  : "the loop ends with the answer queued");
        auto runner = std::make_unique<embedder::testing::LoopRunner>();
        auto engine = std::make_unique<embedder::Engine>(runner->loop());
        std::shared_ptr<host::HostPlugin> plugin =
            host::HostPlugin::registerWith(engine->registrarFor(std::string(host::kHostChannelName)),
                                           engine->platformLoop(), options(logs_.path()));
        const embedder::MethodChannel ui(engine->uiMessenger(), std::string(host::kHostChannelName));
        const auto callNow = [&](const std::string& method, const Value& argument) {
            std::optional<MethodResponse> answer;
            runner->run([&] {
                ui.invokeMethod(method, argument, [&](const MethodResponse& response) {
                    answer = response;
                    runner->finish();
                });
            });
            return answer.value_or(MethodResponse::error("TEST_TIMEOUT"));
        };
        const MethodResponse info = callNow("parseMediaInfo", Value(clips_->red));
        ASSERT_NE(info.value().find("handle"), nullptr) << info.toDebugString();
        const MethodResponse made = callNow("createVideoDecoder", *info.value().find("handle"));
        ASSERT_TRUE(made.value().isInt()) << made.toDebugString();
        std::shared_ptr<host::DecodeHandler> decoder =
            plugin->handles().find<host::DecodeHandler>(made.value().asInt());
        ASSERT_TRUE(decoder);

        bool heard = false;
        auto& ledger = TextureLedger::instance();
        ledger.holdNextUpload();
        runner->run([&] {
            ui.invokeMethod("readVideoFrame",
                            Value(Value::Map{{"handle", made.value().asInt()}, {"pts", 0}, {"format", 2}}),
                            [&heard](const MethodResponse&) { heard = true; });
            runner->finish();
        });
        ASSERT_TRUE(ledger.waitHeld()) << "the worker never reached its upload";
        if (close == CloseWhileDecoding::EngineEndsFirst) engine.reset();
        ledger.release();
        decoder->stop();  // the read is finished and answered first
        decoder.reset();
        runner.reset();  // the loop ends without running what is queued on it
        engine.reset();
        plugin.reset();
        EXPECT_FALSE(heard);
    }
}

TEST_F(MediaService, RequestsOfTheOtherKindWaitUntilReplacedOrStopped) {
    const std::int64_t decoder = openDecoder(clips_->red, "createVideoDecoder");
    ASSERT_GT(decoder, 0);
    AnswerLog log(channel_);
    log.send("first", "readAudioSamples",
             Value(Value::Map{{"handle", decoder}, {"pts", 0}, {"duration", 20}}));
    EXPECT_FALSE(log.waitFor(1, std::chrono::milliseconds(300)))
        << "an audio request on a video decoder waits";
    log.send("second", "readAudioSamples",
             Value(Value::Map{{"handle", decoder}, {"pts", 20}, {"duration", 20}}));
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_TRUE(isCancel(*log.answer("first")));
    // Video requests are served meanwhile.
    const MethodResponse frame = readVideo(decoder, 0, 2);
    ASSERT_TRUE(frame.isSuccess()) << frame.toDebugString();
    host_test::releaseFrame(frame.value());
    log.send("destroy", "destroyDecoder", Value(decoder));
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.order(), (std::vector<std::string>{"first", "second", "destroy"}));
    EXPECT_TRUE(isCancel(*log.answer("second")));

    // The same the other way round: video on an audio decoder.
    const std::int64_t audio = openDecoder(clips_->red, "createAudioDecoder");
    ASSERT_GT(audio, 0);
    log.send("video", "readVideoFrame", Value(Value::Map{{"handle", audio}, {"pts", 0}, {"format", 2}}));
    const MethodResponse samples = readAudio(audio, 0, 20);
    EXPECT_TRUE(samples.isSuccess()) << samples.toDebugString();
    log.send("destroy audio", "destroyDecoder", Value(audio));
    ASSERT_TRUE(log.waitFor(5));
    EXPECT_EQ(log.order()[3], "video");
    EXPECT_TRUE(isCancel(*log.answer("video")));
}

TEST_F(MediaService, ReadsNamingNoLiveDecoderAreAnsweredAsCanceled) {
    const std::int64_t info = probe(mediaPath("clip.mov"));
    for (const std::int64_t handle : {std::int64_t{0}, std::int64_t{987654}, info}) {
        EXPECT_TRUE(isCancel(readVideo(handle, 0, 2))) << handle;
        EXPECT_TRUE(isCancel(readAudio(handle, 0, 20))) << handle;
    }
    // Reals are read as integers: 1.0 names decoder 1 as 1 does.
    const std::int64_t decoder = openDecoder(mediaPath("clip.mov"), "createVideoDecoder");
    const MethodResponse frame =
        call("readVideoFrame",
             Value(Value::Map{{"handle", static_cast<double>(decoder)}, {"pts", 10.7}, {"format", 2.0}}));
    ASSERT_TRUE(frame.isSuccess()) << frame.toDebugString();
    host_test::releaseFrame(frame.value());
    destroy(decoder);
}

// --- audio ----------------------------------------------------------------------------------------------

TEST_F(MediaService, AudioBlocksHaveTheExactLengthAndTheFilesSamplesWithAZeroTailPastTheEnd) {
    // tone.wav: 2 s of 16-bit stereo at 44,100 Hz, so the answer is the file's own samples.
    const std::optional<std::string> pcm = host_test::runProgram(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", mediaPath("tone.wav"), "-f", "s16le", "-"});
    ASSERT_TRUE(pcm);
    ASSERT_EQ(pcm->size(), 88200u * 4);
    const std::int64_t decoder = openDecoder(mediaPath("tone.wav"), "createAudioDecoder");
    ASSERT_GT(decoder, 0);

    const struct {
        std::int64_t pts, duration, length;
    } blocks[] = {{0, 20, 3528}, {500, 20, 3528}, {1000, 1, 176}, {1200, 33, 5820}, {700, 100, 17640}};
    for (const auto& block : blocks) {
        SCOPED_TRACE(std::to_string(block.pts) + " + " + std::to_string(block.duration));
        const MethodResponse samples = readAudio(decoder, block.pts, block.duration);
        ASSERT_TRUE(samples.isSuccess()) << samples.toDebugString();
        const Bytes& bytes = samples.value().asBytes();
        ASSERT_EQ(static_cast<std::int64_t>(bytes.size()), block.length);
        const std::size_t offset = static_cast<std::size_t>(block.pts * 44100 / 1000 * 4);
        EXPECT_EQ(std::memcmp(bytes.data(), pcm->data() + offset, bytes.size()), 0);
    }

    // 1,990 ms + 20 ms: 441 frames of the file, then zeros up to the full length.
    const MethodResponse tail = readAudio(decoder, 1990, 20);
    ASSERT_TRUE(tail.isSuccess()) << tail.toDebugString();
    const Bytes& bytes = tail.value().asBytes();
    ASSERT_EQ(bytes.size(), 3528u);
    const std::size_t inFile = 441 * 4;
    EXPECT_EQ(std::memcmp(bytes.data(), pcm->data() + pcm->size() - inFile, inFile), 0);
    EXPECT_TRUE(std::all_of(bytes.begin() + inFile, bytes.end(), [](std::uint8_t b) { return b == 0; }));

    // Requests the service refuses to hand on.
    for (const auto& [pts, duration] : std::vector<std::pair<std::int64_t, std::int64_t>>{
             {0, -20}, {0, 600'001}, {std::int64_t{1} << 60, 20}, {-(std::int64_t{1} << 60), 20}}) {
        const MethodResponse refused = readAudio(decoder, pts, duration);
        EXPECT_EQ(refused.errorCode(), "Failed") << refused.toDebugString();
        EXPECT_EQ(refused.errorMessage(), std::optional<std::string>("DSecode audio samples failed"));
    }
    destroy(decoder);
}

// --- broken media ----------------------------------------------------------------------------------------

TEST_F(MediaService, DamagedMediaAnswersFramesOrFailuresAndNeverStopsTheHost) {
    for (const std::string& path : {clips_->damaged, clips_->cut}) {
        SCOPED_TRACE(path);
        const std::int64_t video = openDecoder(path, "createVideoDecoder");
        const std::int64_t audio = openDecoder(path, "createAudioDecoder");
        ASSERT_GT(video, 0) << "the record still probes";
        for (const std::int64_t pts : {0, 400, 900, 1500, 2900, 10'000, -40}) {
            for (const std::int64_t format : {1, 2}) {
                const MethodResponse frame = readVideo(video, pts, format);
                if (frame.isSuccess()) {
                    host_test::releaseFrame(frame.value());
                } else {
                    EXPECT_EQ(frame.errorMessage(), std::optional<std::string>("DSecode video frame failed"))
                        << pts << ": " << frame.toDebugString();
                }
            }
            if (audio != 0) {
                const MethodResponse samples = readAudio(audio, pts, 20);
                if (samples.isSuccess())
                    EXPECT_EQ(samples.value().asBytes().size(), 3528u);
                else
                    EXPECT_EQ(samples.errorMessage(),
                              std::optional<std::string>("DSecode audio samples failed"));
            }
        }
        // Times far outside any file are refused before the library sees them.
        const MethodResponse far = readVideo(video, std::int64_t{1} << 60, 2);
        EXPECT_EQ(far.errorMessage(), std::optional<std::string>("DSecode video frame failed"));
        destroy(video);
        if (audio != 0) destroy(audio);
        const MethodResponse thumbnail = call("readThumbnail", Value(path));
        ASSERT_TRUE(thumbnail.isSuccess());
        if (!thumbnail.value().isNull()) {
            EXPECT_EQ(static_cast<std::int64_t>(thumbnail.value().find("pixel")->asBytes().size()),
                      thumbnail.value().find("stride")->asInt() * thumbnail.value().find("height")->asInt());
        }
    }
}

}  // namespace
