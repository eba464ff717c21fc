#pragma once

#include "host/handle_registry.h"
#include "host/method_table.h"
#include "media/decode_handler.h"
#include "media/decode_requests.h"
#include "media/media_probe.h"

namespace host {

// "readThumbnail", "parseMediaInfo" and the decoder rows: probing, thumbnails and decoder objects
// (DecodeHandler) over the decoding library. MediaInfo and decoder handles are ids of the plug-in's registry.
class MediaRows {
  public:
    explicit MediaRows(HandleRegistry& handles) : handles_(handles), probe_(handles) {}
    void addRows(MethodTable& table);

  private:
    // The rows' work, one per method; each answers once, or hands its answer to a decoder object.
    static void readThumbnailForPath(const embedder::Value& argument, embedder::MethodResult result);
    void parseMediaInfoForPath(const embedder::Value& argument, embedder::MethodResult result);
    void createDecoderForType(const embedder::Value& argument, embedder::MethodResult result,
                              StreamKind kind);
    void destroyDecoderForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void readAudioSamplesForArguments(const embedder::Value& argument, embedder::MethodResult result);
    void readVideoFrameForArguments(const embedder::Value& argument, embedder::MethodResult result);

    HandleRegistry& handles_;
    MediaProbe probe_;
};

}  // namespace host
