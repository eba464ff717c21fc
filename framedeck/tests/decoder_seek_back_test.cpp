// Jumps back to the first pictures of H.264 with B-frames in MPEG-TS and MPEG-PS, whose demuxers seek by
// decoding timestamp (the first key frame is decoded before the first picture is shown), against the ffmpeg
// command line's decode of the frame the rule picks; jumps into the middle of long GOPs with B-frames,
// followed by steps back and forth over the frames the jump had no need to decode; and workers whose file
// once gave them nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "decoder_reference.h"
#include "ffdecoder.h"
#include "media_fixture.h"

namespace {

using fdtest::VideoFrames;

struct SeekBackCase {
    const char* name;
    // ffmpeg arguments before the output file; null for a cut of `source`.
    const char* make;
    // Cut 0.5 s into the first GOP of this (earlier) case with its packets copied: the file starts with
    // pictures that cannot be decoded, and its first picture is the second GOP's key frame.
    const char* source;
};

void PrintTo(const SeekBackCase& c, std::ostream* os) {
    *os << c.name;
}

// Tagged BT.709, the colour YUV pictures are delivered in: the pictures are the command line's decode as it
// stands.
constexpr const char* kEncode =
    "-f lavfi -i testsrc2=size=320x240:rate=30:duration=5 -c:v libx264 -preset veryfast -bf 2 -pix_fmt "
    "yuv420p -colorspace bt709 ";

const SeekBackCase kCases[] = {
    {"gop30.ts", "-g 30 -f mpegts", nullptr},
    {"one_key_frame.ts", "-g 300 -f mpegts", nullptr},
    // Frames big enough that each starts a packet of its own and so carries a timestamp.
    {"gop30.mpg", "-g 30 -qp 16 -f mpeg", nullptr},
    {"starts_mid_gop.ts", nullptr, "gop30.ts"},
};

// The cases' files, made once for the test program.
std::string made(const std::string& name) {
    static fdtest::TempDir dir;
    static std::map<std::string, std::string> files;
    auto it = files.find(name);
    if (it != files.end()) return it->second;
    std::string path;
    for (const SeekBackCase& c : kCases) {
        if (name != c.name) continue;
        const std::string out = dir.file(c.name);
        bool ok = false;
        if (c.make != nullptr) {
            ok = fdtest::ffmpeg(std::string(kEncode) + c.make + " " + fdtest::shell_quote(out));
        } else {
            const std::string src = made(c.source);
            ok = !src.empty() && fdtest::ffmpeg("-ss 0.5 -i " + fdtest::shell_quote(src) +
                                                " -c copy -copyinkf " + fdtest::shell_quote(out));
        }
        if (ok) path = out;
    }
    files[name] = path;
    return path;
}

// A decoder's answers against the reference pictures of one file.
class Reference {
  public:
    explicit Reference(const std::string& path) : path_(path), v_(fdtest::probe_video_frames(path)) {}

    bool ok() const { return v_.ok(); }

    // Reads the reference pictures of every frame that one of times picks.
    void load(const std::vector<ff::Rational>& times) {
        std::set<size_t> wanted;
        for (const ff::Rational& t : times)
            wanted.insert(v_.expected_index(t));
        frame_bytes_ = static_cast<size_t>(v_.width) * v_.height +
                       2 * static_cast<size_t>((v_.width + 1) / 2) * ((v_.height + 1) / 2);
        refs_ = fdtest::reference_frames(path_, "yuv420p", frame_bytes_, wanted, v_.ts.size());
    }

    // Asks dec for the picture at t: it must be the command line's frame for t, never empty.
    void expect(ff::FFDecoder& dec, const ff::Rational& t, const char* who) const {
        const size_t k = v_.expected_index(t);
        SCOPED_TRACE(::testing::Message() << who << " t=" << t.num << "/" << t.den << " frame " << k);
        ASSERT_FALSE(refs_[k].empty());
        auto pic = dec.getVideoFrame({t, ff::kPixelYuv420p, 1, nullptr});
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->pts, v_.us_of(k));
        EXPECT_TRUE(fdtest::packed(*pic) == refs_[k]);
    }

  private:
    std::string path_;
    VideoFrames v_;
    size_t frame_bytes_ = 0;
    std::vector<std::vector<uint8_t>> refs_;
};

ff::Rational sec(int64_t tenths) {
    return ff::Rational{tenths, 10};
}

class DecoderSeekBack : public ::testing::TestWithParam<SeekBackCase> {};

TEST_P(DecoderSeekBack, RequestsBackAtTheStartAnswerTheChosenFrame) {
    FD_REQUIRE_MEDIA();
    const std::string path = made(GetParam().name);
    ASSERT_FALSE(path.empty());
    Reference ref(path);
    ASSERT_TRUE(ref.ok());
    // Near the end, then back inside the first GOP; then the same once more (the worker has read the
    // stream's start by then).
    const std::vector<ff::Rational> jumps = {sec(49), sec(0), sec(2), sec(7), sec(49), sec(2), sec(0)};
    // A fresh decoder whose first request seeks far from the start, and a second decoder opened beside it.
    const std::vector<ff::Rational> fresh = {sec(30)};
    const std::vector<ff::Rational> beside = {sec(7), sec(30), sec(1)};
    std::vector<ff::Rational> all = jumps;
    all.insert(all.end(), fresh.begin(), fresh.end());
    all.insert(all.end(), beside.begin(), beside.end());
    ref.load(all);

    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    {
        ff::FFDecoder dec;
        ASSERT_TRUE(dec.open(s));
        for (const ff::Rational& t : jumps)
            ref.expect(dec, t, "jumps");
    }
    // The first decoder's worker went with it: the next decoder starts with a fresh one.
    ff::FFDecoder first;
    ASSERT_TRUE(first.open(s));
    for (const ff::Rational& t : fresh)
        ref.expect(first, t, "fresh");
    ff::FFDecoder second;
    ASSERT_TRUE(second.open(s));
    for (const ff::Rational& t : beside)
        ref.expect(second, t, "beside");
}

INSTANTIATE_TEST_SUITE_P(Files, DecoderSeekBack, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n) {
        if (ch == '.') ch = '_';
    }
    return n;
});

// Three B-frames in a row (the middle one a reference, the others not) and a long GOP: a jump far into a
// GOP passes many frames that nothing refers to before it reaches its target. At a low rate the frames
// kept for steps back reach further back in time than at a high one.
struct JumpCase {
    const char* name;
    int rate;
    int gop;
    int seconds;
};

void PrintTo(const JumpCase& c, std::ostream* os) {
    *os << c.name;
}

class DecoderJump : public ::testing::TestWithParam<JumpCase> {};

TEST_P(DecoderJump, StepsAfterAJumpAnswerEveryFrameOfTheGop) {
    FD_REQUIRE_MEDIA();
    const JumpCase& c = GetParam();
    fdtest::TempDir dir;
    const std::string path = dir.file("bframes.mp4");
    ASSERT_TRUE(fdtest::ffmpeg(
        "-f lavfi -i testsrc2=size=320x240:rate=" + std::to_string(c.rate) + ":duration=" +
        std::to_string(c.seconds) + " -c:v libx264 -preset veryfast -bf 3 -x264-params b-adapt=0 -g " +
        std::to_string(c.gop) + " -pix_fmt yuv420p -colorspace bt709 " + fdtest::shell_quote(path)));
    Reference ref(path);
    ASSERT_TRUE(ref.ok());
    const int rate = c.rate;
    const auto frame = [rate](int64_t k) { return ff::Rational{k, rate}; };
    // Each road: a jump, then steps (frame indices). Steps back cross the whole stretch before the target
    // down into the previous GOP; a step forward follows a step back.
    struct Road {
        const char* name;
        int64_t jump;
        std::vector<int64_t> steps;
    };
    std::vector<Road> roads = {
        {"back over the GOP", 110, {}},
        {"back and forth", 53, {52, 51, 50, 49, 50, 51, 40, 41, 30, 31, 17, 18, 19}},
        {"near the end", 148, {147, 146, 120, 119, 118, 149}},
        {"just after a key frame", c.gop + 2, {c.gop + 1, c.gop, c.gop - 1, c.gop - 2, c.gop + 1}},
    };
    for (int64_t k = 109; k >= 40; --k)
        roads[0].steps.push_back(k);
    // Between two frames: halfway from frame 87 to frame 88, then the frames around it.
    const ff::Rational between = ff::Rational{2 * 87 + 1, 2 * rate};
    std::vector<ff::Rational> all = {between, frame(87), frame(86)};
    for (const Road& r : roads) {
        all.push_back(frame(r.jump));
        for (int64_t k : r.steps)
            all.push_back(frame(k));
    }
    ref.load(all);

    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    {
        ff::FFDecoder dec;
        ASSERT_TRUE(dec.open(s));
        ref.expect(dec, between, "jump between frames");
        ref.expect(dec, frame(87), "step");
        ref.expect(dec, frame(86), "step");
    }
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        ff::FFDecoder dec;
        ASSERT_TRUE(dec.open(s));
        ref.expect(dec, frame(r.jump), "jump");
        for (int64_t k : r.steps)
            ref.expect(dec, frame(k), "step");
    }
}

// 150 frames or more in each.
const JumpCase kJumpCases[] = {
    {"rate30_gop60", 30, 60, 5},
    {"rate12_gop24", 12, 24, 13},
};

INSTANTIATE_TEST_SUITE_P(Clips, DecoderJump, ::testing::ValuesIn(kJumpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// How the decoder that saw the failure is followed up once the file is back.
enum class After { kSecondDecoder, kSameDecoder };

void PrintTo(After a, std::ostream* os) {
    *os << (a == After::kSecondDecoder ? "a second decoder" : "the same decoder");
}

class DecoderRecovery : public ::testing::TestWithParam<After> {};

// A file that could not be read for a moment (cut to nothing while open, then written back, as a copy or a
// download in progress does): the failed request answers empty, and afterwards every decoder of the
// stream answers again.
TEST_P(DecoderRecovery, AFailureNeverKillsTheStreamsPictures) {
    FD_REQUIRE_MEDIA();
    const std::string source = made("gop30.ts");
    ASSERT_FALSE(source.empty());
    fdtest::TempDir tmp;
    const std::string path =
        tmp.file(GetParam() == After::kSecondDecoder ? "flaky_second.ts" : "flaky_same.ts");
    std::filesystem::copy_file(source, path);
    Reference ref(path);
    ASSERT_TRUE(ref.ok());
    ref.load({sec(30), sec(7)});
    const ff::StreamCtx* s = fdtest::first_stream(path, ff::kStreamVideo);
    ASSERT_NE(s, nullptr);
    ff::FFDecoder first;
    ASSERT_TRUE(first.open(s));

    std::filesystem::resize_file(path, 0);
    ASSERT_FALSE(first.getVideoFrame({sec(30), ff::kPixelYuv420p, 1, nullptr}));
    std::filesystem::copy_file(source, path, std::filesystem::copy_options::overwrite_existing);

    if (GetParam() == After::kSecondDecoder) {
        ff::FFDecoder second;
        ASSERT_TRUE(second.open(s));
        ref.expect(second, sec(30), "second");
        ref.expect(second, sec(7), "second");
        ref.expect(first, sec(7), "first");
    } else {
        ref.expect(first, sec(30), "same");
        ref.expect(first, sec(7), "same");
    }
}

INSTANTIATE_TEST_SUITE_P(Followups, DecoderRecovery,
                         ::testing::Values(After::kSecondDecoder, After::kSameDecoder), [](const auto& info) {
                             return std::string(info.param == After::kSecondDecoder ? "SecondDecoder"
                                                                                    : "SameDecoder");
                         });

}  // namespace
