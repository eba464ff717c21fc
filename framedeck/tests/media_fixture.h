#pragma once

// Test support for the decoding library: fixture paths, ffprobe as the reference, captured log lines and
// temporary folders.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ffdecoder.h"
#include "movie_ctx.h"
#include "tsan_ffmpeg.h"
#include "utils/logger.h"

namespace fdtest {

inline std::string media_dir() {
    const char* dir = std::getenv("CUTLOOM_MEDIA_DIR");
    return dir ? dir : "";
}

// Skips the calling test when the fixture set is missing.
#define FD_REQUIRE_MEDIA()                                                                            \
    do {                                                                                              \
        if (::fdtest::media_dir().empty() || !std::filesystem::exists(::fdtest::media_dir()))         \
            GTEST_SKIP() << "CUTLOOM_MEDIA_DIR is not set: run through ctest with the media fixture"; \
    } while (0)

inline std::string media(const std::string& name) {
    return media_dir() + "/" + name;
}

inline std::string shell_quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs a command and returns its standard output; the exit status goes to *status when given.
inline std::string run(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

// Makes a file with the ffmpeg command line (arguments after "-y"); true on success.
inline bool ffmpeg(const std::string& args) {
    int rc = -1;
    run("ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " 2>&1", &rc);
    return rc == 0;
}

// The first probed stream of the kind in path (probes are cached for the process), or null.
inline const ff::StreamCtx* first_stream(const std::string& path, ff::StreamType type) {
    ff::MovieCtx* movie = ff::FFDecoder::probe(path.c_str(), nullptr);
    for (int i = 0; movie != nullptr && i < movie->nb_streams; ++i) {
        if (movie->streams[i] != nullptr && movie->streams[i]->type == type) return movie->streams[i];
    }
    return nullptr;
}

// One "section|key=value|..." line of ffprobe's compact output.
using Fields = std::map<std::string, std::string>;

struct Section {
    std::string name;
    Fields fields;
};

// ffprobe -of compact over path with the given -show_entries; the sections in output order.
inline std::vector<Section> ffprobe(const std::string& path, const std::string& entries,
                                    const std::string& extra = "") {
    const std::string out = run("ffprobe -v error " + extra + " -show_entries " + entries + " -of compact " +
                                shell_quote(path) + " 2>/dev/null");
    std::vector<Section> sections;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream parts(line);
        std::string part;
        Section s;
        bool first = true;
        while (std::getline(parts, part, '|')) {
            if (first) {
                s.name = part;
                first = false;
                continue;
            }
            const size_t eq = part.find('=');
            if (eq == std::string::npos) continue;
            std::string key = part.substr(0, eq);
            // Keys repeat across nested parts (stream, its side data, its tags): keep the first; tags and
            // side data come with their own prefixes below.
            s.fields.emplace(key, part.substr(eq + 1));
        }
        sections.push_back(std::move(s));
    }
    return sections;
}

inline std::vector<Fields> sections_named(const std::vector<Section>& all, const std::string& name) {
    std::vector<Fields> out;
    for (const auto& s : all) {
        if (s.name == name) out.push_back(s.fields);
    }
    return out;
}

// Seconds as ffprobe prints them ("1.023000") to microseconds; -1 for "N/A".
inline int64_t seconds_to_us(const std::string& text) {
    if (text.empty() || text == "N/A") return -1;
    const size_t dot = text.find('.');
    int64_t whole = std::stoll(text.substr(0, dot));
    int64_t frac = 0;
    if (dot != std::string::npos) {
        std::string f = text.substr(dot + 1);
        f.resize(6, '0');
        frac = std::stoll(f);
    }
    return whole * 1000000 + (text[0] == '-' ? -frac : frac);
}

struct LogLine {
    std::string tag;
    int level;
    std::string message;
};

// Captures the library logger's lines (all levels) while alive.
class LogCapture {
  public:
    LogCapture() {
        tolk::Logger::instance()->setSink(
            [this](const char* tag, int level, const char*, int, const char* msg) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back({tag ? tag : "", level, msg ? msg : ""});
            });
    }
    ~LogCapture() { tolk::Logger::instance()->setSink(nullptr); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> lines() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Lines at error level or more severe (what reaches standard error by default).
    std::vector<LogLine> errors() const {
        std::vector<LogLine> out;
        for (auto& l : lines()) {
            if (l.level <= 2) out.push_back(l);
        }
        return out;
    }
    int count(const std::string& text) const {
        int n = 0;
        for (auto& l : lines())
            n += l.message.find(text) != std::string::npos;
        return n;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;  // guarded by mutex_
};

// A fresh folder under the system's temporary folder, removed with its contents at the end.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "framedeck-test-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

  private:
    std::string path_;
};

}  // namespace fdtest
