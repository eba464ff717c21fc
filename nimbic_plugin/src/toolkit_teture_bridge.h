#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "embedder/pixel_buffer.h"
#include "embedder/texture_registrar.h"

// Turns the pictures a media core view presents into frames of one registered texture. It keeps two
// pictures: the newest one published (back) and the one last handed to the registrar's consumer (front);
// frames that arrive faster than they are fetched replace each other.
//
// Threads: the platform thread creates and drops it (channel calls); the presenting thread (the preview
// thread, inside the media core's display step) publishes; the GUI thread fetches. mutex_ serialises every
// access to the front and back fields; it is never held while calling out (no lock nests inside or around
// it), so neither side waits for more than a reference swap.
class ToolkitTetureBridge final : public embedder::PixelBufferTexture {
  public:
    // A bridge that is not registered (textureId -1).
    ToolkitTetureBridge();
    // Prints "deinit\n" and a line end to standard output.
    ~ToolkitTetureBridge() override;
    ToolkitTetureBridge(const ToolkitTetureBridge&) = delete;
    ToolkitTetureBridge& operator=(const ToolkitTetureBridge&) = delete;

    // Platform thread. Makes a bridge and, when a registry is given, registers it there as a texture source
    // and keeps the id it answers; without a registry textureId stays -1. The registry is owned by the
    // engine and outlives every bridge of the plug-in.
    static std::shared_ptr<ToolkitTetureBridge> create(embedder::TextureRegistrar* registry);

    // GUI thread: the front picture (promoted from back when a newer one was published), or null before the
    // first publish. Never copies pixels.
    std::shared_ptr<const embedder::PixelBuffer> copyPixelBuffer() override;

    // Presenting thread. Publishes one picture: height rows of width BGRA pixels, bottom row first, rows
    // stride_align bytes apart, within len bytes from buffer. The picture is flipped into a new top-down
    // pixel buffer with rows aligned to 64 bytes. False when the arguments do not describe a picture inside
    // the buffer (nothing changes then), when no buffer could be made, or when the bridge is not registered
    // (the picture is still kept and fetched).
    bool markFrameAvaliableRaw(const std::uint8_t* buffer, std::int64_t len, int width, int height,
                               int stride_align);
    // The same for a byte block, whose size is the length.
    bool markFrameAvaliable(std::span<const std::uint8_t> data, int width, int height, int stride_align);

    std::int64_t textureId() const { return textureId_.load(std::memory_order_acquire); }

  private:
    bool _markFrameAvaliable(const std::uint8_t* buffer, std::int64_t len, int width, int height,
                             int stride_align);

    embedder::TextureRegistrar* registry_ = nullptr;  // set once by create, before any publish
    // Set once by create before the bridge is handed out; read by the presenting thread.
    std::atomic<std::int64_t> textureId_{-1};

    std::mutex mutex_;
    std::shared_ptr<const embedder::PixelBuffer> front_data_;  // guarded by mutex_
    int front_width_ = 0;                                      // guarded by mutex_
    int front_height_ = 0;                                     // guarded by mutex_
    std::shared_ptr<const embedder::PixelBuffer> back_data_;   // guarded by mutex_
    int back_width_ = 0;                                       // guarded by mutex_
    int back_height_ = 0;                                      // guarded by mutex_
};
