#pragma once

#include <memory>

#include "host/handle_registry.h"
#include "host/method_table.h"

namespace embedder {
class EventLoopThread;
}

namespace host {

class MediaWriter;

// The media writer rows: the one writer of MP4, MOV and M4A files. "createMediaWriter" answers a registry id
// (0 when the file cannot be made); "destroyMediaWriter" answers once the file is finished and in place, or
// the error "Failed" with the reason when it could not be written (the file is then removed); asked to
// discard, it removes the file at once and answers success. Platform thread.
class WriterRows {
  public:
    explicit WriterRows(HandleRegistry& handles);
    ~WriterRows();
    WriterRows(const WriterRows&) = delete;
    WriterRows& operator=(const WriterRows&) = delete;

    void addRows(MethodTable& table);

    // The writer the encoders attach to; lives as long as these rows.
    MediaWriter& writer() { return *writer_; }

  private:
    void create(const embedder::Value& argument, const embedder::MethodResult& result);
    void destroy(const embedder::Value& argument, const embedder::MethodResult& result);

    HandleRegistry& handles_;
    std::unique_ptr<embedder::EventLoopThread> finisher_;
    std::unique_ptr<MediaWriter> writer_;
    HandleRegistry::Id fileId_ = 0;  // the registry's id of the writer's current file
};

}  // namespace host
