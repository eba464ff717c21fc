// The processor-side conversion of a read-back in bands: every band runs once per job on the helpers and the
// caller, a ring of band slots is never written under a band still in use, and a picture converted band by
// band equals the one converted whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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

INSTANTIATE_TEST_SUITE_P(Table, Bands,
                         ::testing::Values(BandCase{0, 1}, BandCase{0, 5}, BandCase{1, 1}, BandCase{3, 7},
                                           BandCase{3, 16}, BandCase{6, 2}));

struct RingCase {
    unsigned helpers;
    unsigned bands;
    unsigned slots;
};

class Ring : public ::testing::TestWithParam<RingCase> {
  protected:
    // What each slot holds: the band written into it last, -1 before any.
    std::vector<std::atomic<int>> Slots() const {
        std::vector<std::atomic<int>> slots(GetParam().slots);
        for (std::atomic<int>& slot : slots)
            slot.store(-1);
        return slots;
    }
};

// Bands produced into a ring: produce(k) comes in band order, once each, only after the job of the band that
// held its slot before ended; each job finds its own band's input in its slot from start to end (a slot
// written again under a running job shows), and runs once, after its production.
TEST_P(Ring, ProductionReusesASlotOnlyAfterItsBandsJobEnded) {
    const RingCase ring = GetParam();
    BandWorkers workers(ring.helpers);
    for (int job = 0; job < 50; ++job) {
        std::vector<std::atomic<int>> slots = Slots(), ended(ring.bands), runs(ring.bands);
        std::vector<unsigned> order;  // the caller's only
        std::atomic<int> faults{0};
        workers.RunAsProducedInSlots(
            ring.bands, ring.slots,
            [&](unsigned band) {
                order.push_back(band);
                if (band >= ring.slots && ended[band - ring.slots].load() != 1) faults.fetch_add(1);
                slots[band % ring.slots].store(static_cast<int>(band));
            },
            [&](unsigned band) {
                std::atomic<int>& slot = slots[band % ring.slots];
                if (slot.load() != static_cast<int>(band)) faults.fetch_add(1);
                if (band % 2 == 0) std::this_thread::yield();
                if (slot.load() != static_cast<int>(band)) faults.fetch_add(1);
                runs[band].fetch_add(1);
                ended[band].store(1);
            });
        ASSERT_EQ(faults.load(), 0) << "job " << job;
        ASSERT_EQ(order.size(), ring.bands) << "job " << job;
        for (unsigned b = 0; b < ring.bands; ++b) {
            ASSERT_EQ(order[b], b) << "job " << job;
            ASSERT_EQ(runs[b].load(), 1) << "job " << job << " band " << b;
        }
    }
}

// Bands converted into a ring and consumed by the caller: consume(k) comes in band order, once each, after
// job(k) ended and with band k still in its slot; job(k) starts only after the band that held its slot
// before was consumed, and runs once.
TEST_P(Ring, JobsReuseASlotOnlyAfterItsBandWasConsumed) {
    const RingCase ring = GetParam();
    BandWorkers workers(ring.helpers);
    for (int job = 0; job < 50; ++job) {
        std::vector<std::atomic<int>> slots = Slots(), ended(ring.bands), consumed(ring.bands),
                                      runs(ring.bands);
        std::vector<unsigned> order;  // the caller's only
        std::atomic<int> faults{0};
        workers.RunAndConsumeInSlots(
            ring.bands, ring.slots,
            [&](unsigned band) {
                if (band >= ring.slots && consumed[band - ring.slots].load() != 1) faults.fetch_add(1);
                slots[band % ring.slots].store(static_cast<int>(band));
                if (band % 2 == 0) std::this_thread::yield();
                runs[band].fetch_add(1);
                ended[band].store(1);
            },
            [&](unsigned band) {
                order.push_back(band);
                if (ended[band].load() != 1) faults.fetch_add(1);
                if (slots[band % ring.slots].load() != static_cast<int>(band)) faults.fetch_add(1);
                // Long enough for the helpers to wake and take whatever is open meanwhile.
                if (band % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (slots[band % ring.slots].load() != static_cast<int>(band)) faults.fetch_add(1);
                consumed[band].store(1);
            });
        ASSERT_EQ(faults.load(), 0) << "job " << job;
        ASSERT_EQ(order.size(), ring.bands) << "job " << job;
        for (unsigned b = 0; b < ring.bands; ++b) {
            ASSERT_EQ(order[b], b) << "job " << job;
            ASSERT_EQ(runs[b].load(), 1) << "job " << job << " band " << b;
        }
    }
}

// Three steps through one ring: produce(k) in band order on the caller, only after the band that held its
// slot before was consumed; job(k) after produce(k), finding its band's input in the slot from start to end;
// consume(k) in band order on the caller, after job(k), with band k's output still in the slot. Each runs
// once per band. A slot rewritten under a job or a consume that still reads it shows.
TEST_P(Ring, ProductionJobsAndConsumptionShareASlotInTurn) {
    const RingCase ring = GetParam();
    BandWorkers workers(ring.helpers);
    const std::thread::id caller = std::this_thread::get_id();
    for (int job = 0; job < 50; ++job) {
        std::vector<std::atomic<int>> input = Slots(), output = Slots(), produced(ring.bands),
                                      ended(ring.bands), consumed(ring.bands), runs(ring.bands);
        std::vector<unsigned> production, consumption;  // the caller's only
        std::atomic<int> faults{0};
        workers.RunThroughSlots(
            ring.bands, ring.slots,
            [&](unsigned band) {
                if (std::this_thread::get_id() != caller) faults.fetch_add(1);
                production.push_back(band);
                if (band >= ring.slots && consumed[band - ring.slots].load() != 1) faults.fetch_add(1);
                input[band % ring.slots].store(static_cast<int>(band));
                produced[band].store(1);
            },
            [&](unsigned band) {
                if (produced[band].load() != 1) faults.fetch_add(1);
                std::atomic<int>& in = input[band % ring.slots];
                if (in.load() != static_cast<int>(band)) faults.fetch_add(1);
                output[band % ring.slots].store(static_cast<int>(band));
                if (band % 2 == 0) std::this_thread::yield();
                if (in.load() != static_cast<int>(band)) faults.fetch_add(1);
                runs[band].fetch_add(1);
                ended[band].store(1);
            },
            [&](unsigned band) {
                if (std::this_thread::get_id() != caller) faults.fetch_add(1);
                consumption.push_back(band);
                if (ended[band].load() != 1) faults.fetch_add(1);
                std::atomic<int>& out = output[band % ring.slots];
                if (out.load() != static_cast<int>(band)) faults.fetch_add(1);
                if (band % 3 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
                if (out.load() != static_cast<int>(band) ||
                    input[band % ring.slots].load() != static_cast<int>(band))
                    faults.fetch_add(1);
                consumed[band].store(1);
            });
        ASSERT_EQ(faults.load(), 0) << "job " << job;
        ASSERT_EQ(production.size(), ring.bands) << "job " << job;
        ASSERT_EQ(consumption.size(), ring.bands) << "job " << job;
        for (unsigned b = 0; b < ring.bands; ++b) {
            ASSERT_EQ(production[b], b) << "job " << job;
            ASSERT_EQ(consumption[b], b) << "job " << job;
            ASSERT_EQ(runs[b].load(), 1) << "job " << job << " band " << b;
        }
    }
}

// One slot (each band waits for the last), fewer bands than slots, one band, no helpers (the caller runs
// every band), and the engine's 16 bands in helpers + 2 slots.
INSTANTIATE_TEST_SUITE_P(Table, Ring,
                         ::testing::Values(RingCase{0, 1, 1}, RingCase{0, 7, 2}, RingCase{3, 1, 5},
                                           RingCase{3, 3, 5}, RingCase{1, 9, 1}, RingCase{3, 16, 5},
                                           RingCase{3, 17, 5}, RingCase{6, 16, 2}));

// The caller consumes while the helpers convert: consume(0) holds on until a helper ended band 1, which it
// could not if the caller held the workers' lock or ran every band itself.
TEST(BandWorkersThreads, HelpersConvertAheadWhileTheCallerConsumes) {
    BandWorkers workers(3);
    std::atomic<int> ended_1{0};
    bool seen = false;  // the caller's only
    workers.RunAndConsumeInSlots(
        8, 3,
        [&](unsigned band) {
            if (band == 1) ended_1.store(1);
        },
        [&](unsigned band) {
            if (band != 0) return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ended_1.load() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            seen = ended_1.load() == 1;
        });
    EXPECT_TRUE(seen);
}

// The helpers convert while the caller reads ahead: produce(1) holds on until a helper ended band 0, which
// it could not if the caller held the workers' lock or kept band 0 for itself.
TEST(BandWorkersThreads, HelpersConvertWhileTheCallerReadsAhead) {
    BandWorkers workers(2);
    std::atomic<int> ended_0{0};
    bool seen = false;  // the caller's only
    workers.RunThroughSlots(
        6, 3,
        [&](unsigned band) {
            if (band != 1) return;
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!ended_0.load() && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            seen = ended_0.load() == 1;
        },
        [&](unsigned band) {
            if (band == 0) ended_0.store(1);
        },
        [](unsigned) {});
    EXPECT_TRUE(seen);
}

// A production that throws, with every band its own slot (RunAsProduced) or into a ring: the bands produced
// before it still run and end before the call returns, the rest never run, and the workers take the next job.
TEST(BandWorkersThreads, AThrowingProductionEndsTheJobAfterTheProducedBands) {
    using Produce = std::function<void(unsigned)>;
    using Job = std::function<void(unsigned)>;
    const struct {
        const char* name;
        std::function<void(BandWorkers&, const Produce&, const Job&)> run;
    } cases[] = {
        {"own slots", [](BandWorkers& w, const Produce& p, const Job& j) { w.RunAsProduced(8, p, j); }},
        {"ring of 1",
         [](BandWorkers& w, const Produce& p, const Job& j) { w.RunAsProducedInSlots(8, 1, p, j); }},
        {"ring of 2",
         [](BandWorkers& w, const Produce& p, const Job& j) { w.RunAsProducedInSlots(8, 2, p, j); }},
        {"ring of 3",
         [](BandWorkers& w, const Produce& p, const Job& j) { w.RunAsProducedInSlots(8, 3, p, j); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BandWorkers workers(3);
        std::vector<std::atomic<int>> runs(8);
        EXPECT_THROW(c.run(
                         workers,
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
        workers.RunAndConsumeInSlots(
            4, 2, [&](unsigned) { next.fetch_add(1); }, [](unsigned) {});
        workers.Run(4, [&](unsigned) { next.fetch_add(1); });
        EXPECT_EQ(next.load(), 8);
    }
}

// Slot counts at the edges (0 taken as 1, and far past the bands) and a production that throws at every band
// in turn: each band produced runs once, the rest never, and the same workers, handed from one thread to
// another between calls, take the next job.
TEST(BandWorkersThreads, EdgeSlotCountsAndAThrowAtEveryBand) {
    constexpr unsigned kBands = 9;
    BandWorkers workers(2);
    for (const unsigned slots : {0u, 1u, 4u, 0xffffffffu}) {
        for (unsigned at = 0; at <= kBands; ++at) {
            SCOPED_TRACE("slots " + std::to_string(slots) + " throw at " + std::to_string(at));
            std::thread owner([&] {
                std::vector<std::atomic<int>> runs(kBands), consumed(kBands);
                bool threw = false;
                try {
                    workers.RunAsProducedInSlots(
                        kBands, slots,
                        [&](unsigned band) {
                            if (band == at) throw std::runtime_error("read failed");
                        },
                        [&](unsigned band) { runs[band].fetch_add(1); });
                } catch (const std::runtime_error&) {
                    threw = true;
                }
                EXPECT_EQ(threw, at < kBands);
                for (unsigned b = 0; b < kBands; ++b)
                    EXPECT_EQ(runs[b].load(), b < at ? 1 : 0) << "band " << b;
                unsigned next = 0;
                workers.RunAndConsumeInSlots(
                    kBands, slots, [&](unsigned band) { consumed[band].fetch_add(1); },
                    [&](unsigned band) {
                        EXPECT_EQ(band, next++);
                        EXPECT_EQ(consumed[band].load(), 1);
                    });
                EXPECT_EQ(next, kBands);
            });
            owner.join();
        }
    }
}

// A picture read back band by band into a ring of band-sized slots (GL rows, bottom first) converts to the
// bytes of the whole picture converted at once: heights whose row pairs do not split evenly into the bands
// (empty bands, unequal bands), one row pair, and a width past the vector steps.
TEST(YuvFromBgraBand, ARingOfBandsGivesWhatTheWholePictureGives) {
    const struct {
        unsigned w, h, bands;
    } cases[] = {{38, 22, 16}, {66, 34, 16}, {2, 2, 16}, {34, 2, 3}, {1922, 30, 4}, {64, 1082, 16}};
    const float vectors[12] = {0.1826f, 0.6142f,      0.0620f, 16.0f / 255, -0.1006f, -0.3386f,
                               0.4392f, 128.0f / 255, 0.4392f, -0.3989f,    -0.0403f, 128.0f / 255};
    std::mt19937 random(5);
    BandWorkers workers(3);
    for (const auto& row : cases) {
        SCOPED_TRACE(std::to_string(row.w) + "x" + std::to_string(row.h) + " in " +
                     std::to_string(row.bands));
        const unsigned w = row.w, h = row.h, bands = row.bands;
        std::vector<uint8_t> bgra(size_t{w} * h * 4);
        for (uint8_t& byte : bgra)
            byte = static_cast<uint8_t>(random());
        const size_t row_bytes = size_t{w} * 4;
        auto first_row = [&](unsigned band) { return h / 2 * band / bands * 2; };
        unsigned band_rows = 0;
        for (unsigned band = 0; band < bands; ++band)
            band_rows = std::max(band_rows, first_row(band + 1) - first_row(band));
        constexpr unsigned kSlots = 3;
        // Filled with a marker: a row read from outside its band's copy shows.
        std::vector<uint8_t> ring(kSlots * band_rows * row_bytes, 0xEE);
        auto slot = [&](unsigned band) { return ring.data() + band % kSlots * band_rows * row_bytes; };
        auto planesOf = [&](std::vector<uint8_t>& nv12) {
            return YuvPlanes{nv12.data(), w, nv12.data() + size_t{w} * h, w, nv12.data() + size_t{w} * h + 1,
                             w,           2};
        };
        std::vector<uint8_t> whole(size_t{w} * h * 3 / 2, 0xAB), banded(whole.size(), 0xCD);
        YuvFromBgra(bgra.data(), w, h, vectors, planesOf(whole));
        const YuvPlanes out = planesOf(banded);
        workers.RunAsProducedInSlots(
            bands, kSlots,
            [&](unsigned band) {
                // Output rows [first, end) are source rows [h - end, h - first).
                const unsigned first = first_row(band), end = first_row(band + 1);
                std::copy_n(bgra.data() + (h - end) * row_bytes, (end - first) * row_bytes, slot(band));
            },
            [&](unsigned band) {
                YuvFromBgraBand(slot(band), w, h, vectors, out, first_row(band), first_row(band + 1));
            });
        EXPECT_EQ(banded, whole);
    }
}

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
