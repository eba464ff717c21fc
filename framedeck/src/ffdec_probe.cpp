#include "ffdec_probe.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ff_tools.h"
#include "ffdec_instance.h"
#include "ffdecoder.h"
#include "local_input.h"
#include "utils/c_locale_scope.h"
#include "utils/logger.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/display.h>
#include <libavutil/eval.h>
}

namespace ff {

namespace {

constexpr const char* kTag = "zx";
constexpr std::chrono::seconds kProbeBound{20};
constexpr AVRational kMicroseconds{1, 1000000};
// Decoding threads of the instance that looks at a video stream's first frames.
constexpr int kLookThreads = 1;

// The probe cache (g_mvctx_map under g_mvctx_mtx) and the owner of every record ever made: a record that
// lost the race for its path stays valid for the caller that got it. Never destroyed, so records outlive
// every user, also during process exit.
struct ProbeCache {
    std::mutex g_mvctx_mtx;
    std::unordered_map<std::string, MovieCtx*> g_mvctx_map;  // guarded by g_mvctx_mtx
    std::vector<std::unique_ptr<MovieCtx>> records;          // guarded by g_mvctx_mtx
};

ProbeCache& probe_cache() {
    static ProbeCache* cache = new ProbeCache;
    return *cache;
}

struct PacketFrame {
    AVPacket* pkt = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    ~PacketFrame() {
        av_packet_free(&pkt);
        av_frame_free(&frame);
    }
    bool ok() const { return pkt != nullptr && frame != nullptr; }
};

bool cancelled(const std::atomic<bool>* cancel) {
    return cancel != nullptr && cancel->load();
}

// With a frame in hand, decodes to the end of the stream (or a failure or cancellation). Gives the last
// best-effort timestamp seen and counts the frames read after the one in hand.
int64_t decode_to_end(Instance& inst, PacketFrame& pf, std::atomic<bool>* cancel, int64_t* count) {
    int64_t last = AV_NOPTS_VALUE;
    for (;;) {
        last = pf.frame->best_effort_timestamp;
        if (cancelled(cancel)) break;
        if (inst.get_frame(pf.pkt, pf.frame) < 0) break;
        ++*count;
    }
    return last;
}

// The video duration by decoding the whole stream, the rare slow case (a raw stream, a container without a
// duration): on an instance of the library's own thread count when the look at the first frames used fewer,
// read from its first frame. Gives the last best-effort timestamp and counts the frames after the first.
int64_t duration_by_decoding(const std::string& path, int index, Instance& look, PacketFrame& pf,
                             std::atomic<bool>* cancel, int64_t* count) {
    PacketFrame again;
    Instance whole;
    if (again.ok() && whole.open(path.c_str(), index) && whole.get_frame(again.pkt, again.frame) == 0) {
        *count = 0;
        return decode_to_end(whole, again, cancel, count);
    }
    // The second frame of the look is in hand: go on from it.
    *count = 1;
    return decode_to_end(look, pf, cancel, count);
}

bool append_stream(MovieCtx* movie, StreamCtx* s) {
    if (movie->nb_streams >= MovieCtx::kMaxStreams) return false;
    movie->streams[movie->nb_streams++] = s;
    return true;
}

std::unique_ptr<StreamCtx> stream_head(MovieCtx* movie, AVStream* st, StreamType type) {
    auto s = std::make_unique<StreamCtx>();
    s->index = st->index;
    s->type = type;
    s->time_base = rational_convert(st->time_base);
    s->duration = st->duration;
    s->start_time = st->start_time;
    s->movie = movie;
    return s;
}

uint64_t layout_of(const AVChannelLayout& l) {
    if (l.order == AV_CHANNEL_ORDER_NATIVE && l.u.mask != 0) return l.u.mask;
    return default_channel_mask(l.nb_channels);
}

bool known(int64_t v) {
    return v != AV_NOPTS_VALUE;
}

// The movie duration when the container's is unknown or unreliable. Records without a duration are
// skipped: rescaling the no-value mark would give a huge negative length.
int64_t corrected_duration(const MovieCtx* m, bool video_still, int64_t fallback) {
    const StreamCtx* ref = nullptr;
    if (!video_still && m->nb_video > 0) {
        ref = m->streams[m->video_index[0]];
    } else {
        ref = m->streams[0];
    }
    if (!known(ref->duration) || ref->duration < 0) {
        ref = nullptr;
        for (int i = 0; i < m->nb_streams && ref == nullptr; ++i) {
            if (known(m->streams[i]->duration) && m->streams[i]->duration >= 0) ref = m->streams[i];
        }
    }
    if (ref == nullptr) return fallback;
    return av_rescale_q(ref->duration, rational_convert(ref->time_base), kMicroseconds);
}

MovieCtx* probe_file(const char* path, std::atomic<bool>* cancel) {
    AVFormatContext* fmt = nullptr;
    // Opening and reading the stream information end within the bound: no local file needs longer. cancel
    // stops the decoding to the end below, which answers what it read so far; the opening always runs.
    const InputGuard guard{nullptr, std::chrono::steady_clock::now() + kProbeBound};
    if (open_local_input(&fmt, path, &guard) < 0) {
        avformat_close_input(&fmt);
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"can't open input file: %s\"\n", path);
        return nullptr;
    }
    auto movie = std::make_unique<MovieCtx>();
    MovieCtx* m = movie.get();
    m->path = path;
    avformat_find_stream_info(fmt, nullptr);  // a failure leaves what the container reports
    m->start_time = fmt->start_time;
    m->duration = fmt->duration;
    m->bit_rate = fmt->bit_rate;
    const int64_t container_duration = fmt->duration;
    const bool unreliable = fmt->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;

    bool video_still = false;
    bool demuxer_unread = true;
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        AVStream* st = fmt->streams[i];
        if (avcodec_find_decoder(st->codecpar->codec_id) == nullptr) continue;
        // Only as many records as the fixed slots hold; further streams are not listed.
        if (m->nb_streams >= MovieCtx::kMaxStreams) break;
        const int position = m->nb_streams;
        switch (st->codecpar->codec_type) {
            case AVMEDIA_TYPE_SUBTITLE:
                if (m->nb_subtitle < MovieCtx::kMaxPerKind && probe_subtitle_stream(m, st) != nullptr) {
                    m->subtitle_index[m->nb_subtitle++] = static_cast<uint8_t>(position);
                }
                break;
            case AVMEDIA_TYPE_AUDIO:
                if (m->nb_audio < MovieCtx::kMaxPerKind &&
                    probe_audio_stream(m, st, container_duration, unreliable, cancel) != nullptr) {
                    m->audio_index[m->nb_audio++] = static_cast<uint8_t>(position);
                }
                break;
            case AVMEDIA_TYPE_VIDEO:
                if (m->nb_video < MovieCtx::kMaxPerKind) {
                    // The first video stream is read from the probe's own demuxer, which stands at its start
                    // until then; any later one from an opening of its own.
                    AVFormatContext* probed = demuxer_unread ? fmt : nullptr;
                    demuxer_unread = false;
                    StreamCtx* s = probe_video_stream(m, st, container_duration, unreliable, cancel, probed);
                    if (s != nullptr) {
                        m->video_index[m->nb_video++] = static_cast<uint8_t>(position);
                        video_still = s->still_image;
                    }
                }
                break;
            default:
                break;
        }
    }

    if (known(container_duration) && !unreliable) {
        // The container's duration stands.
    } else if (video_still && m->nb_audio == 0) {
        m->duration = 40000;  // one frame at 25 frames per second
    } else {
        if (unreliable) TOLK_LOG(kTag, tolk::TOLK_WARN, "\"unreliable duration detected ...\"\n");
        if (m->nb_streams > 0) {
            m->duration =
                corrected_duration(m, video_still, known(container_duration) ? container_duration : 0);
            TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"** correct movie duration: %lld(sec)\"\n",
                     static_cast<long long>(m->duration / 1000000));
        }
    }
    // The movie length goes to the user interface: never the no-value mark, never negative.
    if (!known(m->duration) || m->duration < 0) m->duration = 0;
    avformat_close_input(&fmt);

    ProbeCache& cache = probe_cache();
    std::lock_guard<std::mutex> lock(cache.g_mvctx_mtx);
    cache.g_mvctx_map[m->path] = m;  // a record another thread stored meanwhile is replaced
    cache.records.push_back(std::move(movie));
    return m;
}

}  // namespace

MovieCtx::~MovieCtx() {
    for (StreamCtx*& s : streams) {
        delete s;
        s = nullptr;
    }
}

int64_t request_origin(const MovieCtx* movie, StreamType type) {
    if (movie == nullptr || movie->start_time == AV_NOPTS_VALUE) return 0;
    if (type == kStreamAudio && movie->start_time < 0) return 0;
    return movie->start_time;
}

MovieCtx* FFDecoder::probe(const char* path, std::atomic<bool>* cancel) {
    if (path == nullptr) {
        TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"can't open input file: %s\"\n", "(null)");
        return nullptr;
    }
    ProbeCache& cache = probe_cache();
    {
        std::lock_guard<std::mutex> lock(cache.g_mvctx_mtx);
        auto it = cache.g_mvctx_map.find(path);
        if (it != cache.g_mvctx_map.end()) {
            TOLK_LOG(kTag, tolk::TOLK_DEBUG, "\"mvCtx from cache: %s\"\n", path);
            return it->second;
        }
    }
    // Opening and decoding run unlocked: probes of different files go on in parallel, and two first
    // probes of one path both probe it.
    return probe_file(path, cancel);
}

StreamCtx* probe_video_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel, AVFormatContext* probed) {
    std::unique_ptr<StreamCtx> s = stream_head(movie, st, kStreamVideo);
    PacketFrame pf;
    Instance inst;
    // The first two frames are all this look needs: one decoding thread decodes exactly those, where frame
    // threads would each decode a frame, with pictures and tables of their own, before the first came out
    // (for a picture of 8192 x 8192, seconds of allocating alone). A failed open makes the reads below fail.
    if (pf.ok()) {
        if (probed != nullptr)
            inst.open_on(probed, st->index, kLookThreads);
        else
            inst.open(movie->path.c_str(), st->index, kLookThreads);
    }

    int r = pf.ok() ? inst.get_frame(pf.pkt, pf.frame) : AVERROR(ENOMEM);
    if (r == 0) {
        s->sample_aspect = rational_convert(av_guess_sample_aspect_ratio(inst.format_contex(), st, pf.frame));
        s->frame_rate = rational_convert(av_guess_frame_rate(inst.format_contex(), st, pf.frame));
        s->codec_pix_fmt = st->codecpar->format;
        if (pf.frame->format != s->codec_pix_fmt) {
            TOLK_LOG(kTag, tolk::TOLK_ERROR, "\"[hw enabled] pix_fmt convert: %d --> %d\"\n",
                     s->codec_pix_fmt, pf.frame->format);
            s->decoded_pix_fmt = pf.frame->format;
        }
    } else {
        // Without an opened decoder, the stream's own aspect ratio.
        const AVCodecContext* ctx = inst.codec_context();
        s->sample_aspect =
            rational_convert(ctx ? ctx->sample_aspect_ratio : st->codecpar->sample_aspect_ratio);
        s->frame_rate = {0, 0};
    }

    r = pf.ok() ? inst.get_frame(pf.pkt, pf.frame) : AVERROR(ENOMEM);
    if (r < 0) {
        s->still_image = r == AVERROR_EOF;
    } else {
        s->still_image = false;
        if (known(st->duration) && !unreliable) {
            // The stream's own duration stands.
        } else if (known(container_duration) && !unreliable) {
            s->duration = av_rescale_q(container_duration, kMicroseconds, st->time_base);
        } else {
            int64_t count = 0;
            const int64_t last = duration_by_decoding(movie->path, st->index, inst, pf, cancel, &count);
            if (known(last)) {
                s->duration = last;
            } else if (s->frame_rate.num > 0 && s->frame_rate.den > 0) {
                const AVRational frame_time{static_cast<int>(s->frame_rate.den),
                                            static_cast<int>(s->frame_rate.num)};
                s->duration = av_rescale_q(count, frame_time, st->time_base);
            }
        }
    }
    inst.close();

    s->width = st->codecpar->width;
    s->height = st->codecpar->height;
    s->pix_fmt = s->decoded_pix_fmt != -1 ? s->decoded_pix_fmt : s->codec_pix_fmt;
    s->rotation = get_rotation(st);
    if (!append_stream(movie, s.get())) return nullptr;
    return s.release();
}

StreamCtx* probe_audio_stream(MovieCtx* movie, AVStream* st, int64_t container_duration, bool unreliable,
                              std::atomic<bool>* cancel) {
    std::unique_ptr<StreamCtx> s = stream_head(movie, st, kStreamAudio);
    s->channel_layout = layout_of(st->codecpar->ch_layout);
    if (known(st->duration) && !unreliable) {
        // The stream's own duration stands.
    } else if (known(container_duration) && !unreliable) {
        s->duration = av_rescale_q(container_duration, kMicroseconds, st->time_base);
    } else {
        s->duration = AV_NOPTS_VALUE;
        PacketFrame pf;
        Instance inst;
        if (pf.ok() && inst.open(movie->path.c_str(), st->index) && inst.get_frame(pf.pkt, pf.frame) == 0) {
            int64_t count = 0;
            s->duration = decode_to_end(inst, pf, cancel, &count);
        }
    }
    s->channels = st->codecpar->ch_layout.nb_channels;
    s->sample_rate = st->codecpar->sample_rate;
    s->sample_fmt = st->codecpar->format;
    if (!append_stream(movie, s.get())) return nullptr;
    return s.release();
}

StreamCtx* probe_subtitle_stream(MovieCtx* movie, AVStream* st) {
    if (st->codecpar->codec_id != AV_CODEC_ID_SUBRIP) return nullptr;
    std::unique_ptr<StreamCtx> s = stream_head(movie, st, kStreamSubtitle);
    AVPacket* pkt = av_packet_alloc();
    Instance inst;
    if (pkt != nullptr && inst.open(movie->path.c_str(), st->index)) {
        while (inst.get_packet(pkt) >= 0) {
            Subtitle cue;
            cue.start = av_rescale_q(pkt->pts, st->time_base, kMicroseconds);
            cue.end = cue.start;
            if (pkt->data != nullptr) cue.text.assign(reinterpret_cast<const char*>(pkt->data), pkt->size);
            s->subtitles.push_back(std::move(cue));
        }
    }
    av_packet_free(&pkt);
    if (!append_stream(movie, s.get())) return nullptr;
    return s.release();
}

double get_rotation(AVStream* st) {
    double theta = 0;
    const AVDictionaryEntry* tag = av_dict_get(st->metadata, "rotate", nullptr, 0);
    if (tag != nullptr && tag->value[0] != '\0' && std::strcmp(tag->value, "0") != 0) {
        // The tag is read with "." as decimal point whatever the process locale.
        tolk::CLocaleScope c_locale;
        char* tail = nullptr;
        theta = av_strtod(tag->value, &tail);
        if (tail == nullptr || *tail != '\0') theta = 0;
    }
    if (theta == 0) {
        size_t size = 0;
        const uint8_t* matrix = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size);
        if (matrix != nullptr && size >= 9 * sizeof(int32_t)) {
            theta = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
        }
    }
    if (!std::isfinite(theta)) return 0;  // a degenerate matrix or tag
    return theta - 360 * std::floor(theta / 360 + 0.0025);
}

}  // namespace ff
