#pragma once

// The sound server as the audio tests meet it: the command-line tools that look at it and change it (pactl,
// soxi, sox), a module loaded for one test, and a private server a test may kill and start again.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "embedder/method_call.h"
#include "embedder/value.h"
#include "host/host_plugin.h"
#include "support/child_process.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

extern char** environ;

namespace host_test {

struct ProgramRun {
    int status = -1;     // exit status; -1 when it did not start or end in time
    std::string output;  // standard output and standard error, in arrival order
};

// The host's options for a test: its log in the test's folder, nothing in the system log.
inline host::HostOptions hostOptions(const std::filesystem::path& logs) {
    host::HostOptions options;
    options.log.directory = logs;
    options.log.systemLog = host::HostLogOptions::SystemLog::Off;
    return options;
}

// Interleaved 16-bit stereo at 44,100 Hz: a sine of the frequency at half scale, starting at frame `first`.
inline embedder::Bytes stereoSine(std::size_t frames, double frequency, std::size_t first = 0) {
    embedder::Bytes bytes(frames * 4);
    for (std::size_t i = 0; i < frames; ++i) {
        const double phase = 2 * M_PI * frequency * static_cast<double>(first + i) / 44100.0;
        const auto sample = static_cast<std::int16_t>(std::lround(16383 * std::sin(phase)));
        for (std::size_t channel = 0; channel < 2; ++channel) {
            bytes[i * 4 + channel * 2] = static_cast<std::uint8_t>(sample & 0xff);
            bytes[i * 4 + channel * 2 + 1] = static_cast<std::uint8_t>((sample >> 8) & 0xff);
        }
    }
    return bytes;
}

// Runs a program with an argument vector (no shell), collecting what it prints; killed after the limit.
inline ProgramRun runProgram(std::vector<std::string> argv,
                             std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    ProgramRun run;
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pipeEnds[0], POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return run;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// pactl with these arguments; its output when it succeeds.
inline std::optional<std::string> pactl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "pactl");
    ProgramRun run = runProgram(std::move(arguments));
    if (run.status != 0) return std::nullopt;
    return trimmed(run.output);
}

// Whether a sound server answers where this process would connect.
inline bool soundServerAnswers() {
    return pactl({"info"}).has_value();
}

// One module of the server, loaded for a test's length.
class LoadedModule {
  public:
    LoadedModule(const std::string& name, std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), {"load-module", name});
        if (std::optional<std::string> index = pactl(std::move(arguments))) index_ = *index;
    }
    ~LoadedModule() { unload(); }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    bool loaded() const { return !index_.empty(); }
    void unload() {
        if (!index_.empty()) pactl({"unload-module", index_});
        index_.clear();
    }

  private:
    std::string index_;
};

// The server's default source or sink, set back to what it was when the test ends.
class KeptDefault {
  public:
    explicit KeptDefault(std::string kind) : kind_(std::move(kind)) {
        before_ = pactl({"get-default-" + kind_}).value_or("");
    }
    ~KeptDefault() {
        if (!before_.empty()) pactl({"set-default-" + kind_, before_});
    }
    KeptDefault(const KeptDefault&) = delete;
    KeptDefault& operator=(const KeptDefault&) = delete;

  private:
    std::string kind_;
    std::string before_;
};

// A server of the test's own in a private runtime folder, with a null sink and a null source; this process
// reaches it through PULSE_SERVER (set before any connection is made). It can be killed like a crashed
// server and started again at the same address.
class PrivateSoundServer {
  public:
    PrivateSoundServer() : address_("unix:" + (folder_.path() / "pulse" / "native").string()) {}
    ~PrivateSoundServer() { kill(); }

    const std::string& address() const { return address_; }

    // Starts the server and waits until it answers.
    bool start() {
        ChildProcess::Options options;
        options.setEnvironment = {{"XDG_RUNTIME_DIR", folder_.path().string()}};
        options.unsetEnvironment = {"PULSE_SERVER"};
        options.quiet = true;
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{"pulseaudio", "--daemonize=no", "--exit-idle-time=-1", "-n",
                                     "--use-pid-file=no", "--load=module-null-sink",
                                     "--load=module-null-source source_name=private_mic",
                                     "--load=module-native-protocol-unix"},
            options);
        if (!server_->started()) return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pactl({"--server=" + address_, "info"})) return true;
            if (!server_->running()) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Ends the server at once (SIGKILL), as a crash would.
    void kill() { server_.reset(); }
    // Holds every thread of the server (SIGSTOP), as a starved machine does for a moment, and lets it go on.
    void pause() {
        if (server_) server_->signal(SIGSTOP);
    }
    void resume() {
        if (server_) server_->signal(SIGCONT);
    }

  private:
    TempDir folder_;
    std::string address_;
    std::unique_ptr<ChildProcess> server_;
};

// The events the host sends to the UI over a test's channel, in arrival order.
class HostEvents {
  public:
    struct Event {
        std::string method;
        embedder::Value argument;
    };
    using Condition = std::function<bool(const std::vector<Event>& events)>;

    explicit HostEvents(HostChannel& channel) : channel_(channel) {
        channel_.ui().setMethodCallHandler(
            [this](const embedder::MethodCall& call, embedder::MethodResult result) {
                events_.push_back({call.method, call.argument});
                result.success();  // the host ignores it
                if (condition_ && condition_(events_)) channel_.finish();
            });
    }
    ~HostEvents() { channel_.ui().setMethodCallHandler(nullptr); }
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;

    // Runs the UI loop until the events received so far satisfy the condition; false when the limit passes
    // first.
    bool waitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        if (condition(events_)) return true;
        condition_ = std::move(condition);
        const bool met = channel_.run([] {}, limit);
        condition_ = nullptr;
        return met;
    }
    // Runs the UI loop for a while, collecting what arrives.
    void collectFor(std::chrono::milliseconds duration) {
        condition_ = nullptr;
        channel_.run([] {}, duration);
    }

    const std::vector<Event>& all() const { return events_; }
    void clear() { events_.clear(); }

  private:
    HostChannel& channel_;
    std::vector<Event> events_;  // UI loop (the test thread) only
    Condition condition_;
};

// The entry named `name` in a device list event's argument; null when there is none.
inline const embedder::Value* deviceNamed(const embedder::Value& list, const std::string& name,
                                          bool isInput) {
    for (const embedder::Value& device : list.asList()) {
        const embedder::Value* entryName = device.find("name");
        const embedder::Value* input = device.find("isInput");
        if (entryName != nullptr && entryName->asString() == name && input != nullptr &&
            input->asBool() == isInput)
            return &device;
    }
    return nullptr;
}

// The newest device list event that holds the device; null when none does.
inline const embedder::Value* newestListWith(const std::vector<HostEvents::Event>& events,
                                             const std::string& name, bool isInput) {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->method == "onDeviceListChanged" && deviceNamed(it->argument, name, isInput) != nullptr)
            return &it->argument;
    return nullptr;
}

}  // namespace host_test
