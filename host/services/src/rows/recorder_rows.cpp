#include "recorder_rows.h"

#include <chrono>
#include <optional>
#include <string>

#include "audio/audio_device_manager.h"
#include "audio/wav_recorder.h"
#include "host/console_line.h"

namespace host {

using embedder::MethodResult;
using embedder::Value;

namespace {

// The UI sends "default" when it knows no device id: the input that is the default now.
constexpr std::string_view kCurrentDefault = "default";

bool isDeviceChoice(const Value& device) {
    return device.asString() == kCurrentDefault || parseDecimalUint32(device.asString());
}

// The moment of the user's press a start or a stop may carry under "at": milliseconds of the steady clock
// (the system's monotonic clock, one for every process). None when absent, not an integer or not yet come.
std::optional<WavRecorder::Clock::time_point> momentOf(const Value& argument) {
    const Value* at = argument.isMap() ? argument.find("at") : nullptr;
    if (at == nullptr || !at->isInt()) return std::nullopt;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(WavRecorder::Clock::now().time_since_epoch());
    if (at->asInt() < 0 || at->asInt() > now.count()) return std::nullopt;
    return WavRecorder::Clock::time_point(std::chrono::milliseconds(at->asInt()));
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
    // "device": the decimal id of an input device, or "default"; "at": the moment the recording starts from
    // (the user's press), else now; a "handle" key is not read.
    table.add("audioRecorderStart",
              ArgumentRule::map({{"device", ArgType::Text, isDeviceChoice}, {"path", ArgType::Text}},
                                refusals::recorderArgsInvalid()),
              [this](const Value& argument, MethodResult result) {
                  const ArgumentMap map(argument);
                  // The chosen input is opened by its name; the desktop's default input is never changed. An
                  // id that names no input (it went away) records from the default input.
                  std::uint32_t device = 0;
                  std::string input;
                  if (parseDecimalUint32(map.text("device"), &device)) {
                      if (std::optional<std::string> name = devices_.inputName(device))
                          input = *name;
                      else
                          printConsoleLine("audioRecorderStart: no input " + std::to_string(device) +
                                           ", recording the default input");
                  }
                  if (std::optional<std::string> failure =
                          recorder_->start(map.text("path"), input, momentOf(argument)))
                      result.error("RECORDER_ERROR", "Failed to start recording", Value(*failure));
                  else
                      result.success(true);
              });
    // The handle, or a map whose "at" is the moment the recording ends (the user's press), else now.
    table.add("audioRecorderStop", ArgumentRule::ignored(),
              [this](const Value& argument, MethodResult result) {
                  recorder_->stop(momentOf(argument));
                  result.success();
              });
    table.add("audioRecorderGetProgress", ArgumentRule::ignored(),
              [this](const Value&, MethodResult result) { result.success(recorder_->progress()); });
}

}  // namespace host
