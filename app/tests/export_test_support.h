#pragma once

// Support of the export tests that need what the real host never does on its own: a front in place of the
// host's dispatcher (on the platform thread) that notes every call and answers chosen ones itself (a refused
// object, an error, an error after the host did the work, an answer held back until the test lets it go),
// and a media core whose chosen functions fail on the export thread. Everything else is real: the export
// thread, the media core on Mesa, the host's encoders and writer in-process, media made by the ffmpeg
// program.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "detail/thread_binding.h"
#include "drawable/edit_video_slice.h"
#include "embedder/method_channel.h"
#include "embedder/method_result.h"
#include "embedder/value.h"
#include "model_slices_support.h"
#include "render/export_progress.h"
#include "render/export_thread.h"
#include "works/works_writer.h"

namespace exporttest {

using namespace slicetest;
using embedder::MethodCall;
using embedder::MethodResult;
using embedder::Value;

// How the front answers a chosen call.
enum class Answer {
    zero,            // success 0 without asking the host: no object made, nothing taken
    error,           // an error without asking the host
    errorAfterHost,  // the host handles the call, then the caller hears an error instead of its answer
    hold,            // the host handles the call only when the test releases it
};

struct Rule {
    std::string method;
    int nth = 1;  // which call of that method (1 is the first); 0: every call
    Answer answer = Answer::error;
};

// Installed over the host's dispatcher for its lifetime; the fixture's tap comes back when it goes.
class HostFront {
  public:
    HostFront(clients_test::InProcessHost& host, std::vector<Rule> rules)
        : host_(host), state_(std::make_shared<State>()) {
        state_->rules = std::move(rules);
        state_->plugin = &host.plugin();
        state_->platform = host.engine().platformLoop();
        embedder::MethodChannel(host.engine().platformMessenger(), std::string(host::kHostChannelName))
            .setMethodCallHandler([state = state_](const MethodCall& call, MethodResult result) {
                state->handle(call, std::move(result));
            });
    }
    ~HostFront() { host_.tapCalls(); }
    HostFront(const HostFront&) = delete;
    HostFront& operator=(const HostFront&) = delete;

    // The arguments of every call of the method so far, in arrival order.
    std::vector<Value> callsOf(const std::string& method) const {
        const std::lock_guard lock(state_->mutex);
        std::vector<Value> found;
        for (const MethodCall& call : state_->calls)
            if (call.method == method) found.push_back(call.argument);
        return found;
    }
    std::vector<std::string> methods() const {
        const std::lock_guard lock(state_->mutex);
        std::vector<std::string> names;
        for (const MethodCall& call : state_->calls)
            names.push_back(call.method);
        return names;
    }
    bool holding() const {
        const std::lock_guard lock(state_->mutex);
        return state_->held.has_value();
    }
    // Test thread -> platform thread: the held call goes to the host now.
    void release() {
        std::optional<std::pair<MethodCall, MethodResult>> held;
        {
            const std::lock_guard lock(state_->mutex);
            held.swap(state_->held);
        }
        if (!held) return;
        state_->platform->post([plugin = state_->plugin, held = std::move(*held)] {
            plugin->methods().dispatch(held.first, held.second);
        });
    }

  private:
    struct State {
        std::mutex mutex;
        std::vector<Rule> rules;            // read-only once installed
        std::vector<MethodCall> calls;      // guarded by mutex: written on the platform thread
        std::map<std::string, int> counts;  // guarded by mutex
        std::optional<std::pair<MethodCall, MethodResult>> held;  // guarded by mutex
        host::HostPlugin* plugin = nullptr;                       // lives as long as the fixture's host
        std::shared_ptr<embedder::EventLoop> platform;

        // Platform thread.
        void handle(const MethodCall& call, MethodResult result) {
            std::optional<Answer> answer;
            {
                const std::lock_guard lock(mutex);
                calls.push_back(call);
                const int count = ++counts[call.method];
                for (const Rule& rule : rules)
                    if (rule.method == call.method && (rule.nth == 0 || rule.nth == count))
                        answer = rule.answer;
                if (answer == Answer::hold) {
                    held.emplace(call, std::move(result));
                    return;
                }
            }
            if (!answer) {
                plugin->methods().dispatch(call, std::move(result));
                return;
            }
            switch (*answer) {
                case Answer::zero:
                    result.success(Value(std::int64_t{0}));
                    return;
                case Answer::error:
                    result.error("FAKE", call.method + " refused by the test");
                    return;
                case Answer::errorAfterHost:
                    break;
                case Answer::hold:
                    return;
            }
            // The host's own answer lands here (platform thread) and is replaced by an error.
            const MethodResult caller = result;
            const std::string method = call.method;
            embedder::BinaryReply swallow(platform, [caller, method](std::optional<embedder::Bytes>) {
                caller.error("FAKE", method + " failed after the host handled it");
            });
            plugin->methods().dispatch(
                call, MethodResult(std::string(host::kHostChannelName), call.method, std::move(swallow)));
        }
    };

    clients_test::InProcessHost& host_;
    std::shared_ptr<State> state_;
};

// The export thread's media core, with chosen functions replaced by ones that fail. The export thread binds
// through bind(), which routes every texture through the ledger as the other export tests do.
struct BrokenCore {
    // Symbol name -> a function of the same C signature that fails.
    static const std::map<std::string, void*>& failing() {
        static const std::map<std::string, void*> functions = {
            {"createGsOutputRaw",
             reinterpret_cast<void*>(+[](void*, std::uint32_t, std::uint32_t) -> void* { return nullptr; })},
            {"gsOutputRawStart", reinterpret_cast<void*>(+[](void*, void*) -> bool { return false; })},
            {"createBlockingAudioMixer", reinterpret_cast<void*>(+[]() -> void* { return nullptr; })},
            {"blockingAudioMixerAddChannel",
             reinterpret_cast<void*>(+[](void*) -> std::int64_t { return 0; })},
            {"createSoundTouchContoller",
             reinterpret_cast<void*>(
                 +[](std::int32_t, std::int32_t, std::int32_t) -> void* { return nullptr; })},
            // Renders nothing: the raw output never hands a picture over.
            {"gsDeviceOutputFrame", reinterpret_cast<void*>(+[](std::uint64_t, std::uint32_t) {})},
        };
        return functions;
    }

    // A binding step for ExportParam::bindMediaCore in which the named function fails.
    static std::function<void()> bindWith(std::string broken) {
        return [broken] {
            clients_test::bindMediaCoreCounted();
            const void* fake = failing().at(broken);
            for (nimbic::detail::TableBinding& table : nimbic::detail::threadBinding().tables) {
                const nimbic::detail::LookupFunction real = table.lookup;
                table.lookup = [real, broken, fake](const char* symbol) -> void* {
                    return broken == symbol ? const_cast<void*>(fake) : real(symbol);
                };
            }
        };
    }
};

// What one export did, as the GUI thread saw it.
struct Outcome {
    bool ready = false;
    bool ended = false;  // the thread ended within the limit
    std::optional<std::string> failure;
    bool cancelled = false;               // the thread reported a stop before the export's end
    std::vector<OutputProgress> records;  // every record, in arrival order
};

// The export tests' fixture: a 2 s clip of one flat luma per frame and a 440 Hz tone.
class ExportTest : public SliceTest {
  protected:
    void SetUp() override {
        SliceTest::SetUp();
        if (IsSkipped()) return;
        clip_ = (folder_.path() / "frames.mp4").string();
        const std::string frames =
            "color=c=black:s=64x48:r=30:d=2,format=yuv420p,geq=lum='60+mod(N*47,130)':cb=128:cr=128";
        clipMade_ = clients_test::ffmpeg(
            {"-f",   "lavfi",   "-i",        frames,
             "-f",   "lavfi",   "-i",        "sine=frequency=440:sample_rate=44100:duration=2",
             "-c:v", "libx264", "-qp",       "0",
             "-g",   "30",      "-pix_fmt",  "yuv420p",
             "-c:a", "aac",     "-b:a",      "192k",
             "-ac",  "2",       "-shortest", clip_});
    }

    // A slice of the clip on the default video track at start, shown from the clip's offset.
    std::shared_ptr<EditVideoSlice> addClip(std::int64_t start, std::int64_t duration, int volume = 128,
                                            bool mute = false) {
        std::optional<MediaInfo> info = probe(clip_);
        auto slice = make<EditVideoSlice>(duration, info, QString::fromStdString(clip_), start);
        slice->setVolume(volume);
        slice->setMute(mute);
        clips_.push_back(add(slice));
        return clips_.back();
    }

    ExportParam param(const std::string& name, int fps = 30, double speed = 1.0) {
        ExportParam p;
        p.projectText = WorksWriter(project(), nullptr).writeToString();
        p.projectPath = QString::fromStdString((folder_.path() / "project.clw2").string());
        p.token = host().engine().uiMessenger().backgroundToken();
        p.outputPath = (folder_.path() / name).string();
        p.width = 64;
        p.height = 48;
        p.fps = fps;
        p.bitRate = 2000;
        p.keyFrameInterval = 1;
        p.speed = speed;
        p.durationMs = project().duration();
        p.bindMediaCore = clients_test::bindMediaCoreCounted;
        return p;
    }

    // One export on its own thread handle. whileRunning runs once the thread is ready (a cancel, a release);
    // then the loop waits for the thread's end and stops it.
    Outcome runExport(ExportParam p, std::function<embedder::Task<void>(OutputThread&)> whileRunning = {}) {
        Outcome outcome;
        awaitVoid([&]() -> embedder::Task<void> {
            OutputThread thread(
                [&outcome](const OutputProgress& record) { outcome.records.push_back(record); });
            outcome.ready = co_await thread.start(std::move(p));
            if (whileRunning) co_await whileRunning(thread);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (thread.isRunning() && std::chrono::steady_clock::now() < until) {
                const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(2));
                static_cast<void>(slept);
            }
            outcome.ended = !thread.isRunning();
            if (!outcome.ended) co_return;  // a hang: the handle's end would wait for it too
            co_await thread.stop();
            outcome.failure = thread.failure();
            outcome.cancelled = thread.cancelled();
        });
        settle();
        return outcome;
    }

    // Lets the GUI thread's own project finish what adding its slices started (its cursor refresh, the
    // decoders it opens) and closes its decoders, so that what reaches the host from here on, and every host
    // object alive afterwards, is the export's.
    void quiesce() {
        waitForRest();
        for (const std::shared_ptr<EditVideoSlice>& clip : clips_)
            awaitVoid([clip] { return clip->closeDecoder(); });
        waitForRest();
    }
    void waitForRest() {
        using Clock = std::chrono::steady_clock;
        std::size_t last = liveHostObjects();
        Clock::time_point stableSince = Clock::now();
        const bool quiet = runUntil(
            [&] {
                const std::size_t live = liveHostObjects();
                if (project().isRefreshing() || live != last) {
                    last = live;
                    stableSince = Clock::now();
                    return false;
                }
                return Clock::now() - stableSince > std::chrono::milliseconds(300);
            },
            std::chrono::seconds(15));
        EXPECT_TRUE(quiet) << "the GUI thread's project never came to rest";
    }

    // Host objects alive now (encoders, writer, decoders ...).
    std::size_t liveHostObjects() { return host().plugin().handles().size(); }

    static int framesOf(const std::string& path) {
        return std::stoi(clients_test::ffprobe(
            path, "stream=nb_read_frames", {"-count_frames", "-select_streams", "v:0"})["nb_read_frames"]);
    }

    std::string clip_;
    bool clipMade_ = false;
    std::vector<std::shared_ptr<EditVideoSlice>> clips_;
};

inline std::int64_t intOf(const Value& map, const char* key) {
    const Value* found = map.find(key);
    return found && found->isInt() ? found->asInt() : -1;
}

// The whole file as bytes ("" when it cannot be read).
inline std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file's duration in seconds, as ffprobe reads its format.
inline double durationOf(const std::string& path) {
    return std::stod(clients_test::ffprobe(path, "format=duration")["duration"]);
}

// Waits on the loop until the front holds a call back; false after the limit.
inline embedder::Task<bool> untilHolding(const HostFront& front) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!front.holding()) {
        if (std::chrono::steady_clock::now() > until) co_return false;
        const bool slept = co_await embedder::sleepFor(std::chrono::milliseconds(1));
        static_cast<void>(slept);
    }
    co_return true;
}

// A hang is reported, not waited for: aborts the test program with `what` unless stopped within 30 s.
class HangWatchdog {
  public:
    explicit HangWatchdog(const char* what)
        : thread_([this, what] {
              for (int i = 0; i < 300 && !done_; ++i)
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
              if (!done_) {
                  std::fprintf(stderr, "%s hangs\n", what);
                  std::abort();
              }
          }) {}
    ~HangWatchdog() { stop(); }
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;
    void stop() {
        done_ = true;
        if (thread_.joinable()) thread_.join();
    }

  private:
    std::atomic<bool> done_{false};
    std::thread thread_;  // last: started once done_ exists
};

}  // namespace exporttest
