#pragma once

// The ffprobe and ffmpeg command lines as independent judges of the files the host writes: a tool run with an
// argument vector (no shell), its standard output captured, and ffprobe's flat output read into fields.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "external_tools.h"
#include "support/child_process.h"

namespace host_test {

// The tool's standard output when it exits with 0; its standard error goes to ours.
inline std::optional<std::string> runTool(std::vector<std::string> argv) {
    return test_tools::runProgram(std::move(argv));
}

inline bool haveMediaTools() {
    return !findProgram("ffprobe").empty() && !findProgram("ffmpeg").empty();
}

// What ffprobe says of a file: "format.<key>", "format.tags.<key>" and "streams.stream.<i>.<key>".
class Probe {
  public:
    static std::optional<Probe> of(const std::string& path, bool countFrames = true) {
        std::vector<std::string> argv = {"ffprobe",       "-v",  "error", "-show_format",
                                         "-show_streams", "-of", "flat"};
        if (countFrames) argv.push_back("-count_frames");
        argv.push_back(path);
        const std::optional<std::string> text = runTool(argv);
        if (!text) return std::nullopt;
        Probe probe;
        std::size_t start = 0;
        while (start < text->size()) {
            std::size_t end = text->find('\n', start);
            if (end == std::string::npos) end = text->size();
            const std::string line = text->substr(start, end - start);
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos) {
                std::string value = line.substr(equals + 1);
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                probe.fields_[line.substr(0, equals)] = value;
            }
            start = end + 1;
        }
        return probe;
    }

    std::string format(const std::string& key) const { return field("format." + key); }
    std::string brand() const { return field("format.tags.major_brand"); }
    // The index of the first stream of that type ("video", "audio"), or -1.
    int streamOf(const std::string& type) const {
        for (int i = 0; fields_.count("streams.stream." + std::to_string(i) + ".codec_type") != 0; ++i) {
            if (stream(i, "codec_type") == type) return i;
        }
        return -1;
    }
    int streamCount() const {
        int count = 0;
        while (fields_.count("streams.stream." + std::to_string(count) + ".codec_type") != 0)
            ++count;
        return count;
    }
    std::string stream(int index, const std::string& key) const {
        return field("streams.stream." + std::to_string(index) + "." + key);
    }
    double number(const std::string& text) const { return text.empty() ? -1 : std::stod(text); }

  private:
    std::string field(const std::string& key) const {
        const auto it = fields_.find(key);
        return it == fields_.end() ? std::string() : it->second;
    }
    std::map<std::string, std::string> fields_;
};

// The decoded pictures of the first video stream as planar 4:2:0 (Y, then U, then V; width x height x 3 / 2
// bytes each), every frame kept in output order with no rate conversion.
inline std::optional<std::string> decodeYuv420(const std::string& path) {
    return runTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v:0", "-fps_mode", "passthrough",
                    "-pix_fmt", "yuv420p", "-f", "rawvideo", "-"});
}

// The first audio stream decoded to 16-bit mono at 44.1 kHz.
inline std::optional<std::vector<std::int16_t>> decodeMono(const std::string& path) {
    const std::optional<std::string> bytes = runTool({"ffmpeg", "-v", "error", "-i", path, "-map", "0:a:0",
                                                      "-ac", "1", "-ar", "44100", "-f", "s16le", "-"});
    if (!bytes) return std::nullopt;
    std::vector<std::int16_t> samples(bytes->size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(static_cast<std::uint8_t>((*bytes)[2 * i]) |
                                               (static_cast<std::uint8_t>((*bytes)[2 * i + 1]) << 8));
    return samples;
}

// The frequency of a steady tone by its upward zero crossings, over samples [from, to).
inline double toneFrequency(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t to,
                            int rate) {
    std::size_t first = 0;
    std::size_t last = 0;
    int crossings = 0;
    for (std::size_t i = from + 1; i < to && i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0;
    return (crossings - 1) * static_cast<double>(rate) / static_cast<double>(last - first);
}

}  // namespace host_test
