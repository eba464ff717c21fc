#pragma once

#include <cstdint>

#include "embedder/task.h"
#include "embeded_plugin/host_call_arguments.h"
#include "embeded_plugin/host_handle.h"

namespace cutloom {

// The host's one media writer (MP4, MOV or M4A), opened by an export and finished by destroy() or removed by
// discard(). Dropped without either, it has the host discard its file without waiting: nothing half written
// ever reaches the output path. Move-only; on the export thread.
class MediaWriter {
  public:
    // Sends the 13 keys of "createMediaWriter" (the audio ones with the export's fixed format) and the
    // optional "replace" (whether the finished file may take the place of a file at the path). A null answer
    // gives handle 0; an error answer is raised (HostError). Pass a named record: GCC 12 destroys a braced
    // temporary whose members own memory twice when it stands in a co_await expression.
    static embedder::Task<MediaWriter> create(MediaWriterSettings settings);
    explicit MediaWriter(std::int64_t handle) : handle_(handle, kDiscard) {}

    std::int64_t handle() const { return handle_.value(); }

    // Sends "destroyMediaWriter" (the host ends the file at the latest time the encoders reported and moves
    // it onto its path), waits, then the handle is 0; once: a second destroy or discard sends nothing.
    embedder::Task<void> destroy() { return handle_.closeThenClear(kFinish); }
    // Sends "destroyMediaWriter" asking the host to discard the file (a stopped or failed export), waits,
    // then the handle is 0; the path keeps whatever it held.
    embedder::Task<void> discard() { return handle_.closeThenClear(kDiscard); }

  private:
    static embedder::Value discardArgument(std::int64_t handle);
    static constexpr HostCloseMethod kFinish{"destroyMediaWriter", &EmbededMethodChannel::destroyMediaWriter};
    static constexpr HostCloseMethod kDiscard{"destroyMediaWriter", &EmbededMethodChannel::discardMediaWriter,
                                              &discardArgument};
    HostHandle handle_;
};

}  // namespace cutloom
