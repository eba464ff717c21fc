#pragma once

// The ffmpeg program's output options that encode as our host's encoders do, so that a benchmark's ffmpeg
// side makes the same kind of file: libx264 veryfast tuned for SSIM, no B-frames, the given bit rate and
// key-frame interval, limited-range BT.709; AAC at 128 kbit/s.

#include <string>
#include <vector>

namespace bench_support {

inline std::vector<std::string> ffmpegEncodeAsHost(int fps, int bitrateKbps, int keyFrameSeconds) {
    return {"-c:v",
            "libx264",
            "-preset",
            "veryfast",
            "-tune",
            "ssim",
            "-bf",
            "0",
            "-b:v",
            std::to_string(bitrateKbps) + "k",
            "-g",
            std::to_string(fps * keyFrameSeconds),
            "-color_range",
            "tv",
            "-colorspace",
            "bt709",
            "-color_primaries",
            "bt709",
            "-color_trc",
            "bt709",
            "-c:a",
            "aac",
            "-b:a",
            "128k"};
}

// The arguments with the encode options put in before the last one (the output file).
inline std::vector<std::string> withHostEncode(std::vector<std::string> arguments, int fps, int bitrateKbps,
                                               int keyFrameSeconds) {
    const std::vector<std::string> encode = ffmpegEncodeAsHost(fps, bitrateKbps, keyFrameSeconds);
    arguments.insert(arguments.end() - 1, encode.begin(), encode.end());
    return arguments;
}

}  // namespace bench_support
