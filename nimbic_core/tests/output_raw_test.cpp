#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "graphics/graphics_output_raw_impl.h"
#include "graphics/graphics_output_texture_impl.h"
#include "recording_logger.h"

namespace {

constexpr uint64_t kD30 = 33333333;

// The smallest backend: "renders" by stamping the frame with a marker, then hands it on as the GL output
// does (LockFrame, fill, FinishFrame).
class StampingOutput : public GraphicsOutputRawImpl {
  public:
    StampingOutput(unsigned width, unsigned height) : GraphicsOutputRawImpl(nullptr, width, height, 30) {}
    ~StampingOutput() override { destroying = true; }

    void Output(uint64_t pts, int count) override {
        GraphicsFrame* frame = nullptr;
        if (!LockFrame(&frame, pts, count)) return;
        frame->plane(0)[0] = static_cast<uint8_t>(pts);
        last_filled = frame->plane(0);
        FinishFrame(*frame, pts);
    }

    std::atomic<bool> destroying{false};
    const uint8_t* last_filled = nullptr;
};

struct Delivery {
    uint64_t pts;
    uint8_t marker;
    const uint8_t* pixels;
    std::thread::id thread;
};

// Records deliveries; with a closed gate the first delivery blocks until Open().
class RecordingCallback : public GraphicsOutputRaw::OutputRawCallback {
  public:
    explicit RecordingCallback(GraphicsOutputRaw::OutputRawFormat format, bool gated = false)
        : OutputRawCallback(format), open_(!gated) {}

    void OnOutputRawData(const GraphicsFrame& frame, uint64_t pts) override {
        std::unique_lock<std::mutex> lock(mutex_);
        deliveries_.push_back(Delivery{pts, frame.plane(0)[0], frame.plane(0), std::this_thread::get_id()});
        cond_.notify_all();
        cond_.wait(lock, [&] { return open_; });
        if (after_open_) {
            auto hook = after_open_;
            lock.unlock();
            hook();
        }
    }

    void Open() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        cond_.notify_all();
    }
    void AfterOpen(std::function<void()> hook) { after_open_ = std::move(hook); }

    std::vector<Delivery> WaitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait(lock, [&] { return deliveries_.size() >= n; });
        return deliveries_;
    }
    std::vector<Delivery> deliveries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Delivery> deliveries_;
    bool open_;
    std::function<void()> after_open_;
};

// Fills and queues one picture at the pool level, as the rendering thread does in queued mode; unlike
// Output it needs no callback lock, so it proceeds while the worker hangs in a delivery.
bool Queue(StampingOutput& output, uint64_t pts, int count) {
    GraphicsFrame* frame = nullptr;
    if (!output.LockFrame(&frame, pts, count)) return false;
    frame->plane(0)[0] = static_cast<uint8_t>(pts);
    output.UnlockFrame();
    return true;
}

void WaitUntilIdle(StampingOutput& output) {
    while (output.free_count() != GraphicsOutputRawImpl::kPoolSize || output.ready_count() != 0) {
        std::this_thread::yield();
    }
}

TEST(OutputRawPoolTest, AttachFillsThePoolInTheMatchingEngineFormat) {
    struct Case {
        int format;
        GraphicsFormatInternal engine;
        size_t frames;
    } cases[] = {
        {GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA, GRAPHICS_FORMAT_RGBA, 6},
        {GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA, GRAPHICS_FORMAT_BGRA, 6},
        {GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420, GRAPHICS_FORMAT_I420, 6},
        {GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, GRAPHICS_FORMAT_NV12, 6},
        {0, GRAPHICS_FORMAT_NONE, 0},
        {5, GRAPHICS_FORMAT_NONE, 0},
    };
    for (const Case& c : cases) {
        StampingOutput output(64, 36);
        EXPECT_EQ(output.frame_duration(), kD30);
        RecordingCallback callback(static_cast<GraphicsOutputRaw::OutputRawFormat>(c.format));
        output.Attach(&callback, false);
        EXPECT_EQ(output.free_count(), c.frames) << c.format;
        EXPECT_EQ(output.ready_count(), 0u);
        GraphicsFrame* frame = nullptr;
        ASSERT_EQ(output.LockFrame(&frame, 1, 1), c.frames != 0) << c.format;
        if (c.frames) {
            EXPECT_EQ(frame->format(), c.engine);
            EXPECT_EQ(frame->width(), 64u);
            EXPECT_EQ(frame->height(), 36u);
        }
    }
}

// The pool is filled once: stopping and starting again (detach, attach) adds no frames; direct delivery
// needs one frame, queued delivery six, and a switch to queued tops the pool up.
TEST(OutputRawPoolTest, AttachingAgainAddsNoFrames) {
    for (const bool direct : {true, false}) {
        StampingOutput output(64, 36);
        RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
        const size_t pool =
            direct ? GraphicsOutputRawImpl::kDirectPoolSize : GraphicsOutputRawImpl::kPoolSize;
        for (int cycle = 0; cycle < 40; ++cycle) {
            output.Attach(&callback, direct);
            output.Output(static_cast<uint64_t>(cycle), 1);
            output.Detach();
        }
        EXPECT_EQ(output.free_count() + output.ready_count(), pool) << direct;
        output.Attach(&callback, false);
        EXPECT_EQ(output.free_count() + output.ready_count(), size_t{GraphicsOutputRawImpl::kPoolSize})
            << direct;
    }
}

TEST(OutputRawQueuedTest, CountRepeatsOnePictureOneFrameDurationApart) {
    StampingOutput output(8, 8);
    ASSERT_TRUE(output.Init());
    RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    output.Attach(&callback, false);
    output.Output(1000, 3);
    const auto deliveries = callback.WaitFor(3);
    WaitUntilIdle(output);
    ASSERT_EQ(callback.deliveries().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(deliveries[i].pts, 1000 + i * kD30);
        EXPECT_EQ(deliveries[i].pixels, output.last_filled);  // the same picture
        EXPECT_EQ(deliveries[i].marker, static_cast<uint8_t>(1000));
        EXPECT_NE(deliveries[i].thread, std::this_thread::get_id());  // on the worker
    }
}

TEST(OutputRawQueuedTest, FullPoolRepeatsTheNewestWaitingPicture) {
    StampingOutput output(8, 8);
    ASSERT_TRUE(output.Init());
    RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12, /*gated=*/true);
    output.Attach(&callback, false);
    output.Output(1, 1);
    callback.WaitFor(1);  // the worker now hangs in the first delivery; its entry stays queued
    for (uint64_t pts = 2; pts <= 6; ++pts)
        EXPECT_TRUE(Queue(output, pts, 1));
    EXPECT_EQ(output.free_count(), 0u);
    EXPECT_EQ(output.ready_count(), 6u);

    GraphicsFrame* frame = nullptr;
    EXPECT_FALSE(output.LockFrame(&frame, 7, 2));  // the seventh picture is dropped...
    EXPECT_EQ(frame, nullptr);
    callback.Open();
    const auto deliveries = callback.WaitFor(8);
    WaitUntilIdle(output);
    ASSERT_EQ(callback.deliveries().size(), 8u);
    // ...and the newest waiting one (pts 6) is delivered 2 more times, one frame duration apart.
    const uint64_t expected_pts[] = {1, 2, 3, 4, 5, 6, 6 + kD30, 6 + 2 * kD30};
    const uint8_t expected_marker[] = {1, 2, 3, 4, 5, 6, 6, 6};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(deliveries[i].pts, expected_pts[i]) << i;
        EXPECT_EQ(deliveries[i].marker, expected_marker[i]) << i;
    }
}

TEST(OutputRawDirectTest, DeliversOnceOnTheCallingThreadAndReusesTheFrame) {
    StampingOutput output(8, 8);
    ASSERT_TRUE(output.Init());
    RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12);
    output.Attach(&callback, true);
    EXPECT_TRUE(output.direct());
    output.Output(33333, 3);
    auto deliveries = callback.deliveries();
    ASSERT_EQ(deliveries.size(), 1u);  // once, whatever the count
    EXPECT_EQ(deliveries[0].pts, 33333u);
    EXPECT_EQ(deliveries[0].thread, std::this_thread::get_id());
    output.Output(66666, 1);
    deliveries = callback.deliveries();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].pixels, deliveries[0].pixels);  // the same pool frame every time
    EXPECT_EQ(deliveries[1].marker, static_cast<uint8_t>(66666));
    EXPECT_EQ(output.free_count(), 1u);  // direct delivery needs one frame
    EXPECT_EQ(output.ready_count(), 0u);

    output.Detach();
    output.Output(99999, 1);
    EXPECT_EQ(callback.deliveries().size(), 2u);
}

TEST(OutputRawLifetimeTest, DestructionDropsWaitingPictures) {
    auto output = std::make_unique<StampingOutput>(8, 8);
    ASSERT_TRUE(output->Init());
    RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA, /*gated=*/true);
    output->Attach(&callback, false);
    output->Output(1, 1);
    callback.WaitFor(1);
    Queue(*output, 2, 1);
    Queue(*output, 3, 1);
    StampingOutput* raw = output.get();
    // Let the blocked delivery finish only once destruction has begun.
    callback.AfterOpen([raw] {
        while (!raw->destroying.load())
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    std::thread destroyer([&] { output.reset(); });
    while (!raw->destroying.load())
        std::this_thread::yield();
    callback.Open();
    destroyer.join();
    EXPECT_EQ(callback.deliveries().size(), 1u);
}

TEST(OutputRawLifetimeTest, DetachedOutputCyclesFramesWithoutCalling) {
    StampingOutput output(8, 8);
    RecordingCallback callback(GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA);
    output.Attach(&callback, false);
    // Pictures wait before the worker exists; then the callback goes away.
    Queue(output, 1, 1);
    Queue(output, 2, 2);
    Queue(output, 3, 1);
    EXPECT_EQ(output.ready_count(), 3u);
    output.Detach();
    ASSERT_TRUE(output.Init());
    WaitUntilIdle(output);                       // every entry is back in the free queue...
    EXPECT_TRUE(callback.deliveries().empty());  // ...and nothing was called
}

TEST(OutputRawPlaceholderTest, GenericOutputsWarn) {
    ScopedRecordingLogger rec;
    GraphicsOutputRawImpl raw(nullptr, 4, 4, 60);
    EXPECT_EQ(raw.frame_duration(), 16666666u);
    raw.Output(0, 1);
    GraphicsFrame* frame = nullptr;
    EXPECT_FALSE(raw.LockFrame(&frame, 0, 1));  // nothing attached: no pool
    raw.UnlockFrame();
    GraphicsOutputTextureImpl texture(nullptr, 4, 4, 30);
    EXPECT_TRUE(texture.Init());
    EXPECT_EQ(texture.frame_duration(), kD30);
    texture.Output(0, 1);
    EXPECT_TRUE(rec->Contains(Logger::Level::Warn, "GraphicsOuputImpl::Output is unimplemented"));
    EXPECT_TRUE(rec->Contains(Logger::Level::Warn, "GraphicsOutputTextureImpl::Output is unimplemented"));
}

}  // namespace
