#pragma once

#include <cstdint>

namespace cutloom {

// The role a recorder takes while it records: the client's event handler finds it by its recorder handle
// when the host reports a stopped recording and calls its stop callback.
class RecordListener {
  public:
    virtual ~RecordListener() = default;

    virtual std::int64_t recordHandle() const = 0;
    // Runs the recorder's stop callback (which stops the recorder and so removes this listener).
    virtual void onRecordStopped() = 0;
};

}  // namespace cutloom
