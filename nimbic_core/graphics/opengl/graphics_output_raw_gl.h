#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/graphics_output_raw_impl.h"
#include "graphics/opengl/gl_object.h"

class GraphicsConstantBufferGL;
class GraphicsPackBufferGL;
class GraphicsTextureGL;

// The GL raw output: draws the scene texture, fitted into the output size (centred, never cropped or
// stretched), through the built-in programs into one render texture per plane, reads every plane back
// through a pack buffer and copies the rows top first into a pool frame for the callback. A YUV output of
// the scene's own even size skips the passes: the scene is read back once and converted on the processor.
//
// Formats: 1 RGBA ("rgba"), 2 BGRA ("to_bgra"), 3 I420 ("to_y", "to_u", "to_v"), 4 NV12 ("to_y",
// "to_uv"); YUV in limited-range BT.709. Areas outside the fitted picture are opaque black in every format
// (Y 16, U and V 128 in the YUV formats). Chroma planes are ceil(W/2) x ceil(H/2): at odd sizes their last
// row and column cover the picture's last luma row and column and are filled like the others.
//
// Threads: Output runs in the output step on the thread that runs the frame steps, with the engine lock
// held; Attach takes the engine lock itself. The delivery thread is the one the mode says (see
// GraphicsOutputRawImpl).
class GraphicsOutputRawGL : public GraphicsOutputRawImpl, public GLObject {
  public:
    static constexpr int kMaxPlanes = 8;

    GraphicsOutputRawGL(GraphicsContextGL* context, GraphicsScene* scene, unsigned width, unsigned height,
                        unsigned fps);
    ~GraphicsOutputRawGL() override;

    // Prepares the callback's format (once: attaching again in the same format keeps what was built; the
    // plane textures and pack buffers come with the first output that draws them), registers the output with
    // the engine context, the calling thread as its owner, and stores the callback.
    void Attach(OutputRawCallback* callback, bool direct) override;
    // Unregisters and clears the callback; the GL resources stay until the output is deleted.
    void Detach() override;
    void Output(uint64_t pts, int count) override;

    // The three steps of Output; each binds the context itself (nested inside the step's binding).
    void ConvertFormat(GraphicsTextureGL* scene_texture, OutputRawFormat format);
    void ReadPixel(OutputRawFormat format);
    void OutputRawPixel(OutputRawFormat format, uint64_t pts, int count);

    // Whether the plane textures and pack buffers exist (made by the first output that draws passes).
    bool plane_targets_built() const { return plane_targets_built_; }

    // The luma, U and V rows (weights for R, G, B, then the offset) of the inverse of the limited-range
    // matrix `matrix_limit` (16 floats, row after row).
    static void ColorVectors(const float* matrix_limit, float out[12]);

  private:
    // Engine lock held: the colour buffer of `format`, unless built already; its plane targets wait for
    // BuildPlaneTargets.
    void BuildPlanes(OutputRawFormat format);
    // Engine lock held: the plane textures and pack buffers of the built format, made at the first output
    // that draws the passes. An output converted on the processor never needs them (at 1080p NV12 they
    // would hold ~6 MiB).
    void BuildPlaneTargets();
    // A YUV output of the scene's own even size is converted on the processor from one read-back of the
    // scene (B, G, R, A memory): Mesa's software rasterizer takes its slow general path for passes into
    // one- and two-channel targets, which cost more than the conversion. Sizes the read-back ring.
    bool ConvertsOnProcessor(GraphicsTextureGL* scene_texture, OutputRawFormat format);
    // Reads the scene back in bands and converts each band on the band workers as soon as it was read.
    void OutputSceneAsYuv(GraphicsTextureGL* scene_texture, OutputRawFormat format, uint64_t pts, int count);

    OutputRawFormat built_format_ = OutputRawFormat(0);  // guarded by the engine lock
    bool plane_targets_built_ = false;                   // guarded by the engine lock
    std::unique_ptr<GraphicsTextureGL> textures_[kMaxPlanes];
    std::unique_ptr<GraphicsPackBufferGL> pack_buffers_[kMaxPlanes];
    std::unique_ptr<GraphicsConstantBufferGL> color_buffer_;
    // The context's band ring and the bytes of each of its slots (one band of the scene), set for a step.
    uint8_t* ring_ = nullptr;  // guarded by the engine lock
    size_t slot_bytes_ = 0;    // guarded by the engine lock
    // ColorVectors of the context's fixed limited-range matrix, computed by Attach for the YUV formats
    // and read by every Output.
    float color_vectors_[12] = {};  // guarded by the engine lock
};
