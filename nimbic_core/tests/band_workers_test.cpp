// The processor-side conversion of a read-back in bands: every band runs once per job on the helpers and the
// caller, and a picture converted band by band equals the one converted whole.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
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

// Bands produced in order by the caller: no band runs before its production returned, every band runs once,
// and the helpers take produced bands while the caller still produces (the caller sleeps in each production).
TEST_P(Bands, ProducedBandsRunOnlyAfterTheirProduction) {
    BandWorkers workers(GetParam().helpers);
    const unsigned bands = GetParam().bands;
    for (int job = 0; job < 50; ++job) {
        std::vector<std::atomic<int>> produced(bands), runs(bands);
        std::atomic<int> early{0};
        workers.RunAsProduced(
            bands,
            [&](unsigned band) {
                if (band % 2 == 1) std::this_thread::sleep_for(std::chrono::microseconds(100));
                produced[band].store(1);
            },
            [&](unsigned band) {
                if (produced[band].load() != 1) early.fetch_add(1);
                runs[band].fetch_add(1);
            });
        ASSERT_EQ(early.load(), 0) << "job " << job;
        for (unsigned b = 0; b < bands; ++b)
            ASSERT_EQ(runs[b].load(), 1) << "job " << job << " band " << b;
    }
}

// A production that throws: the bands produced before it still run (and end before the call returns), the
// rest never run, and the workers take the next job.
TEST(BandWorkersThreads, AThrowingProductionEndsTheJobAfterTheProducedBands) {
    BandWorkers workers(3);
    std::vector<std::atomic<int>> runs(8);
    EXPECT_THROW(workers.RunAsProduced(
                     8,
                     [&](unsigned band) {
                         if (band == 5) throw std::runtime_error("read failed");
                     },
                     [&](unsigned band) {
                         std::this_thread::sleep_for(std::chrono::microseconds(300));
                         runs[band].fetch_add(1);
                     }),
                 std::runtime_error);
    for (unsigned b = 0; b < 8; ++b)
        EXPECT_EQ(runs[b].load(), b < 5 ? 1 : 0) << "band " << b;
    std::atomic<int> next{0};
    workers.Run(4, [&](unsigned) { next.fetch_add(1); });
    EXPECT_EQ(next.load(), 4);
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

// The vector code gives the portable loops' bytes: widths around its 32- and 16-pixel steps, every chroma
// layout (NV12 pairs and separate planes, which it converts; V before U and a step of 3, which it leaves to
// the portable loops), and a matrix strong enough to drive results past 0 and 255 (the clamps).
TEST(YuvFromBgraRows, VectorCodeGivesThePortableBytes) {
    if (!YuvCodeAvailable(YuvCode::kAvx2)) GTEST_SKIP() << "no AVX2 on this processor";
    const float bt709[12] = {0.1826f, 0.6142f,      0.0620f, 16.0f / 255, -0.1006f, -0.3386f,
                             0.4392f, 128.0f / 255, 0.4392f, -0.3989f,    -0.0403f, 128.0f / 255};
    const float strong[12] = {2.5f, -1.5f, 1.25f, -0.3f, -3.0f, 2.0f, 0.75f, 0.6f, 1.9f, 1.1f, -2.2f, 0.1f};
    std::mt19937 random(11);
    for (const float* vectors : {bt709, strong}) {
        for (const unsigned w : {2u, 14u, 16u, 18u, 30u, 32u, 34u, 48u, 66u, 1922u}) {
            for (const char* layout : {"NV12", "I420", "NV21", "step 3"}) {
                constexpr unsigned h = 6;
                std::vector<uint8_t> bgra(size_t{w} * h * 4);
                for (uint8_t& byte : bgra)
                    byte = static_cast<uint8_t>(random());
                // Rows of pure black and white pixels too, the extremes of each channel.
                for (unsigned x = 0; x < w * 4; ++x)
                    bgra[x] = (x / 4) % 2 == 0 ? 0 : 255;
                const unsigned y_stride = w + 3, c_stride = w + 5;
                auto run = [&](YuvCode code) {
                    std::vector<uint8_t> out(size_t{y_stride} * h + size_t{c_stride} * h, 0x5A);
                    uint8_t* y = out.data();
                    uint8_t* u = y + size_t{y_stride} * h;
                    const std::string name = layout;
                    const YuvPlanes planes =
                        name == "NV12" ? YuvPlanes{y, y_stride, u, c_stride, u + 1, c_stride, 2}
                        : name == "I420"
                            ? YuvPlanes{y, y_stride, u, c_stride, u + c_stride * h / 2, c_stride, 1}
                        : name == "NV21" ? YuvPlanes{y, y_stride, u + 1, c_stride, u, c_stride, 2}
                                         : YuvPlanes{y, y_stride, u, c_stride * 2, u + 1, c_stride * 2, 3};
                    YuvFromBgraRowsWith(code, bgra.data(), w, h, vectors, planes, 0, h);
                    return out;
                };
                EXPECT_EQ(run(YuvCode::kAvx2), run(YuvCode::kPortable))
                    << "width " << w << " " << layout << (vectors == bt709 ? " BT.709" : " strong");
            }
        }
    }
}

}  // namespace
