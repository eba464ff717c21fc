/*
 * Passes decoded audio frames through swresample into a sample FIFO and cuts blocks of the
 * requested length from it, since decoder frames and blocks differ in size. next_block() drives
 * the work: it makes the resampler if needed, has fill() top up the FIFO, then reads into block_.
 * open() must succeed first, and close() resets the object so that it can be opened again.
 */
#include "plain_audio_decoder.h"

#include "plain_stream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace fdbench {

PlainAudioDecoder::~PlainAudioDecoder() {
    close();
}

// On failure, whatever was already allocated stays in the members until close(), which the next
// open() or the destructor runs.
bool PlainAudioDecoder::open(const std::string& path) {
    close();
    if (!openPlainStream(path, AVMEDIA_TYPE_AUDIO, &format_, &stream_, &codec_)) return false;
    fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_S16, kChannels, 4096);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    converted_ = av_frame_alloc();
    return fifo_ && packet_ && frame_ && converted_;
}

void PlainAudioDecoder::close() {
    av_freep(&block_);
    block_capacity_ = 0;
    if (fifo_) av_audio_fifo_free(fifo_);
    fifo_ = nullptr;
    swr_free(&swr_);
    av_frame_free(&converted_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    stream_ = nullptr;
    draining_ = false;
    ended_ = false;
}

bool PlainAudioDecoder::ensure_resampler() {
    if (swr_ != nullptr) return true;
    AVChannelLayout out_layout;
    av_channel_layout_default(&out_layout, kChannels);
    const int made = swr_alloc_set_opts2(&swr_, &out_layout, AV_SAMPLE_FMT_S16, kRate, &codec_->ch_layout,
                                         codec_->sample_fmt, codec_->sample_rate, 0, nullptr);
    if (made >= 0 && swr_init(swr_) >= 0) return true;
    swr_free(&swr_);
    return false;
}

// For example, a 1024-sample frame at 48 kHz becomes about 941 samples at 44.1 kHz; after an
// 882-sample block the rest waits in the FIFO.
bool PlainAudioDecoder::fill(int wanted) {
    while (!ended_ && av_audio_fifo_size(fifo_) < wanted) {
        if (receivePlainFrame(format_, stream_, codec_, packet_, frame_, &draining_) < 0) {
            // An error ends the input just as end of stream does; samples already queued can still
            // be read.
            ended_ = true;
            break;
        }
        // Unreferencing also resets the frame's fields, so layout, rate and format are set again
        // each round; swr_convert_frame then allocates the buffer.
        av_frame_unref(converted_);
        av_channel_layout_default(&converted_->ch_layout, kChannels);
        converted_->sample_rate = kRate;
        converted_->format = AV_SAMPLE_FMT_S16;
        const int converted = swr_convert_frame(swr_, converted_, frame_);
        av_frame_unref(frame_);
        if (converted < 0) return false;
        if (converted_->nb_samples > 0)
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_->extended_data),
                                converted_->nb_samples);
    }
    return true;
}

int PlainAudioDecoder::next_block(int block_samples) {
    if (!codec_ || block_samples <= 0) return 0;
    if (!ensure_resampler() || !fill(block_samples)) return 0;
    if (block_capacity_ < block_samples) {
        av_freep(&block_);
        block_ = static_cast<int16_t*>(av_malloc(sizeof(int16_t) * kChannels * block_samples));
        block_capacity_ = block_ ? block_samples : 0;
        if (!block_) return 0;
    }
    void* planes[1] = {block_};
    // At the end of the stream fewer samples may remain than requested, giving a short last block
    // and then 0.
    const int read = av_audio_fifo_read(fifo_, planes, block_samples);
    return read > 0 ? read : 0;
}

}  // namespace fdbench
