/*
 * Builds and feeds one FFmpeg filter graph with a single source and a single sink. init_filters
 * picks the video or audio builder; each creates the two endpoints from the stream's parameters
 * and leaves parse_and_config to link the description between them. Frames then go in through
 * buffersrc_add_frame_flags and come out through buffersink_get_frame. The graph owns both
 * endpoint contexts, so the three pointers are reset together in uninit.
 */
#include "av_filter_mgr.h"

#include <cinttypes>
#include <cstdio>

#include "ff_tools.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

namespace ff {

namespace {

// Frees both endpoint lists on every path.
struct InOuts {
    // Either allocation may fail alone; the free function accepts a null list, so the destructor
    // needs no checks.
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    ~InOuts() {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
    }
};

}  // namespace

AVFilterMgr::~AVFilterMgr() {
    uninit();
}

void AVFilterMgr::uninit() {
    if (graph_ == nullptr) return;
    // The graph frees its filters with itself, so these pointers would dangle if they were kept;
    // they are never freed on their own.
    buffersrc_ = nullptr;
    buffersink_ = nullptr;
    avfilter_graph_free(&graph_);
}

int AVFilterMgr::init_filters(const CodecContext* c, const char* description) {
    // Runs before the checks, so a null context or an unsupported type also drops the previous
    // graph.
    uninit();
    if (c == nullptr) return -1;
    if (c->type == 0) return init_video_filters(c, description);
    if (c->type == 1) return init_audio_filters(c, description);
    return -1;
}

// Expects graph_, buffersrc_ and buffersink_ to be set by the calling builder. A failure leaves
// the graph allocated; the next uninit, build or destruction frees it.
int AVFilterMgr::parse_and_config(const char* description, Report report) {
    if (description == nullptr) return AVERROR(EINVAL);  // FFmpeg's parser would read through null
    InOuts io;
    if (io.outputs == nullptr || io.inputs == nullptr) return AVERROR(ENOMEM);
    // As FFmpeg's filtering examples name them: the graph's open output "in" is our source, its open
    // input "out" our sink.
    io.outputs->name = av_strdup("in");
    io.outputs->filter_ctx = buffersrc_;
    io.outputs->pad_idx = 0;
    io.outputs->next = nullptr;
    io.inputs->name = av_strdup("out");
    io.inputs->filter_ctx = buffersink_;
    io.inputs->pad_idx = 0;
    io.inputs->next = nullptr;
    char err[64];
    // The parser takes both lists by address and leaves in them the endpoints it did not link, so
    // InOuts frees whatever remains, on success or failure.
    int ret = avfilter_graph_parse_ptr(graph_, description, &io.inputs, &io.outputs, nullptr);
    if (ret < 0) {
        if (report == Report::kFailures) {
            av_strerror(ret, err, sizeof(err));
            av_log(nullptr, AV_LOG_ERROR, "filter parse failed: %s\n", err);
        }
        return ret;
    }
    // Checks the links and negotiates formats; the sink's output properties are settled only after
    // this succeeds.
    ret = avfilter_graph_config(graph_, nullptr);
    if (ret < 0) {
        if (report == Report::kFailures) {
            av_strerror(ret, err, sizeof(err));
            av_log(nullptr, AV_LOG_ERROR, "filter config failed: %s\n", err);
        }
        return ret;
    }
    return 0;
}

int AVFilterMgr::init_video_filters(const CodecContext* c, const char* description) {
    const AVFilter* src = avfilter_get_by_name("buffer");
    const AVFilter* sink = avfilter_get_by_name("buffersink");
    // The builders are public and may be called without init_filters, so each one frees the old
    // graph itself; a second uninit does nothing.
    uninit();
    graph_ = avfilter_graph_alloc();
    // A filter missing from the FFmpeg build is reported with the same code as a failed
    // allocation.
    if (src == nullptr || sink == nullptr || graph_ == nullptr) return AVERROR(ENOMEM);

    // Integer-only arguments: "%d" and "%llx" never depend on the C locale, so a host that set
    // LC_NUMERIC from the environment still builds valid filter strings.
    char args[512];
    // A 1920x1080 stream with pix_fmt 0, time base 1/25 and square pixels gives
    // "video_size=1920x1080:pix_fmt=0:time_base=1/25:pixel_aspect=1/1".
    std::snprintf(args, sizeof(args), "video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d",
                  c->width, c->height, c->pix_fmt, c->time_base_num, c->time_base_den, c->sample_aspect_num,
                  c->sample_aspect_den);
    int ret = avfilter_graph_create_filter(&buffersrc_, src, "in", args, nullptr, graph_);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer source\n");
        return ret;
    }
    ret = avfilter_graph_create_filter(&buffersink_, sink, "out", nullptr, nullptr, graph_);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create buffer sink\n");
        return ret;
    }
    return parse_and_config(description, Report::kFailures);
}

int AVFilterMgr::init_audio_filters(const CodecContext* c, const char* description) {
    const AVFilter* src = avfilter_get_by_name("abuffer");
    const AVFilter* sink = avfilter_get_by_name("abuffersink");
    uninit();
    graph_ = avfilter_graph_alloc();
    if (src == nullptr || sink == nullptr || graph_ == nullptr) return AVERROR(ENOMEM);

    // FFmpeg has no name for an unknown format: its number makes the source refuse it.
    const char* fmt_name = av_get_sample_fmt_name(static_cast<AVSampleFormat>(c->sample_fmt));
    char fmt_text[32];
    if (fmt_name == nullptr) std::snprintf(fmt_text, sizeof(fmt_text), "%d", c->sample_fmt);
    char args[512];
    // The layout goes in as a hexadecimal mask, so a 48000 Hz stereo fltp stream with mask 3 ends
    // in "sample_rate=48000:sample_fmt=fltp:channel_layout=0x3". A mask of 0 is replaced by the
    // default for the channel count.
    std::snprintf(args, sizeof(args),
                  "time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=0x%" PRIx64, c->time_base_num,
                  c->time_base_den, c->sample_rate, fmt_name ? fmt_name : fmt_text,
                  c->channel_layout != 0 ? c->channel_layout : default_channel_mask(c->channels));
    int ret = avfilter_graph_create_filter(&buffersrc_, src, "in", args, nullptr, graph_);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create audio buffer source\n");
        return ret;
    }
    ret = avfilter_graph_create_filter(&buffersink_, sink, "out", nullptr, nullptr, graph_);
    if (ret < 0) {
        av_log(nullptr, AV_LOG_ERROR, "Cannot create audio buffer sink\n");
        return ret;
    }
    ret = parse_and_config(description, Report::kSilent);
    if (ret < 0) return ret;

    // Reading the link is valid only now that the graph is configured. It shows what the
    // description produces, which may differ from the source's rate, format and layout.
    const AVFilterLink* link = buffersink_->inputs[0];
    char layout_text[256] = "";
    av_channel_layout_describe(&link->ch_layout, layout_text, sizeof(layout_text));
    const char* out_fmt = av_get_sample_fmt_name(static_cast<AVSampleFormat>(link->format));
    av_log(nullptr, AV_LOG_INFO, "Output: srate:%dHz fmt:%s chlayout:%s\n", link->sample_rate,
           out_fmt ? out_fmt : "?", layout_text);
    return 0;
}

// Gives EINVAL until a builder has created the source. Unless flags contain
// AV_BUFFERSRC_FLAG_KEEP_REF, FFmpeg takes over the frame's references and resets it; a null frame
// marks the end of the stream.
int AVFilterMgr::buffersrc_add_frame_flags(AVFrame* frame, int flags) {
    if (buffersrc_ == nullptr) return AVERROR(EINVAL);
    return av_buffersrc_add_frame_flags(buffersrc_, frame, flags);
}

// FFmpeg's EAGAIN here means that the graph needs more input, and AVERROR_EOF that it is drained;
// neither is a failure of the graph.
int AVFilterMgr::buffersink_get_frame(AVFrame* frame) {
    if (buffersink_ == nullptr) return AVERROR(EINVAL);
    return av_buffersink_get_frame(buffersink_, frame);
}

}  // namespace ff
