/*
 * Generates the benchmark clip by running ffmpeg through the shell on the first call to
 * instance(), then serves its path until static destruction deletes the folder.
 */
#include "bench_source.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace fdbench {

const BenchSource& BenchSource::instance() {
    static const BenchSource source;
    return source;
}

BenchSource::BenchSource() {
    // The process id gives concurrent runs separate folders.
    dir_ = std::filesystem::temp_directory_path() / ("framedeck-bench-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    const auto file = dir_ / "h264_1080p30_10s.mp4";
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -f lavfi -i "
        "sine=frequency=440:sample_rate=48000 -t " +
        std::to_string(kSeconds) +
        " -map 0:v -map 1:a -c:v libx264 -preset veryfast -g 60 -pix_fmt yuv420p -c:a aac -ac 2 -b:a 128k '" +
        file.string() + "'";
    std::fprintf(stderr, "making the benchmark source: %s\n", file.c_str());
    if (std::system(cmd.c_str()) == 0 && std::filesystem::exists(file)) path_ = file.string();
}

BenchSource::~BenchSource() {
    std::error_code ec;
    // With an error_code, a failed removal is reported in ec rather than thrown out of the
    // destructor.
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace fdbench
