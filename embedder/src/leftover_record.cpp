/*
 * Keeps small files on disk that list paths belonging to a running process, so that a later
 * process can deal with them if the first died without removing its record. A record is written on
 * construction, replaced by rewrite() and unlinked by the destructor. sweep() skips records whose
 * owner still runs and hands the paths of the others to a callback. The file name identifies the
 * owner by pid and start time, because a pid alone can be reused.
 */
#include "embedder/leftover_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <utility>

namespace embedder {

namespace {

// Numbers this process's records, so that several held at once get different file names.
std::atomic<unsigned> g_records{0};

// The record's bytes: the kind, then each path, each ended by a NUL (a path may hold any other byte).
std::string encode(std::string_view kind, const std::vector<std::string>& paths) {
    std::string bytes(kind);
    bytes += '\0';
    for (const std::string& path : paths) {
        bytes += path;
        bytes += '\0';
    }
    return bytes;
}

// write() may take only part of the bytes, so the loop goes on from where it stopped. An
// interrupted call is retried; another error, or no progress, fails.
bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "<pid>-<start time>-<n>": whose record it is. Names that do not parse (a record being written ends in
// ".tmp") are none.
struct Owner {
    long pid = 0;
    unsigned long long startTime = 0;
};
std::optional<Owner> ownerOf(const std::string& name) {
    Owner owner;
    char rest = 0;
    unsigned n = 0;
    // The trailing %c must find nothing: "120-4500-0" converts three fields and is accepted, while
    // "120-4500-0.tmp" converts the dot as a fourth and is refused.
    if (std::sscanf(name.c_str(), "%ld-%llu-%u%c", &owner.pid, &owner.startTime, &n, &rest) != 3) return {};
    if (owner.pid <= 0) return {};
    return owner;
}

// Empty when there is no such process or its stat line cannot be parsed.
std::optional<unsigned long long> startTimeOf(long pid) {
    std::string file("/proc/");
    file.append(std::to_string(pid)).append("/stat");
    std::ifstream in(file);
    if (!in) return {};
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name may hold blanks and parentheses: the fields after it start behind the last ')'.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    // For "7 (a) b) S 1 ..." the text after the last ')' starts with "S", which is field 3.
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    // Fields 3 to 21, then the start time (22).
    for (int i = 3; i <= 21; ++i)
        if (!(fields >> field)) return {};
    unsigned long long start = 0;
    if (!(fields >> start)) return {};
    return start;
}

// Writes the record under "<name>.tmp" and renames it onto its name: readers see a whole record or none.
bool writeWhole(const std::filesystem::path& record, const std::string& bytes) {
    const std::filesystem::path partial = record.string() + ".tmp";
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && writeAll(fd, bytes);
    // The descriptor is closed even after a failed write, and a failing close() counts as a
    // failure too, since some file systems report write errors only then.
    if (fd >= 0) ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(partial.c_str(), record.c_str()) == 0) return true;
    // unlink() may change errno, and the constructor prints the reason of the first failure from
    // it.
    const int error = errno;
    ::unlink(partial.c_str());
    errno = error;
    return false;
}

}  // namespace

std::filesystem::path LeftoverRecord::folder() {
    std::filesystem::path state;
    const char* xdgState = std::getenv("XDG_STATE_HOME");
    // An unset, empty or relative XDG_STATE_HOME is passed over in favour of .local/state under
    // the home directory.
    if (xdgState != nullptr && std::filesystem::path(xdgState).is_absolute()) {
        state = xdgState;
    } else {
        const char* home = std::getenv("HOME");
        state = std::filesystem::path(home != nullptr ? home : "/") / ".local" / "state";
    }
    return state / "Cutloom" / "leftovers";
}

unsigned long long LeftoverRecord::ownStartTime() {
    static const unsigned long long start = startTimeOf(::getpid()).value_or(0);
    return start;
}

// A process that has the same pid but another start time does not count: the owner is dead and its
// number was given out again.
bool LeftoverRecord::isRunning(long pid, unsigned long long startTime) {
    const std::optional<unsigned long long> start = startTimeOf(pid);
    return start && *start == startTime;
}

// When writing fails, record_ stays empty: the object is still usable, but rewrite() answers false
// and the destructor removes nothing.
LeftoverRecord::LeftoverRecord(std::string_view kind, const std::vector<std::string>& paths) {
    const std::filesystem::path dir = folder();
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    const std::string name = std::to_string(::getpid()) + "-" + std::to_string(ownStartTime()) + "-" +
                             std::to_string(g_records.fetch_add(1));
    const std::filesystem::path record = dir / name;
    if (writeWhole(record, encode(kind, paths))) {
        record_ = record;
        kind_ = kind;
        return;
    }
    std::fprintf(stderr, "cutloom: cannot record %s in %s: %s\n", std::string(kind).c_str(), dir.c_str(),
                 std::strerror(errno));
}

// The rename replaces the old record in one step, so after a failure the earlier list is still in
// place.
bool LeftoverRecord::rewrite(const std::vector<std::string>& paths) {
    return !record_.empty() && writeWhole(record_, encode(kind_, paths));
}

LeftoverRecord::~LeftoverRecord() {
    if (!record_.empty()) ::unlink(record_.c_str());
}

// Emptying the source's path leaves one object responsible for the file; otherwise the source's
// destructor would unlink it.
LeftoverRecord::LeftoverRecord(LeftoverRecord&& other) noexcept
    : record_(std::exchange(other.record_, {})), kind_(std::exchange(other.kind_, {})) {}

LeftoverRecord& LeftoverRecord::operator=(LeftoverRecord&& other) noexcept {
    if (this != &other) {
        if (!record_.empty()) ::unlink(record_.c_str());
        record_ = std::exchange(other.record_, {});
        kind_ = std::exchange(other.kind_, {});
    }
    return *this;
}

int LeftoverRecord::sweep(std::string_view kind,
                          const std::function<void(const std::vector<std::string>&)>& handle) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder(), error);
    if (error) return 0;
    int handled = 0;
    for (const std::filesystem::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        const std::optional<Owner> owner = ownerOf(name);
        if (!owner || isRunning(owner->pid, owner->startTime)) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> fields;
        std::size_t from = 0;
        // Each NUL ends a field, so "k\0/a\0/b\0" gives "k", "/a" and "/b". Bytes after the last
        // NUL are ignored.
        for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', from)) {
            fields.push_back(bytes.substr(from, end - from));
            from = end + 1;
        }
        // Records of other kinds stay on disk for a sweep that asks for their kind.
        if (fields.empty() || fields.front() != kind) continue;
        fields.erase(fields.begin());
        // The paths are handled before the record is unlinked. If this process dies in between, a
        // later sweep finds the record again, so the callback must cope with paths that were
        // already dealt with.
        if (handle) handle(fields);
        ::unlink(entry.path().c_str());
        ++handled;
    }
    // A record its dead process was still writing: nothing was made on its strength.
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder(), error)) {
        const std::string name = entry.path().filename().string();
        // The length check comes first because size() - 4 would wrap around for a shorter name.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".tmp") != 0) continue;
        const std::optional<Owner> owner = ownerOf(name.substr(0, name.size() - 4));
        if (owner && !isRunning(owner->pid, owner->startTime)) ::unlink(entry.path().c_str());
    }
    return handled;
}

}  // namespace embedder
