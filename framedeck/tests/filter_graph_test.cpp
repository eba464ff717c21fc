// Filter graphs built from a frame description and a filter text, fed and drained with real frames.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "av_filter_mgr.h"
#include "locale_helper.h"

extern "C" {
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/pixfmt.h>
#include <libavutil/samplefmt.h>
}

namespace ff {
namespace {

// Collects FFmpeg's log lines for the duration of a test.
class FfmpegLogCapture {
  public:
    // The captured lines are static, so each new capture clears what an earlier one left. FFmpeg
    // has a single log callback per process, so two captures must not be alive at the same time.
    FfmpegLogCapture() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
        av_log_set_level(AV_LOG_INFO);
        av_log_set_callback(&FfmpegLogCapture::callback);
    }
    ~FfmpegLogCapture() { av_log_set_callback(av_log_default_callback); }
    bool contains(const std::string& text) const {
        // Matches within one stored entry only: text that FFmpeg logs in several calls is not
        // joined before the search.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& l : lines_) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

  private:
    static void callback(void*, int level, const char* fmt, va_list args) {
        // av_log hands a custom callback messages of every level, so the level has to be filtered
        // here as well.
        if (level > AV_LOG_INFO) return;
        char buf[1024];
        // Writes at most 1023 characters and a terminator, so a longer message is cut and its tail
        // cannot be found by contains().
        std::vsnprintf(buf, sizeof(buf), fmt, args);
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.push_back(buf);
    }
    // Static because the callback is a plain function that gets no pointer to the capture object.
    // The lock covers log calls from FFmpeg's worker threads.
    static inline std::mutex mutex_;
    static inline std::vector<std::string> lines_;  // guarded by mutex_
};

struct FrameDeleter {
    // av_frame_free also nulls the pointer it is given, here just the local parameter.
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// Must agree with video_frame() in format and size. With a time base of 1/30 a pts counts frames.
CodecContext video_context() {
    CodecContext c;
    c.type = 0;
    c.time_base_num = 1;
    c.time_base_den = 30;
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.width = 64;
    c.height = 48;
    c.sample_aspect_num = 1;
    c.sample_aspect_den = 1;
    return c;
}

// Must agree with audio_frame() in format, rate and channel count. With a time base of 1/44100 a
// pts counts samples.
CodecContext audio_context() {
    CodecContext c;
    c.type = 1;
    c.time_base_num = 1;
    c.time_base_den = 44100;
    c.sample_fmt = AV_SAMPLE_FMT_S16;
    c.channel_layout = 0;  // default layout for the count
    c.channels = 2;
    c.sample_rate = 44100;
    return c;
}

// Format, width and height must be set before av_frame_get_buffer, which sizes the planes from
// them. The fill differs by column, row and plane, so shifted rows or swapped planes would show.
FramePtr video_frame(int64_t pts) {
    FramePtr f(av_frame_alloc());
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 64;
    f->height = 48;
    f->pts = pts;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int p = 0; p < 3; ++p) {
        // 4:2:0 chroma has half the luma rows, 24 for 48.
        const int rows = p == 0 ? 48 : 24;
        for (int y = 0; y < rows; ++y) {
            // Fills the whole stride, padding included. Values wrap at 256: plane 0, row 80/3 is
            // never reached, but x = 63 in row 47 gives 204.
            for (int x = 0; x < f->linesize[p]; ++x)
                f->data[p][y * f->linesize[p] + x] = uint8_t(x + 3 * y + p);
        }
    }
    return f;
}

FramePtr audio_frame(int64_t pts, int samples) {
    FramePtr f(av_frame_alloc());
    f->format = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&f->ch_layout, 2);
    f->sample_rate = 44100;
    f->nb_samples = samples;
    f->pts = pts;
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    // S16 is interleaved, so both channels lie in data[0] and the loop writes samples * 2 values.
    // They start at -1000, -963 and wrap past the 16-bit range from i = 913, where 32781 becomes
    // -32755.
    auto* s = reinterpret_cast<int16_t*>(f->data[0]);
    for (int i = 0; i < samples * 2; ++i)
        s[i] = int16_t(i * 37 - 1000);
    return f;
}

TEST(FilterGraph, NullVideoGraphPassesFramesUnchanged) {
    AVFilterMgr mgr;
    const CodecContext c = video_context();
    ASSERT_EQ(mgr.init_filters(&c, "null"), 0);
    FramePtr in = video_frame(7);
    ASSERT_EQ(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
    ASSERT_NE(in->data[0], nullptr) << "keep-ref leaves the caller's frame intact";
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(mgr.buffersink_get_frame(out.get()), 0);
    EXPECT_EQ(out->width, 64);
    EXPECT_EQ(out->height, 48);
    EXPECT_EQ(out->format, AV_PIX_FMT_YUV420P);
    EXPECT_EQ(out->pts, 7);
    for (int y = 0; y < 48; ++y) {
        // Compares the 64 visible bytes of each luma row, since the two frames may differ in
        // stride and padding.
        ASSERT_EQ(0, memcmp(out->data[0] + y * out->linesize[0], in->data[0] + y * in->linesize[0], 64)) << y;
    }
    FramePtr more(av_frame_alloc());
    // One frame went in and came out, and no end of stream was signalled, so the sink asks for
    // more input instead of reporting the end.
    EXPECT_EQ(mgr.buffersink_get_frame(more.get()), AVERROR(EAGAIN));
}

TEST(FilterGraph, VideoGraphAppliesTheDescription) {
    AVFilterMgr mgr;
    const CodecContext c = video_context();
    ASSERT_EQ(mgr.init_filters(&c, "scale=32:24,format=rgba"), 0);
    FramePtr in = video_frame(0);
    ASSERT_EQ(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(mgr.buffersink_get_frame(out.get()), 0);
    EXPECT_EQ(out->width, 32);
    EXPECT_EQ(out->height, 24);
    EXPECT_EQ(out->format, AV_PIX_FMT_RGBA);
}

TEST(FilterGraph, NullAudioGraphWithDefaultStereoLayout) {
    FfmpegLogCapture log;
    AVFilterMgr mgr;
    const CodecContext c = audio_context();
    ASSERT_EQ(mgr.init_filters(&c, "anull"), 0);
    EXPECT_TRUE(log.contains("Output: srate:44100Hz fmt:s16 chlayout:stereo"));
    FramePtr in = audio_frame(100, 256);
    ASSERT_EQ(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
    FramePtr out(av_frame_alloc());
    ASSERT_EQ(mgr.buffersink_get_frame(out.get()), 0);
    EXPECT_EQ(out->nb_samples, 256);
    EXPECT_EQ(out->pts, 100);
    EXPECT_EQ(out->ch_layout.nb_channels, 2);
    EXPECT_EQ(out->ch_layout.u.mask, uint64_t{AV_CH_LAYOUT_STEREO});
    // 256 samples of two interleaved 16-bit channels make 1024 bytes.
    EXPECT_EQ(0, memcmp(out->data[0], in->data[0], 256 * 2 * sizeof(int16_t)));
}

TEST(FilterGraph, AudioTempoChangesTheSampleCount) {
    AVFilterMgr mgr;
    CodecContext c = audio_context();
    c.channel_layout = AV_CH_LAYOUT_STEREO;
    ASSERT_EQ(mgr.init_filters(&c, "atempo=2.000000"), 0);
    int got = 0;
    for (int i = 0; i < 20; ++i) {
        // Each pts continues where the previous frame ended: 0, 4410, 8820 and so on, without
        // gaps.
        FramePtr in = audio_frame(i * 4410, 4410);
        ASSERT_EQ(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
        // Drains after every input, because the tempo filter buffers and one input need not give
        // exactly one output.
        for (;;) {
            FramePtr out(av_frame_alloc());
            if (mgr.buffersink_get_frame(out.get()) < 0) break;
            got += out->nb_samples;
        }
    }
    // Twice the speed: about half of 88,200 samples, minus what the filter still holds.
    EXPECT_GT(got, 40000);
    // 20 frames of 4410 samples halve to 44,100 at most. The graph is never flushed, so the lower
    // bound leaves room for samples still held.
    EXPECT_LE(got, 44100);
}

TEST(FilterGraph, SourcesBuildUnderACommaDecimalLocale) {
    if (!build_test_locale("de_DE", "ISO-8859-1", "de_DE.ISO-8859-1"))
        GTEST_SKIP() << "localedef cannot build de_DE here";
    // Copied into a string, because a later setlocale call may overwrite the text it returned.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1"), nullptr);
    AVFilterMgr video;
    AVFilterMgr audio;
    const CodecContext v = video_context();
    const CodecContext a = audio_context();
    // Results are stored and the locale is restored before they are checked, so the comma locale
    // does not leak into later tests.
    const int rv = video.init_filters(&v, "null");
    const int ra = audio.init_filters(&a, "anull");
    std::setlocale(LC_NUMERIC, previous.c_str());
    EXPECT_EQ(rv, 0);
    EXPECT_EQ(ra, 0);
}

TEST(FilterGraph, SyntaxErrorFailsAndLeavesTheManagerUsable) {
    FfmpegLogCapture log;
    AVFilterMgr mgr;
    const CodecContext c = video_context();
    EXPECT_LT(mgr.init_filters(&c, "scale=32:24,,,[oops"), 0);
    EXPECT_TRUE(log.contains("filter parse failed: "));
    EXPECT_LT(mgr.init_filters(&c, "no_such_filter_name"), 0);
    EXPECT_EQ(mgr.init_filters(&c, nullptr), AVERROR(EINVAL));
    EXPECT_EQ(mgr.init_filters(nullptr, "null"), -1);
    // The same manager must build a working graph after four failed calls.
    ASSERT_EQ(mgr.init_filters(&c, "null"), 0);
    FramePtr in = video_frame(0);
    EXPECT_EQ(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
}

TEST(FilterGraph, BadSourceDescriptionsFail) {
    FfmpegLogCapture log;
    AVFilterMgr mgr;
    CodecContext v = video_context();
    v.pix_fmt = -1;
    EXPECT_LT(mgr.init_filters(&v, "null"), 0);
    EXPECT_TRUE(log.contains("Cannot create buffer source"));
    CodecContext a = audio_context();
    a.sample_fmt = 999;
    EXPECT_LT(mgr.init_filters(&a, "anull"), 0);
    EXPECT_TRUE(log.contains("Cannot create audio buffer source"));
    // A failed graph feeds nothing and crashes nothing.
    FramePtr in = video_frame(0);
    // The last init_filters call failed, so there is no source to take the frame and the call must
    // return an error.
    EXPECT_LT(mgr.buffersrc_add_frame_flags(in.get(), 0), 0);
}

TEST(FilterGraph, UnknownTypeBuildsNothingAndFreesTheOldGraph) {
    AVFilterMgr mgr;
    const CodecContext v = video_context();
    ASSERT_EQ(mgr.init_filters(&v, "null"), 0);
    // A copy that differs in type alone, so the type must be what makes the call fail.
    CodecContext other = v;
    other.type = 2;
    EXPECT_EQ(mgr.init_filters(&other, "null"), -1);
    FramePtr in = video_frame(0);
    // The graph built first would have accepted this frame; the error shows that the failed call
    // removed it.
    EXPECT_LT(mgr.buffersrc_add_frame_flags(in.get(), AV_BUFFERSRC_FLAG_KEEP_REF), 0);
    FramePtr out(av_frame_alloc());
    EXPECT_LT(mgr.buffersink_get_frame(out.get()), 0);
    mgr.uninit();
    mgr.uninit();  // harmless twice
}

}  // namespace
}  // namespace ff
