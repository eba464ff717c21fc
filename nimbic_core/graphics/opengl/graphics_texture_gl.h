#pragma once

#include <optional>

#include "graphics/graphics_texture_impl.h"
#include "graphics/opengl/gl_object.h"

// A 2D GL texture with an optional framebuffer: a picture that items sample (uploaded from CPU bytes) or
// the render target of a scene, filter, view or output. Formats with a GL form: 1 RGBA, 3 RED, 4 RG.
//
// Threads: Init, both Update forms and the destructor take the engine lock and bind the context
// themselves, so any thread may call them (the host's decoding threads create picture textures). The
// Bind*/Release* operations run inside frame steps, with the lock held and the context current.
class GraphicsTextureGL : public GraphicsTextureImpl, public GLObject {
  public:
    static constexpr int kMaxUnits = 32;

    // How an RGBA render target lays its pixels out in memory; the picture is RGBA either way. Mesa's
    // software rasterizer draws into and samples from B, G, R, A memory on its 8-bit paths (a copy becomes
    // a memory copy), so scenes, filters and views use it; targets read back as RGBA bytes keep R, G, B, A
    // (reading the other order back costs a swap of every pixel).
    enum class TargetLayout { kRgba, kBgra };

    // RGBA.
    GraphicsTextureGL(GraphicsContextGL* context, unsigned width, unsigned height);
    GraphicsTextureGL(GraphicsContextGL* context, GraphicsFormatInternal format, unsigned width,
                      unsigned height);
    // Takes the frame over as the source frame, uploaded by Init.
    GraphicsTextureGL(GraphicsContextGL* context, GraphicsFrame&& frame);
    // A picture texture with storage that no texture unit holds goes to the context's recycler; render
    // targets and the rest are deleted.
    ~GraphicsTextureGL() override;

    // framebuffer: a render target (storage of the texture's size and a framebuffer); otherwise a picture
    // texture, which gets storage at its first upload. False without context or when GL refuses.
    bool Init(bool framebuffer);
    // Before Init; only an RGBA render target takes it.
    void set_target_layout(TargetLayout layout) { target_layout_ = layout; }
    // Needs the context current and the engine lock held.
    bool Create(bool framebuffer);

    // Binds the texture to `unit` (0 to 31; false for others); a texture may be bound on several units.
    bool BindShaderResource(int unit) override;
    bool BindShaderResourceExact(int unit) override;
    // Unbinds it from every unit it was bound on that still holds it (filtering again after an exact
    // binding).
    void ReleaseShaderResource() override;
    // Attaches the texture to its framebuffer (again at every call) and binds it for drawing.
    bool BindRenderTarget() override;
    void ReleaseRenderTarget() override;
    // Binds the framebuffer for reading; relies on an earlier BindRenderTarget having attached it.
    bool BindReadFrameBuffer() override;
    void ReleaseReadFrameBuffer() override;
    // Replaces the source frame and uploads it, only when its format and size equal the texture's.
    void Update(GraphicsFrame&& frame) override;
    // Uploads one picture plane of the texture's size: height rows of width x bytes-per-pixel, `stride`
    // bytes apart (any stride at least a row long; a shorter one is refused with a warning). Reads exactly
    // (height - 1) x stride + one row. Texture row 0 (t = 0, the quad's lower edge) holds the picture's
    // last row, so the quad draws it upright: rows given top first are reversed on the way, rows given
    // bottom first go in as they stand, straight from `bytes` when the stride is a whole number of pixels.
    // Every upload replaces the whole picture, so storage that exists already is written in place rather
    // than allocated anew; the first upload takes over a released picture texture's storage of the same
    // format and size when the recycler keeps one (GLTextureRecycler).
    void Update(const uint8_t* bytes, unsigned stride) override;
    void Update(const uint8_t* bytes, unsigned stride, GraphicsRowOrder rows) override;
    // No surfaces on this platform: logs that it is unimplemented.
    void Update(void* iosurface) override;
    void* native_obj() override;
    // Needs the engine lock.
    uint64_t content_serial() const override { return fbo_ ? 0 : serial_; }

    unsigned texture() const { return texture_; }
    unsigned fbo() const { return fbo_; }
    GraphicsFormatInternal format() const { return format_; }

  private:
    unsigned texture_ = 0;
    unsigned fbo_ = 0;
    uint32_t bound_units_ = 0;  // bit n: bound on unit n (frame-step thread, under the engine lock)
    bool storage_ = false;      // level 0 allocated (or taken over) at the format and size (engine lock)
    bool nearest_ = false;      // sampling nearest since BindShaderResourceExact (engine lock)
    TargetLayout target_layout_ = TargetLayout::kRgba;
    const GraphicsFormatInternal format_;
    std::optional<GraphicsFrame> source_;
    uint64_t serial_ = NextSerial();  // renewed by every upload; engine lock

    static uint64_t NextSerial();
};
