#pragma once

// Shared pieces of the slice painter tests: the GUI application, a waveform backend on a fake clock whose
// readings the test drives, and a host thumbnail call the test answers.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "ui/widget/track/painter/waveform_backend.h"

namespace paintertest {

using namespace cutloom;

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app_ = new QGuiApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

  private:
    int argc_ = 1;
    char name_[16] = "track_painter";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication* app_ = nullptr;
};

// Timers run when the test advances the clock; readings wait until the test feeds and ends them.
class FakeWaveformBackend : public WaveformBackend {
  public:
    struct Started {
        QString path;
        SliceMedia media;
        Events events;
        Clock::time_point at;
    };

    void schedule(std::chrono::milliseconds delay, std::function<void()> task) override {
        timers_.push_back({now_ + delay, order_++, std::move(task)});
    }
    Clock::time_point now() const override { return now_; }
    void extract(const QString& mediaPath, const SliceMedia& media, Events events) override {
        started.push_back({mediaPath, media, std::move(events), now_});
    }
    std::optional<FileStamp> cachedWavStamp(const QString& mediaPath) const override {
        const auto found = stamps.find(mediaPath);
        return found == stamps.end() ? std::nullopt : found->second;
    }

    // Moves the clock, running the timers that fall due in their order.
    void advance(std::chrono::milliseconds by) {
        const Clock::time_point until = now_ + by;
        for (;;) {
            auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == timers_.end() || next->due > until) break;
            now_ = next->due;
            std::function<void()> task = std::move(next->task);
            timers_.erase(next);
            task();
        }
        now_ = until;
    }
    std::size_t pendingTimers() const { return timers_.size(); }

    // A reading's news, as a real reading would bring it: the header of a file of `values` values at 44.1 kHz
    // mono, then the values, then the end.
    static void header(const Started& reading, std::int64_t values) {
        WavReader::Layout layout;
        layout.step = 1764;
        layout.frames = values * 1764;
        layout.durationMs = values * 40;
        layout.values = values;
        reading.events.header(layout, 44100, 1);
    }

    std::vector<Started> started;
    std::map<QString, std::optional<FileStamp>> stamps;

  private:
    struct Timer {
        Clock::time_point due;
        int order;
        std::function<void()> task;
    };
    std::vector<Timer> timers_;
    Clock::time_point now_{};
    int order_ = 0;
};

}  // namespace paintertest
