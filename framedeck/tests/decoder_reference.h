#pragma once

// Reference decodes by the ffmpeg command line for the decoder tests: the frame list of a video stream,
// raw pictures by frame index, and raw s16 samples; our pictures packed as the command line writes them.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ff_rational.h"
#include "media_fixture.h"
#include "vframe_ctx.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace fdtest {

// The first video stream as ffprobe sees it: time base, file start time and the best-effort timestamps of
// its frames in presentation order.
struct VideoFrames {
    int64_t tb_num = 0;
    int64_t tb_den = 0;
    int64_t start_us = 0;  // format start time
    int width = 0;
    int height = 0;
    std::vector<int64_t> ts;

    bool ok() const { return tb_den > 0 && !ts.empty(); }

    // Index of the frame the decoder must serve for a request at t seconds from the file start: the last
    // frame at or before the timestamp nearest to t + start, or the first frame.
    size_t expected_index(const ff::Rational& t) const {
        const ff::Rational abs = t + ff::Rational{start_us, 1000000};
        const long double v = static_cast<long double>(tb_den) / tb_num * abs.num / abs.den;
        const int64_t ts_req = static_cast<int64_t>(std::floor(v + 0.5L));
        size_t k = 0;
        for (size_t i = 0; i < ts.size(); ++i) {
            if (ts[i] <= ts_req) k = i;
        }
        return k;
    }

    // Frame k's time in microseconds, rounded to nearest as FFmpeg's rescaling does.
    int64_t us_of(size_t k) const { return (ts[k] * 1000000 * tb_num * 2 + tb_den) / (2 * tb_den); }

    // The time (seconds from the file start) of frame k, exactly.
    ff::Rational time_of(size_t k) const {
        return ff::Rational{ts[k] * tb_num, tb_den} - ff::Rational{start_us, 1000000};
    }
};

inline VideoFrames probe_video_frames(const std::string& path) {
    VideoFrames v;
    for (const auto& s : ffprobe(path, "stream=time_base,width,height", "-select_streams v:0")) {
        if (s.name != "stream") continue;
        const std::string tb = s.fields.count("time_base") ? s.fields.at("time_base") : "";
        const size_t slash = tb.find('/');
        if (slash == std::string::npos) continue;
        v.tb_num = std::stoll(tb.substr(0, slash));
        v.tb_den = std::stoll(tb.substr(slash + 1));
        v.width = std::stoi(s.fields.at("width"));
        v.height = std::stoi(s.fields.at("height"));
    }
    for (const auto& s : ffprobe(path, "format=start_time")) {
        if (s.name == "format" && s.fields.count("start_time"))
            v.start_us = seconds_to_us(s.fields.at("start_time"));
    }
    for (const auto& s : ffprobe(path, "frame=best_effort_timestamp", "-select_streams v:0")) {
        if (s.name == "frame" && s.fields.count("best_effort_timestamp"))
            v.ts.push_back(std::stoll(s.fields.at("best_effort_timestamp")));
    }
    return v;
}

// Decodes the first video stream with the command line into pix_fmt and keeps the frames whose indexes
// are listed (frames stream through a pipe; only the wanted ones are kept). Out: index -> bytes.
inline std::vector<std::vector<uint8_t>> reference_frames(const std::string& path, const std::string& pix_fmt,
                                                          size_t frame_bytes, const std::set<size_t>& wanted,
                                                          size_t frame_count) {
    std::vector<std::vector<uint8_t>> out(frame_count);
    const std::string cmd = "ffmpeg -v error -nostdin -noautorotate -i " + shell_quote(path) +
                            " -map 0:v:0 -fps_mode passthrough -f rawvideo -pix_fmt " + pix_fmt +
                            " - 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::vector<uint8_t> buf(frame_bytes);
    for (size_t k = 0; k < frame_count; ++k) {
        if (fread(buf.data(), 1, frame_bytes, p) != frame_bytes) break;
        if (wanted.count(k)) out[k] = buf;
    }
    pclose(p);
    return out;
}

// One picture of the command line's decode: its time on the command line's time line (the file's own
// timestamps minus the file's start time) in microseconds, and the Adler-32 of its raw bytes.
struct CommandLineFrame {
    int64_t us = 0;
    uint32_t adler = 0;
};

// The first video stream decoded by the command line into pix_fmt, picture by picture in presentation order.
inline std::vector<CommandLineFrame> command_line_frames(const std::string& path,
                                                         const std::string& pix_fmt) {
    const std::string out = run("ffmpeg -v error -nostdin -noautorotate -i " + shell_quote(path) +
                                " -map 0:v:0 -fps_mode passthrough -pix_fmt " + pix_fmt +
                                " -enc_time_base 1:1000000 -f framecrc - 2>/dev/null");
    std::vector<CommandLineFrame> frames;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        // "stream, dts, pts, duration, size, 0xadler"
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string part;
        while (std::getline(parts, part, ','))
            fields.push_back(part);
        if (fields.size() < 6) continue;
        frames.push_back({std::stoll(fields[2]), static_cast<uint32_t>(std::stoul(fields[5], nullptr, 16))});
    }
    return frames;
}

// The Adler-32 of bytes as the command line's frame checksums compute it: from 0, not from 1.
inline uint32_t adler32(const std::vector<uint8_t>& bytes) {
    uint32_t a = 0;
    uint32_t b = 0;
    for (uint8_t byte : bytes) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// The first audio stream decoded by the command line as interleaved s16 at rate with 2 channels.
inline std::vector<int16_t> reference_s16(const std::string& path, int rate) {
    const std::string bytes = run("ffmpeg -v error -nostdin -i " + shell_quote(path) + " -map 0:a:0 -ar " +
                                  std::to_string(rate) + " -ac 2 -f s16le - 2>/dev/null");
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

// The picture's planes packed without padding, as the command line writes raw video.
inline std::vector<uint8_t> packed(const ff::VFrameCtx& pic) {
    std::vector<uint8_t> out;
    auto rows = [&](int plane, int bytes_per_row, int rows_count) {
        for (int y = 0; y < rows_count; ++y) {
            const uint8_t* row = pic.data[plane] + static_cast<ptrdiff_t>(y) * pic.linesize[plane];
            out.insert(out.end(), row, row + bytes_per_row);
        }
    };
    const int w = pic.width;
    const int h = pic.height;
    switch (pic.format) {
        case AV_PIX_FMT_YUV420P:
            rows(0, w, h);
            rows(1, (w + 1) / 2, (h + 1) / 2);
            rows(2, (w + 1) / 2, (h + 1) / 2);
            break;
        case AV_PIX_FMT_NV12:
            rows(0, w, h);
            rows(1, (w + 1) / 2 * 2, (h + 1) / 2);
            break;
        case AV_PIX_FMT_RGBA:
            rows(0, w * 4, h);
            break;
        default:
            break;
    }
    return out;
}

// Signal-to-noise ratio of test against ref in dB (infinite when equal).
inline double snr_db(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t from,
                     size_t count) {
    long double sig = 0;
    long double noise = 0;
    for (size_t i = from; i < from + count && i < ref.size() && i < test.size(); ++i) {
        sig += static_cast<long double>(ref[i]) * ref[i];
        const long double e = static_cast<long double>(ref[i]) - test[i];
        noise += e * e;
    }
    if (noise == 0) return INFINITY;
    return static_cast<double>(10.0L * std::log10(sig / noise));
}

}  // namespace fdtest
