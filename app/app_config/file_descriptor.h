#pragma once

#include <unistd.h>

#include <cstring>

#include <QString>

namespace cutloom {

// A file descriptor closed on every way out.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

// An errno value as the user's message gives it.
inline QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

}  // namespace cutloom
