#pragma once

#include <cstdint>

class QPainter;
class QSizeF;

namespace cutloom {

struct RulerScale;

// The ruler: ticks and labels in #9B9B9B and the play cursor as an orange pentagon whose point stands on the
// bottom edge. Paints into the ruler's coordinates; the caller clips to the ruler.
class RulerPainter {
  public:
    static void paint(QPainter& painter, const RulerScale& scale, QSizeF size, std::int64_t cursor);
};

}  // namespace cutloom
