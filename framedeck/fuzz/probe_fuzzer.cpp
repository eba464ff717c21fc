// libFuzzer target: probing (and so opening and decoding every usable stream of) arbitrary bytes taken
// as a media file. Built outside CMake and CI by build_probe_fuzzer.sh; run bounded, e.g.
//   build-fuzz/probe_fuzzer -max_total_time=60 -max_len=131072 corpus/
// with a corpus seeded from the fixture media.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ffdec_instance.h"
#include "ffdecoder.h"
#include "utils/logger.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

std::string scratch_path(uint64_t n) {
    return "/tmp/framedeck-probe-fuzz-" + std::to_string(getpid()) + "-" + std::to_string(n) + ".bin";
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    tolk::Logger::instance()->setThreshold(0);  // failures are expected here; keep the output readable
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every probe is cached by path for the life of the process, so each input gets a path of its own.
    static std::atomic<uint64_t> counter{0};
    const std::string path = scratch_path(counter.fetch_add(1));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    ff::MovieCtx* m = ff::FFDecoder::probe(path.c_str(), nullptr);
    if (m != nullptr) {
        // Whatever a record says must hold together.
        for (int i = 0; i < m->nb_streams; ++i) {
            if (m->streams[i] == nullptr || m->streams[i]->movie != m) __builtin_trap();
        }
        if (m->duration < 0) __builtin_trap();
        // Seek and decode a few frames of the first stream as a decoding worker would.
        ff::Instance inst;
        if (m->nb_streams > 0 && inst.open(path.c_str(), m->streams[0]->index)) {
            AVPacket* pkt = av_packet_alloc();
            AVFrame* frame = av_frame_alloc();
            for (int k = 0; k < 8 && inst.get_frame(pkt, frame) == 0; ++k) {
            }
            inst.seek(0, true);
            inst.get_frame(pkt, frame);
            av_packet_free(&pkt);
            av_frame_free(&frame);
        }
    }
    std::remove(path.c_str());
    return 0;
}
