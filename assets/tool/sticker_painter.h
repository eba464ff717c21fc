#pragma once

#include <QList>

#include "gif_encoder.h"

// Draws the frames of the 24 built-in GIF stickers ("assets/images/gif/<family>/<family>_<n>.gif" for the
// families arrowhead, bubble, click and thumbsup, n = 1 to 6): flat shapes with a dark outline on a
// transparent ground, each a seamless loop. No text, so the pictures do not depend on installed fonts.
class StickerPainter {
  public:
    static QList<GifEncoder::Job> jobs();
};
