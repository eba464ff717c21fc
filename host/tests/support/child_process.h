#pragma once

// A program started for a test with an argument vector (no shell) and a changed copy of this process's
// environment; killed and reaped at the end if it still runs.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace host_test {

class ChildProcess {
  public:
    struct Options {
        std::map<std::string, std::string> setEnvironment;  // added or replaced
        std::vector<std::string> unsetEnvironment;
        int passFd = -1;     // handed to the child as descriptor 3 (e.g. a pipe's write end)
        bool quiet = false;  // standard output and error go to /dev/null
    };

    ChildProcess(std::vector<std::string> argv, const Options& options) {
        std::map<std::string, std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text(*entry);
            const std::size_t equals = text.find('=');
            if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        for (const std::string& name : options.unsetEnvironment)
            environment.erase(name);
        for (const auto& [name, value] : options.setEnvironment)
            environment[name] = value;
        std::vector<std::string> envText;
        for (const auto& [name, value] : environment)
            envText.push_back(name + "=" + value);

        std::vector<char*> args;
        for (std::string& arg : argv)
            args.push_back(arg.data());
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : envText)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        // dup2 onto itself would keep close-on-exec: move a descriptor that already is 3 out of the way.
        int passFd = options.passFd;
        int moved = -1;
        if (passFd == 3) passFd = moved = fcntl(3, F_DUPFD_CLOEXEC, 10);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (passFd >= 0) posix_spawn_file_actions_adddup2(&actions, passFd, 3);
        if (options.quiet) {
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        }
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (moved >= 0) close(moved);
    }
    ~ChildProcess() {
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !status_; }
    // Sends the signal while it runs (SIGSTOP and SIGCONT hold it and let it go on).
    void signal(int number) const {
        if (running()) kill(pid_, number);
    }

    // The exit status (a signal n reads as 128 + n) once the child has ended within the limit.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        if (pid_ <= 0) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return status_;
    }

    // SIGTERM, then SIGKILL when it has not ended within the limit.
    void stop(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!running()) return;
        kill(pid_, SIGTERM);
        if (!waitForExit(limit)) {
            kill(pid_, SIGKILL);
            waitForExit(std::chrono::seconds(5));
        }
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Reads one line the child writes to its descriptor 3 (the display number of Xvfb's -displayfd, the address
// of dbus-daemon's --print-address); empty on time-out or end of file.
inline std::string readLine(int fd, std::chrono::milliseconds limit) {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return {};
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char c = 0;
        if (read(fd, &c, 1) != 1) return {};
        if (c == '\n') return line;
        line.push_back(c);
    }
}

// The full path of a program on PATH, or empty.
inline std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string list = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t colon = list.find(':', start);
        const std::string folder =
            list.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string candidate = folder + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

}  // namespace host_test
