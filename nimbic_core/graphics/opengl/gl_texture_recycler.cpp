/*
 * Keeps released textures in a queue: Put appends at the back and evicts from the front, Take
 * searches from the back. Each entry's bytes enter and leave bytes_ with it, which the bound in
 * Put depends on.
 */
#include "graphics/opengl/gl_texture_recycler.h"

#include <iterator>

#include "graphics/opengl/gl_api.h"

unsigned GLTextureRecycler::Take(GraphicsFormatInternal format, unsigned width, unsigned height) {
    // Newest first: its storage is the likeliest to be still in the processor's caches.
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (it->format != format || it->width != width || it->height != height) continue;
        const unsigned name = it->name;
        bytes_ -= it->bytes;
        // A reverse iterator's base() lies one element after it, so stepping on first yields this
        // same entry.
        entries_.erase(std::next(it).base());
        return name;
    }
    return 0;
}

void GLTextureRecycler::Put(unsigned name, GraphicsFormatInternal format, unsigned width, unsigned height,
                            size_t bytes) {
    if (name == 0) return;
    if (bytes > kMaxBytes) {
        glDeleteTextures(1, &name);
        return;
    }
    // Room is certain once the queue is empty, since bytes alone fits by now.
    while (!entries_.empty() && (entries_.size() >= kMaxTextures || bytes_ + bytes > kMaxBytes))
        DeleteOldest();
    entries_.push_back({name, format, width, height, bytes});
    bytes_ += bytes;
}

void GLTextureRecycler::Clear() {
    while (!entries_.empty())
        DeleteOldest();
}

void GLTextureRecycler::DeleteOldest() {
    glDeleteTextures(1, &entries_.front().name);
    bytes_ -= entries_.front().bytes;
    entries_.pop_front();
}
