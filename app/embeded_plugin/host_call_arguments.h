#pragma once

#include <cstdint>
#include <string>

#include "embedder/value.h"

namespace cutloom {

// The argument records of the host methods that take many values. Every export uses one audio format: the
// values below, interleaved signed 16-bit samples.
inline constexpr std::int64_t kExportSampleRate = 44100;
inline constexpr std::int64_t kExportChannels = 2;
inline constexpr std::int64_t kExportAudioBitrate = 128000;  // bit/s

// "createVideoEncoder".
struct VideoEncodeSettings {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t bitrate = 0;           // kbit/s: the host multiplies by 1,000 once
    std::int64_t keyFrameInterval = 0;  // seconds
};

// "videoEncoderSendNV12Frame": one NV12 picture in this process's memory. The host copies both planes while
// it handles the call, so they must stay unchanged until its answer has arrived.
struct Nv12Planes {
    const std::uint8_t* dataY = nullptr;  // luma rows, strideY bytes apart
    std::int64_t strideY = 0;
    const std::uint8_t* dataUV = nullptr;  // interleaved chroma rows, strideUV bytes apart
    std::int64_t strideUV = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t pts = 0;  // microseconds
};

// "createMediaWriter": the output file and what goes into it. The audio keys take the export's fixed format.
struct MediaWriterSettings {
    std::string path;
    bool enableVideo = false;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t fps = 0;
    std::int64_t videoBitrate = 0;      // kbit/s, as given to the video encoder
    std::int64_t keyFrameInterval = 0;  // seconds
    embedder::Bytes sps;
    embedder::Bytes pps;
    embedder::Bytes audioExtradata;
    // Whether the finished file may replace a file already at the path (the user agreed); false: a file that
    // appeared there meanwhile stays and the export fails.
    bool replace = true;
};

}  // namespace cutloom
