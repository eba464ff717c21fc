// The clock's error lines as they reach the host's log (the real host services in-process): each failure of
// a start, of the sound queued before it, of a slice's sound and of a recorder's start writes its line at
// error level, and playback goes on where the failure allows it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "controller/playback_controller.h"
#include "controller_test_support.h"
#include "drawable/edit_project.h"
#include "drawable/edit_record_slice.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace {

using namespace playtest;
using embedder::Task;

[[maybe_unused]] const bool g_environments = (registerEnvironments(), true);

// A recorder whose start fails.
class RefusingRecorder : public SliceRecorder {
  public:
    Task<bool> start(std::string) override {
        throw std::runtime_error("no microphone");
        co_return false;
    }
    Task<void> stop() override { co_return; }
    Task<void> updateProgress() override { co_return; }
    void setFollowCursor(bool) override {}
};

// Everything the host's daily log files hold.
std::string logText(const std::filesystem::path& directory) {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        std::ifstream file(entry.path());
        std::stringstream content;
        content << file.rdbuf();
        text += content.str();
    }
    return text;
}

// Whether the log holds the line (the text after the tab) at error level.
::testing::AssertionResult loggedAsError(const std::string& text, const std::string& line) {
    const std::size_t at = text.find("\t" + line + "\n");
    if (at == std::string::npos)
        return ::testing::AssertionFailure() << "no line \"" << line << "\" in\n" << text;
    const std::size_t lineStart = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
    if (text.substr(lineStart, at - lineStart).find("ERROR: ") == std::string::npos)
        return ::testing::AssertionFailure()
               << "not at error level: " << text.substr(lineStart, at - lineStart);
    return ::testing::AssertionSuccess();
}

enum class Fault { NoOutput, QueueRefused, SliceFails, RecorderFails };

struct LogCase {
    Fault fault;
    std::string line;
    bool plays;  // playback runs all the same
};

class ControllerLog : public modeltest::MediaCoreTest {};

TEST_F(ControllerLog, EachFailureWritesItsErrorLine) {
    const std::vector<LogCase> cases = {
        {Fault::NoOutput, "player start error: no player here", false},
        {Fault::QueueRefused, "player prepare audio buffer error: the queue is full", false},
        {Fault::SliceFails, "audio mixer push sample error: the decoder is gone", true},
        {Fault::RecorderFails, "recorder start error no microphone", false},
    };
    for (const LogCase& c : cases) {
        SCOPED_TRACE(c.line);
        QtHost host;
        Journal journal;
        PlaybackOptions options;
        options.makeOutput = [&]() -> Task<std::shared_ptr<PcmOutput>> {
            if (c.fault == Fault::NoOutput) throw std::runtime_error("no player here");
            auto output = std::make_shared<FakeOutput>(journal);
            output->writeFails = c.fault == Fault::QueueRefused;
            co_return output;
        };
        options.makeRecorder = [](EditProject&, std::shared_ptr<EditRecordSlice>) {
            return std::make_shared<RefusingRecorder>();
        };
        auto project = std::make_unique<EditProject>(playbackControllerFactory(options));
        auto slice = std::make_shared<ToneSlice>(0, 3000, 1000);
        slice->failReads = c.fault == Fault::SliceFails;
        ChangeStack::instance().add(std::make_unique<AddSliceChange>(
            *project, project->getTypeTracks(EditTrackType::music).front(), slice));
        auto& controller = static_cast<PlaybackController&>(*project->previewController());
        if (c.fault == Fault::RecorderFails)
            controller.startRecord("1", nullptr).detach();
        else
            controller.startPlayer().detach();
        EXPECT_EQ(controller.isPlaying(), c.plays);
        EXPECT_FALSE(controller.isRecording());
        EXPECT_FALSE(controller.isBusy());
        // The log line travels to the host's platform thread and into its file.
        EXPECT_TRUE(runUntil([&] { return loggedAsError(logText(host.logDirectory()), c.line); }, 10s))
            << loggedAsError(logText(host.logDirectory()), c.line).message();
        project.reset();
        ChangeStack::instance().clearHistory();
        runFor(50ms);
    }
}

}  // namespace
