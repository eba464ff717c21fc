#pragma once

#include "host/handle_registry.h"
#include "host/method_table.h"
#include "media/decode_handler.h"
#include "media/decode_requests.h"
#include "media/media_probe.h"
#include "media/probe_workers.h"

namespace host {

// "readThumbnail", "parseMediaInfo" and the decoder rows: probing, thumbnails and decoder objects
// (DecodeHandler) over the decoding library. MediaInfo and decoder handles are ids of the plug-in's registry.
// Probes and thumbnails are answered from the probe workers, so their answers may come in another order than
// the calls.
class MediaRows {
  public:
    explicit MediaRows(HandleRegistry& handles)
        : handles_(handles), probe_(handles), probeWorkers_(ProbeWorkers::defaultLimit()) {}
    void addRows(MethodTable& table);

  private:
    // The rows' work, one per method; each answers once, or hands its answer to a decoder object.
    void readThumbnailForPath(const embedder::Value& argument, embedder::MethodResult result);
    void parseMediaInfoForPath(const embedder::Value& argument, embedder::MethodResult result);
    void createDecoderForType(const embedder::Value& argument, embedder::MethodResult result,
                              StreamKind kind);
    void destroyDecoderForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void readAudioSamplesForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void readVideoFrameForArguments(const embedder::Value& argument, embedder::MethodResult result);

    HandleRegistry& handles_;
    MediaProbe probe_;
    ProbeWorkers probeWorkers_;  // last: its jobs use probe_, and it waits for them as it goes
};

}  // namespace host
