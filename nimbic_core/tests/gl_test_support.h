#pragma once

// Shared pieces of the GL backend tests: a real EGL device on Mesa, a scene that draws textured
// rectangles, a raw-frame sink that keeps copies of the delivered planes, and a read-back of a texture.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/graphics_constant_buffer.h"
#include "graphics/graphics_filter.h"
#include "graphics/graphics_output_raw.h"
#include "graphics/graphics_scene.h"
#include "graphics/graphics_texture.h"
#include "graphics/graphics_view.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/egl/graphics_device_egl.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/graphics_texture_gl.h"

namespace gltest {

// One rectangle of a test scene: a program, up to one texture on unit 0, an optional constant buffer at
// index 0, where it goes, and whether it is drawn as an opaque picture (without blending).
struct Rect {
    std::string program = "rgba";
    GraphicsTexture* texture = nullptr;
    GraphicsConstantBuffer* buffer = nullptr;
    internal_transform transform;
    bool opaque = false;
};

// Draws its rectangles in order into the bound target of the given size, as the public items do.
class RectsDraw : public GraphicsScene::DrawCallback,
                  public GraphicsView::DrawCallback,
                  public GraphicsFilter::DrawCallback {
  public:
    RectsDraw(GraphicsContextGL* context, unsigned width, unsigned height)
        : context_(context), width_(width), height_(height) {}

    void Set(std::vector<Rect> rects) {
        std::lock_guard<std::mutex> lock(mutex_);
        rects_ = std::move(rects);
    }

    void Draw() override {
        std::lock_guard<std::mutex> lock(mutex_);
        context_->SetViewPort(0, 0, width_, height_);
        for (const Rect& rect : rects_) {
            if (rect.texture) rect.texture->BindShaderResource(0);
            if (context_->BindShader(rect.program.c_str())) {
                const bool bound = rect.buffer && rect.buffer->Bind(0);
                const internal_vec2 target{static_cast<float>(width_), static_cast<float>(height_)};
                if (rect.opaque) {
                    context_->DrawOpaqueRect(rect.transform, target);
                } else {
                    context_->DrawRect(rect.transform, target);
                }
                if (bound) rect.buffer->Unbind();
                context_->UnbindShader();
            }
            if (rect.texture) rect.texture->ReleaseShaderResource();
        }
    }

  private:
    GraphicsContextGL* const context_;
    const unsigned width_;
    const unsigned height_;
    std::mutex mutex_;
    std::vector<Rect> rects_;
};

// Keeps a copy of every delivered picture: per plane, rows x row bytes, top row first.
struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    uint64_t pts = 0;
    const uint8_t* plane0 = nullptr;  // address of the pool frame's plane 0 (identity of the frame)
    std::vector<std::vector<uint8_t>> planes;
    std::vector<unsigned> strides;

    uint8_t At(int plane, unsigned row, unsigned byte) const {
        return planes[plane][row * strides[plane] + byte];
    }
};

class RawSink : public GraphicsOutputRaw::OutputRawCallback {
  public:
    explicit RawSink(GraphicsOutputRaw::OutputRawFormat format) : OutputRawCallback(format) {}

    void OnOutputRawData(const GraphicsFrame& frame, uint64_t pts) override {
        Picture picture;
        picture.width = frame.width();
        picture.height = frame.height();
        picture.pts = pts;
        picture.plane0 = frame.plane(0);
        const int planes = frame.format() == GRAPHICS_FORMAT_I420   ? 3
                           : frame.format() == GRAPHICS_FORMAT_NV12 ? 2
                                                                    : 1;
        for (int k = 0; k < planes; ++k) {
            const unsigned rows = k == 0 ? frame.height() : frame.height() / 2;
            picture.planes.emplace_back(frame.plane(k),
                                        frame.plane(k) + static_cast<size_t>(rows) * frame.stride(k));
            picture.strides.push_back(frame.stride(k));
        }
        std::lock_guard<std::mutex> lock(mutex_);
        pictures_.push_back(std::move(picture));
    }

    std::vector<Picture> pictures() {
        std::lock_guard<std::mutex> lock(mutex_);
        return pictures_;
    }

  private:
    std::mutex mutex_;
    std::vector<Picture> pictures_;
};

// A device on the machine's EGL (Mesa's software renderer under scripts/test.sh).
inline std::unique_ptr<GraphicsDeviceEGL> MakeDevice() {
    auto device = std::make_unique<GraphicsDeviceEGL>();
    if (!device->Init()) return nullptr;
    return device;
}

// Reads a render texture back as RGBA, top row first (GL keeps rows bottom first).
inline std::vector<uint8_t> ReadTexture(GraphicsContextGL* context, GraphicsTexture* texture) {
    auto* gl = static_cast<GraphicsTextureGL*>(texture);
    const unsigned w = gl->width();
    const unsigned h = gl->height();
    std::vector<uint8_t> bottom_up(static_cast<size_t>(w) * h * 4);
    MutexLocker<GraphicsContextImpl> lock(context);
    GLContextBinding binding(context);
    if (!binding.ok() || !gl->BindRenderTarget()) return {};
    gl->ReleaseRenderTarget();
    gl->BindReadFrameBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_UNSIGNED_BYTE,
                 bottom_up.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->ReleaseReadFrameBuffer();
    std::vector<uint8_t> top_down(bottom_up.size());
    for (unsigned row = 0; row < h; ++row) {
        std::memcpy(&top_down[row * w * 4], &bottom_up[(h - 1 - row) * w * 4], w * 4);
    }
    return top_down;
}

// Draws `rects` into a new scene of the given size in one output step of `device` and reads the scene back,
// top row first.
inline std::vector<uint8_t> RenderRects(GraphicsDeviceEGL* device, unsigned width, unsigned height,
                                        std::vector<Rect> rects) {
    std::unique_ptr<GraphicsScene> scene(device->CreateScene(width, height));
    EXPECT_TRUE(scene);
    if (!scene) return {};
    RectsDraw draw(device->context(), width, height);
    draw.Set(std::move(rects));
    scene->Attach(&draw);
    scene->AddRef();
    device->OutputFrame(0, 0);
    scene->Detach();
    return ReadTexture(device->context(), scene->texture());
}

// A texture of one colour (RGBA bytes), uploaded through the engine.
inline GraphicsTexture* SolidTexture(GraphicsDevice* device, unsigned width, unsigned height,
                                     const uint8_t rgba[4]) {
    std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4)
        std::memcpy(&bytes[i], rgba, 4);
    GraphicsTexture* texture = device->CreateTexture(GRAPHICS_FORMAT_RGBA, width, height);
    if (texture) texture->Update(bytes.data(), width * 4);
    return texture;
}

// A rectangle covering a target of the given size.
inline internal_transform Full(unsigned width, unsigned height) {
    return internal_transform({static_cast<float>(width), static_cast<float>(height)});
}

}  // namespace gltest
