/*
 * Chains PulseAudio's asynchronous queries into one DeviceSnapshot. begin asks for the server's
 * info; each callback stores its part and hands the following request to next, until onSinkInfo
 * hands over null and finish delivers the result. operation_ is both the current request and the
 * busy mark, so it is already null when done runs. The defaults arrive as names and are matched to
 * devices in finish, once both lists are in.
 */
#include "audio/device_reader.h"

#include <pulse/operation.h>

namespace host {

namespace {

// Copies the strings, because the library's info structures are valid only during the callback.
// The id comes from the name alone, so the same name gives the same id in each read.
AudioDevice makeDevice(const char* serverName, const char* description, AudioDeviceType direction,
                       int channels) {
    AudioDevice device;
    device.serverName = serverName != nullptr ? serverName : "";
    device.id = audioDeviceId(device.serverName);
    device.name = description != nullptr && *description != '\0' ? description : device.serverName;
    device.direction = direction;
    device.channelCount = channels;
    return device;
}

}  // namespace

bool DeviceReader::begin(pa_context* context, Done done) {
    cancel();
    defaultSource_.clear();
    defaultSink_.clear();
    inputs_.clear();
    outputs_.clear();
    operation_ = pa_context_get_server_info(context, &DeviceReader::onServerInfo, this);
    // operation_ is null here, so a refused read leaves the reader idle.
    if (operation_ == nullptr) return false;
    done_ = std::move(done);
    return true;
}

void DeviceReader::cancel() {
    if (operation_ == nullptr) return;
    // A request already answered only needs its reference dropped.
    if (pa_operation_get_state(operation_) == PA_OPERATION_RUNNING) pa_operation_cancel(operation_);
    pa_operation_unref(operation_);
    operation_ = nullptr;
    done_ = nullptr;
}

void DeviceReader::next(pa_operation* following) {
    pa_operation_unref(operation_);  // the server still holds it until this callback returns
    operation_ = following;
    // Null after the sink list, but also when the server refuses a following request: the read
    // then completes with what was gathered so far.
    if (operation_ == nullptr) finish();
}

void DeviceReader::onServerInfo(pa_context* context, const pa_server_info* info, void* self) {
    auto* reader = static_cast<DeviceReader*>(self);
    // Null info means the query failed; the default names stay empty and the chain goes on.
    if (info != nullptr) {
        if (info->default_source_name != nullptr) reader->defaultSource_ = info->default_source_name;
        if (info->default_sink_name != nullptr) reader->defaultSink_ = info->default_sink_name;
    }
    reader->next(pa_context_get_source_info_list(context, &DeviceReader::onSourceInfo, self));
}

void DeviceReader::onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self) {
    auto* reader = static_cast<DeviceReader*>(self);
    // Called once per source with eol 0, then a last time with eol positive at the end or negative
    // on an error. Only that last call may move the chain on.
    if (eol == 0 && info != nullptr) {
        // A monitor replays what an output plays: not a microphone.
        if (info->monitor_of_sink == PA_INVALID_INDEX && info->sample_spec.channels > 0)
            reader->inputs_.push_back(makeDevice(info->name, info->description, AudioDeviceType::input,
                                                 info->sample_spec.channels));
        return;
    }
    if (eol < 0) reader->inputs_.clear();  // a failed list reads as empty
    reader->next(pa_context_get_sink_info_list(context, &DeviceReader::onSinkInfo, self));
}

void DeviceReader::onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* self) {
    auto* reader = static_cast<DeviceReader*>(self);
    if (eol == 0 && info != nullptr) {
        if (info->sample_spec.channels > 0)
            reader->outputs_.push_back(makeDevice(info->name, info->description, AudioDeviceType::output,
                                                  info->sample_spec.channels));
        return;
    }
    // Entries received before the error are dropped too, so a partial list is not shown.
    if (eol < 0) reader->outputs_.clear();
    reader->next(nullptr);
}

void DeviceReader::finish() {
    DeviceSnapshot snapshot;
    snapshot.devices = std::move(inputs_);
    for (const AudioDevice& device : snapshot.devices)
        if (device.serverName == defaultSource_) snapshot.defaultInput = device;
    for (AudioDevice& device : outputs_) {
        // Copied before the move below empties the device.
        if (device.serverName == defaultSink_) snapshot.defaultOutput = device;
        snapshot.devices.push_back(std::move(device));
    }
    // Moved-from vectors have no specified content, and outputs_ still holds its emptied entries.
    inputs_.clear();
    outputs_.clear();
    // Last: done may start the next read on this reader.
    Done done = std::move(done_);
    // Emptied before the call, not after it, since a new begin inside done stores its own callback
    // here.
    done_ = nullptr;
    if (done) done(std::move(snapshot));
}

}  // namespace host
