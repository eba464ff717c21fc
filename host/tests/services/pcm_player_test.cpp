// The PCM player through the channel, on the test run's sound server: its counters as the UI reads them,
// progress at the real rate while pushed chunks play and still while silence plays, handles that are never
// reused, and the answers for players that are gone.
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

constexpr std::int64_t kChunkFrames = 4410;  // the UI's 100 ms blocks of 17,640 bytes
constexpr std::int64_t kSampleRate = 44100;

class PcmPlayer : public ::testing::Test {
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
    // As the UI's playback clock reads them on each tick: the buffered frames, then the progress they took.
    std::pair<std::int64_t, std::int64_t> bufferedThenProgress(std::int64_t player) {
        const std::int64_t buffered = answer("audioPlayerGetBufferSamples", player).asInt();
        return {buffered, answer("audioPlayerGetProgress", player).asInt()};
    }

    host_test::TempDir logs_;
    host_test::HostChannel channel_{host_test::hostOptions(logs_.path())};
};

TEST_F(PcmPlayer, CountsWholeFramesOfEveryPushAndPrimesFourBuffersAtTheStart) {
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
    EXPECT_EQ(answer("audioPlayerStart", other), Value(true));
    const auto [buffered, progress] = bufferedThenProgress(other);
    EXPECT_EQ(buffered + progress, 20 * kChunkFrames);
    // Four buffers are handed over at once, and more only as the server plays them: a slow reader may see a
    // few more, never the whole queue.
    EXPECT_GE(progress, 4 * kChunkFrames);
    EXPECT_LT(progress, 10 * kChunkFrames);
    EXPECT_EQ(answer("audioPlayerStart", other), Value(false)) << "already running";

    // Stopping drops what waits: nothing more is handed over, and it stays counted as buffered.
    EXPECT_TRUE(answer("audioPlayerStop", other).isNull());
    const auto [afterStop, progressAtStop] = bufferedThenProgress(other);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(bufferedThenProgress(other), std::make_pair(afterStop, progressAtStop));
    EXPECT_EQ(afterStop + progressAtStop, 20 * kChunkFrames);

    // A stopped player starts again from a progress of 0 (the frames pushed before stay in the total).
    EXPECT_EQ(answer("audioPlayerStart", other), Value(true));
    EXPECT_EQ(bufferedThenProgress(other), std::make_pair(20 * kChunkFrames, std::int64_t{0}));
    EXPECT_TRUE(answer("destroyAudioPlayer", other).isNull());

    // A chunk longer than a buffer plays whole: its rest goes into the next buffer.
    const std::int64_t longChunk = create();
    push(longChunk, host_test::stereoSine(7500, 440));
    EXPECT_EQ(answer("audioPlayerStart", longChunk), Value(true));
    EXPECT_EQ(bufferedThenProgress(longChunk), std::make_pair(std::int64_t{0}, std::int64_t{7500}));
    EXPECT_TRUE(answer("destroyAudioPlayer", longChunk).isNull());
    EXPECT_TRUE(answer("destroyAudioPlayer", player).isNull());
}

TEST_F(PcmPlayer, ProgressAdvancesAtTheRealRateAndSilenceIsNotCounted) {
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
    ASSERT_EQ(answer("audioPlayerStart", player), Value(true));

    // The moments the progress changed, with its new value.
    struct Step {
        double seconds;
        std::int64_t progress;
    };
    std::vector<Step> steps;
    const auto started = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    std::int64_t progress = 0;
    while (progress < kChunks * kChunkFrames && seconds() < 12) {
        const auto [buffered, now] = bufferedThenProgress(player);
        if (now != progress) steps.push_back({seconds(), now});
        progress = now;
        if (buffered < 22050 && pushed < kChunks) pushNext();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(progress, kChunks * kChunkFrames) << "all chunks handed over within 12 s";

    // The server takes what plays in blocks, so the progress climbs in stairs: the rate is the slope of the
    // least-squares line through the stairs' edges after the first four buffers (handed over at the start,
    // before the server's own output may have begun).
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
    EXPECT_NEAR(covariance / variance, kSampleRate, kSampleRate * 0.10) << "frames handed over per second";

    // Nothing waits: silence plays and is not counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(bufferedThenProgress(player), std::make_pair(std::int64_t{0}, kChunks * kChunkFrames));

    // Chunks pushed while silence plays are handed over after it.
    for (int i = 0; i < 3; ++i)
        pushNext();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (bufferedThenProgress(player).second < (kChunks + 3) * kChunkFrames &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(bufferedThenProgress(player), std::make_pair(std::int64_t{0}, (kChunks + 3) * kChunkFrames));
    EXPECT_TRUE(answer("destroyAudioPlayer", player).isNull());
}

TEST_F(PcmPlayer, HandlesAreNeverReusedAndPlayersThatAreGoneAnswerFalseOrNull) {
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
