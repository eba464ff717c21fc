/*
 * Tests a set of raw files, one per audio channel, that is opened, read, written and positioned as
 * a unit, with plane i going to or from file i. Each test works in a temporary directory named
 * after the process id, created before it and removed after it. The tests cover reading with short
 * counts, writing with a size that follows the position, and a failed open that must leave nothing
 * open and log one line.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "utils/logger.h"
#include "utils/wave_files.h"

namespace {

namespace stdfs = std::filesystem;

struct WaveFilesFixture : ::testing::Test {
    void SetUp() override {
        dir = stdfs::temp_directory_path() / ("fd-wave-" + std::to_string(getpid()));
        // Clears what an interrupted run with the same process id may have left.
        stdfs::remove_all(dir);
        stdfs::create_directories(dir);
    }
    void TearDown() override { stdfs::remove_all(dir); }
    std::string path(const char* name) { return (dir / name).string(); }
    void make_file(const char* name, size_t n, char fill) {
        // The temporary stream closes at the end of the statement, so the data is on disk before a
        // test opens the file.
        std::ofstream(dir / name, std::ios::binary) << std::string(n, fill);
    }
    stdfs::path dir;
};

TEST_F(WaveFilesFixture, ReadsPlanesInStepAndRecordsTheSize) {
    make_file("l.raw", 4000, 'L');
    make_file("r.raw", 4000, 'R');
    ff::WaveFiles files;
    ASSERT_TRUE(files.open({path("l.raw"), path("r.raw")}, "rb"));
    EXPECT_TRUE(files.is_opened());
    EXPECT_EQ(files.size(), 4000);
    // Larger than the 1024 bytes requested, so a byte written past the request would show at index
    // 1024.
    std::vector<uint8_t> left(1100, 0), right(1100, 0);
    uint8_t* planes[] = {left.data(), right.data()};
    EXPECT_EQ(files.read(planes, 0, 1024), 1024);
    EXPECT_EQ(left[0], 'L');
    EXPECT_EQ(left[1023], 'L');
    EXPECT_EQ(right[1023], 'R');
    EXPECT_EQ(right[1024], 0);
    // Leaves 4000 - 3990 = 10 bytes in each file, which the next read puts at indexes 50 to 59.
    files.seek(3990, SEEK_SET);
    EXPECT_EQ(files.read(planes, 50, 1024), 10);  // short count at the end, written after the offset
    EXPECT_EQ(left[49], 'L');
    EXPECT_EQ(right[59], 'R');
    files.close();
    EXPECT_FALSE(files.is_opened());
    EXPECT_EQ(files.size(), 4000);  // the recorded size stays after close
}

TEST_F(WaveFilesFixture, WritesEveryPlaneAndReportsThePosition) {
    ff::WaveFiles files;
    ASSERT_TRUE(files.open({path("a.raw"), path("b.raw"), path("c.raw")}, "wb"));
    std::vector<uint8_t> a(300, 1), b(300, 2), c(300, 3);
    const uint8_t* planes[] = {a.data(), b.data(), c.data()};
    EXPECT_EQ(files.write(planes, 300), 300);
    EXPECT_EQ(files.write(planes, 100), 100);
    EXPECT_EQ(files.size(), 400);  // bytes per channel so far
    // When writing, the size is the current position, so rewinding brings it to 0 while the files
    // keep their 400 bytes.
    files.seek(0, SEEK_SET);
    EXPECT_EQ(files.size(), 0);
    files.close();
    for (const char* name : {"a.raw", "b.raw", "c.raw"})
        EXPECT_EQ(stdfs::file_size(dir / name), 400u) << name;

    ff::WaveFiles appended;
    ASSERT_TRUE(appended.open({path("a.raw")}, "r+b"));  // read-write is not a pure read mode
    // In this mode the size follows the position too, so it takes a seek to the end to report 400.
    appended.seek(0, SEEK_END);
    EXPECT_EQ(appended.size(), 400);
}

TEST_F(WaveFilesFixture, AFailedPathClosesEverythingAndLogsIt) {
    // This one opens before the missing path is reached, so the failure has to close it again.
    make_file("ok.raw", 10, 'x');
    make_file("later.raw", 10, 'y');
    FILE* log = tmpfile();
    tolk::Logger logger;
    logger.setStream(log);
    tolk::Logger* previous = tolk::Logger::instance();
    tolk::Logger::instance(&logger);
    ff::WaveFiles files;
    EXPECT_FALSE(files.open({path("ok.raw"), path("missing.raw"), path("later.raw")}, "rb"));
    // Restored before any fatal assertion can leave the test, since the process-wide logger would
    // otherwise point at a destroyed local.
    tolk::Logger::instance(previous);
    EXPECT_FALSE(files.is_opened());
    // The flush and rewind make the logged text readable from the start of the same stream.
    fflush(log);
    rewind(log);
    char line[1024] = {};
    ASSERT_NE(fgets(line, sizeof(line), log), nullptr);
    std::string text = line;
    EXPECT_NE(text.find("[E][zx] wave_files.cpp "), std::string::npos) << text;
    EXPECT_NE(text.find(": \"[wave files] can't open (mode=rb): " + path("missing.raw") + "\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(fgets(line, sizeof(line), log), nullptr);  // one line only: later paths are not tried
    fclose(log);

    uint8_t buf[4];
    uint8_t* planes[] = {buf};
    const uint8_t* const_planes[] = {buf};
    ff::WaveFiles none;
    // Without open files, read and write return -1, which callers can tell from a count of 0.
    EXPECT_EQ(none.read(planes, 0, 4), -1);
    EXPECT_EQ(none.write(const_planes, 4), -1);
    EXPECT_EQ(none.size(), 0);
}

}  // namespace
