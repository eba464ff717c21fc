/*
 * Asks the host for a writer and wraps the answered handle, and builds the argument that makes a
 * dropped writer's unawaited close call a discard.
 */
#include "embeded_plugin/media_writer.h"

#include "embeded_plugin/embeded_platform.h"

namespace cutloom {

embedder::Task<MediaWriter> MediaWriter::create(MediaWriterSettings settings) {
    const std::optional<std::int64_t> handle =
        co_await EmbededPlatform::instance().createMediaWriter(settings);
    co_return MediaWriter(handle.value_or(0));
}

embedder::Value MediaWriter::discardArgument(std::int64_t handle) {
    return EmbededMethodChannel::discardMediaWriterArgument(handle);
}

}  // namespace cutloom
