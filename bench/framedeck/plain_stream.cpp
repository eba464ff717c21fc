/*
 * Opens one stream of a media file and runs FFmpeg's send/receive decoding loop one frame at a
 * time. openPlainStream() fills the caller's pointers; receivePlainFrame() works on them and keeps
 * its end-of-input state in the caller's draining flag.
 */
#include "plain_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace fdbench {

bool openPlainStream(const std::string& path, AVMediaType type, AVFormatContext** format, AVStream** stream,
                     AVCodecContext** codec) {
    if (avformat_open_input(format, path.c_str(), nullptr, nullptr) < 0) return false;
    if (avformat_find_stream_info(*format, nullptr) < 0) return false;
    const int index = av_find_best_stream(*format, type, -1, -1, nullptr, 0);
    if (index < 0) return false;
    *stream = (*format)->streams[index];
    // Like the library's workers, the loop has the demuxer skip the streams it does not decode.
    for (unsigned i = 0; i < (*format)->nb_streams; ++i) {
        if (static_cast<int>(i) != index) (*format)->streams[i]->discard = AVDISCARD_ALL;
    }
    const AVCodec* decoder = avcodec_find_decoder((*stream)->codecpar->codec_id);
    if (!decoder) return false;
    *codec = avcodec_alloc_context3(decoder);
    if (!*codec || avcodec_parameters_to_context(*codec, (*stream)->codecpar) < 0) return false;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "threads", "auto", 0);
    const int opened = avcodec_open2(*codec, decoder, &options);
    // avcodec_open2 leaves unused options in the dictionary, so it is freed whether or not opening
    // succeeded.
    av_dict_free(&options);
    return opened >= 0;
}

int receivePlainFrame(AVFormatContext* format, const AVStream* stream, AVCodecContext* codec,
                      AVPacket* packet, AVFrame* frame, bool* draining) {
    for (;;) {
        int ret = avcodec_receive_frame(codec, frame);
        // Receiving comes first because one packet may yield several frames or none; only EAGAIN
        // means the decoder needs more input.
        if (ret != AVERROR(EAGAIN)) return ret;
        if (*draining) return AVERROR_EOF;
        for (;;) {
            av_packet_unref(packet);
            ret = av_read_frame(format, packet);
            if (ret < 0 || packet->stream_index == stream->index) break;
        }
        if (ret < 0) {
            // A null packet starts flushing, so frames the decoder still holds back for reordering
            // come out before AVERROR_EOF.
            avcodec_send_packet(codec, nullptr);
            *draining = true;
            continue;
        }
        ret = avcodec_send_packet(codec, packet);
        // The decoder keeps its own reference to the data, so the packet is released even when
        // sending failed.
        av_packet_unref(packet);
        if (ret < 0) return ret;
    }
}

}  // namespace fdbench
