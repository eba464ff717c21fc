#pragma once

#include <cstdint>

class GraphicsScene;

// Turns a rendered scene into something a caller receives once per frame. count is the number of frame
// intervals the frame stands for.
class GraphicsOutput {
  public:
    virtual ~GraphicsOutput() = default;
    virtual void Output(uint64_t pts, int count) = 0;
    // The scene the output shows (borrowed; null when it shows none).
    virtual GraphicsScene* scene() const { return nullptr; }
};
