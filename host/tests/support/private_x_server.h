#pragma once

// A private X server (Xvfb) for one test, on the first free display; stopped at the end.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace host_test {

class PrivateXServer {
  public:
    // screen: Xvfb's "WxHxD". False when Xvfb is missing or names no display within 20 s.
    bool start(const std::string& screen) {
        const std::string xvfb = findProgram("Xvfb");
        if (xvfb.empty()) return false;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        ChildProcess::Options options;
        options.passFd = fds[1];
        options.quiet = true;
        server_ = std::make_unique<ChildProcess>(
            std::vector<std::string>{xvfb, "-displayfd", "3", "-screen", "0", screen, "-nolisten", "tcp"},
            options);
        close(fds[1]);
        const std::string number = readLine(fds[0], std::chrono::seconds(20));
        close(fds[0]);
        if (number.empty()) return false;
        display_ = ":" + number;
        return true;
    }
    ~PrivateXServer() {
        if (server_) server_->stop();
    }

    const std::string& display() const { return display_; }

  private:
    std::unique_ptr<ChildProcess> server_;
    std::string display_;
};

}  // namespace host_test
