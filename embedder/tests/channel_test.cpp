// Method channels between the UI loop (a RunLoop on the test thread) and the platform thread: answers of
// every form, exactly once, on the caller's loop; ordering; awaited chains; background access from a worker.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "embedder/engine.h"
#include "embedder/event_loop_thread.h"
#include "embedder/lifetime.h"
#include "embedder/log.h"
#include "embedder/method_channel.h"
#include "embedder/worker_thread.h"
#include "support/loop_runner.h"

namespace embedder {
namespace {

// Gives each test an engine with both ends of one channel: host_ handles calls on the platform
// thread, ui_ sends and receives on the loop that the test thread drives through runner_.
class ChannelTest : public ::testing::Test {
  protected:
    // Runs after the test body's locals are gone. The engine ends first, so that replies it still
    // posts to the UI loop are dropped by shutdown() instead of running callbacks that refer to
    // those locals.
    void TearDown() override {
        engine_.reset();
        runner_.loop()->shutdown();
    }

    // Declaration order matters: the engine takes the runner's loop, and both channels take their
    // messengers from the engine.
    testing::LoopRunner runner_;
    std::unique_ptr<Engine> engine_ = std::make_unique<Engine>(runner_.loop());
    // Both ends need the same name; calls under another name do not reach this handler.
    MethodChannel host_{engine_->platformMessenger(), "KivoEmbeded"};
    MethodChannel ui_{engine_->uiMessenger(), "KivoEmbeded"};
};

// How the platform handler answers, and what the caller must receive exactly once.
struct AnswerCase {
    const char* name;
    // Runs on the platform thread, inside the handler that the test installs.
    std::function<void(const MethodCall&, MethodResult)> handler;
    MethodResponse::Kind kind;
    // Compared only when `kind` is Error; the other cases leave it empty.
    const char* code;  // for errors
};

// Failures then show the case name, as a std::function has no readable form.
void PrintTo(const AnswerCase& answer, std::ostream* out) {
    *out << answer.name;
}

// The cases cover answers given inline, from another thread and twice, results dropped unanswered,
// and handlers that throw. Letting the last copy of a MethodResult go without an answer counts as
// kErrorNoReply, so even an empty handler produces a response.
std::vector<AnswerCase> answerCases() {
    return {
        {"success_inline", [](const MethodCall& call, MethodResult result) { result.success(call.argument); },
         MethodResponse::Kind::Success, ""},
        {"success_from_other_thread",
         [](const MethodCall& call, MethodResult result) {
             // The result is copied into the thread, and the join means the answer is given before
             // the handler returns.
             std::thread([result, argument = call.argument] { result.success(argument); }).join();
         },
         MethodResponse::Kind::Success, ""},
        {"answered_twice_from_two_threads",
         [](const MethodCall& call, MethodResult result) {
             // Joined before the second thread starts, so the order is fixed: the success wins and
             // the later error must be ignored.
             std::thread([result, argument = call.argument] { result.success(argument); }).join();
             std::thread([result] { result.error("Failed", "late"); }).join();
         },
         MethodResponse::Kind::Success, ""},
        {"error",
         [](const MethodCall&, MethodResult result) { result.error("INVALID_ARGS", "Invalid arguments"); },
         MethodResponse::Kind::Error, "INVALID_ARGS"},
        {"not_implemented", [](const MethodCall&, MethodResult result) { result.notImplemented(); },
         MethodResponse::Kind::NotImplemented, ""},
        {"dropped_without_answer", [](const MethodCall&, MethodResult) {}, MethodResponse::Kind::Error,
         kErrorNoReply},
        {"dropped_on_other_thread",
         [](const MethodCall&, MethodResult result) { std::thread([result] {}).join(); },
         MethodResponse::Kind::Error, kErrorNoReply},
        {"throws_std_exception", [](const MethodCall&, MethodResult) { throw std::runtime_error("broken"); },
         MethodResponse::Kind::Error, kErrorHandlerException},
        {"throws_other", [](const MethodCall&, MethodResult) { throw 42; }, MethodResponse::Kind::Error,
         kErrorHandlerException},
        {"throws_after_answering",
         [](const MethodCall&, MethodResult result) {
             // The answer already given must stand; the exception that follows may not turn it
             // into an error.
             result.success(1);
             throw std::runtime_error("after");
         },
         MethodResponse::Kind::Success, ""},
    };
}

// Takes the parameter through WithParamInterface because ChannelTest already derives from
// ::testing::Test; TestWithParam would bring in a second such base.
class ChannelAnswers : public ChannelTest, public ::testing::WithParamInterface<AnswerCase> {};

// Runs each answer form through one call and checks its kind, its thread and that there is just
// one response.
TEST_P(ChannelAnswers, ReachTheCallerOnItsLoopExactlyOnce) {
    const AnswerCase& answer = GetParam();
    // Written on the platform thread and read on the test thread, hence atomic.
    std::atomic<std::thread::id> handlerThread;
    host_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        handlerThread = std::this_thread::get_id();
        answer.handler(call, std::move(result));
    });
    // A list instead of a single value, so that a second response would show up in the size.
    std::vector<MethodResponse> responses;
    std::vector<std::thread::id> responseThreads;
    ASSERT_TRUE(runner_.run([&] {
        ui_.invokeMethod("echo", "payload", [&](const MethodResponse& response) {
            responses.push_back(response);
            responseThreads.push_back(std::this_thread::get_id());
            // Let any late second answer arrive before the loop stops.
            runner_.loop()->postDelayed(std::chrono::milliseconds(50), [&] { runner_.finish(); });
        });
    }));
    // An ASSERT, because the checks below index the first element.
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].kind(), answer.kind) << responses[0].toDebugString();
    if (answer.kind == MethodResponse::Kind::Error) {
        EXPECT_EQ(responses[0].errorCode(), answer.code);
    }
    // The other successful cases echo the argument; throws_after_answering answers 1, so its value
    // is left out of this check.
    if (answer.kind == MethodResponse::Kind::Success &&
        std::string(answer.name) != "throws_after_answering") {
        EXPECT_EQ(responses[0].value(), Value("payload"));
    }
    // run() drives the loop on the test thread, so a callback on the caller's loop carries this
    // thread's id.
    EXPECT_EQ(responseThreads[0], std::this_thread::get_id());
    EXPECT_EQ(handlerThread.load(), engine_->platformThreadId());
}

INSTANTIATE_TEST_SUITE_P(Forms, ChannelAnswers, ::testing::ValuesIn(answerCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step starts inside the previous answer's callback, so a handler is set or removed only when
// no call is under way.
TEST_F(ChannelTest, NoHandlerAnswersNotImplementedAndRemovingAHandlerRestoresThat) {
    std::vector<MethodResponse> responses;
    ASSERT_TRUE(runner_.run([&] {
        ui_.invokeMethod("getFamilyNames", {}, [&](const MethodResponse& response) {
            responses.push_back(response);
            // Set before the next call is sent, so that call must already find it.
            host_.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(0); });
            ui_.invokeMethod("getFamilyNames", {}, [&](const MethodResponse& second) {
                responses.push_back(second);
                // Passing nullptr removes the handler, and the third call must fare like the
                // first.
                host_.setMethodCallHandler(nullptr);
                ui_.invokeMethod("getFamilyNames", {}, [&](const MethodResponse& third) {
                    responses.push_back(third);
                    runner_.finish();
                });
            });
        });
    }));
    ASSERT_EQ(responses.size(), 3u);
    EXPECT_TRUE(responses[0].isNotImplemented());
    EXPECT_TRUE(responses[1].isSuccess());
    EXPECT_TRUE(responses[2].isNotImplemented());
}

TEST_F(ChannelTest, ChannelsWithOtherNamesDoNotMeet) {
    // This handler would answer with success, so a call that strayed across names could not pass
    // for not-implemented.
    host_.setMethodCallHandler([](const MethodCall&, MethodResult result) { result.success(1); });
    MethodChannel other(engine_->uiMessenger(), "nimbic");
    std::optional<MethodResponse> response;
    ASSERT_TRUE(runner_.run([&] {
        other.invokeMethod("registerTexture", {}, [&](const MethodResponse& answer) {
            response = answer;
            runner_.finish();
        });
    }));
    ASSERT_TRUE(response);
    EXPECT_TRUE(response->isNotImplemented());
}

// Four threads send 300 calls each through the same ui_ channel. Calls of different callers may
// mix, but each caller's own sequence must stay in order, both at the handler and in its answers.
TEST_F(ChannelTest, CallsOfSeveralConcurrentCallersKeepEachCallersOrder) {
    constexpr int kCallers = 4;
    constexpr int kCalls = 300;
    std::mutex mutex;
    std::vector<std::vector<std::int64_t>> handled(
        kCallers);  // guarded by mutex (written on the platform thread)
    host_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        {
            std::lock_guard lock(mutex);
            // Stored in the order of arrival, one row per caller, so mixing between callers does
            // not disturb the comparison.
            handled[call.argument.find("caller")->asInt()].push_back(call.argument.find("seq")->asInt());
        }
        result.success(call.argument.find("seq")->asInt());
    });
    std::vector<std::unique_ptr<EventLoopThread>> callers;
    std::vector<std::vector<std::int64_t>> answered(kCallers);  // each written on its caller's thread only
    std::atomic<int> callersDone{0};
    ASSERT_TRUE(runner_.run([&] {
        for (int caller = 0; caller < kCallers; ++caller) {
            callers.push_back(std::make_unique<EventLoopThread>("caller"));
            callers.back()->loop()->post([&, caller] {
                for (int seq = 0; seq < kCalls; ++seq) {
                    ui_.invokeMethod("seq", Value::Map{{"caller", caller}, {"seq", seq}},
                                     [&, caller](const MethodResponse& response) {
                                         answered[caller].push_back(response.value().asInt());
                                         // The shared counter goes up only at a caller's 300th
                                         // answer, as && skips it before that; the caller that
                                         // raises it to 4 is the last.
                                         if (static_cast<int>(answered[caller].size()) == kCalls &&
                                             ++callersDone == kCallers) {
                                             // Runs on a caller's thread, so the request to finish
                                             // is posted to the loop that run() is driving.
                                             runner_.loop()->post([&] { runner_.finish(); });
                                         }
                                     });
                }
            });
        }
    }));
    callers.clear();  // joins; their answers are complete
    std::vector<std::int64_t> expected(kCalls);
    for (int i = 0; i < kCalls; ++i)
        expected[i] = i;
    for (int caller = 0; caller < kCallers; ++caller) {
        // Read without the mutex: every answer has arrived, so the handler has made its last
        // entry.
        EXPECT_EQ(handled[caller], expected) << "caller " << caller;
        EXPECT_EQ(answered[caller], expected) << "caller " << caller;
    }
}

// Covers the opposite direction: the host calls a handler on the UI side, which must run on the UI
// loop although the calls start on the platform thread.
TEST_F(ChannelTest, HostEventsReachTheUiHandlerOnTheUiLoop) {
    std::vector<std::string> events;
    const std::thread::id testThread = std::this_thread::get_id();
    ui_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        EXPECT_EQ(std::this_thread::get_id(), testThread);
        events.push_back(call.method + ":" + call.argument.toDebugString());
        result.success();
        // Stops at the second event. The answer was sent before both events, so it must have
        // arrived by then, and the check on `answer` below relies on that.
        if (events.size() == 2) runner_.finish();
    });
    // The host answers first, then sends its events from the platform thread, as for the device enumerator.
    host_.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        result.success(0);
        // Sent without a callback: the host does not wait for the UI's reply.
        host_.invokeMethod("onDeviceListChanged", Value::List{Value::Map{{"id", 73}}});
        host_.invokeMethod("onDefaultInputDeviceChanged", Value::Map{{"id", 73}, {"isInput", true}});
    });
    std::optional<MethodResponse> answer;
    ASSERT_TRUE(runner_.run([&] {
        ui_.invokeMethod("startAudioDeviceEnumerator", {},
                         [&](const MethodResponse& response) { answer = response; });
    }));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->value(), Value(0));
    // The expected text is toDebugString() output: strings and keys quoted, numbers and booleans
    // bare.
    EXPECT_EQ(events,
              (std::vector<std::string>{"onDeviceListChanged:[{\"id\": 73}]",
                                        "onDefaultInputDeviceChanged:{\"id\": 73, \"isInput\": true}"}));
}

// Four awaits in one coroutine: two successes that build on each other, an error and a missing
// method. Each must resume on the test thread.
TEST_F(ChannelTest, AWaitedChainResumesOnTheCallingLoopEachTime) {
    host_.setMethodCallHandler([](const MethodCall& call, MethodResult result) {
        if (call.method == "add") {
            result.success(call.argument.find("a")->asInt() + call.argument.find("b")->asInt());
        } else if (call.method == "fail") {
            result.error("Failed", "as asked");
        } else {
            result.notImplemented();
        }
    });
    // Gets one entry after every co_await, so its size also shows that none was skipped.
    std::vector<std::thread::id> resumedOn;
    std::vector<MethodResponse> seen;
    auto chain = [&]() -> Task<std::int64_t> {
        // Arguments are built before each co_await (GCC 12 refuses brace-built maps inside the expression).
        Value firstArgument = Value::Map{{"a", 1}, {"b", 2}};
        MethodResponse first = co_await ui_.call("add", firstArgument);
        resumedOn.push_back(std::this_thread::get_id());
        // Uses the first answer: 1 + 2 gives 3, and 3 + 10 gives the 13 expected below.
        Value secondArgument = Value::Map{{"a", first.value().asInt()}, {"b", 10}};
        MethodResponse second = co_await ui_.call("add", secondArgument);
        resumedOn.push_back(std::this_thread::get_id());
        // An error comes back as an ordinary response, not as an exception, so the chain goes on
        // to its next call.
        MethodResponse failed = co_await ui_.call("fail");
        resumedOn.push_back(std::this_thread::get_id());
        seen.push_back(failed);
        MethodResponse missing = co_await ui_.call("unknown");
        resumedOn.push_back(std::this_thread::get_id());
        seen.push_back(missing);
        co_return second.value().asInt();
    };
    std::optional<std::int64_t> total;
    auto top = [&]() -> Task<void> {  // named: the coroutine reads its captures after the first await
        total = co_await chain();
        runner_.finish();
    };
    // Detached, so nobody waits for the task; run() returns because the coroutine itself calls
    // finish() at its end.
    ASSERT_TRUE(runner_.run([&] { top().detach(); }));
    EXPECT_EQ(total, 13);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].errorCode(), "Failed");
    EXPECT_TRUE(seen[1].isNotImplemented());
    EXPECT_EQ(resumedOn, std::vector<std::thread::id>(4, std::this_thread::get_id()));
}

// `held` is a by-value parameter and therefore lives in the coroutine frame: its release shows
// that the frame was destroyed.
Task<void> sleepHolding([[maybe_unused]] std::shared_ptr<int> held, std::atomic<bool>* ended) {
    // Far longer than the test runs, so if the line that sets `ended` is reached, the sleep was
    // resumed early instead of being dropped.
    const bool slept = co_await sleepFor(std::chrono::hours(1));
    static_cast<void>(slept);
    ended->store(true);
}

// Keeps its own copy of `held` while it waits for the inner task, so the object is freed only when
// both frames are gone.
Task<void> awaitSleepHolding(std::shared_ptr<int> held, std::atomic<bool>* ended) {
    co_await sleepHolding(held, ended);
    ended->store(true);
}

// A worker loop that ends under a waiting chain drops its pending sleep on its own thread: the chain's frames
// go with it, with what they hold, and nothing of them runs.
TEST_F(ChannelTest, AChainStillSleepingWhenItsWorkerLoopEndsIsFreedThere) {
    std::weak_ptr<int> watched;
    std::atomic<bool> ended{false};
    {
        EventLoopThread worker("sleeper");
        auto share = std::make_shared<int>(1);
        // Observes without owning; otherwise the test itself would keep the object alive.
        watched = share;
        std::promise<void> started;
        // The only strong reference moves into the task and from there into the coroutine;
        // `mutable` allows the second move.
        worker.loop()->post([&started, &ended, share = std::move(share)]() mutable {
            // A task runs at once up to its first suspension, so both frames are asleep before
            // `started` is set.
            awaitSleepHolding(std::move(share), &ended).detach();
            started.set_value();
        });
        // Without this wait the worker could end before the chain began, and the test would prove
        // nothing.
        started.get_future().wait();
        EXPECT_FALSE(watched.expired());
    }
    // Leaving the block destroyed the worker and joined its thread, so both checks see the final
    // state.
    EXPECT_FALSE(ended.load());
    EXPECT_TRUE(watched.expired()) << "the sleeping frames were left behind";
}

// Nobody awaits a detached task, so an exception that leaves it has no caller to reach; it must
// end up in the log, once.
TEST_F(ChannelTest, ExceptionEscapingADetachedTaskIsLoggedAtItsTop) {
    std::vector<std::string> logged;
    // The sink refers to the local vector, so it has to be unset while that vector still exists.
    setLogSink([&](LogLevel, std::string_view text) { logged.emplace_back(text); });
    auto top = [&]() -> Task<void> {
        // The host has no handler here; the response does not matter, only that the coroutine
        // suspends and is resumed by the loop.
        co_await ui_.call("anything");
        // Called before the throw, as nothing after it would run. The exception still surfaces
        // within the same resumption, before run() returns.
        runner_.finish();
        throw std::runtime_error("escaped");
    };
    ASSERT_TRUE(runner_.run([&] { top().detach(); }));
    setLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("escaped"), std::string::npos);
}

// A bare thread has no loop to bring an answer back to, so both ways of calling must report
// kErrorNoEventLoop on the spot instead of waiting.
TEST_F(ChannelTest, CallWithoutAnEventLoopAnswersAnErrorAtOnce) {
    std::optional<MethodResponse> response;
    std::optional<MethodResponse> awaited;
    auto awaiting = [&]() -> Task<void> { awaited = co_await ui_.call("x"); };
    // Joined at once, so the results written in there can be read below without a lock.
    std::thread([&] {
        ui_.invokeMethod("x", {}, [&](const MethodResponse& answer) { response = answer; });
        Task<void> task = awaiting();  // completes without suspending: nothing could resume it here
        EXPECT_TRUE(task.done());
    }).join();
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), kErrorNoEventLoop);
    ASSERT_TRUE(awaited);
    EXPECT_EQ(awaited->errorCode(), kErrorNoEventLoop);
}

// The token is taken on the UI side and copied into the worker, which builds its own messenger
// from it. Calls go straight to the platform thread and answers resume the coroutine on the
// worker's loop.
TEST_F(ChannelTest, AWorkerWithBackgroundAccessCallsThePlatformAndResumesOnItsOwnThread) {
    std::atomic<std::thread::id> handlerThread;
    host_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        handlerThread = std::this_thread::get_id();
        result.success(Value::Map{{"echo", call.argument}, {"method", call.method}});
    });
    const BackgroundChannelToken token = engine_->uiMessenger().backgroundToken();
    // Needs no lock: onMessage and onExit both run on the owner's loop, which is the test thread.
    std::optional<Value> report;
    bool exited = false;
    WorkerThread::Options options;
    options.name = "export";
    options.onMessage = [&](Value message, MessageReply) { report = std::move(message); };
    options.onExit = [&] {
        exited = true;
        runner_.finish();
    };
    std::unique_ptr<WorkerThread> worker;
    ASSERT_TRUE(runner_.run([&] {
        // Created inside a loop task because the constructor takes EventLoop::current() as the
        // owner's loop, and start() refuses to run without one.
        worker = std::make_unique<WorkerThread>(options);
        // The lambda is a coroutine and reads its captures after suspending; runBody keeps the
        // body in its own frame until it has finished.
        worker->start([token](WorkerContext& context) -> Task<void> {
            const std::thread::id self = std::this_thread::get_id();
            // Lives in the body's frame, so the messenger and its channel are created and
            // destroyed on the worker thread.
            std::unique_ptr<Messenger> messenger = Messenger::forBackground(token);
            MethodChannel channel(*messenger, "KivoEmbeded");
            bool sameThread = true;
            Value::List answers;
            for (int i = 0; i < 3; ++i) {
                MethodResponse response = co_await channel.call("createVideoEncoder", i);
                // Once false it stays false, so a single resumption on a foreign thread is enough
                // to fail the check.
                sameThread = sameThread && std::this_thread::get_id() == self;
                answers.push_back(response.value());
            }
            // Posted before the body ends, so the report reaches the owner's loop ahead of the end
            // notice that leads to onExit.
            context.owner().post(Value::Map{{"sameThread", sameThread}, {"answers", answers}});
        });
    }));
    EXPECT_TRUE(exited);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->find("sameThread")->asBool());
    ASSERT_EQ(report->find("answers")->asList().size(), 3u);
    // The third call carried 2, so its echo shows that the answers were collected in calling
    // order.
    EXPECT_EQ(report->find("answers")->asList()[2],
              Value(Value::Map{{"echo", 2}, {"method", "createVideoEncoder"}}));
    EXPECT_EQ(handlerThread.load(), engine_->platformThreadId());
    // Already false inside onExit: the end notice marks the worker as ended before it calls
    // onExit.
    EXPECT_FALSE(worker->isRunning());
}

// A background messenger may send calls but must refuse a handler. One made from a default token
// is still usable: its calls answer kErrorNoReply instead of staying silent.
TEST_F(ChannelTest, ABackgroundMessengerCannotTakeHandlersAndAnEmptyTokenReachesNothing) {
    std::unique_ptr<Messenger> background =
        Messenger::forBackground(engine_->uiMessenger().backgroundToken());
    EXPECT_FALSE(background->setMessageHandler("KivoEmbeded", [](Bytes, BinaryReply) {}));
    std::unique_ptr<Messenger> orphan = Messenger::forBackground(BackgroundChannelToken());
    MethodChannel channel(*orphan, "KivoEmbeded");
    std::optional<MethodResponse> response;
    ASSERT_TRUE(runner_.run([&] {
        channel.invokeMethod("writeLog", {}, [&](const MethodResponse& answer) {
            response = answer;
            runner_.finish();
        });
    }));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->errorCode(), kErrorNoReply);
}

// Pins the platform thread inside "first" so that "second" is surely still queued when the engine
// ends. Three threads take part: the UI thread destroys the engine, the platform thread waits in
// the handler and a helper releases it.
TEST_F(ChannelTest, CallsStillQueuedWhenTheEngineEndsAnswerNoReply) {
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    host_.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        entered = true;
        // Keeps the platform thread busy, so it cannot take "second" from its queue.
        while (!release)
            std::this_thread::yield();
        result.success();
    });
    std::vector<MethodResponse> responses;
    ASSERT_TRUE(runner_.run([&] {
        ui_.invokeMethod("first", {}, [&](const MethodResponse& response) { responses.push_back(response); });
        ui_.invokeMethod("second", {}, [&](const MethodResponse& response) {
            responses.push_back(response);
            runner_.finish();
        });
        // Blocks the UI loop on purpose: no answer can be delivered until this task has returned.
        while (!entered)
            std::this_thread::yield();  // "first" is being handled, "second" waits behind it
        // Release "first" only once the platform loop refuses work, i.e. after the engine began to end.
        std::thread stopper([&release, loop = engine_->platformLoop()] {
            // A refused post is the sign that the platform loop has begun to end; accepted ones
            // are empty tasks that change nothing.
            while (loop->post([] {}))
                std::this_thread::yield();
            release = true;
        });
        // Waits for the platform thread, which in turn waits for `release`; this thread could not
        // set it from here, hence the separate stopper.
        engine_.reset();  // the platform thread finishes "first" and drops "second"
        stopper.join();
    }));
    // Both callbacks ran after the engine was gone: the answer to "first" was kept for the caller,
    // and "second" got its error.
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_TRUE(responses[0].isSuccess());
    EXPECT_EQ(responses[1].errorCode(), kErrorNoReply);
}

// A call the host still carries out on a thread of its own when the engine ends (a decoder's read) answers
// kErrorNoReply while the caller's loop runs; its late answer reaches nobody and gives back what it hands
// over. An answer that reaches its caller keeps what it hands over.
TEST_F(ChannelTest, ACallStillCarriedOutWhenTheEngineEndsAnswersNoReplyAndItsLateAnswerIsGivenBack) {
    std::atomic<int> givenBack{0};
    // Stands for giving back a resource that travels with an answer; the counter shows how often
    // that happened.
    const auto giveBack = [&givenBack] { ++givenBack; };
    std::vector<MethodResult> carried;  // platform thread until the engine ends, then the test thread
    host_.setMethodCallHandler([&](const MethodCall& call, MethodResult result) {
        if (call.method == "answered") {
            // Delivered to a living caller, so its give-back function must not run.
            result.respond(MethodResponse::success(Value(1)), giveBack);
            return;
        }
        // Keeping the result past the handler's return leaves the call open; dropping it here
        // would answer kErrorNoReply too early.
        carried.push_back(std::move(result));
    });
    std::map<std::string, MethodResponse> responses;
    ASSERT_TRUE(runner_.run([&] {
        ui_.invokeMethod("answered", {}, [&](const MethodResponse& response) {
            responses.emplace("answered", response);
            // Sent from the first answer's callback, so "answered" has certainly been delivered
            // before the engine ends.
            ui_.invokeMethod("carried", {}, [&](const MethodResponse& late) {
                responses.emplace("carried", late);
                runner_.finish();
            });
            // Both calls have reached the handler once the platform loop runs a task posted after them.
            std::promise<void> handled;
            // Tasks run in order, so this one runs only after the handler has stored "carried".
            // Waiting for it also keeps the local promise alive while the task refers to it.
            engine_->platformLoop()->post([&handled] { handled.set_value(); });
            handled.get_future().wait();
            // Ends the engine with "carried" open. Its kErrorNoReply callback then calls finish(),
            // which lets run() return.
            engine_.reset();
        });
    }));
    ASSERT_EQ(responses.size(), 2u);
    EXPECT_TRUE(responses.at("answered").isSuccess());
    EXPECT_EQ(responses.at("carried").errorCode(), kErrorNoReply);
    EXPECT_EQ(givenBack.load(), 0) << "an answer that reached its caller belongs to it";
    // Read without a lock, as the platform thread that filled it ended with the engine.
    ASSERT_EQ(carried.size(), 1u);
    // The caller already has its error, so this success cannot be delivered and has to be given
    // back: the count goes from 0 to 1.
    std::thread([&] { carried.front().respond(MethodResponse::success(Value(2)), giveBack); }).join();
    EXPECT_EQ(givenBack.load(), 1);
}

// A UI object shaped like a panel: a member coroutine and a reply callback that update it once the host
// answers, if it still exists then.
class ProbePanel {
  public:
    ProbePanel(const Messenger& messenger, std::string name)
        : channel_(messenger, "KivoEmbeded"), name_(name) {}

    // The token is copied into the coroutine frame before the await, so it can be asked afterwards
    // without touching the object. `log` is a reference and must outlive the coroutine.
    Task<void> refresh(std::vector<std::string>& log) {
        const LifetimeToken alive = lifetime_.token();
        const MethodResponse response = co_await channel_.call("probe", name_);
        // Comes before any use of a member: the frame outlives the panel, but `this` may no longer
        // point to one.
        if (!alive) {
            log.push_back("call answered after the panel was gone");
            co_return;
        }
        shown_ = response.value().asString();
        log.push_back(name_ + " shows " + shown_);
    }
    void refreshLater(std::vector<std::string>& log) {
        // guard() drops the callback once the panel is gone, so capturing `this` is fine here and
        // nothing is logged in that case, unlike in refresh().
        channel_.invokeMethod("probe", name_, lifetime_.guard([this, &log](const MethodResponse& response) {
            log.push_back(name_ + " called back with " + response.value().asString());
        }));
    }

  private:
    Lifetime lifetime_;
    MethodChannel channel_;
    std::string name_;
    std::string shown_;
};

// Two panels each make an awaited call and a call with a callback; one panel is destroyed before
// the host answers any of the four.
TEST_F(ChannelTest, AMemberCoroutineResumingAfterItsObjectIsGoneTouchesNothingOfIt) {
    std::mutex mutex;
    std::vector<MethodResult> held;  // guarded by mutex: the host answers once the UI has moved on
    host_.setMethodCallHandler([&](const MethodCall&, MethodResult result) {
        std::vector<MethodResult> answers;
        {
            std::lock_guard lock(mutex);
            held.push_back(result);
            // Nothing is answered until the fourth call is here, so all the calls are open
            // together.
            if (held.size() < 4) return;
            // Moved out under the lock and answered after it is released, so no answer is given
            // while the mutex is held.
            answers.swap(held);
        }
        // Answers go out in the order of the calls, which makes the order of the log predictable.
        for (const MethodResult& answer : answers)
            answer.success("probed");
    });
    std::vector<std::string> log;
    auto kept = std::make_unique<ProbePanel>(engine_->uiMessenger(), "kept");
    auto closed = std::make_unique<ProbePanel>(engine_->uiMessenger(), "closed");
    ASSERT_TRUE(runner_.run([&] {
        // Each task runs up to its co_await at once, so the four calls leave in the order written
        // here.
        kept->refresh(log).detach();
        closed->refresh(log).detach();
        kept->refreshLater(log);
        closed->refreshLater(log);
        // Still inside the same loop task, so no answer can have been handled yet.
        closed.reset();  // the user closed it while its calls were in flight
        // The closed panel's guarded callback leaves no trace to wait for, so the loop is given a
        // fixed time in which a wrong one would show.
        runner_.loop()->postDelayed(std::chrono::milliseconds(100), [&] { runner_.finish(); });
    }));
    // Four answers give three entries: the closed panel's coroutine reports that it stopped, while
    // its callback stays silent.
    EXPECT_EQ(log, (std::vector<std::string>{"kept shows probed", "call answered after the panel was gone",
                                             "kept called back with probed"}));
}

}  // namespace
}  // namespace embedder
