// A sound server that goes away while the host uses it (killed, as in a crash) and comes back: meanwhile
// every call answers at once with an error or a refusal, the device list empties, and afterwards the next
// start works again: a new player and an old one play, the recorder records, the devices are listed again.
// A server held still for a while (stopped, as a starved one is) has played nothing meanwhile, and the
// player's progress says so. The test runs its own private server (PULSE_SERVER points this process at it),
// never the shared one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "sound_server.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::Bytes;
using embedder::MethodResponse;
using embedder::Value;
using Events = std::vector<host_test::HostEvents::Event>;
using Clock = std::chrono::steady_clock;

constexpr std::int64_t kChunkFrames = 4410;

class SoundServerRestart : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        server_ = new host_test::PrivateSoundServer();
        // Before any connection of this process; no other thread runs yet.
        setenv("PULSE_SERVER", server_->address().c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override {
        if (host_test::findProgram("pulseaudio").empty())
            GTEST_SKIP() << "no pulseaudio program to run a server";
        if (!server_->start()) GTEST_SKIP() << "a private sound server did not start here";
    }

    // A call that must answer within `limit` whatever the server does.
    MethodResponse promptly(const std::string& method, Value argument = {},
                            std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto before = Clock::now();
        MethodResponse response = channel_.call(method, std::move(argument));
        EXPECT_LT(Clock::now() - before, limit) << method << " took too long";
        return response;
    }
    std::int64_t playingPlayer() {
        const std::int64_t player = promptly("createAudioPlayer").value().asInt();
        for (int i = 0; i < 20; ++i)
            promptly("audioPlayerWriteBuffer",
                     Value(Value::Map{{"handle", player}, {"buffer", Bytes(17640)}}));
        return player;
    }
    // Whether the player's progress passes four chunks (the ones handed over at the start) within a few
    // seconds.
    bool advances(std::int64_t player) {
        const auto deadline = Clock::now() + std::chrono::seconds(6);
        while (Clock::now() < deadline) {
            promptly("audioPlayerGetBufferSamples", Value(player));
            if (promptly("audioPlayerGetProgress", Value(player)).value().asInt() > 5 * kChunkFrames)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    std::int64_t progress(std::int64_t player) {
        return promptly("audioPlayerGetProgress", Value(player)).value().asInt();
    }

    static host_test::PrivateSoundServer* server_;
    host_test::TempDir folder_;
    host_test::HostChannel channel_{host_test::hostOptions(folder_.path())};
    host_test::HostEvents events_{channel_};
};

host_test::PrivateSoundServer* SoundServerRestart::server_ = nullptr;

TEST_F(SoundServerRestart, CallsAnswerErrorsWhileTheServerIsGoneAndTheNextStartsWorkOnceItIsBack) {
    // Running: devices listed, a player playing.
    EXPECT_EQ(promptly("startAudioDeviceEnumerator").value(), Value(0));
    ASSERT_TRUE(events_.waitFor(
        [](const Events& all) { return host_test::newestListWith(all, "Null Input", true) != nullptr; }));
    const std::int64_t player = playingPlayer();
    ASSERT_EQ(promptly("audioPlayerStart", Value(player)).value(), Value(true));
    ASSERT_TRUE(advances(player));

    // Gone.
    events_.clear();
    server_->kill();
    ASSERT_TRUE(events_.waitFor([](const Events& all) {
        return !all.empty() && all.back().method == "onDeviceListChanged" &&
               all.back().argument.asList().empty();
    })) << "no server, no devices";
    // The player that was playing says it lost its output when the clock asks what waits, so the UI can stop
    // and tell the user; its progress still answers what was heard.
    EXPECT_TRUE(promptly("audioPlayerGetProgress", Value(player)).value().isInt());
    const MethodResponse lost = promptly("audioPlayerGetBufferSamples", Value(player));
    ASSERT_TRUE(lost.isError()) << lost.toDebugString();
    EXPECT_EQ(lost.errorCode(), "PLAYER_ERROR");
    EXPECT_TRUE(lost.errorDetails().isString() && !lost.errorDetails().asString().empty());
    EXPECT_EQ(promptly("audioPlayerStart", Value(player)).value(), Value(false));
    const std::int64_t stranded = playingPlayer();
    EXPECT_EQ(promptly("audioPlayerStart", Value(stranded)).value(), Value(false));
    EXPECT_TRUE(promptly("audioPlayerGetProgress", Value(player)).value().isInt());
    const MethodResponse recording =
        promptly("audioRecorderStart",
                 Value(Value::Map{{"device", "default"}, {"path", (folder_.path() / "a.wav").string()}}));
    ASSERT_TRUE(recording.isError()) << recording.toDebugString();
    EXPECT_EQ(recording.errorCode(), "RECORDER_ERROR");
    EXPECT_TRUE(recording.errorDetails().isString() && !recording.errorDetails().asString().empty());
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "a.wav"));
    EXPECT_EQ(promptly("audioRecorderGetProgress").value(), Value(-1));
    EXPECT_TRUE(promptly("audioRecorderStop").isSuccess());
    EXPECT_TRUE(promptly("audioPlayerStop", Value(player)).isSuccess());
    EXPECT_TRUE(promptly("audioPlayerGetBufferSamples", Value(player)).value().isInt()) << "a stop clears it";

    // Back: the devices are listed again without a new start, and every start works again.
    events_.clear();
    ASSERT_TRUE(server_->start());
    ASSERT_TRUE(events_.waitFor(
        [](const Events& all) { return host_test::newestListWith(all, "Null Input", true) != nullptr; }));
    const std::int64_t fresh = playingPlayer();
    EXPECT_EQ(promptly("audioPlayerStart", Value(fresh)).value(), Value(true));
    EXPECT_TRUE(advances(fresh));
    for (int i = 0; i < 20; ++i)
        promptly("audioPlayerWriteBuffer", Value(Value::Map{{"handle", player}, {"buffer", Bytes(17640)}}));
    EXPECT_EQ(promptly("audioPlayerStart", Value(player)).value(), Value(true)) << "the old player too";
    EXPECT_TRUE(advances(player));

    const std::filesystem::path path = folder_.path() / "b.wav";
    const MethodResponse restarted =
        promptly("audioRecorderStart", Value(Value::Map{{"device", "default"}, {"path", path.string()}}));
    EXPECT_EQ(restarted.value(), Value(true)) << restarted.toDebugString();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(promptly("audioRecorderGetProgress").value().asInt(), 200);
    promptly("audioRecorderStop");
    EXPECT_EQ(host_test::runProgram({"soxi", "-r", path.string()}).status, 0);
    for (const std::int64_t handle : {player, stranded, fresh})
        promptly("destroyAudioPlayer", Value(handle));
}

// The position heard is the server's word: while the server stands still its sink plays nothing, so the
// progress stays where the server's last answer put it (an estimate moved on by the time since would count
// the held time as heard), and it goes on once the server runs again.
TEST_F(SoundServerRestart, WhileTheServerStandsStillTheProgressWaitsForIt) {
    const std::int64_t player = playingPlayer();
    ASSERT_EQ(promptly("audioPlayerStart", Value(player)).value(), Value(true));
    ASSERT_TRUE(advances(player));

    server_->pause();
    // Answers the server sent before it stopped still arrive; nothing comes after them.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::int64_t held = progress(player);
    const auto heldAt = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::int64_t later = progress(player);
    const double waited = std::chrono::duration<double>(Clock::now() - heldAt).count();
    server_->resume();
    EXPECT_EQ(later, held) << "counted " << later - held << " frames as heard over " << waited
                           << " s of a server standing still";

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (progress(player) <= held + kChunkFrames && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(progress(player), held + kChunkFrames) << "the progress goes on with the server";
    promptly("destroyAudioPlayer", Value(player));
}

}  // namespace
