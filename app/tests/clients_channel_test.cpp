// The host-service client against the real host services in-process: the log at each level, the desktop
// rows, the thread's client, and the host's events reaching the UI thread's handler through the host
// plug-in's own event path.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "clients_test_support.h"
#include "embedder/value.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "embeded_plugin/audio_device_list_listener.h"
#include "embeded_plugin/embeded_platform.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/host_error.h"
#include "embeded_plugin/logger.h"
#include "embeded_plugin/record_listener.h"
#include "host/executable_search.h"

namespace cutloom {
void PrintTo(const AudioDeviceInfo& device, std::ostream* out) {
    *out << "{" << device.id() << ", " << device.name() << (device.isInput() ? ", input}" : ", output}");
}
}  // namespace cutloom

namespace {

using cutloom::AudioDeviceEnumerator;
using cutloom::AudioDeviceInfo;
using cutloom::EmbededMethodChannel;
using cutloom::EmbededPlatform;
using cutloom::HostError;
using cutloom::LogLevel;
using embedder::Task;
using embedder::Value;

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

TEST(ClientsChannel, LogLinesReachTheHostsLogWithTheirLevels) {
    clients_test::InProcessHost host;
    host.runVoid([&]() -> Task<void> {
        cutloom::Logger::loge("an error line");
        cutloom::Logger::logf("a fatal line");
        cutloom::Logger::writeLog(LogLevel::info, "an information line");
        // One caller's calls are handled in order: once this answer is here, the lines above are written.
        co_await EmbededPlatform::instance().writeLog(LogLevel::error, "an awaited line");
    });
    const std::string text = logText(host.logDirectory());
    for (const auto& [prefix, line] :
         std::vector<std::pair<std::string, std::string>>{{"ERROR: ", "an error line"},
                                                          {"FATAL: ", "a fatal line"},
                                                          {"INFO: ", "an information line"},
                                                          {"ERROR: ", "an awaited line"}}) {
        const std::size_t at = text.find("\t" + line + "\n");
        ASSERT_NE(at, std::string::npos) << line << " in\n" << text;
        const std::size_t lineStart =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::string head = text.substr(lineStart, at - lineStart);
        EXPECT_NE(head.find(prefix), std::string::npos) << head;
    }
}

TEST(ClientsChannel, DesktopRowsAnswerAndTheClientReadsTheirAnswers) {
    clients_test::InProcessHost host;
    EXPECT_EQ(EmbededPlatform::instance().getChannelId(), 0);
    // "saveFileBookmark" answers true, "showFileInExplorer" null: both are "nothing" to the client.
    host.runVoid([]() -> Task<void> { co_await cutloom::EmbededPlugin::saveFileBookmark("/tmp"); });
    host.runVoid([]() -> Task<void> {
        co_await EmbededPlatform::instance().showFileInExplorer("/no/such/file\\with\\backslashes");
    });

    const char* path = std::getenv("PATH");
    const std::optional<std::filesystem::path> ffmpeg = host::findExecutable("ffmpeg", path ? path : "");
    if (!ffmpeg) GTEST_SKIP() << "no ffmpeg on PATH here";
    const std::string answered =
        host.run<std::string>([]() -> Task<std::string> { return cutloom::EmbededPlugin::ffmpegPath(); });
    EXPECT_EQ(answered, ffmpeg->string());
}

TEST(ClientsChannel, AMissingFfmpegIsAFailureOfTheCall) {
    host_test::TempDir logs;
    host::HostOptions options = clients_test::hostOptions(logs.path());
    options.searchPath = "";
    clients_test::InProcessHost host(std::move(options));
    try {
        host.run<std::string>([]() -> Task<std::string> { return cutloom::EmbededPlugin::ffmpegPath(); });
        FAIL() << "a null answer must fail the call";
    } catch (const HostError& error) {
        EXPECT_EQ(error.kind(), HostError::Kind::WrongAnswer);
        EXPECT_EQ(error.method(), "ffmpegPath");
        EXPECT_TRUE(error.details().isNull());
    }
}

TEST(ClientsChannel, EachThreadHasItsOwnClientUntilItUninstallsIt) {
    clients_test::InProcessHost host;
    EmbededMethodChannel* mine = &EmbededPlatform::instance();
    EmbededMethodChannel* other = mine;
    std::thread([&] { other = EmbededPlatform::current(); }).join();
    EXPECT_EQ(other, nullptr) << "a thread without its own client has none";
    EmbededPlatform::uninstall();
    EXPECT_EQ(EmbededPlatform::current(), nullptr);
    EXPECT_THROW(EmbededPlatform::instance(), std::logic_error);
    cutloom::Logger::loge("dropped without a client");  // never fails
    EXPECT_NE(&EmbededPlatform::install(host.engine().uiMessenger()), nullptr);
}

// --- host events
// ---------------------------------------------------------------------------------------------

// Keeps each list it is told and ends the loop's run.
class ListRecorder : public cutloom::AudioDeviceListListener {
  public:
    explicit ListRecorder(clients_test::InProcessHost& host) : host_(host) {}
    void onDeviceListChanged(const std::vector<AudioDeviceInfo>& devices) override {
        lists.push_back(devices);
        host_.finish();
    }
    std::vector<std::vector<AudioDeviceInfo>> lists;

  private:
    clients_test::InProcessHost& host_;
};

Value deviceMap(Value id, std::string name, bool isInput, std::int64_t channels) {
    return Value::Map{
        {"id", std::move(id)}, {"name", std::move(name)}, {"isInput", isInput}, {"channelCount", channels}};
}

class ClientsEvents : public ::testing::Test {
  protected:
    void SetUp() override {
        EmbededPlatform::instance().ensureInitialized();
        AudioDeviceEnumerator::instance().addListener(&recorder_);
    }
    void TearDown() override { AudioDeviceEnumerator::instance().removeListener(&recorder_); }

    // Sends the events from the host's platform thread, in order, and runs the UI loop until the first
    // device list has reached the recorder.
    void sendUntilAList(std::vector<std::pair<std::string, Value>> events) {
        ASSERT_TRUE(host_.runLoop([&] {
            for (auto& [method, argument] : events)
                host_.plugin().sendEvent(method, std::move(argument));
        })) << "no device list arrived";
    }

    clients_test::InProcessHost host_;
    ListRecorder recorder_{host_};
};

TEST_F(ClientsEvents, DeviceListReachesListenersWholeAndKeepsTheInputs) {
    const AudioDeviceEnumerator& enumerator = AudioDeviceEnumerator::instance();
    const Value list = Value::List{deviceMap(73, "USB mic", true, 1), deviceMap(74, "Speakers", false, 2),
                                   deviceMap(75, "Headset", true, 1)};
    sendUntilAList({{"onDeviceListChanged", list}});
    ASSERT_EQ(recorder_.lists.size(), 1u);
    const std::vector<AudioDeviceInfo> all = {
        {"73", "USB mic", true}, {"74", "Speakers", false}, {"75", "Headset", true}};
    EXPECT_EQ(recorder_.lists[0], all) << "the listener gets inputs and outputs, ids as decimal text";
    const std::vector<AudioDeviceInfo> inputs = {{"73", "USB mic", true}, {"75", "Headset", true}};
    EXPECT_EQ(enumerator.inputDevices(), inputs);

    // The default input: only its id is read. An output change and unknown names change nothing. Malformed
    // events fail in the handler and change nothing: a list with one bad entry reaches nobody, a plain
    // value is no default device. The good list at the end shows that everything before it was handled.
    sendUntilAList(
        {{"onDefaultInputDeviceChanged", Value::Map{{"id", 85}}},
         {"onDefaultOutputDeviceChanged", Value()},
         {"onSomethingElse", Value(1)},
         {"onDeviceListChanged", Value::List{deviceMap(9, "Only", true, 1), Value::Map{{"id", 10}}}},
         {"onDeviceListChanged",
          Value::List{
              Value::Map{{"id", 9}, {"name", "Text count"}, {"isInput", true}, {"channelCount", "1"}}}},
         {"onDeviceListChanged", Value("not a list")},
         {"onDefaultInputDeviceChanged", Value(86)},
         {"onDefaultInputDeviceChanged", Value::Map{{"name", "no id"}}},
         {"onDeviceListChanged", list}});
    ASSERT_EQ(recorder_.lists.size(), 2u);
    EXPECT_EQ(recorder_.lists[1], all);
    EXPECT_EQ(enumerator.inputDevices(), inputs);
    EXPECT_EQ(enumerator.defaultInputDeviceId(), std::optional<std::string>("85"));

    // A text id stays as it is; a list of outputs only leaves no input.
    sendUntilAList({{"onDefaultInputDeviceChanged", Value::Map{{"id", "alsa_input.usb"}}},
                    {"onDeviceListChanged", Value::List{deviceMap(74, "Speakers", false, 2)}}});
    EXPECT_EQ(enumerator.defaultInputDeviceId(), std::optional<std::string>("alsa_input.usb"));
    EXPECT_TRUE(enumerator.inputDevices().empty());
}

// A recorder's stand-in: counts its stop callbacks, which unlist it as a recorder's do.
class StopCounter : public cutloom::RecordListener {
  public:
    explicit StopCounter(std::int64_t handle) : handle_(handle) {}
    std::int64_t recordHandle() const override { return handle_; }
    void onRecordStopped() override {
        ++stops;
        EmbededPlatform::instance().removeRecordListener(this);
    }
    int stops = 0;

  private:
    std::int64_t handle_;
};

TEST_F(ClientsEvents, ARecordStoppedEventCallsTheListenerOfItsHandleOnly) {
    StopCounter seven(7), eight(8);
    EmbededMethodChannel& client = EmbededPlatform::instance();
    client.addRecordListener(&seven);
    client.addRecordListener(&eight);
    const Value marker = Value::List{deviceMap(1, "marker", true, 1)};
    sendUntilAList({{"onRecordStopped", Value(99)},
                    {"onRecordStopped", Value(7)},
                    {"onRecordStopped", Value(7)},
                    {"onRecordStopped", Value("8")},
                    {"onDeviceListChanged", marker}});
    EXPECT_EQ(seven.stops, 1) << "the callback unlisted it: the second event finds no listener";
    EXPECT_EQ(eight.stops, 0) << "a text is no handle";
    client.removeRecordListener(&eight);
}

}  // namespace
