#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>

#include <functional>
#include <string>
#include <vector>

#include "audio/audio_device.h"

namespace host {

// Reads the server's devices without waiting: the server's defaults, its sources and its sinks, one request
// after another on the loop thread, then hands the snapshot to `done` there, once. Every member runs with the
// connection's lock held (PulseConnection); the reader belongs to one user at a time.
class DeviceReader {
  public:
    using Done = std::function<void(DeviceSnapshot snapshot)>;

    DeviceReader() = default;
    ~DeviceReader() { cancel(); }
    DeviceReader(const DeviceReader&) = delete;
    DeviceReader& operator=(const DeviceReader&) = delete;

    // Starts a read on the ready context, cancelling one under way. False, and done never runs, when the
    // server takes no request. A read whose requests fail gives empty lists and no defaults; one whose
    // context fails meanwhile never finishes (the owner watches the context and cancels).
    bool begin(pa_context* context, Done done);
    // Drops the read under way: its done never runs.
    void cancel();
    bool busy() const { return operation_ != nullptr; }

  private:
    static void onServerInfo(pa_context* context, const pa_server_info* info, void* self);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int eol, void* self);
    static void onSinkInfo(pa_context* context, const pa_sink_info* info, int eol, void* self);
    // The step's request is answered: lets go of it and starts the next (null: the read is complete).
    void next(pa_operation* following);
    void finish();

    pa_operation* operation_ = nullptr;  // the request under way, one reference of ours
    Done done_;
    std::string defaultSource_;
    std::string defaultSink_;
    std::vector<AudioDevice> inputs_;
    std::vector<AudioDevice> outputs_;
};

}  // namespace host
