#pragma once

// WAV fixtures of the waveform tests: files built byte by byte (to show one fault of a header each) and files
// made by the ffmpeg program from a known tone and silence pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "clients_tools.h"

namespace wavetest {

struct ByteWav {
    std::string riff = "RIFF";
    std::string wave = "WAVE";
    std::uint16_t format = 1;
    std::uint16_t channels = 1;
    std::uint32_t sampleRate = 44100;
    std::uint16_t bits = 16;
    // Chunks between "fmt " and "data": id and payload (odd payloads get their pad byte).
    std::vector<std::pair<std::string, std::string>> extraChunks;
    bool withData = true;
    std::optional<std::uint32_t> declaredDataSize;  // the size field of "data"; the payload's own by default
    std::vector<std::int16_t> samples;
    std::size_t cutTo = std::string::npos;  // keep only this many bytes of the file
};

inline void putLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

inline std::string bytesOf(const ByteWav& wav) {
    std::string body = wav.wave;
    body += "fmt ";
    putLe(body, 16, 4);
    putLe(body, wav.format, 2);
    putLe(body, wav.channels, 2);
    putLe(body, wav.sampleRate, 4);
    putLe(body, wav.sampleRate * wav.channels * wav.bits / 8, 4);
    putLe(body, static_cast<std::uint32_t>(wav.channels * wav.bits / 8), 2);
    putLe(body, wav.bits, 2);
    for (const auto& [id, payload] : wav.extraChunks) {
        body += id;
        putLe(body, static_cast<std::uint32_t>(payload.size()), 4);
        body += payload;
        if (payload.size() % 2) body.push_back('\0');
    }
    if (wav.withData) {
        std::string data;
        for (std::int16_t sample : wav.samples)
            putLe(data, static_cast<std::uint16_t>(sample), 2);
        body += "data";
        putLe(body, wav.declaredDataSize.value_or(static_cast<std::uint32_t>(data.size())), 4);
        body += data;
    }
    std::string file = wav.riff;
    putLe(file, static_cast<std::uint32_t>(body.size()), 4);
    file += body;
    if (wav.cutTo != std::string::npos) file.resize(wav.cutTo);
    return file;
}

inline std::string writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

// count frames of `channels` samples: `amplitude` (of 32767) square wave in the first `loud` frames, then 0.
inline std::vector<std::int16_t> pattern(std::size_t frames, int channels, std::size_t loud,
                                         double amplitude) {
    std::vector<std::int16_t> samples;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            samples.push_back(f < loud ? static_cast<std::int16_t>((f % 2 ? -1 : 1) * amplitude * 32767) : 0);
    return samples;
}

// An audio file made by ffmpeg from an expression of t (seconds), e.g. a tone of peak 0.8 for t < 3 s.
inline std::string makeAudio(const std::filesystem::path& path, const std::string& expression, double seconds,
                             std::vector<std::string> outputOptions, int sampleRate = 44100) {
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "aevalsrc=exprs=" + expression + ":s=" + std::to_string(sampleRate) +
                                         ":d=" + std::to_string(seconds)};
    args.insert(args.end(), outputOptions.begin(), outputOptions.end());
    args.push_back(path.string());
    EXPECT_TRUE(clients_test::ffmpeg(args)) << path;
    return path.string();
}

}  // namespace wavetest
