#pragma once

// The command-line programs tests use as makers and judges (ffmpeg makes media, ffprobe reads what we write,
// pactl looks at the sound server), run with an argument vector: no shell ever sees a path.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace test_tools {

// Runs a program found on PATH; its standard output when it exits with 0. Standard input is /dev/null and
// standard error stays ours, so a failing tool explains itself in the test log.
inline std::optional<std::string> runProgram(std::vector<std::string> argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t got = 0;
    while (spawned == 0 && (got = read(out[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Makes a file with the ffmpeg command line: the arguments after "-y".
inline bool ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(std::move(argv)).has_value();
}

// ffprobe's "key=value" lines for the entries (e.g. "stream=width,height"), with extra arguments before the
// file (e.g. {"-select_streams", "v:0"}); a key printed twice keeps its first value; empty when ffprobe
// reads nothing.
inline std::map<std::string, std::string> ffprobe(const std::string& path, const std::string& entries,
                                                  std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {
        "ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    std::map<std::string, std::string> values;
    const std::optional<std::string> text = runProgram(std::move(argv));
    std::size_t start = 0;
    while (text && start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

}  // namespace test_tools
