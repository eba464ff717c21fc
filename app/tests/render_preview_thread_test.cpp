// The preview render thread on a real embedder worker and the real media core: its rhythm counted in ticks
// (the test's wait asks the GUI thread, which pokes, sends or stops for that tick before it answers), its
// frame steps under the device lock with a failing step swallowed, its end (also before it is ready), the
// console line, and every reference and lock it took released when it has ended.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "embedder/message_port.h"
#include "embedder/worker_thread.h"
#include "render/preview_loop.h"
#include "render/preview_thread.h"
#include "render_test_support.h"

namespace {

using namespace cutloom;
using namespace rendertest;
using embedder::MessagePort;
using embedder::SendPort;
using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;
using std::chrono::milliseconds;

[[maybe_unused]] const auto* const g_environment =
    ::testing::AddGlobalTestEnvironment(new MediaCoreEnvironment);

// One tick's wait: the GUI thread hears the tick and the deadline asked (µs of the steady clock), acts, then
// answers.
Task<bool> askGuiThread(SendPort ticks, WorkerContext& context, PreviewLoop::Clock::time_point deadline) {
    CoreCalls& calls = coreCalls();
    const int tick = calls.tick.load();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(deadline.time_since_epoch()).count();
    const Value request = Value::Map{{"tick", tick}, {"deadline", static_cast<std::int64_t>(micros)}};
    const std::optional<Value> answer = co_await ticks.request(request);
    calls.tick = tick + 1;
    co_return answer.has_value() && !context.exitRequested();
}

int consoleLinesIn(const std::string& output, const std::string& line) {
    int count = 0;
    for (std::size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
        ++count;
    return count;
}

std::vector<int> range(int first, int last) {
    std::vector<int> ticks;
    for (int tick = first; tick <= last; ++tick)
        ticks.push_back(tick);
    return ticks;
}

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const std::vector<int>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

enum class Act { Poke, Frames, Unknown, Stop };

struct RhythmCase {
    const char* name;
    std::map<int, std::vector<Act>> during;  // what the GUI thread does during the wait of a tick
    std::set<int> failingFilterAt;           // ticks whose filter step throws
    std::vector<int> draws;                  // ticks that complete a display step
};

void PrintTo(const RhythmCase& c, std::ostream* out) {
    *out << c.name;
}

std::map<int, std::vector<Act>> pokesEvery(int step, int first, int last, int stopAt) {
    std::map<int, std::vector<Act>> script;
    for (int tick = first; tick <= last; tick += step)
        script[tick].push_back(Act::Poke);
    script[stopAt].push_back(Act::Stop);
    return script;
}

// Playback: the clock's poke and, on the ticks listed, new pictures shown.
std::map<int, std::vector<Act>> playing(int first, int last, const std::set<int>& frames, int stopAt) {
    std::map<int, std::vector<Act>> script;
    for (int tick = first; tick <= last; ++tick) {
        script[tick].push_back(Act::Poke);
        if (frames.count(tick) != 0) script[tick].push_back(Act::Frames);
    }
    script[stopAt].push_back(Act::Stop);
    return script;
}

const RhythmCase kRhythm[] = {
    {"Idle", {{45, {Act::Stop}}}, {}, {0, 1, 2, 3, 4, 20, 40}},
    // The poke sets the counter to 1 during the wait of tick 10; ticks 11, 12, 13 run with 2, 3, 4.
    {"OnePoke", {{10, {Act::Poke}}, {45, {Act::Stop}}}, {}, {0, 1, 2, 3, 4, 11, 12, 13, 29}},
    {"TwoPokesInOneWait",
     {{10, {Act::Poke, Act::Poke}}, {45, {Act::Stop}}},
     {},
     {0, 1, 2, 3, 4, 11, 12, 13, 29}},
    // A poke every third tick (90 ms) keeps the thread drawing on every tick until three ticks after the
    // last.
    {"PokesEveryThirdTick", pokesEvery(3, 6, 30, 60), {}, join({range(0, 4), range(7, 33), {49}})},
    // New pictures shown during the wait of tick 10 are drawn at once (with these waits, which never end
    // early, as tick 11 begins), and only once: no quick draws follow.
    {"FramesShownAreDrawnOnce", {{10, {Act::Frames}}, {45, {Act::Stop}}}, {}, {0, 1, 2, 3, 4, 11, 20, 40}},
    // Pictures that come on the wait of tick 19 cover the idle draw of tick 20.
    {"FramesShownCoverTheNextTicksDraw",
     {{19, {Act::Frames}}, {45, {Act::Stop}}},
     {},
     {0, 1, 2, 3, 4, 20, 40}},
    // Playback: pokes on every tick from 6 to 30 and new pictures on every tick but 12, 13 and 20 (the
    // clock's ticks that found no new frame). The new pictures are drawn once each, as they come, and no
    // tick draws on its own while pictures came within its last three ticks, so the ticks without new
    // pictures (13, 14, 21) draw nothing, nor do the quick draws after the last pictures (32, 33).
    {"PlaybackDrawsEachPictureOnce",
     playing(6, 30, {6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30}, 45),
     {},
     join({range(0, 4), range(7, 12), range(15, 20), range(22, 31)})},
    {"ExitDuringAWait", {{2, {Act::Stop}}}, {}, {0, 1, 2}},
    {"ExitRightAfterAPoke", {{12, {Act::Poke, Act::Stop}}}, {}, {0, 1, 2, 3, 4}},
    {"UnknownCommandsAreIgnored", {{10, {Act::Unknown}}, {45, {Act::Stop}}}, {}, {0, 1, 2, 3, 4, 20, 40}},
    // The filter step throws on ticks 1 and 20: those frames end there, the lock is released and ticking
    // goes on.
    {"FailingStepIsSwallowed", {{45, {Act::Stop}}}, {1, 20}, {0, 2, 3, 4, 40}},
};

class PreviewRhythm : public MediaCoreTest, public ::testing::WithParamInterface<RhythmCase> {
  protected:
    void SetUp() override {
        MediaCoreTest::SetUp();
        coreCalls().reset();
    }
    LoopRunner runner_;
};

TEST_P(PreviewRhythm, DrawsOnTheTicksOfItsCounter) {
    const RhythmCase& c = GetParam();
    {
        std::lock_guard lock(coreCalls().mutex);
        coreCalls().failFilterAt = c.failingFilterAt;
    }
    std::unique_ptr<PreviewThread> preview;
    std::vector<std::int64_t> deadlines;
    bool stopped = false;
    MessagePort ticks(runner_.loop(), [&](Value message, embedder::MessageReply reply) {
        const int tick = static_cast<int>(message.find("tick")->asInt());
        deadlines.push_back(message.find("deadline")->asInt());
        EXPECT_TRUE(preview->isReady()) << "tick " << tick;
        const auto acts = c.during.find(tick);
        for (Act act : acts == c.during.end() ? std::vector<Act>{} : acts->second) {
            switch (act) {
                case Act::Poke:
                    preview->notifyRealTimePreview();
                    break;
                case Act::Frames:
                    preview->notifyFramesShown();
                    break;
                case Act::Unknown:
                    EXPECT_TRUE(preview->sendCommand(Value("faster")));
                    EXPECT_TRUE(preview->sendCommand(Value(Value::Map{{"realtime", true}})));
                    EXPECT_TRUE(preview->sendCommand(Value(1)));
                    break;
                case Act::Stop:
                    [](PreviewThread& thread, bool& done, LoopRunner& runner) -> Task<void> {
                        co_await thread.stop();
                        done = true;
                        runner.finish();
                    }(*preview, stopped, runner_)
                                                                                     .detach();
                    break;
            }
        }
        reply.send(Value());
    });
    PreviewThread::Options options;
    options.bindMediaCore = bindCountingCoreCalls;
    options.wait = [port = ticks.sendPort()](WorkerContext& context,
                                             PreviewLoop::Clock::time_point deadline) {
        return askGuiThread(port, context, deadline);
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.run([&] {
        preview = std::make_unique<PreviewThread>(options);
        EXPECT_TRUE(preview->start());
        EXPECT_FALSE(preview->start());
    }));
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_TRUE(stopped);
    EXPECT_FALSE(preview->isRunning());
    EXPECT_FALSE(preview->isReady());
    EXPECT_EQ(coreCalls().draws(), c.draws);
    EXPECT_EQ(coreCalls().handleFilter.load(), static_cast<int>(c.draws.size() + c.failingFilterAt.size()))
        << "a failing step ends its frame";
    // Each tick ends one period after the one before, its draw included (these waits answer at once, so no
    // draw overruns its period).
    for (std::size_t i = 1; i < deadlines.size(); ++i)
        EXPECT_EQ(deadlines[i] - deadlines[i - 1], 30'000) << "tick " << i;
    EXPECT_EQ(consoleLinesIn(console, "PreviewThread onExit\n"), 1) << console;
    coreCalls().expectAllReleased();
    EXPECT_FALSE(preview->sendCommand(Value("realtime"))) << "nothing reaches an ended thread";
    preview.reset();
    EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0);
}

INSTANTIATE_TEST_SUITE_P(Ticks, PreviewRhythm, ::testing::ValuesIn(kRhythm),
                         [](const ::testing::TestParamInfo<RhythmCase>& info) { return info.param.name; });

class PreviewThreadLife : public MediaCoreTest {
  protected:
    void SetUp() override {
        MediaCoreTest::SetUp();
        coreCalls().reset();
    }
    LoopRunner runner_;
};

// Stopped in the same GUI task that started it: the "exit" waits for the thread, which ends after its first
// tick; a poke before the thread is ready is dropped.
TEST_F(PreviewThreadLife, StopBeforeReadyStillEndsTheThread) {
    std::unique_ptr<PreviewThread> preview;
    MessagePort ticks(runner_.loop(), [](Value, embedder::MessageReply reply) { reply.send(Value()); });
    PreviewThread::Options options;
    options.bindMediaCore = bindCountingCoreCalls;
    options.wait = [port = ticks.sendPort()](WorkerContext& context,
                                             PreviewLoop::Clock::time_point deadline) {
        return askGuiThread(port, context, deadline);
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        preview = std::make_unique<PreviewThread>(options);
        preview->start();
        EXPECT_FALSE(preview->isReady());
        preview->notifyRealTimePreview();
        EXPECT_FALSE(preview->sendCommand(Value("realtime")));
        co_await preview->stop();
        EXPECT_FALSE(preview->isRunning());
    }));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(coreCalls().draws(), std::vector<int>{0});
    EXPECT_EQ(consoleLinesIn(console, "PreviewThread onExit\n"), 1) << console;
    coreCalls().expectAllReleased();
    preview.reset();
    EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0);
}

// A failure before the ticking starts (here: the media core cannot be bound) ends the thread by itself; its
// end is reported once and a later stop resumes at once.
TEST_F(PreviewThreadLife, AFailureBeforeTheLoopEndsTheThread) {
    std::unique_ptr<PreviewThread> preview;
    PreviewThread::Options options;
    options.bindMediaCore = [] { throw std::runtime_error("no media core here"); };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.run([&] {
        preview = std::make_unique<PreviewThread>(options);
        preview->start();
        [](LoopRunner& runner, PreviewThread& thread) -> Task<void> {
            while (thread.isRunning()) {
                const bool slept = co_await embedder::sleepFor(milliseconds(2));
                static_cast<void>(slept);
            }
            co_await thread.stop();
            runner.finish();
        }(runner_, *preview)
                                                             .detach();
    }));
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(consoleLinesIn(console, "PreviewThread onExit\n"), 1) << console;
    EXPECT_TRUE(coreCalls().draws().empty());
    preview.reset();
    EXPECT_EQ(embedder::WorkerThread::runningThreads(), 0);
}

// A handle that never started stops at once and reports no thread's end.
TEST_F(PreviewThreadLife, StopWithoutStartResumesAtOnce) {
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.runTask([&]() -> Task<void> {
        PreviewThread preview;
        preview.notifyRealTimePreview();
        co_await preview.stop();
        EXPECT_FALSE(preview.isRunning());
    }));
    EXPECT_EQ(consoleLinesIn(::testing::internal::GetCapturedStdout(), "PreviewThread onExit"), 0);
}

// The production wait under continuous pokes: every wait runs to its tick's deadline (a poke never ends it
// early), the thread draws on every tick, and only "exit" cuts the last wait short.
TEST_F(PreviewThreadLife, PokesNeverShortenTheWait) {
    struct Waited {
        std::mutex mutex;
        std::vector<bool> full;  // guarded by mutex
    };
    auto waited = std::make_shared<Waited>();
    std::unique_ptr<PreviewThread> preview;
    bool stopping = false;
    std::function<void()> poke = [&] {
        if (stopping) return;
        preview->notifyRealTimePreview();
        std::size_t done = 0;
        {
            std::lock_guard lock(waited->mutex);
            done = waited->full.size();
        }
        if (done >= 8) {
            stopping = true;
            [](PreviewThread& thread, LoopRunner& runner) -> Task<void> {
                co_await thread.stop();
                runner.finish();
            }(*preview, runner_)
                                                                 .detach();
            return;
        }
        runner_.loop()->postDelayed(milliseconds(5), poke);
    };
    PreviewThread::Options options;
    options.bindMediaCore = bindCountingCoreCalls;
    options.wait = [waited](WorkerContext& context, PreviewLoop::Clock::time_point deadline) {
        return [](std::shared_ptr<Waited> record, WorkerContext& context,
                  PreviewLoop::Clock::time_point deadline) -> Task<bool> {
            const bool full = co_await PreviewLoop::sleep(context, deadline);
            {
                std::lock_guard lock(record->mutex);
                record->full.push_back(full);
            }
            coreCalls().tick = coreCalls().tick.load() + 1;
            co_return full;
        }(waited, context, deadline);
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.run([&] {
        preview = std::make_unique<PreviewThread>(options);
        preview->start();
        runner_.loop()->postDelayed(milliseconds(5), poke);
    }));
    ::testing::internal::GetCapturedStdout();
    std::vector<bool> full;
    {
        std::lock_guard lock(waited->mutex);
        full = waited->full;
    }
    ASSERT_GE(full.size(), 8u);
    for (std::size_t i = 0; i + 1 < full.size(); ++i)
        EXPECT_TRUE(full[i]) << "wait " << i << " was cut short";
    EXPECT_FALSE(full.back()) << "the last wait ends on exit";
    EXPECT_EQ(coreCalls().draws(), range(0, static_cast<int>(full.size()) - 1));
    coreCalls().expectAllReleased();
}

// The production wait and new pictures: "frames shown" arriving while a tick waits ends that wait before its
// deadline, the pictures are drawn at once, and the tick then waits on until the same deadline.
TEST_F(PreviewThreadLife, FramesShownEndTheWaitAndAreDrawnAtOnce) {
    struct Wait {
        PreviewLoop::Clock::time_point deadline;
        bool reached = false;         // the answer
        bool beforeDeadline = false;  // it ended before its deadline
        int drawsBefore = 0;
    };
    struct Record {
        std::mutex mutex;
        std::vector<Wait> waits;  // guarded by mutex
    };
    auto record = std::make_shared<Record>();
    std::unique_ptr<PreviewThread> preview;
    PreviewThread::Options options;
    options.bindMediaCore = bindCountingCoreCalls;
    options.wait = [record](WorkerContext& context, PreviewLoop::Clock::time_point deadline) {
        return [](std::shared_ptr<Record> record, WorkerContext& context,
                  PreviewLoop::Clock::time_point deadline) -> Task<bool> {
            std::size_t index = 0;
            {
                std::lock_guard lock(record->mutex);
                index = record->waits.size();
                record->waits.push_back(
                    {deadline, false, false, static_cast<int>(coreCalls().draws().size())});
            }
            // On the seventh wait the pictures come while it waits (the command reaches the loop as the
            // owner's would).
            if (index == 6)
                context.loop().post(
                    [&context] { context.handleCommand(Value(PreviewLoop::kFramesShownCommand)); });
            const bool reached = co_await PreviewLoop::sleep(context, deadline);
            {
                std::lock_guard lock(record->mutex);
                record->waits[index].reached = reached;
                record->waits[index].beforeDeadline = PreviewLoop::Clock::now() < deadline;
            }
            if (reached) coreCalls().tick = coreCalls().tick.load() + 1;
            co_return reached;
        }(record, context, deadline);
    };
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(runner_.run([&] {
        preview = std::make_unique<PreviewThread>(options);
        preview->start();
        [](PreviewThread& thread, LoopRunner& runner, std::shared_ptr<Record> record) -> Task<void> {
            for (;;) {
                const bool slept = co_await embedder::sleepFor(milliseconds(5));
                static_cast<void>(slept);
                std::lock_guard lock(record->mutex);
                if (record->waits.size() >= 10) break;
            }
            co_await thread.stop();
            runner.finish();
        }(*preview, runner_, record)
                                                                                             .detach();
    }));
    ::testing::internal::GetCapturedStdout();
    std::vector<Wait> waits;
    {
        std::lock_guard lock(record->mutex);
        waits = record->waits;
    }
    ASSERT_GE(waits.size(), 9u);
    EXPECT_FALSE(waits[6].reached) << "the wait went on past the pictures";
    EXPECT_TRUE(waits[6].beforeDeadline);
    EXPECT_EQ(waits[7].drawsBefore, waits[6].drawsBefore + 1) << "the pictures are drawn once, at once";
    EXPECT_EQ(waits[7].deadline, waits[6].deadline) << "the tick goes on to its deadline";
    EXPECT_TRUE(waits[7].reached);
    EXPECT_EQ(waits[8].deadline - waits[7].deadline, PreviewLoop::kTickPeriod);
    coreCalls().expectAllReleased();
}

}  // namespace
