// The decoder's asynchronous getters on real media: results and threads, the newest request replacing the
// pending one, cancel, close and destruction with tasks in flight.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "async_media_fixture.h"
#include "ffdecoder.h"
#include "ffdecoder_private.h"
#include "tsan_ffmpeg.h"

namespace {

using fdasync::AsyncMedia;
using std::chrono::milliseconds;
using std::chrono::seconds;

ff::RequireVideoFrame video_at(int frame, std::atomic<bool>* cancel = nullptr) {
    ff::RequireVideoFrame r;
    r.pts = ff::Rational{frame, AsyncMedia::kFps};
    r.fmt = ff::kPixelRgba;
    r.divider = 1;
    r.cancel = cancel;
    return r;
}

// A real decoder whose video requests can be held at the door: while held, the first request that enters
// waits (before it decodes) until release(). Records the requested times in entry order.
class GatedDecoder : public ff::FFDecoder {
  public:
    // Ends the background thread before this class goes away (no task may dispatch into it meanwhile).
    ~GatedDecoder() override { close(); }

    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            held_ = false;
        }
        cv_.notify_all();
    }
    // Waits until n requests have entered.
    bool wait_entered(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, seconds(10), [&] { return entered_.size() >= n; });
    }
    std::vector<int64_t> entered() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return entered_;
    }
    int finished() const { return finished_.load(); }
    bool has_async_helper() const { return d_func()->async.has_helper(); }

    std::shared_ptr<ff::VFrameCtx> pri_getVideoFrame(const ff::RequireVideoFrame& req, int serial) override {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            entered_.push_back(req.pts.num * 1000 / req.pts.den);
            cv_.notify_all();
            cv_.wait(lock, [this] { return !held_; });
        }
        auto out = FFDecoder::pri_getVideoFrame(req, serial);
        ++finished_;
        return out;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool held_ = false;             // guarded by mutex_
    std::vector<int64_t> entered_;  // guarded by mutex_; milliseconds
    std::atomic<int> finished_{0};
};

// Collects callback results from the background thread.
class Answers {
  public:
    ff::FFDecoder::VideoFrameCallback video() {
        return [this](std::shared_ptr<ff::VFrameCtx> f) {
            std::lock_guard<std::mutex> lock(mutex_);
            pts_.push_back(f ? f->pts : -1);
            threads_.push_back(std::this_thread::get_id());
            cv_.notify_all();
        };
    }
    bool wait_for(size_t n) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, seconds(10), [&] { return pts_.size() >= n; });
    }
    std::vector<int64_t> pts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return pts_;
    }
    std::vector<std::thread::id> threads() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<int64_t> pts_;              // guarded by mutex_
    std::vector<std::thread::id> threads_;  // guarded by mutex_
};

class AsyncDecoder : public ::testing::Test {
  protected:
    void SetUp() override {
        ASYNC_REQUIRE_MEDIA();
        video_ = fdtest::first_stream(AsyncMedia::instance().clip(), ff::kStreamVideo);
        audio_ = fdtest::first_stream(AsyncMedia::instance().clip(), ff::kStreamAudio);
        ASSERT_NE(video_, nullptr);
        ASSERT_NE(audio_, nullptr);
    }
    const ff::StreamCtx* video_ = nullptr;
    const ff::StreamCtx* audio_ = nullptr;
};

TEST_F(AsyncDecoder, AnswersLikeTheSynchronousGetterOnTheBackgroundThread) {
    ff::FFDecoder sync_dec, async_dec;
    ASSERT_TRUE(sync_dec.open(video_));
    ASSERT_TRUE(async_dec.open(video_));
    Answers answers;
    for (int frame : {45, 3, 100}) {
        auto expected = sync_dec.getVideoFrame(video_at(frame));
        ASSERT_TRUE(expected);
        EXPECT_EQ(expected->pts, AsyncMedia::frame_us(frame));
        const size_t before = answers.pts().size();
        async_dec.getVideoFrameAsync(video_at(frame), answers.video());
        ASSERT_TRUE(answers.wait_for(before + 1));
        EXPECT_EQ(answers.pts().back(), expected->pts);
        EXPECT_NE(answers.threads().back(), std::this_thread::get_id());
    }

    // Audio: the same samples as a synchronous decoder of the same stream.
    ff::FFDecoder sync_audio, async_audio;
    ASSERT_TRUE(sync_audio.open(audio_));
    ASSERT_TRUE(async_audio.open(audio_));
    ff::RequireAudioFrame req;
    req.range = ff::Range{ff::Rational{500, 1000}, ff::Rational{520, 1000}};
    req.fmt = ff::kSampleS16;
    req.sample_rate = 44100;
    req.channels = 2;
    auto expected = sync_audio.getAudioFrame(req);
    ASSERT_TRUE(expected);
    std::promise<std::shared_ptr<ff::AFrameCtx>> got;
    async_audio.getAudioFrameAsync(req, [&got](std::shared_ptr<ff::AFrameCtx> f) { got.set_value(f); });
    auto future = got.get_future();
    ASSERT_EQ(future.wait_for(seconds(10)), std::future_status::ready);
    auto actual = future.get();
    ASSERT_TRUE(actual);
    EXPECT_EQ(actual->pts, 500000);
    ASSERT_EQ(actual->nb_samples, expected->nb_samples);
    EXPECT_EQ(0, std::memcmp(actual->data[0], expected->data[0], expected->linesize[0]));
}

TEST_F(AsyncDecoder, NewestRequestReplacesThePendingOne) {
    GatedDecoder dec;
    ASSERT_TRUE(dec.open(video_));
    Answers answers;
    dec.hold();
    dec.getVideoFrameAsync(video_at(0), answers.video());
    ASSERT_TRUE(dec.wait_entered(1));  // the first one runs (held at the door)
    dec.getVideoFrameAsync(video_at(30), answers.video());
    dec.getVideoFrameAsync(video_at(60), answers.video());
    dec.release();
    ASSERT_TRUE(answers.wait_for(2));
    dec.close();  // joins the background thread: nothing else can arrive
    EXPECT_EQ(dec.entered(), (std::vector<int64_t>{0, 2000}));
    EXPECT_EQ(answers.pts(), (std::vector<int64_t>{0, AsyncMedia::frame_us(60)}));
}

TEST_F(AsyncDecoder, CancelledRequestNeverCallsBack) {
    GatedDecoder dec;
    ASSERT_TRUE(dec.open(video_));
    Answers answers;
    dec.hold();
    dec.getVideoFrameAsync(video_at(10), answers.video());
    ASSERT_TRUE(dec.wait_entered(1));
    std::atomic<bool> cancel{false};
    dec.getVideoFrameAsync(video_at(20, &cancel), answers.video());
    cancel = true;  // before its task starts
    dec.release();
    ASSERT_TRUE(answers.wait_for(1));
    // A later request without a flag of its own runs under the decoder's flag, which is clear.
    dec.getVideoFrameAsync(video_at(40), answers.video());
    ASSERT_TRUE(answers.wait_for(2));
    dec.close();
    EXPECT_EQ(dec.entered(), (std::vector<int64_t>{333, 1333}));
    EXPECT_EQ(answers.pts(), (std::vector<int64_t>{AsyncMedia::frame_us(10), AsyncMedia::frame_us(40)}));
}

TEST_F(AsyncDecoder, NoCallbackOnceCloseHasReturnedAndAClosedDecoderRefuses) {
    GatedDecoder dec;
    ASSERT_TRUE(dec.open(video_));
    Answers answers;
    dec.hold();
    dec.getVideoFrameAsync(video_at(10), answers.video());
    ASSERT_TRUE(dec.wait_entered(1));
    dec.getVideoFrameAsync(video_at(20), answers.video());  // waiting: dropped by the close
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(50));
        dec.release();
    });
    dec.close();  // the running task completes first, with a stale serial
    releaser.join();
    EXPECT_EQ(dec.finished(), 1);
    EXPECT_FALSE(dec.has_async_helper());

    dec.getVideoFrameAsync(video_at(30), answers.video());  // refused: closed
    EXPECT_FALSE(dec.has_async_helper());
    std::this_thread::sleep_for(milliseconds(100));
    EXPECT_TRUE(answers.pts().empty());
    EXPECT_EQ(dec.entered().size(), 1u);

    // Opened again, it answers again.
    ASSERT_TRUE(dec.reopen());
    dec.getVideoFrameAsync(video_at(30), answers.video());
    ASSERT_TRUE(answers.wait_for(1));
    EXPECT_EQ(answers.pts(), (std::vector<int64_t>{AsyncMedia::frame_us(30)}));
}

TEST_F(AsyncDecoder, NeverOpenedDecoderRefusesAndStartsNoThread) {
    GatedDecoder dec;
    Answers answers;
    dec.getVideoFrameAsync(video_at(0), answers.video());
    EXPECT_FALSE(dec.has_async_helper());
    EXPECT_TRUE(dec.entered().empty());
}

TEST_F(AsyncDecoder, DestructionJoinsTheBackgroundThread) {
    // A plain decoder (no subclass to outlive): its first callback is held open while the decoder is
    // destroyed; the destructor must wait for it, and the request queued behind it must never call back.
    auto* dec = new ff::FFDecoder;
    ASSERT_TRUE(dec->open(video_));
    std::mutex mutex;
    std::condition_variable cv;
    bool in_callback = false;  // guarded by mutex
    bool proceed = false;      // guarded by mutex
    std::atomic<int> callbacks_done{0};
    dec->getVideoFrameAsync(video_at(10), [&](std::shared_ptr<ff::VFrameCtx>) {
        std::unique_lock<std::mutex> lock(mutex);
        in_callback = true;
        cv.notify_all();
        cv.wait(lock, [&] { return proceed; });
        lock.unlock();
        std::this_thread::sleep_for(milliseconds(20));
        ++callbacks_done;
    });
    {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(cv.wait_for(lock, seconds(10), [&] { return in_callback; }));
    }
    dec->getVideoFrameAsync(video_at(20), [&](std::shared_ptr<ff::VFrameCtx>) { callbacks_done += 100; });
    std::thread releaser([&] {
        std::this_thread::sleep_for(milliseconds(50));
        std::lock_guard<std::mutex> lock(mutex);
        proceed = true;
        cv.notify_all();
    });
    delete dec;
    EXPECT_EQ(callbacks_done.load(), 1);
    releaser.join();
    std::this_thread::sleep_for(milliseconds(50));
    EXPECT_EQ(callbacks_done.load(), 1);
}

TEST_F(AsyncDecoder, CallbackMayCloseAndDestroyItsOwnDecoder) {
    auto* dec = new ff::FFDecoder;
    ASSERT_TRUE(dec->open(video_));
    std::promise<int64_t> done;
    dec->getVideoFrameAsync(video_at(5), [&](std::shared_ptr<ff::VFrameCtx> f) {
        dec->close();  // from the background thread itself: must not wait for itself
        delete dec;
        done.set_value(f->pts);
    });
    auto future = done.get_future();
    ASSERT_EQ(future.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), AsyncMedia::frame_us(5));
    std::this_thread::sleep_for(milliseconds(20));  // the released thread ends on its own
}

TEST_F(AsyncDecoder, AsynchronousSeekPositionsTheWorkersWithoutAnswer) {
    GatedDecoder dec;
    ASSERT_TRUE(dec.open(video_));
    dec.pri_seek(ff::Rational{2, 1}, true);
    ASSERT_TRUE(dec.wait_entered(1));
    dec.close();
    EXPECT_EQ(dec.entered(), (std::vector<int64_t>{2000}));
    EXPECT_EQ(dec.finished(), 1);
}

}  // namespace
