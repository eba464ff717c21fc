#pragma once

#include <optional>

#include "embedder/message_port.h"
#include "embedder/task.h"
#include "embedder/value.h"
#include "embeded_plugin/qt/text_raster_request.h"

namespace cutloom {

// The GUI thread's text-raster service for an export thread, which has no text engine of its own. Made on
// the GUI thread when an export starts; its send port goes to the export thread in the start message. Each
// request is drawn with LocalTextPainter as it arrives, between the GUI thread's other work (the GUI thread
// never waits for the export thread), and answered with the PNG bytes, or null when it cannot be drawn (a
// malformed request, a picture too large). Destroying the proxy (GUI thread) closes its port: requests not
// yet answered then answer nullopt at once, so an export thread never waits for a proxy that is gone.
class UiProxy {
  public:
    UiProxy();
    UiProxy(const UiProxy&) = delete;
    UiProxy& operator=(const UiProxy&) = delete;

    embedder::SendPort sendPort() const { return port_.sendPort(); }

    // Asking thread (any thread with an event loop, normally the export thread): sends the request to the
    // GUI thread's proxy port and resumes on the asking thread's loop with the PNG bytes; none when the GUI
    // thread could not draw it or the port is closed. No time limit: the GUI thread answers every request
    // while the proxy lives.
    static embedder::Task<std::optional<embedder::Bytes>> drawTextToImageProxy(embedder::SendPort port,
                                                                               TextRasterRequest request);

  private:
    // GUI thread.
    static void answer(const embedder::Value& message, const embedder::MessageReply& reply);

    embedder::MessagePort port_;
};

}  // namespace cutloom
