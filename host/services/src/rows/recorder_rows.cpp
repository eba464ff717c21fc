#include "recorder_rows.h"

#include "audio/audio_device_manager.h"
#include "audio/wav_recorder.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

// The UI sends "default" when it knows no device id: the input that is the default now.
constexpr std::string_view kCurrentDefault = "default";

bool isDeviceChoice(const Value& device) {
    return device.asString() == kCurrentDefault || parseDecimalUint32(device.asString());
}

}  // namespace

RecorderRows::RecorderRows(std::shared_ptr<PulseConnection> pulse, AudioDeviceManager& devices)
    : devices_(devices), recorder_(std::make_unique<WavRecorder>(std::move(pulse))) {}

RecorderRows::~RecorderRows() = default;

void RecorderRows::addRows(MethodTable& table) {
    // There is one recorder for the process: creating and destroying one changes nothing.
    const auto nothing = [](const Value&, MethodResult result) { result.success(); };
    table.add("createAudioRecorder", ArgumentRule::ignored(), nothing);
    table.add("destroyAudioRecorder", ArgumentRule::ignored(), nothing);
    // "device": the decimal id of an input device, or "default"; a "handle" key is not read.
    table.add("audioRecorderStart",
              ArgumentRule::map({{"device", ArgType::Text, isDeviceChoice}, {"path", ArgType::Text}},
                                refusals::recorderArgsInvalid()),
              [this](const Value& argument, MethodResult result) {
                  const ArgumentMap map(argument);
                  std::uint32_t device = 0;
                  // Whether the server takes the new default is not checked: the recording then uses the
                  // default it has.
                  if (parseDecimalUint32(map.text("device"), &device)) devices_.setDefaultInput(device);
                  if (std::optional<std::string> failure = recorder_->start(map.text("path")))
                      result.error("RECORDER_ERROR", "Failed to start recording", Value(*failure));
                  else
                      result.success(true);
              });
    table.add("audioRecorderStop", ArgumentRule::ignored(), [this](const Value&, MethodResult result) {
        recorder_->stop();
        result.success();
    });
    table.add("audioRecorderGetProgress", ArgumentRule::ignored(),
              [this](const Value&, MethodResult result) { result.success(recorder_->progress()); });
}

}  // namespace host
