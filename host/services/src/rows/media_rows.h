#pragma once

#include "host/handle_registry.h"
#include "host/method_table.h"
#include "media/decode_requests.h"
#include "media/decode_handler.h"
#include "media/media_probe.h"

namespace host {

// "readThumbnail", "parseMediaInfo" and the decoder rows: probing, thumbnails and decoder objects over the
// decoding library. MediaInfo and decoder handles are ids of the plug-in's registry.
class MediaRows {
  public:
    explicit MediaRows(HandleRegistry& handles) : handles_(handles), probe_(handles) {}
    void addRows(MethodTable& table);

  private:
    void createDecoder(const embedder::Value& argument, const embedder::MethodResult& result,
                       StreamKind kind);

    HandleRegistry& handles_;
    MediaProbe probe_;
};

}  // namespace host
