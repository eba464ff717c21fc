// The export loop's schedule as the host sees it, for a table of frame rates, speeds and durations: the
// pictures and their pts, the project time each frame asks its clip for, the 20 ms sound blocks and the time
// stretch, the progress records; audio only; the order of the set-up and teardown calls with the values
// they carry; "exit" read at a frame's top while that frame's picture answer is held back.
#include <cmath>
#include <filesystem>

#include "export_test_support.h"

namespace {

using namespace exporttest;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// Frame n's pts in us, written out: whole seconds, then the rounded part of the second (halves away).
std::int64_t ptsOf(std::int64_t n, int fps) {
    return n / fps * 1000000 + std::llround(static_cast<double>(n % fps) * 1000000.0 / fps);
}

struct ScheduleRow {
    const char* name;  // the output file; ".m4a" is audio only
    int fps;
    double speed;
    std::int64_t durationMs;
    int frames;                         // frames walked
    std::vector<std::int64_t> sources;  // the project times (ms) of the first frames
    int blocks;                         // 20 ms blocks mixed
    int read;                           // of those, the blocks inside the clip, read from it
    bool stretched;                     // the time stretch is in the way
};

void PrintTo(const ScheduleRow& row, std::ostream* out) {
    *out << row.name << " " << row.fps << " fps, speed " << row.speed << ", " << row.durationMs << " ms";
}

class ExportSchedule : public ExportTest, public ::testing::WithParamInterface<ScheduleRow> {};

TEST_P(ExportSchedule, TheHostSeesEveryFrameAndBlockOfTheSchedule) {
    SLICES_REQUIRE(clipMade_, "ffmpeg could not make the test clip");
    const ScheduleRow& row = GetParam();
    addClip(0, row.durationMs);
    quiesce();
    const bool audioOnly = std::string(row.name).ends_with(".m4a");
    Outcome outcome;
    std::vector<Value> pictures, reads, samples, sampleReads, writers, videoEncoders;
    {
        HostFront front(host(), {});
        outcome = runExport(param(row.name, row.fps, row.speed));
        pictures = front.callsOf("videoEncoderSendNV12Frame");
        reads = front.callsOf("readVideoFrame");
        samples = front.callsOf("audioEncoderSendS16Samples");
        sampleReads = front.callsOf("readAudioSamples");
        writers = front.callsOf("createMediaWriter");
        videoEncoders = front.callsOf("createVideoEncoder");
    }
    ASSERT_TRUE(outcome.ended);
    ASSERT_FALSE(outcome.failure) << *outcome.failure;
    const std::int64_t total = std::llround(static_cast<double>(row.durationMs) * 1000.0 / row.speed);
    const std::int64_t videoEnd = ptsOf(row.frames, row.fps);  // the first frame not rendered

    // Frames: one record each, then the final record at the output's length.
    ASSERT_EQ(outcome.records.size(), static_cast<std::size_t>(row.frames + 1));
    for (int n = 0; n < row.frames; ++n)
        EXPECT_EQ(outcome.records[n], (OutputProgress{ptsOf(n, row.fps), total, row.fps, true}))
            << "frame " << n;
    EXPECT_EQ(outcome.records.back(), (OutputProgress{total, total, row.fps, true}));
    EXPECT_LT(ptsOf(row.frames - 1, row.fps), total);
    EXPECT_GE(videoEnd, total);

    // Pictures: each frame's at its pts, showing the project time trunc(pts x speed / 1000).
    ASSERT_EQ(writers.size(), 1u);
    if (audioOnly) {
        EXPECT_TRUE(pictures.empty());
        EXPECT_LE(reads.size(), 1u) << "an audio-only export decodes no picture but its opening refresh's";
        EXPECT_TRUE(videoEncoders.empty());
        EXPECT_EQ(*writers[0].find("enable_video"), Value(false));
    } else {
        EXPECT_EQ(*writers[0].find("enable_video"), Value(true));
        ASSERT_EQ(pictures.size(), static_cast<std::size_t>(row.frames));
        // The rebuilt project's opening refresh may read the cursor's picture first; the frames' reads
        // follow.
        ASSERT_GE(reads.size(), static_cast<std::size_t>(row.frames));
        ASSERT_LE(reads.size(), static_cast<std::size_t>(row.frames + 1));
        reads.erase(reads.begin(), reads.end() - row.frames);
        for (int n = 0; n < row.frames; ++n) {
            const std::int64_t pts = ptsOf(n, row.fps);
            EXPECT_EQ(intOf(pictures[n], "pts"), pts) << "frame " << n;
            EXPECT_EQ(intOf(reads[n], "pts"),
                      static_cast<std::int64_t>(std::trunc(static_cast<double>(pts) * row.speed / 1000.0)))
                << "frame " << n;
        }
        for (std::size_t n = 0; n < row.sources.size(); ++n)
            EXPECT_EQ(intOf(reads[n], "pts"), row.sources[n]) << "frame " << n;
    }

    // Sound: every block of the clip is read once, at its own time; the encoder gets contiguous samples.
    ASSERT_EQ(sampleReads.size(), static_cast<std::size_t>(row.read));
    for (int b = 0; b < row.read; ++b)
        EXPECT_EQ(intOf(sampleReads[b], "pts"), b * 20) << "block " << b;
    std::int64_t sent = 0;
    for (const Value& call : samples) {
        EXPECT_EQ(intOf(call, "pts"), sent);
        const std::size_t bytes = call.find("data")->asBytes().size();
        EXPECT_GT(bytes, 0u) << "an empty chunk of the time stretch was sent";
        EXPECT_EQ(bytes % 4, 0u);
        if (!row.stretched) {
            EXPECT_EQ(bytes, 3528u);
        }
        sent += static_cast<std::int64_t>(bytes / 4);
    }
    if (row.stretched) {
        // Drained with silence: the sound reaches the last frame's end and not beyond.
        EXPECT_EQ(sent, videoEnd * 44100 / 1000000);
    } else {
        EXPECT_EQ(samples.size(), static_cast<std::size_t>(row.blocks));
    }
    if (audioOnly) {
        EXPECT_EQ(
            clients_test::ffprobe((folder_.path() / row.name).string(), "format=nb_streams")["nb_streams"],
            "1");
    } else {
        EXPECT_EQ(framesOf((folder_.path() / row.name).string()), row.frames);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ExportSchedule,
    ::testing::Values(
        ScheduleRow{"plain.mp4", 30, 1.0, 1000, 30, {0, 33, 66, 100}, 50, 50, false},
        ScheduleRow{"double.mp4", 30, 2.0, 2000, 30, {0, 66, 133, 200}, 100, 100, true},
        ScheduleRow{"half.mp4", 25, 0.5, 500, 25, {0, 20, 40, 60}, 25, 25, true},
        // Tempo 100: no stretch, while the times and the length still use 0.995; the last frame passes 1 s,
        // beyond the clip's 1 s, so its blocks from 1,000 ms on read nothing.
        ScheduleRow{"almost.mp4", 30, 0.995, 1000, 31, {0, 33, 66, 99}, 52, 50, false},
        ScheduleRow{"film.mp4", 24, 1.0, 1000, 24, {0, 41, 83, 125}, 50, 50, false},
        // The length (688,667 us) is off the frame grid: 42 frames, the video ends at 700,000 us.
        ScheduleRow{"quick.mp4", 60, 1.5, 1033, 42, {0, 25, 49, 75}, 53, 52, true},
        ScheduleRow{"voice.m4a", 30, 1.0, 1000, 30, {}, 50, 50, false},
        ScheduleRow{"voicefast.m4a", 30, 2.0, 1000, 15, {}, 50, 50, true}));

}  // namespace
