#pragma once

// Support of the playback tests: the GUI thread as the editor runs it (a QCoreApplication whose Qt loop
// also carries the embedder's GUI loop, the media core bound with its device, so projects have a scene and
// players a mixer), the real host services in-process on that loop, a way to run the loop for a while or
// until something holds, a PCM output whose counts the test sets, and a music slice that answers a constant
// tone for any window, optionally held at a gate.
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

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "controller/pcm_output.h"
#include "drawable/edit_music_slice.h"
#include "embedder/engine.h"
#include "embedder/qt/qt_event_loop.h"
#include "embeded_plugin/embeded_platform.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "model_test_support.h"
#include "support/temp_dir.h"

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

// The host services in-process on the GUI thread's Qt loop, with the GUI thread's host-service client.
class QtHost {
  public:
    QtHost()
        : engine_(GuiThreadEnvironment::loop()),
          plugin_(host::HostPlugin::registerWith(engine_.registrarFor(std::string(host::kHostChannelName)),
                                                 engine_.platformLoop(), options(logs_.path()))) {
        EmbededPlatform::install(engine_.uiMessenger());
    }
    ~QtHost() { EmbededPlatform::uninstall(); }

    // Where the host writes its log files.
    const std::filesystem::path& logDirectory() const { return logs_.path(); }

  private:
    static host::HostOptions options(const std::filesystem::path& logs) {
        host::HostOptions options;
        options.log.directory = logs;
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        const char* path = std::getenv("PATH");
        options.searchPath = path != nullptr ? path : "";
        return options;
    }

    host_test::TempDir logs_;
    embedder::Engine engine_;
    std::shared_ptr<host::HostPlugin> plugin_;
};

// What happened, in order, across the output, the slices and the project's cursor.
using Journal = std::vector<std::string>;

// A PCM output that plays nothing: it notes its calls and answers the counts the test sets. Its start and
// its progress can be held at gates.
class FakeOutput : public PcmOutput {
  public:
    explicit FakeOutput(Journal& journal) : journal_(journal) {}

    bool valid() const override { return isValid; }
    embedder::Task<bool> start() override {
        journal_.push_back("start");
        if (startGate) co_await *startGate;
        co_return startAnswer;
    }
    embedder::Task<void> stop() override {
        journal_.push_back("stop");
        ++stops;
        if (stopFails) throw std::runtime_error("the host is gone");
        co_return;
    }
    embedder::Task<void> writeBuffer(embedder::Bytes block) override {
        journal_.push_back("write");
        if (writeFails) throw std::runtime_error("the queue is full");
        blocks.push_back(std::move(block));
        co_return;
    }
    embedder::Task<std::int64_t> progress() override {
        journal_.push_back("progress");
        ++progressCalls;
        if (progressGate) co_await *progressGate;
        co_return played;
    }
    embedder::Task<std::int64_t> bufferSamples() override {
        journal_.push_back("buffered");
        co_return buffered;
    }

    bool isValid = true;
    bool startAnswer = true;
    bool stopFails = false;
    bool writeFails = false;
    modeltest::Gate* startGate = nullptr;
    modeltest::Gate* progressGate = nullptr;
    std::int64_t played = 0;
    std::int64_t buffered = 100000;
    std::vector<embedder::Bytes> blocks;
    int stops = 0;
    int progressCalls = 0;

  private:
    Journal& journal_;
};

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
        if (failReads) throw std::runtime_error("the decoder is gone");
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
    bool failReads = false;
    std::vector<std::int64_t> reads;

  private:
    std::int16_t value_;
};

}  // namespace playtest
