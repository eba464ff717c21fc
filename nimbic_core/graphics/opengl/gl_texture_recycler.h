#pragma once

#include <cstddef>
#include <deque>

#include "graphics/graphics_format.h"

// Picture textures whose owner has gone, kept with their storage for the next picture texture of the same
// format and size. Fresh storage costs an allocation that the driver zero-fills (Mesa's llvmpipe does), and
// the first upload overwrites every byte of it anyway; a decoder that makes a texture per plane and frame
// would pay that for every frame. Bounded: at most kMaxTextures names and kMaxBytes of storage are kept,
// the oldest deleted first.
//
// Only textures that no texture unit holds and that have no framebuffer come here, after their last
// reference has gone; their names never leave the engine's one GL context, which no other context shares.
// So a kept texture is known to GL alone until Take hands it out again, and GL's command order puts the
// next picture written into it after every draw that sampled the previous one.
//
// Threads: owned by the engine GL context; every operation needs the engine lock held and the context
// current (Put and Clear delete names). Storage passes between threads here: the thread that releases a
// picture's last reference (the UI) puts it, the next upload (a decoder worker) takes it, both under the
// engine lock.
class GLTextureRecycler {
  public:
    static constexpr size_t kMaxTextures = 6;              // two frames of three planes
    static constexpr size_t kMaxBytes = size_t{32} << 20;  // two 4K frames of three planes

    GLTextureRecycler() = default;
    GLTextureRecycler(const GLTextureRecycler&) = delete;
    GLTextureRecycler& operator=(const GLTextureRecycler&) = delete;

    // A kept texture whose level 0 holds storage of this format and size (contents undefined), removed
    // from the keep; 0 when none fits.
    unsigned Take(GraphicsFormatInternal format, unsigned width, unsigned height);
    // Keeps `name` (level 0 allocated with this format and size, `bytes` of storage); deletes it at once
    // when it alone exceeds kMaxBytes, otherwise the oldest kept textures beyond the bounds.
    void Put(unsigned name, GraphicsFormatInternal format, unsigned width, unsigned height, size_t bytes);
    // Deletes every kept texture.
    void Clear();

    size_t size() const { return entries_.size(); }
    size_t bytes() const { return bytes_; }

  private:
    struct Entry {
        unsigned name;
        GraphicsFormatInternal format;
        unsigned width;
        unsigned height;
        size_t bytes;
    };
    void DeleteOldest();

    std::deque<Entry> entries_;  // oldest first; guarded by the engine lock
    size_t bytes_ = 0;           // guarded by the engine lock
};
