// The audio device rows through the channel, on the test run's sound server: a start answers 0 before its
// events, then lists every device once per direction without monitors and names the default input (never the
// default output); while running, devices that come or go send the new list and new defaults send the new
// default device.
#include <gtest/gtest.h>

#include <set>

#include "sound_server.h"
#include "support/host_channel.h"
#include "support/temp_dir.h"

namespace {

using embedder::MethodResponse;
using embedder::Value;
using Events = std::vector<host_test::HostEvents::Event>;

// Every entry has the four keys of their kinds; (name, direction) and (id, direction) are unique; no monitor
// of an output is listed as an input.
void expectWellFormedList(const Value& list) {
    ASSERT_TRUE(list.isList()) << list.toDebugString();
    std::set<std::pair<std::string, bool>> names;
    std::set<std::pair<std::int64_t, bool>> ids;
    for (const Value& device : list.asList()) {
        SCOPED_TRACE(device.toDebugString());
        ASSERT_TRUE(device.isMap());
        EXPECT_EQ(device.asMap().size(), 4u);
        const Value* id = device.find("id");
        const Value* name = device.find("name");
        const Value* input = device.find("isInput");
        const Value* channels = device.find("channelCount");
        ASSERT_TRUE(id && id->isInt() && name && name->isString() && input && input->isBool() && channels &&
                    channels->isInt());
        EXPECT_GT(id->asInt(), 0);
        EXPECT_LE(id->asInt(), 4294967295);
        EXPECT_GT(channels->asInt(), 0);
        EXPECT_EQ(name->asString().rfind("Monitor of", 0), std::string::npos) << "a monitor is no input";
        EXPECT_TRUE(names.emplace(name->asString(), input->asBool()).second) << "listed twice";
        EXPECT_TRUE(ids.emplace(id->asInt(), input->asBool()).second) << "an id given twice";
    }
}

std::size_t countOf(const Events& events, const std::string& method) {
    return static_cast<std::size_t>(std::count_if(events.begin(), events.end(),
                                                  [&](const auto& event) { return event.method == method; }));
}

class AudioDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!host_test::soundServerAnswers()) GTEST_SKIP() << "no sound server answers here";
        input_ = std::make_unique<host_test::LoadedModule>(
            "module-null-source", std::vector<std::string>{"source_name=cutloom_devices_input",
                                                           "description=Cutloom-devices-input"});
        ASSERT_TRUE(input_->loaded());
        ASSERT_TRUE(host_test::pactl({"set-default-source", "cutloom_devices_input"}));
        output_ = host_test::pactl({"list", "sinks", "short"}).value_or("").empty() ? "" : "Null Output";
    }

    // Starts the enumerator: it answers 0 before any event arrives, then the list and the default input
    // arrive in that order.
    Events startAndReadAnnouncement() {
        events_.clear();
        const MethodResponse started = channel_.call("startAudioDeviceEnumerator", Value("ignored"));
        EXPECT_TRUE(started.isSuccess()) << started.toDebugString();
        EXPECT_EQ(started.value(), Value(0));
        EXPECT_TRUE(events_.all().empty()) << "an event arrived before the answer";
        EXPECT_TRUE(events_.waitFor([](const Events& all) { return all.size() >= 2; }));
        events_.collectFor(std::chrono::milliseconds(300));  // anything that should not come
        return events_.all();
    }

    host_test::TempDir logs_;
    host_test::HostChannel channel_{host_test::hostOptions(logs_.path())};
    host_test::HostEvents events_{channel_};
    host_test::KeptDefault defaultSource_{"source"};
    host_test::KeptDefault defaultSink_{"sink"};
    std::unique_ptr<host_test::LoadedModule> input_;  // unloaded before the defaults are set back
    std::string output_;                              // the null output's name, when the server has one
};

TEST_F(AudioDevices, EachStartListsEveryDeviceOnceThenNamesTheDefaultInputButNotTheDefaultOutput) {
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start == 0 ? "first start" : "second start");
        const Events events = startAndReadAnnouncement();
        ASSERT_EQ(events.size(), 2u);
        ASSERT_EQ(events[0].method, "onDeviceListChanged");
        const Value& list = events[0].argument;
        expectWellFormedList(list);
        const Value* input = host_test::deviceNamed(list, "Cutloom-devices-input", true);
        ASSERT_NE(input, nullptr) << list.toDebugString();
        EXPECT_EQ(input->find("channelCount")->asInt(), 2);
        EXPECT_EQ(host_test::deviceNamed(list, "Cutloom-devices-input", false), nullptr) << "an input only";
        if (!output_.empty()) {
            EXPECT_NE(host_test::deviceNamed(list, output_, false), nullptr);
        }

        EXPECT_EQ(events[1].method, "onDefaultInputDeviceChanged");
        EXPECT_EQ(events[1].argument, *input);
    }
}

TEST_F(AudioDevices, DevicesThatComeOrGoAndNewDefaultsAreSentWhileRunning) {
    startAndReadAnnouncement();
    events_.clear();

    // Another output: the new list holds it.
    auto output = std::make_unique<host_test::LoadedModule>(
        "module-null-sink",
        std::vector<std::string>{"sink_name=cutloom_devices_output",
                                 "sink_properties=device.description=Cutloom-devices-output"});
    ASSERT_TRUE(output->loaded());
    ASSERT_TRUE(events_.waitFor([](const Events& all) {
        return host_test::newestListWith(all, "Cutloom-devices-output", false) != nullptr;
    }));
    const Value added = *host_test::newestListWith(events_.all(), "Cutloom-devices-output", false);
    expectWellFormedList(added);
    EXPECT_NE(host_test::deviceNamed(added, "Cutloom-devices-input", true), nullptr);
    EXPECT_EQ(countOf(events_.all(), "onDefaultOutputDeviceChanged"), 0u)
        << "the default output did not change";

    // It becomes the default output.
    events_.clear();
    ASSERT_TRUE(host_test::pactl({"set-default-sink", "cutloom_devices_output"}));
    ASSERT_TRUE(events_.waitFor([](const Events& all) { return !all.empty(); }));
    events_.collectFor(std::chrono::milliseconds(300));
    ASSERT_EQ(events_.all().size(), 1u) << "only the default output changed";
    EXPECT_EQ(events_.all()[0].method, "onDefaultOutputDeviceChanged");
    EXPECT_EQ(events_.all()[0].argument, *host_test::deviceNamed(added, "Cutloom-devices-output", false));

    // Another input becomes the default input.
    events_.clear();
    host_test::LoadedModule otherInput(
        "module-null-source", {"source_name=cutloom_devices_other", "description=Cutloom-devices-other"});
    ASSERT_TRUE(otherInput.loaded());
    ASSERT_TRUE(events_.waitFor([](const Events& all) {
        return host_test::newestListWith(all, "Cutloom-devices-other", true) != nullptr;
    }));
    events_.clear();
    ASSERT_TRUE(host_test::pactl({"set-default-source", "cutloom_devices_other"}));
    ASSERT_TRUE(events_.waitFor([](const Events& all) { return !all.empty(); }));
    EXPECT_EQ(events_.all()[0].method, "onDefaultInputDeviceChanged");
    EXPECT_EQ(events_.all()[0].argument.find("name")->asString(), "Cutloom-devices-other");
    EXPECT_EQ(events_.all()[0].argument.find("isInput")->asBool(), true);

    // The output goes: the new list lacks it.
    events_.clear();
    output->unload();
    ASSERT_TRUE(events_.waitFor([](const Events& all) {
        return std::any_of(all.begin(), all.end(),
                           [](const auto& event) { return event.method == "onDeviceListChanged"; });
    }));
    for (const auto& event : events_.all()) {
        if (event.method == "onDeviceListChanged") {
            EXPECT_EQ(host_test::deviceNamed(event.argument, "Cutloom-devices-output", false), nullptr);
        }
    }
}

}  // namespace
