#pragma once

// What a hostile project or settings file can name instead of a file, made real for tests: a FIFO, a link to
// a device, a network address served by a local server that accepts and never answers, and a folder that
// cannot be written (also for root, who ignores permission bits). Qt-free and header-only.
#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test_tools {

// A TCP server on 127.0.0.1 that accepts every connection and never sends a byte: an address a project
// names to learn when it is opened, or one that keeps a careless reader waiting. connections() counts the
// connections made; release() closes them, so a reader blocked on one gets its end.
class SilentServer {
  public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SilentServer() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        release();
        if (listener_ >= 0) ::close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    bool ok() const { return port_ != 0; }
    int port() const { return port_; }
    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    int connections() const { return connections_.load(); }
    void release() {
        std::lock_guard lock(mutex_);
        for (const int fd : accepted_)
            ::close(fd);
        accepted_.clear();
    }

  private:
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            ++connections_;
            std::lock_guard lock(mutex_);
            accepted_.push_back(fd);
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::mutex mutex_;
    std::vector<int> accepted_;  // guarded by mutex_
    std::thread thread_;
};

// Runs work on this thread while a watchdog waits up to `bound` for it; past the bound the watchdog runs
// rescue (open a FIFO's other end, release a silent server) so the stuck work can end and the test report
// the hang instead of hanging itself. Answers whether the rescue was needed.
inline bool neededRescue(const std::function<void()>& work, const std::function<void()>& rescue,
                         std::chrono::seconds bound = std::chrono::seconds(15)) {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (finished.wait_for(lock, bound, [&] { return done; })) return;
        rescued = true;
        lock.unlock();
        rescue();
    });
    work();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    return rescued;
}

// Unblocks whoever waits in open() on the FIFO's reading end: the writing end is opened and closed at once,
// so the reader sees an empty file.
inline void openFifoWriter(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
}

// Makes a folder refuse new entries for as long as this object lives: its permission bits for a normal
// user; for root, who ignores them, the file system's immutable flag. reason() is empty when it worked and
// names what did not otherwise (the test then skips).
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(std::string folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            struct stat info {};
            if (::stat(folder_.c_str(), &info) != 0 || ::chmod(folder_.c_str(), 0555) != 0) {
                reason_ = "cannot change the folder's permissions";
                return;
            }
            mode_ = info.st_mode & 07777;
            how_ = How::Mode;
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            reason_ = "the file system keeps no attributes (chattr)";
        } else {
            flags |= FS_IMMUTABLE_FL;
            if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0)
                reason_ = "the immutable flag cannot be set here (no CAP_LINUX_IMMUTABLE)";
            else
                how_ = How::Immutable;
        }
        if (fd >= 0) ::close(fd);
    }
    ~ReadOnlyFolder() { restore(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    const std::string& reason() const { return reason_; }
    // Writable again (before the object goes).
    void restore() {
        if (how_ == How::Mode) ::chmod(folder_.c_str(), mode_);
        if (how_ == How::Immutable) {
            const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int flags = 0;
            if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
                flags &= ~FS_IMMUTABLE_FL;
                ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            }
            if (fd >= 0) ::close(fd);
        }
        how_ = How::None;
    }

  private:
    enum class How { None, Mode, Immutable };
    std::string folder_;
    std::string reason_;
    How how_ = How::None;
    mode_t mode_ = 0;
};

}  // namespace test_tools
