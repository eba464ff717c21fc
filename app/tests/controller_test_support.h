#pragma once

// Support of the playback tests: the GUI thread as the editor runs it (a QCoreApplication whose Qt loop
// also carries the embedder's GUI loop, the media core bound with its device, so projects have a scene and
// players a mixer), a way to run that loop for a while or until something holds, and a music slice that
// answers a constant tone for any window, optionally held at a gate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "drawable/edit_music_slice.h"
#include "embedder/qt/qt_event_loop.h"
#include "model_test_support.h"

namespace playtest {

using namespace cutloom;
using namespace std::chrono_literals;

// The GUI thread's start-up: the toolkit's application and loop, then the media core (modeltest's).
class GuiThreadEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        app_ = new QCoreApplication(argc_, argv_);
        loop_ = embedder::QtEventLoop::create();
    }
    void TearDown() override {
        loop_->shutdown();
        loop_.reset();
        delete app_;
    }
    static std::shared_ptr<embedder::QtEventLoop> loop() { return loop_; }

  private:
    int argc_ = 1;
    char name_[16] = "controller";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication* app_ = nullptr;
    static inline std::shared_ptr<embedder::QtEventLoop> loop_;
};

inline void registerEnvironments() {
    ::testing::AddGlobalTestEnvironment(new GuiThreadEnvironment);
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);
}

// Runs the GUI thread's loop until the condition holds (checked every millisecond); false when the limit
// passed first.
inline bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    if (condition()) return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1ms);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition()) loop.quit();
    });
    QTimer::singleShot(limit, &loop, [&loop] { loop.quit(); });
    poll.start();
    loop.exec();
    return condition();
}

// Runs the GUI thread's loop for a while.
inline void runFor(std::chrono::milliseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    runUntil([until] { return std::chrono::steady_clock::now() >= until; }, span + 1s);
}

// Every sample of a block, as 16-bit values (both channels).
inline std::vector<std::int16_t> samplesOf(const embedder::Bytes& block) {
    std::vector<std::int16_t> samples(block.size() / 2);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<std::int16_t>(block[2 * i] | (block[2 * i + 1] << 8));
    return samples;
}

// A music slice whose sound is one constant sample value on both channels. A window answers from the
// slice's start on (as the real slices do: a window that starts before the slice answers only the part
// from the start, so playback right-aligns it) and none when it does not overlap the slice. The window's
// start times are noted; a gate holds the reads while it is closed.
class ToneSlice : public EditMusicSlice {
  public:
    ToneSlice(std::int64_t start, std::int64_t duration, std::int16_t value)
        : EditMusicSlice(duration, QStringLiteral("tone.wav"), start), value_(value) {}

    embedder::Task<std::optional<AudioSamples>> readAudioSamples(std::int64_t time,
                                                                 std::int64_t length) override {
        reads.push_back(time);
        if (gate) co_await *gate;
        if (time + length <= start() || time >= end()) co_return std::nullopt;
        const std::int64_t from = std::max(time, start());
        const auto frames = static_cast<std::size_t>((time + length - from) * 44100 / 1000);
        AudioSamples bytes(frames * 4);
        for (std::size_t i = 0; i < frames * 2; ++i) {
            bytes[2 * i] = static_cast<std::uint8_t>(value_ & 0xff);
            bytes[2 * i + 1] = static_cast<std::uint8_t>((value_ >> 8) & 0xff);
        }
        co_return bytes;
    }

    modeltest::Gate* gate = nullptr;
    std::vector<std::int64_t> reads;

  private:
    std::int16_t value_;
};

}  // namespace playtest
