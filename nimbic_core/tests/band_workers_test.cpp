// The processor-side conversion of a read-back in bands: every band runs once per job on the helpers and the
// caller, and a picture converted band by band equals the one converted whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "graphics/band_workers.h"
#include "graphics/yuv_from_bgra.h"

namespace {

struct BandCase {
    unsigned helpers;
    unsigned bands;
};

class Bands : public ::testing::TestWithParam<BandCase> {};

TEST_P(Bands, EveryBandRunsOnceAndRunReturnsAfterTheLast) {
    BandWorkers workers(GetParam().helpers);
    const unsigned bands = GetParam().bands;
    for (int job = 0; job < 200; ++job) {
        std::vector<std::atomic<int>> runs(bands);
        std::atomic<int> ended{0};
        workers.Run(bands, [&](unsigned band) {
            if (band % 3 == 0) std::this_thread::yield();
            runs[band].fetch_add(1);
            ended.fetch_add(1);
        });
        ASSERT_EQ(ended.load(), static_cast<int>(bands)) << "job " << job;
        for (unsigned b = 0; b < bands; ++b)
            ASSERT_EQ(runs[b].load(), 1) << "job " << job << " band " << b;
    }
}

TEST(BandWorkersThreads, HelpersTakeBandsBesideTheCaller) {
    BandWorkers workers(3);
    std::set<std::thread::id> seen;
    std::mutex mutex;
    for (int job = 0; job < 50 && seen.size() < 2; ++job)
        workers.Run(16, [&](unsigned) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        });
    EXPECT_GE(seen.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Table, Bands,
                         ::testing::Values(BandCase{0, 1}, BandCase{0, 5}, BandCase{1, 1}, BandCase{3, 7},
                                           BandCase{3, 16}, BandCase{6, 2}));

// 38 x 22: 11 row pairs, so 16 bands include empty ones and unequal ones.
TEST(YuvFromBgraRows, BandsGiveWhatTheWholePictureGives) {
    constexpr unsigned w = 38, h = 22;
    std::mt19937 random(7);
    std::vector<uint8_t> bgra(w * h * 4);
    for (uint8_t& byte : bgra)
        byte = static_cast<uint8_t>(random());
    const float vectors[12] = {0.1826f, 0.6142f,      0.0620f, 16.0f / 255, -0.1006f, -0.3386f,
                               0.4392f, 128.0f / 255, 0.4392f, -0.3989f,    -0.0403f, 128.0f / 255};
    auto planesOf = [](std::vector<uint8_t>& nv12) {
        return YuvPlanes{nv12.data(), w, nv12.data() + w * h, w, nv12.data() + w * h + 1, w, 2};
    };
    std::vector<uint8_t> whole(w * h * 3 / 2, 0xAB), banded(w * h * 3 / 2, 0xCD);
    YuvFromBgra(bgra.data(), w, h, vectors, planesOf(whole));
    BandWorkers workers(3);
    constexpr unsigned kBands = 16;
    const YuvPlanes out = planesOf(banded);
    workers.Run(kBands, [&](unsigned band) {
        const unsigned pairs = h / 2;
        YuvFromBgraRows(bgra.data(), w, h, vectors, out, pairs * band / kBands * 2,
                        pairs * (band + 1) / kBands * 2);
    });
    EXPECT_EQ(banded, whole);
}

}  // namespace
