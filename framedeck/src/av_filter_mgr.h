#pragma once

#include <cstdint>

#include "framedeck_api.h"

struct AVFilterContext;
struct AVFilterGraph;
struct AVFrame;

namespace ff {

// What a filter graph's source is told about the frames it receives (filled from a stream record).
struct CodecContext {
    int32_t type = 0;  // 0 video, 1 audio
    int32_t time_base_num = 0;
    int32_t time_base_den = 0;
    int32_t pix_fmt = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t sample_aspect_num = 0;
    int32_t sample_aspect_den = 1;
    int32_t sample_fmt = -1;
    uint64_t channel_layout = 0;  // 0: FFmpeg's default layout for channels
    int32_t channels = 0;
    int32_t sample_rate = 0;
};

// One FFmpeg filter graph between a decoder and the format conversion. Failures are FFmpeg error codes
// and go to FFmpeg's own log. Owned by one decoder and used under that decoder's mutex.
class FRAMEDECK_API AVFilterMgr {
  public:
    AVFilterMgr() = default;
    ~AVFilterMgr();
    AVFilterMgr(const AVFilterMgr&) = delete;
    AVFilterMgr& operator=(const AVFilterMgr&) = delete;

    void uninit();
    // Frees any previous graph, then builds one for c->type 0 (video) or 1 (audio); other types give -1.
    int init_filters(const CodecContext* c, const char* description);
    int init_video_filters(const CodecContext* c, const char* description);
    int init_audio_filters(const CodecContext* c, const char* description);
    int buffersrc_add_frame_flags(AVFrame* frame, int flags);
    int buffersink_get_frame(AVFrame* frame);

  private:
    // Parses description between the source "in" and the sink "out" and configures the graph.
    // The video builder reports parse and configuration failures, the audio one does not.
    enum class Report { kFailures, kSilent };
    int parse_and_config(const char* description, Report report);

    AVFilterContext* buffersrc_ = nullptr;
    AVFilterContext* buffersink_ = nullptr;
    AVFilterGraph* graph_ = nullptr;
};

}  // namespace ff
