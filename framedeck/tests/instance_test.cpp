// The demuxing and decoding instance on fixture media, with ffprobe's counts as the reference, and the
// timestamp repair of its jitter.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>
#include <vector>

#include "audio_slabs.h"
#include "ffdec_instance.h"
#include "frame_jitter.h"
#include "hostile_files.h"
#include "media_fixture.h"
#include "zx_frame_pool.h"

extern "C" {
#include <libavutil/avutil.h>
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace ff {
namespace {

using fdtest::ffprobe;
using fdtest::media;
using fdtest::sections_named;

struct Scratch {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~Scratch() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }
};

int ffprobe_count(const std::string& path, int stream, const char* what) {
    const std::string key = std::string("nb_read_") + what;
    const auto s = sections_named(
        ffprobe(path, "stream=" + key, "-select_streams " + std::to_string(stream) + " -count_" + what),
        "stream");
    return s.empty() ? -1 : std::stoi(s[0].at(key));
}

struct Decoded {
    int frames = 0;
    int last_result = 0;
    std::vector<int64_t> pts;
};

Decoded decode_all(Instance& inst) {
    Scratch s;
    Decoded d;
    for (;;) {
        d.last_result = inst.get_frame(s.pkt, s.frame);
        if (d.last_result < 0) break;
        ++d.frames;
        d.pts.push_back(s.frame->pts);
    }
    return d;
}

TEST(Instance, NeverOpenedAnswersExitAndLeavesTheFrame) {
    Instance inst;
    Scratch s;
    s.frame->pts = 1234;
    EXPECT_FALSE(inst.is_open());
    EXPECT_EQ(inst.get_frame(s.pkt, s.frame), AVERROR_EXIT);
    EXPECT_EQ(s.frame->pts, 1234);
    EXPECT_FALSE(inst.seek(0, true));
    EXPECT_LT(inst.get_packet(s.pkt), 0);
    EXPECT_EQ(inst.get_subtitle_header(), nullptr);
    inst.close();
    inst.close();
}

TEST(Instance, OpenFailuresLogOneLine) {
    FD_REQUIRE_MEDIA();
    struct {
        std::string path;
        int stream;
        const char* line;
    } cases[] = {
        {media("no_such_file.mp4"), 0, "\"failed to open: "},
        {media("text.mp4"), 0, "\"failed to open: "},
        {media("clip.mov"), 7, "\"failed to find decoder for: "},
        {media("clip.mov"), -1, "\"failed to find decoder for: "},
        {media("unlisted_first.mkv"), 3, "\"failed to find decoder for: "},  // the attachment
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.path + " #" + std::to_string(c.stream));
        fdtest::LogCapture log;
        Instance inst;
        EXPECT_FALSE(inst.open(c.path.c_str(), c.stream));
        const auto errors = log.errors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message.rfind(c.line, 0), 0u) << errors[0].message;
        Scratch s;
        EXPECT_LT(inst.get_frame(s.pkt, s.frame), 0);
    }
}

// A medium's path that names no regular file (a FIFO or a device put in the medium's place after it was
// probed, or a link to one) is refused at once: nothing waits for a FIFO's writer or reads a device.
TEST(Instance, PathsThatAreNoRegularFilesAreRefusedAtOnce) {
    char folderName[] = "/tmp/framedeck-instance.XXXXXX";
    ASSERT_NE(::mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    const std::string fifo = folder + "/pipe.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink(fifo.c_str(), (folder + "/to-pipe.mp4").c_str()), 0);
    ASSERT_EQ(::symlink("/dev/zero", (folder + "/zero.mp4").c_str()), 0);
    for (const std::string& path : {fifo, folder + "/to-pipe.mp4", folder + "/zero.mp4", folder}) {
        SCOPED_TRACE(path);
        Instance inst;
        bool opened = true;
        const bool rescued =
            test_tools::neededRescue([&] { opened = inst.open(path.c_str(), 0); },
                                     [&] { test_tools::openFifoWriter(fifo); }, std::chrono::seconds(5));
        EXPECT_FALSE(rescued) << "the open waited for the FIFO's writer";
        EXPECT_FALSE(opened);
    }
    for (const char* name : {"/to-pipe.mp4", "/zero.mp4", "/pipe.mp4"})
        ::unlink((folder + name).c_str());
    ::rmdir(folder.c_str());
}

// Every frame of each stream comes out, B-frames included, in presentation order, then end of file.
struct CountCase {
    const char* file;
    int stream;
};

class InstanceFrameCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(InstanceFrameCount, MatchesFfprobe) {
    FD_REQUIRE_MEDIA();
    const std::string path = media(GetParam().file);
    Instance inst;
    ASSERT_TRUE(inst.open(path.c_str(), GetParam().stream));
    EXPECT_TRUE(inst.is_open());
    ASSERT_NE(inst.avstream(), nullptr);
    EXPECT_EQ(inst.avstream()->index, GetParam().stream);
    const Decoded d = decode_all(inst);
    EXPECT_EQ(d.last_result, AVERROR_EOF);
    EXPECT_EQ(d.frames, ffprobe_count(path, GetParam().stream, "frames"));
    for (size_t i = 1; i < d.pts.size(); ++i)
        ASSERT_LT(d.pts[i - 1], d.pts[i]) << "frame " << i;
    Scratch s;
    EXPECT_EQ(inst.get_frame(s.pkt, s.frame), AVERROR_EOF) << "end of file stays end of file";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, InstanceFrameCount,
                         ::testing::Values(CountCase{"h264_1080p.mp4", 0}, CountCase{"h264_1080p.mp4", 1},
                                           CountCase{"unlisted_first.mkv", 1}, CountCase{"tone.aac", 0},
                                           CountCase{"animated.gif", 0}));

TEST(Instance, FramesWithoutTimestampsAreNotLost) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    const std::string path = tmp.file("raw.h264");
    // A raw H.264 stream with B-frames: its frames carry no timestamps at all.
    ASSERT_TRUE(
        fdtest::ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v libx264 -bf 3 -f h264 " +
                       fdtest::shell_quote(path)));
    Instance inst;
    ASSERT_TRUE(inst.open(path.c_str(), 0));
    const Decoded d = decode_all(inst);
    EXPECT_EQ(d.last_result, AVERROR_EOF);
    EXPECT_EQ(d.frames, ffprobe_count(path, 0, "frames"));
    EXPECT_EQ(d.frames, 25);
}

TEST(Instance, PacketsOfTheOwnStreamOnly) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("subrip.mkv");
    for (int stream : {0, 1, 2}) {
        Instance inst;
        ASSERT_TRUE(inst.open(path.c_str(), stream));
        Scratch s;
        int n = 0;
        while (inst.get_packet(s.pkt) >= 0) {
            ASSERT_EQ(s.pkt->stream_index, stream);
            ++n;
        }
        EXPECT_EQ(n, ffprobe_count(path, stream, "packets")) << "stream " << stream;
    }
}

TEST(Instance, SubtitleDecodingAndHeader) {
    FD_REQUIRE_MEDIA();
    Instance inst;
    ASSERT_TRUE(inst.open(media("subrip.mkv").c_str(), 2));
    EXPECT_NE(inst.get_subtitle_header(), nullptr);
    Scratch s;
    AVSubtitle sub{};
    EXPECT_GE(inst.get_subtitle(s.pkt, &sub), 0);
    ASSERT_GE(sub.num_rects, 1u);
    EXPECT_NE(std::string(sub.rects[0]->ass).find("hello"), std::string::npos);
    avsubtitle_free(&sub);
    EXPECT_LT(inst.get_subtitle(s.pkt, &sub), 0);  // one cue only
}

TEST(Instance, SeekLandsOnTheKeyFrameAtOrBefore) {
    FD_REQUIRE_MEDIA();
    Instance inst;
    ASSERT_TRUE(inst.open(media("h264_720p.mp4").c_str(), 0));
    const AVRational tb = inst.avstream()->time_base;
    const int64_t one_second = tb.den / tb.num;
    Scratch s;
    // The fixture has a key frame every 30 frames (each second).
    struct {
        int64_t target;
        int64_t want;
    } cases[] = {
        {one_second + one_second / 2, one_second}, {2 * one_second, 2 * one_second}, {-5000, 0}, {0, 0}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.target);
        ASSERT_TRUE(inst.seek(c.target, true));
        ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
        EXPECT_EQ(s.frame->pts, c.want);
    }
    // Without flush the decoder keeps its frames: the next frame is not the key frame of the target.
    ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
    const int64_t before = s.frame->pts;
    ASSERT_TRUE(inst.seek(2 * one_second, false));
    ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
    EXPECT_LT(s.frame->pts, 2 * one_second);
    EXPECT_GT(s.frame->pts, before);
}

// MPEG-TS and MPEG-PS seek by decoding timestamp, and with B-frames the first key frame is decoded before
// the first picture is shown. Once the instance has read the stream from its start, a seek to the start (or
// before it) lands on that key frame again, whatever was read and sought in between.
TEST(Instance, SeekToTheStartReadsTheFirstKeyFrameOfDecodingTimeDemuxers) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    for (const char* format : {"mpegts", "mpeg"}) {
        SCOPED_TRACE(format);
        const std::string path = tmp.file(std::string("bframes.") + format);
        ASSERT_TRUE(
            fdtest::ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=30:duration=3 -c:v libx264 -preset "
                           "veryfast -bf 2 -g 30 -qp 16 -f " +
                           std::string(format) + " " + fdtest::shell_quote(path)));
        Instance inst;
        ASSERT_TRUE(inst.open(path.c_str(), 0));
        const int64_t start = inst.avstream()->start_time;
        const AVRational tb = inst.avstream()->time_base;
        const int64_t one_second = tb.den / tb.num;
        Scratch s;
        ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
        EXPECT_EQ(s.frame->pts, start);
        for (int64_t target : {start, start - one_second, int64_t{0}}) {
            SCOPED_TRACE(target);
            ASSERT_TRUE(inst.seek(start + one_second / 2, true));
            ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
            ASSERT_TRUE(inst.seek(target, true));
            ASSERT_EQ(inst.get_frame(s.pkt, s.frame), 0);
            EXPECT_EQ(s.frame->pts, start);
        }
    }
}

TEST(Instance, SwapExchangesEverything) {
    FD_REQUIRE_MEDIA();
    Instance a;
    Instance b;
    ASSERT_TRUE(a.open(media("clip.mov").c_str(), 1));
    AVFormatContext* fmt = a.format_contex();
    a.swap(&b);
    EXPECT_FALSE(a.is_open());
    EXPECT_TRUE(b.is_open());
    EXPECT_EQ(b.format_contex(), fmt);
    EXPECT_EQ(b.avstream()->index, 1);
    EXPECT_EQ(decode_all(b).frames, ffprobe_count(media("clip.mov"), 1, "frames"));
}

// A decoder opened with a thread count runs that many (an export's decoders run fewer than the library would
// choose) and still decodes every frame; 0 leaves the choice to the library.
TEST(Instance, OpensWithTheThreadsAskedFor) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("clip.mov");
    const int frames = ffprobe_count(path, 0, "frames");
    for (int threads : {1, 2}) {
        Instance inst;
        ASSERT_TRUE(inst.open(path.c_str(), 0, threads));
        EXPECT_EQ(inst.codec_context()->thread_count, threads);
        EXPECT_EQ(decode_all(inst).frames, frames) << threads;
    }
    Instance chosen;
    ASSERT_TRUE(chosen.open(path.c_str(), 0));
    if (av_cpu_count() > 1) {
        EXPECT_GT(chosen.codec_context()->thread_count, 1);
    }
}

// Thread counts no caller should pass: none or a negative count leave the choice to the library, and a count
// past what the machine can start either opens and decodes every frame or fails to open, never half-way.
TEST(Instance, HostileThreadCountsDecodeEveryFrameOrFailToOpen) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("clip.mov");
    const int frames = ffprobe_count(path, 0, "frames");
    for (int threads : {INT_MIN, -1, 0, 1, 64, INT_MAX}) {
        SCOPED_TRACE(threads);
        Instance inst;
        const bool opened = inst.open(path.c_str(), 0, threads);
        if (threads <= 64) {
            ASSERT_TRUE(opened);
        }
        // INT_MAX: the library cannot allocate that many thread contexts and refuses the open.
        if (!opened) continue;
        if (threads <= 0 && av_cpu_count() > 1) {
            EXPECT_GT(inst.codec_context()->thread_count, 1);
        }
        EXPECT_EQ(decode_all(inst).frames, frames);
    }
}

// The bytes of every plane row of every frame, in output order.
std::vector<std::vector<uint8_t>> picture_bytes(Instance& inst) {
    Scratch s;
    std::vector<std::vector<uint8_t>> pictures;
    while (inst.get_frame(s.pkt, s.frame) >= 0) {
        const AVFrame* f = s.frame;
        std::vector<uint8_t> bytes;
        for (int p = 0; p < 3; ++p) {
            const int w = p == 0 ? f->width : (f->width + 1) / 2;
            const int h = p == 0 ? f->height : (f->height + 1) / 2;
            for (int y = 0; y < h; ++y)
                bytes.insert(bytes.end(), f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p],
                             f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p] + w);
        }
        pictures.push_back(std::move(bytes));
    }
    return pictures;
}

// H.264 with B-frames decodes to the same pictures in the same order on one thread as on the library's choice
// of frame threads.
TEST(Instance, OneThreadDecodesThePicturesOfTheLibrarysChoice) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("h264_720p.mp4");
    Instance one, chosen;
    ASSERT_TRUE(one.open(path.c_str(), 0, 1));
    ASSERT_TRUE(chosen.open(path.c_str(), 0, 0));
    const auto a = picture_bytes(one);
    const auto b = picture_bytes(chosen);
    ASSERT_EQ(a.size(), static_cast<size_t>(ffprobe_count(path, 0, "frames")));
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << "frame " << i;
}

// The bytes of every row of every plane of a picture, without the rows' padding.
std::vector<uint8_t> plane_bytes(const AVFrame* f) {
    const auto format = static_cast<AVPixelFormat>(f->format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    int row_bytes[4] = {};
    std::vector<uint8_t> bytes;
    if (desc == nullptr || av_image_fill_linesizes(row_bytes, format, f->width) < 0) return bytes;
    for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
        const bool chroma = p == 1 || p == 2;
        const int rows = chroma ? -((-f->height) >> desc->log2_chroma_h) : f->height;
        for (int y = 0; y < rows; ++y) {
            const uint8_t* row = f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p];
            bytes.insert(bytes.end(), row, row + row_bytes[p]);
        }
    }
    return bytes;
}

// Whether one buffer holds every plane of the picture (the library's blocks; FFmpeg's own pool gives each
// plane a buffer of its own).
bool one_block(const AVFrame* f) {
    if (f->buf[0] == nullptr || f->buf[1] != nullptr) return false;
    const uint8_t* begin = f->buf[0]->data;
    const uint8_t* end = begin + f->buf[0]->size;
    for (int p = 0; p < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(f->format)); ++p)
        if (f->data[p] < begin || f->data[p] + f->linesize[p] > end) return false;
    return true;
}

// Large pictures of a decoder without frame threads come in one block of the library's pool each, every
// plane aligned for SIMD code, in every layout (odd sizes, 4:4:4, ten bits, planar RGB, grey): decoded on one
// thread they are byte for byte what frame threads decode into FFmpeg's own buffers, and pictures held past
// their decoder stay intact while the next decoder reuses the blocks given back.
TEST(Instance, LargePicturesOfOneThreadAreTheFrameThreadsPicturesInBlocksOfTheirOwn) {
    FD_REQUIRE_MEDIA();
    fdtest::TempDir tmp;
    ASSERT_TRUE(tmp.ok());
    const struct {
        const char* name;
        const char* size;
        const char* encode;
    } cases[] = {
        {"yuv420.mp4", "2560x2304", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 2"},
        {"odd.mkv", "2561x2305", "-c:v ffv1 -pix_fmt yuv420p"},
        {"yuv444.mp4", "1728x1728", "-c:v libx264 -preset ultrafast -pix_fmt yuv444p"},
        {"ten_bits.mkv", "2560x1440", "-c:v ffv1 -pix_fmt yuv420p10le"},
        {"rgb.mkv", "1800x1800", "-c:v ffv1 -pix_fmt gbrp"},
        {"grey.mkv", "3072x3072", "-c:v ffv1 -pix_fmt gray"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = tmp.file(c.name);
        ASSERT_TRUE(fdtest::ffmpeg(std::string("-f lavfi -i testsrc2=size=") + c.size +
                                   ":rate=10 -frames:v 3 " + c.encode + " " + fdtest::shell_quote(path)));
        zx::mempool::collection(0);
        std::vector<std::shared_ptr<AVFrame>> held;
        std::vector<std::vector<uint8_t>> expected;
        {
            Instance one;
            ASSERT_TRUE(one.open(path.c_str(), 0, 1));
            Scratch s;
            while (one.get_frame(s.pkt, s.frame) == 0) {
                EXPECT_TRUE(one_block(s.frame)) << "frame " << held.size();
                for (int p = 0; p < av_pix_fmt_count_planes(static_cast<AVPixelFormat>(s.frame->format)); ++p)
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.frame->data[p]) % 64, 0u) << "plane " << p;
                held.emplace_back(av_frame_clone(s.frame), [](AVFrame* f) { av_frame_free(&f); });
                expected.push_back(plane_bytes(s.frame));
            }
        }
        ASSERT_EQ(held.size(), 3u);
        {
            Instance threads;
            ASSERT_TRUE(threads.open(path.c_str(), 0, 4));
            const bool frame_threads = (threads.codec_context()->active_thread_type & FF_THREAD_FRAME) != 0;
            Scratch s;
            for (size_t i = 0; i < held.size(); ++i) {
                ASSERT_EQ(threads.get_frame(s.pkt, s.frame), 0) << "frame " << i;
                if (frame_threads) {
                    EXPECT_FALSE(one_block(s.frame)) << "FFmpeg's own buffers";
                }
                EXPECT_TRUE(plane_bytes(s.frame) == expected[i]) << "frame " << i;
            }
        }
        // Every other picture goes back to the pool, where the next decoder finds it.
        for (size_t i = 0; i < held.size(); i += 2)
            held[i].reset();
        {
            Instance again;
            ASSERT_TRUE(again.open(path.c_str(), 0, 1));
            EXPECT_EQ(decode_all(again).frames, 3);
        }
        for (size_t i = 1; i < held.size(); i += 2)
            EXPECT_TRUE(plane_bytes(held[i].get()) == expected[i]) << "held frame " << i;
    }
}

// The samples of a decoded audio frame, plane after plane.
std::vector<uint8_t> samples_of(const AVFrame* f) {
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int channels = f->ch_layout.nb_channels;
    const bool planar = av_sample_fmt_is_planar(fmt) != 0;
    const int plane_bytes = av_get_bytes_per_sample(fmt) * f->nb_samples * (planar ? 1 : channels);
    std::vector<uint8_t> out;
    for (int i = 0; i < (planar ? channels : 1); ++i)
        out.insert(out.end(), f->extended_data[i], f->extended_data[i] + plane_bytes);
    return out;
}

// Audio frames carry their own buffers: held past their decoder (as a worker's cache and the frames it
// handed out are), they keep every sample while other decoders reuse what memory was given back; every
// plane starts aligned for SIMD code.
TEST(Instance, AudioFramesOutliveTheirDecoderIntact) {
    FD_REQUIRE_MEDIA();
    const struct {
        const char* file;
        int stream;
    } cases[] = {{"tone.aac", 0}, {"no_xing.mp3", 0}, {"tone.wav", 0}, {"clip.mov", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = media(c.file);
        zx::mempool::collection(0);  // no idle memory of earlier cases: the next decoder reuses only ours
        std::vector<std::shared_ptr<AVFrame>> held;
        std::vector<std::vector<uint8_t>> expected;
        {
            Instance inst;
            ASSERT_TRUE(inst.open(path.c_str(), c.stream));
            Scratch s;
            while (inst.get_frame(s.pkt, s.frame) == 0) {
                for (int i = 0; i < AV_NUM_DATA_POINTERS && s.frame->data[i] != nullptr; ++i)
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(s.frame->data[i]) % 64, 0u) << "plane " << i;
                held.emplace_back(av_frame_clone(s.frame), [](AVFrame* f) { av_frame_free(&f); });
                expected.push_back(samples_of(s.frame));
            }
        }
        ASSERT_GT(held.size(), 10u);
        // Every other frame goes: the rest share their memory with frames already released.
        const int64_t later = held[held.size() / 3]->pts;
        for (size_t i = 0; i < held.size(); i += 2)
            held[i].reset();
        {
            // From a later start, so that its samples differ from ours wherever it writes.
            Instance again;
            ASSERT_TRUE(again.open(path.c_str(), c.stream));
            ASSERT_TRUE(again.seek(later, true));
            EXPECT_GT(decode_all(again).frames, 0);
        }
        for (size_t i = 1; i < held.size(); i += 2)
            EXPECT_EQ(samples_of(held[i].get()), expected[i]) << "frame " << i;
    }
}

// The buffer pool hands a block out again with the alignment it was first made with; slabs made from blocks
// that were only 16-byte aligned must still give every plane the alignment SIMD code needs.
TEST(Instance, AudioPlanesStayAlignedOnReusedPoolBlocks) {
    FD_REQUIRE_MEDIA();
    const std::string path = media("tone.aac");
    // The block size of the stream's frames, as the slabs lay them out: planes of linesize plus slack.
    size_t block = 0;
    {
        Instance probe;
        ASSERT_TRUE(probe.open(path.c_str(), 0));
        Scratch s;
        ASSERT_EQ(probe.get_frame(s.pkt, s.frame), 0);
        ASSERT_TRUE(av_sample_fmt_is_planar(static_cast<AVSampleFormat>(s.frame->format)));
        block =
            (static_cast<size_t>(s.frame->linesize[0]) + 16 + 63) / 64 * 64 * s.frame->ch_layout.nb_channels;
    }
    zx::mempool::collection(0);
    const auto request = static_cast<uint32_t>(AudioSlabs::slab_request(block));
    std::vector<void*> seeds;
    for (int i = 0; i < 16; ++i)
        seeds.push_back(zx::mempool::malloc(request, 16));
    const bool any_misaligned = std::any_of(seeds.begin(), seeds.end(), [](void* p) {
        return !zx::mempool::is_alignment(p, AudioSlabs::kAlignment);
    });
    for (void* p : seeds)
        zx::mempool::free(p);
    if (!any_misaligned) GTEST_SKIP() << "the system allocator aligned every seed block to 64 bytes";
    Instance inst;
    ASSERT_TRUE(inst.open(path.c_str(), 0));
    Scratch s;
    int frames = 0;
    while (inst.get_frame(s.pkt, s.frame) == 0) {
        ++frames;
        for (int i = 0; i < s.frame->ch_layout.nb_channels; ++i)
            ASSERT_TRUE(zx::mempool::is_alignment(s.frame->data[i], AudioSlabs::kAlignment))
                << "frame " << frames << ", plane " << i;
    }
    EXPECT_GT(frames, 16);
}

// Jitter: synthetic frames with and without timestamps.
AVFrame* make_frame(int64_t pts, int64_t best_effort, int64_t duration) {
    AVFrame* f = av_frame_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = 4;
    av_channel_layout_default(&f->ch_layout, 1);
    av_frame_get_buffer(f, 0);
    f->pts = pts;
    f->best_effort_timestamp = best_effort;
    f->pkt_duration = duration;
    return f;
}

TEST(FrameJitter, RepairsMissingTimestampsBackwards) {
    fdtest::LogCapture log;
    FrameJitter jitter;
    jitter.set_name("test");
    for (int i = 0; i < 3; ++i) {
        AVFrame* f = make_frame(AV_NOPTS_VALUE, AV_NOPTS_VALUE, 100);
        EXPECT_EQ(jitter.put(f), nullptr);
        EXPECT_EQ(f->buf[0], nullptr) << "the jitter took the frame's contents";
        av_frame_free(&f);
    }
    EXPECT_EQ(jitter.size(), 3u);
    AVFrame* f = make_frame(400, 400, 100);
    ASSERT_EQ(jitter.put(f), f);
    std::vector<int64_t> got{f->pts};
    EXPECT_EQ(f->best_effort_timestamp, 100);
    while (jitter.take_oldest(f))
        got.push_back(f->pts);
    EXPECT_EQ(got, (std::vector<int64_t>{100, 200, 300, 400}));
    EXPECT_TRUE(log.errors().empty()) << "fewer than ten held frames are not reported";
    av_frame_free(&f);
}

TEST(FrameJitter, ReportsFromTheTenthHeldFrameAndBestEffortPassesAtOnce) {
    fdtest::LogCapture log;
    FrameJitter jitter;
    jitter.set_name("h264");
    AVFrame* f = make_frame(AV_NOPTS_VALUE, 77, 10);
    EXPECT_EQ(jitter.put(f), f);
    EXPECT_EQ(f->pts, 77);
    av_frame_free(&f);
    for (int i = 1; i <= 11; ++i) {
        f = make_frame(AV_NOPTS_VALUE, AV_NOPTS_VALUE, 10);
        EXPECT_EQ(jitter.put(f), nullptr);
        av_frame_free(&f);
        EXPECT_EQ(log.errors().size(), static_cast<size_t>(i >= 10 ? i - 9 : 0)) << i;
    }
    EXPECT_EQ(log.count("\"Pts lost... Jitter['h264'] cached more frames, n=10\"\n"), 1);
    jitter.clear();
    EXPECT_TRUE(jitter.empty());
}

TEST(FrameJitter, HoldsABoundedNumberOfFrames) {
    fdtest::LogCapture log;  // keeps the expected error lines off the terminal
    FrameJitter jitter;
    int out = 0;
    for (size_t i = 0; i < FrameJitter::kMaxHeld + 5; ++i) {
        AVFrame* f = make_frame(AV_NOPTS_VALUE, AV_NOPTS_VALUE, 10);
        if (jitter.put(f) != nullptr) ++out;
        av_frame_free(&f);
    }
    EXPECT_EQ(jitter.size(), FrameJitter::kMaxHeld);
    EXPECT_EQ(out, 5);
}

}  // namespace
}  // namespace ff
