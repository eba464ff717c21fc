// The PCM player through the channel, on the test run's sound server: its counters as the UI reads them,
// progress as what is heard (never ahead of the clock, at the real rate while pushed chunks play, resting
// while silence plays), handles that are never reused, and the answers for players that are gone.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "sound_server.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kChunkFrames = 4410;  // the UI's 100 ms blocks of 17,640 bytes
constexpr std::int64_t kSampleRate = 44100;
// How far the server's timing may stray from this process's clock: 10 ms.
constexpr std::int64_t kJitterFrames = kSampleRate / 100;

class PCMPlayer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!host_test::soundServerAnswers()) GTEST_SKIP() << "no sound server answers here";
    }

    std::int64_t create() {
        const MethodResponse created = channel_.call("createAudioPlayer");
        EXPECT_TRUE(created.value().isInt()) << created.toDebugString();
        return created.value().asInt();
    }
    void push(std::int64_t player, Bytes bytes) {
        const MethodResponse pushed = channel_.call(
            "audioPlayerWriteBuffer", Value(Value::Map{{"handle", player}, {"buffer", std::move(bytes)}}));
        EXPECT_TRUE(pushed.isSuccess() && pushed.value().isNull()) << pushed.toDebugString();
    }
    Value answer(const std::string& method, std::int64_t player) {
        const MethodResponse response = channel_.call(method, Value(player));
        EXPECT_TRUE(response.isSuccess()) << method << ": " << response.toDebugString();
        return response.value();
    }
    // The frames waiting to be handed over, then the frames heard.
    std::pair<std::int64_t, std::int64_t> bufferedThenProgress(std::int64_t player) {
        const std::int64_t buffered = answer("audioPlayerGetBufferSamples", player).asInt();
        return {buffered, answer("audioPlayerGetProgress", player).asInt()};
    }
    // The progress once it reached `frames`, or at the limit.
    std::int64_t progressReaching(std::int64_t player, std::int64_t frames, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        std::int64_t progress = answer("audioPlayerGetProgress", player).asInt();
        while (progress < frames && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            progress = answer("audioPlayerGetProgress", player).asInt();
        }
        return progress;
    }
    // Frames the sink can have played since a moment (the wall clock at 44,100 Hz).
    static std::int64_t framesSince(Clock::time_point from) {
        return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - from).count() *
               kSampleRate / 1'000'000;
    }

    host_test::TempDir logs_;
    host_test::HostChannel channel_{host_test::hostOptions(logs_.path())};
};

TEST_F(PCMPlayer, CountsWholeFramesOfEveryPushAndHandsFourBuffersOverAtTheStart) {
    const std::int64_t player = create();
    EXPECT_GT(player, 0);
    EXPECT_EQ(bufferedThenProgress(player), std::make_pair(std::int64_t{0}, std::int64_t{0}));

    // Frames counted per push: whole frames only.
    const struct {
        std::size_t bytes;
        std::int64_t frames;
    } pushes[] = {{17640, 4410}, {17642, 4410}, {30000, 7500}, {3, 0}, {0, 0}};
    std::int64_t total = 0;
    for (const auto& pushed : pushes) {
        SCOPED_TRACE(pushed.bytes);
        push(player, Bytes(pushed.bytes));
        total += pushed.frames;
        EXPECT_EQ(answer("audioPlayerGetBufferSamples", player).asInt(), total);
    }

    // The UI's start: twenty chunks waiting (here the ones above and more of 17,640 bytes).
    const std::int64_t other = create();
    for (int i = 0; i < 20; ++i)
        push(other, Bytes(17640));
    const auto started = Clock::now();
    EXPECT_EQ(answer("audioPlayerStart", other), Value(true));
    const auto [buffered, progress] = bufferedThenProgress(other);
    // Four buffers are handed over at once, and more only as the server plays them: a slow reader may see a
    // few more, never the whole queue.
    EXPECT_LE(buffered, 16 * kChunkFrames);
    EXPECT_GT(buffered, 10 * kChunkFrames);
    // Handed over is not heard: the progress is what has played since the start, never more.
    EXPECT_LE(progress, framesSince(started) + kJitterFrames);
    EXPECT_EQ(answer("audioPlayerStart", other), Value(false)) << "already running";

    // Stopping drops what waits at once: nothing more is handed over or heard.
    EXPECT_TRUE(answer("audioPlayerStop", other).isNull());
    const auto [afterStop, progressAtStop] = bufferedThenProgress(other);
    EXPECT_GE(afterStop, buffered);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(bufferedThenProgress(other), std::make_pair(afterStop, progressAtStop));

    // A stopped player starts again from a progress of 0 (the frames pushed before stay in the total); with
    // nothing pushed since, it plays silence, which is never counted.
    EXPECT_EQ(answer("audioPlayerStart", other), Value(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(bufferedThenProgress(other), std::make_pair(20 * kChunkFrames, std::int64_t{0}));
    EXPECT_TRUE(answer("destroyAudioPlayer", other).isNull());

    // A chunk longer than a buffer plays whole: its rest goes into the next buffer, and all of it is heard.
    const std::int64_t longChunk = create();
    push(longChunk, host_test::stereoSine(7500, 440));
    EXPECT_EQ(answer("audioPlayerStart", longChunk), Value(true));
    EXPECT_EQ(answer("audioPlayerGetBufferSamples", longChunk).asInt(), 0);
    EXPECT_EQ(progressReaching(longChunk, 7500, std::chrono::seconds(3)), 7500);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(answer("audioPlayerGetProgress", longChunk).asInt(), 7500) << "the silence after it";
    EXPECT_TRUE(answer("destroyAudioPlayer", longChunk).isNull());
    EXPECT_TRUE(answer("destroyAudioPlayer", player).isNull());
}

TEST_F(PCMPlayer, ProgressAdvancesAtTheRealRateAndSilenceIsNotCounted) {
    // As the UI plays: twenty chunks before the start, then on every tick (progress, then buffered frames)
    // the next chunk while fewer than 22,050 frames wait; forty chunks in all.
    constexpr int kChunks = 40;
    const std::int64_t player = create();
    int pushed = 0;
    const auto pushNext = [&] {
        push(player,
             host_test::stereoSine(kChunkFrames, 440, static_cast<std::size_t>(pushed) * kChunkFrames));
        ++pushed;
    };
    while (pushed < 20)
        pushNext();
    const auto beforeStart = Clock::now();
    ASSERT_EQ(answer("audioPlayerStart", player), Value(true));

    // The moments the progress changed, with its new value.
    struct Step {
        double seconds;
        std::int64_t progress;
    };
    std::vector<Step> steps;
    const auto started = Clock::now();
    const auto seconds = [&] { return std::chrono::duration<double>(Clock::now() - started).count(); };
    std::int64_t progress = 0;
    int smallSteps = 0;
    while (progress < kChunks * kChunkFrames && seconds() < 12) {
        const auto [buffered, now] = bufferedThenProgress(player);
        // What is heard never leads the clock (beyond the timing's own jitter) since the start. Handed-over
        // sound would lead by four buffers.
        EXPECT_LE(now, framesSince(beforeStart) + kJitterFrames);
        if (now != progress) {
            steps.push_back({seconds(), now});
            if (now - progress < kChunkFrames) ++smallSteps;
        }
        progress = now;
        if (buffered < 22050 && pushed < kChunks) pushNext();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(progress, kChunks * kChunkFrames) << "all chunks heard within 12 s";
    // Heard sound moves on with the sink, a little at every question; handed-over sound would move a chunk
    // at a time. The server answers every 10 ms, and most steps are short of a chunk: on a loaded machine an
    // answer now and then comes late, and the next one moves further (that is the machine, not the player).
    EXPECT_GE(smallSteps * 4, static_cast<int>(steps.size()) * 3)
        << smallSteps << " of " << steps.size() << " steps short of a chunk";

    // The rate is the slope of the least-squares line through the changes, after the first (the sink's
    // own start).
    ASSERT_GE(steps.size(), 8u);
    steps.erase(steps.begin());
    double meanT = 0, meanP = 0;
    for (const Step& step : steps) {
        meanT += step.seconds;
        meanP += static_cast<double>(step.progress);
    }
    meanT /= static_cast<double>(steps.size());
    meanP /= static_cast<double>(steps.size());
    double covariance = 0, variance = 0;
    for (const Step& step : steps) {
        covariance += (step.seconds - meanT) * (static_cast<double>(step.progress) - meanP);
        variance += (step.seconds - meanT) * (step.seconds - meanT);
    }
    EXPECT_NEAR(covariance / variance, kSampleRate, kSampleRate * 0.10) << "frames heard per second";

    // Nothing waits: silence plays and is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(bufferedThenProgress(player), std::make_pair(std::int64_t{0}, kChunks * kChunkFrames));

    // Chunks pushed while silence plays are heard after it.
    for (int i = 0; i < 3; ++i)
        pushNext();
    EXPECT_EQ(progressReaching(player, (kChunks + 3) * kChunkFrames, std::chrono::seconds(3)),
              (kChunks + 3) * kChunkFrames);
    EXPECT_EQ(bufferedThenProgress(player), std::make_pair(std::int64_t{0}, (kChunks + 3) * kChunkFrames));
    EXPECT_TRUE(answer("destroyAudioPlayer", player).isNull());
}

TEST_F(PCMPlayer, HandlesAreNeverReusedAndPlayersThatAreGoneAnswerFalseOrNull) {
    const std::int64_t first = create();
    const std::int64_t second = create();
    EXPECT_GT(second, first);
    push(first, Bytes(17640));
    EXPECT_TRUE(answer("destroyAudioPlayer", first).isNull());
    const std::int64_t third = create();
    EXPECT_GT(third, second) << "a destroyed player's handle never names a new one";

    for (const std::int64_t gone : {first, std::int64_t{0}, std::int64_t{-1}, third + 1000}) {
        SCOPED_TRACE(gone);
        EXPECT_EQ(answer("audioPlayerStart", gone), Value(false));
        EXPECT_TRUE(answer("audioPlayerGetProgress", gone).isNull());
        EXPECT_TRUE(answer("audioPlayerGetBufferSamples", gone).isNull());
        EXPECT_TRUE(answer("audioPlayerStop", gone).isNull());
        push(gone, Bytes(17640));
        EXPECT_TRUE(answer("destroyAudioPlayer", gone).isNull());
    }
    // The live players are untouched by all that.
    EXPECT_EQ(answer("audioPlayerGetBufferSamples", second).asInt(), 0);
    EXPECT_EQ(answer("audioPlayerStart", second), Value(true));
    EXPECT_EQ(answer("audioPlayerStart", third), Value(true));
    EXPECT_TRUE(answer("destroyAudioPlayer", second).isNull());
    EXPECT_TRUE(answer("destroyAudioPlayer", third).isNull());
}

}  // namespace
