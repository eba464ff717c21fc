#pragma once

#include "host/method_table.h"

namespace host {

// "readThumbnail", "parseMediaInfo" and the decoder rows: probing, thumbnails and decoders over libframedeck.
// The service is not built yet: arguments are checked, then the rows answer not-implemented.
class MediaRows {
  public:
    void addRows(MethodTable& table);
};

}  // namespace host
