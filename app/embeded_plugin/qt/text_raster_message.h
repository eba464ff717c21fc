#pragma once

#include <optional>

#include "embedder/value.h"
#include "embeded_plugin/qt/text_raster_request.h"

namespace cutloom {

// A text-raster request as it crosses from an export thread to the GUI thread's proxy port: a map of every
// parameter (texts as UTF-8, sizes as reals, colours and alphas as integers, switches as booleans). Numbers
// stay numbers, so no locale touches them.
class TextRasterMessage {
  public:
    static embedder::Value encode(const TextRasterRequest& request);
    // None when a key is missing or of another kind.
    static std::optional<TextRasterRequest> decode(const embedder::Value& message);
};

}  // namespace cutloom
