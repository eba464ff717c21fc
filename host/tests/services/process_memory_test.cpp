// The editor's memory policy keeps huge-page requests from costing whole 2 MiB pages: libx264 asks for them
// on every large buffer it makes, and at 1080p most of each page's remainder is never touched.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "host/process_memory.h"

namespace {

constexpr std::size_t kHugePage = 2 << 20;

// Resident kB of the mapping that holds address, from /proc/self/smaps; -1 when not found.
long residentKb(const void* address) {
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    while (std::getline(smaps, line)) {
        unsigned long begin = 0, end = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &begin, &end) == 2 && line.find(':') > line.find(' ')) {
            inside = at >= begin && at < end;
            continue;
        }
        long kb = 0;
        if (inside && std::sscanf(line.c_str(), "Rss: %ld kB", &kb) == 1) return kb;
    }
    return -1;
}

// In a child process (the policy is process-wide): maps two huge pages' worth, aligned to a huge page, asks
// for huge pages as libx264 does, touches one byte and answers the kB that became resident.
long residentAfterOneTouch(bool withPolicy) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        if (withPolicy) host::applyProcessMemoryPolicy();
        long kb = -1;
        void* mapped =
            mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped != MAP_FAILED) {
            const auto raw = reinterpret_cast<std::uintptr_t>(mapped);
            auto* aligned = reinterpret_cast<char*>((raw + kHugePage - 1) & ~(kHugePage - 1));
            madvise(aligned, kHugePage, MADV_HUGEPAGE);
            aligned[0] = 1;
            kb = residentKb(aligned);
        }
        const ssize_t written = write(pipeEnds[1], &kb, sizeof kb);
        _exit(written == sizeof kb ? 0 : 1);
    }
    close(pipeEnds[1]);
    long kb = -1;
    if (child < 0 || read(pipeEnds[0], &kb, sizeof kb) != sizeof kb) kb = -1;
    close(pipeEnds[0]);
    if (child > 0) waitpid(child, nullptr, 0);
    return kb;
}

TEST(ProcessMemoryPolicy, AHugePageRequestCostsOnlyTheTouchedPage) {
    const long without = residentAfterOneTouch(false);
    ASSERT_GT(without, 0);
    if (without < 2048) GTEST_SKIP() << "no transparent huge pages on this machine: nothing to keep out";
    const long with = residentAfterOneTouch(true);
    ASSERT_GT(with, 0);
    EXPECT_LT(with, 64) << "one touched byte made " << with << " kB resident";
}

}  // namespace
