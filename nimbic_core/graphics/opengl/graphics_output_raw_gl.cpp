#include "graphics/opengl/graphics_output_raw_gl.h"

#include <algorithm>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "graphics/band_workers.h"
#include "graphics/graphics_scene.h"
#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_context_binding.h"
#include "graphics/opengl/gl_fitted_size.h"
#include "graphics/opengl/graphics_constant_buffer_gl.h"
#include "graphics/opengl/graphics_context_gl.h"
#include "graphics/opengl/graphics_pack_buffer_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"
#include "graphics/yuv_from_bgra.h"

namespace {

// One plane of a raw format: its render texture, program, clear value and read-back layout.
struct PlaneInfo {
    GraphicsFormatInternal texture_format;
    bool half;  // W/2 x H/2 instead of W x H
    const char* program;
    int color_offset;  // first float of the colour vectors loaded for the program; -1: none
    int color_floats;  // 4 or 8
    float clear[4];    // opaque black in the plane's own encoding
    GLenum read_format;
    unsigned bytes_per_pixel;
};

// The processor-side conversion on the context's band workers: bands per picture (more bands than
// threads, so that a thread the scheduler holds back delays the frame by less).
constexpr unsigned kConvertBands = 16;

// Output rows [BandFirstRow(band), BandFirstRow(band + 1)) of a picture of `height` rows (even) make a band:
// whole row pairs, so that each band holds the two rows of every chroma row it writes.
unsigned BandFirstRow(unsigned height, unsigned band) {
    return height / 2 * band / kConvertBands * 2;
}

// The rows of the largest band: the size of each slot of the read-back ring.
unsigned BandRowsAtMost(unsigned height) {
    unsigned rows = 0;
    for (unsigned band = 0; band < kConvertBands; ++band)
        rows = std::max(rows, BandFirstRow(height, band + 1) - BandFirstRow(height, band));
    return rows;
}

constexpr float kBlackY = 16.0f / 255.0f;
constexpr float kBlackC = 128.0f / 255.0f;

const PlaneInfo kRgbaPlanes[] = {
    {GRAPHICS_FORMAT_RGBA, false, "rgba", -1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, GL_RGBA, 4},
};
const PlaneInfo kBgraPlanes[] = {
    {GRAPHICS_FORMAT_RGBA, false, "to_bgra", -1, 0, {0.0f, 0.0f, 0.0f, 1.0f}, GL_RGBA, 4},
};
const PlaneInfo kI420Planes[] = {
    {GRAPHICS_FORMAT_R8, false, "to_y", 0, 4, {kBlackY, 0.0f, 0.0f, 0.0f}, GL_RED, 1},
    {GRAPHICS_FORMAT_R8, true, "to_u", 4, 4, {kBlackC, 0.0f, 0.0f, 0.0f}, GL_RED, 1},
    {GRAPHICS_FORMAT_R8, true, "to_v", 8, 4, {kBlackC, 0.0f, 0.0f, 0.0f}, GL_RED, 1},
};
const PlaneInfo kNv12Planes[] = {
    {GRAPHICS_FORMAT_R8, false, "to_y", 0, 4, {kBlackY, 0.0f, 0.0f, 0.0f}, GL_RED, 1},
    {GRAPHICS_FORMAT_RG8, true, "to_uv", 4, 8, {kBlackC, kBlackC, 0.0f, 0.0f}, GL_RG, 2},
};

// The planes of a format; 0 planes for an unknown format.
int Planes(GraphicsOutputRaw::OutputRawFormat format, const PlaneInfo** planes) {
    switch (format) {
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_RGBA:
            *planes = kRgbaPlanes;
            return 1;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_BGRA:
            *planes = kBgraPlanes;
            return 1;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420:
            *planes = kI420Planes;
            return 3;
        case GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12:
            *planes = kNv12Planes;
            return 2;
    }
    *planes = nullptr;
    return 0;
}

// A plane's size: the output's, or ceil(W/2) x ceil(H/2) for the half-size chroma planes.
unsigned PlaneSide(unsigned side, bool half) {
    return half ? (side + 1) / 2 : side;
}

bool IsYuv(GraphicsOutputRaw::OutputRawFormat format) {
    return format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_I420 ||
           format == GraphicsOutputRaw::OUTPUT_RAW_FORMAT_NV12;
}

}  // namespace

GraphicsOutputRawGL::GraphicsOutputRawGL(GraphicsContextGL* context, GraphicsScene* scene, unsigned width,
                                         unsigned height, unsigned fps)
    : GraphicsOutputRawImpl(scene, width, height, fps), GLObject(context) {}

// Never left registered: the output step must not reach a deleted output.
GraphicsOutputRawGL::~GraphicsOutputRawGL() {
    if (context()) context()->RemoveOutput(this);
}

void GraphicsOutputRawGL::ColorVectors(const float* matrix_limit, float out[12]) {
    // The 16 floats row after row read into glm's column-major storage give the transpose; the inverse
    // of the transpose, read back in storage order, lists the rows of the inverse.
    const glm::mat4 inverse = glm::inverse(glm::make_mat4(matrix_limit));
    std::memcpy(out, glm::value_ptr(inverse), 12 * sizeof(float));
}

void GraphicsOutputRawGL::Attach(OutputRawCallback* callback, bool direct) {
    if (!context()) return;
    // All under the engine lock: attaching in another format drops the pool frames of the old one, which an
    // output step on the render thread may be filling (it holds the engine lock from LockFrame to
    // FinishFrame). The pool's and callback's locks nest inside the engine lock.
    MutexLocker<GraphicsContextImpl> lock(context());
    BuildPlanes(callback ? callback->format() : OutputRawFormat(0));
    context()->AddOutput(this);
    GraphicsOutputRawImpl::Attach(callback, direct);
}

void GraphicsOutputRawGL::BuildPlanes(OutputRawFormat format) {
    const PlaneInfo* planes = nullptr;
    const int count = Planes(format, &planes);
    if (count == 0 || format == built_format_) return;
    for (int k = 0; k < kMaxPlanes; ++k) {
        textures_[k].reset();
        pack_buffers_[k].reset();
    }
    color_buffer_.reset();
    built_format_ = format;
    plane_targets_built_ = false;
    if (IsYuv(format)) {
        ColorVectors(context()->matrix_limit(), color_vectors_);
        color_buffer_ = std::make_unique<GraphicsConstantBufferGL>(context(), 32u);
        if (!color_buffer_->Init()) color_buffer_.reset();
    }
}

void GraphicsOutputRawGL::BuildPlaneTargets() {
    if (plane_targets_built_) return;
    plane_targets_built_ = true;
    const PlaneInfo* planes = nullptr;
    const int count = Planes(built_format_, &planes);
    for (int k = 0; k < count; ++k) {
        const unsigned w = PlaneSide(width(), planes[k].half);
        const unsigned h = PlaneSide(height(), planes[k].half);
        textures_[k] = std::make_unique<GraphicsTextureGL>(context(), planes[k].texture_format, w, h);
        if (!textures_[k]->Init(true)) textures_[k].reset();
        const size_t bytes = size_t{w} * h * planes[k].bytes_per_pixel;
        pack_buffers_[k] = std::make_unique<GraphicsPackBufferGL>(context(), bytes);
        if (!pack_buffers_[k]->Init()) pack_buffers_[k].reset();
    }
}

void GraphicsOutputRawGL::Detach() {
    if (context()) context()->RemoveOutput(this);
    GraphicsOutputRawImpl::Detach();
}

void GraphicsOutputRawGL::Output(uint64_t pts, int count) {
    GraphicsScene* scene = this->scene();
    if (!scene || scene->width() == 0 || scene->height() == 0) return;
    auto* scene_texture = static_cast<GraphicsTextureGL*>(scene->texture());
    OutputRawFormat format;
    {
        MutexLocker<Mutex> lock(callback_mutex_);
        if (!callback_) return;
        format = callback_->format();
    }
    const PlaneInfo* planes = nullptr;
    if (Planes(format, &planes) == 0) {
        Logger::default_logger()->Error("gl output raw is unimplemented");
        return;
    }
    if (ConvertsOnProcessor(scene_texture, format)) {
        OutputSceneAsYuv(scene_texture, format, pts, count);
        return;
    }
    BuildPlaneTargets();
    ConvertFormat(scene_texture, format);
    ReadPixel(format);
    OutputRawPixel(format, pts, count);
}

bool GraphicsOutputRawGL::ConvertsOnProcessor(GraphicsTextureGL* scene_texture, OutputRawFormat format) {
    if (!IsYuv(format) || !scene_texture || scene_texture->width() != width() ||
        scene_texture->height() != height() || width() % 2 != 0 || height() % 2 != 0)
        return false;
    slot_bytes_ = size_t{width()} * 4 * BandRowsAtMost(height());
    ring_ = context()->BandRing(slot_bytes_ * context()->band_slots());
    return ring_ != nullptr;
}

void GraphicsOutputRawGL::OutputSceneAsYuv(GraphicsTextureGL* scene_texture, OutputRawFormat format,
                                           uint64_t pts, int count) {
    GraphicsFrame* frame = nullptr;
    if (!LockFrame(&frame, pts, count) || !frame) return;
    const bool nv12 = format == OUTPUT_RAW_FORMAT_NV12;
    const int v_plane = nv12 ? 1 : 2;
    const bool planes_ok = frame->plane(0) && frame->plane(1) && frame->plane(v_plane);
    const YuvPlanes planes{frame->plane(0),
                           frame->stride(0),
                           frame->plane(1),
                           frame->stride(1),
                           planes_ok ? frame->plane(v_plane) + (nv12 ? 1 : 0) : nullptr,
                           frame->stride(v_plane),
                           nv12 ? 2u : 1u};
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    CHECK_GL_ERROR();
    if (!scene_texture->BindReadFrameBuffer()) return;
    // Into client memory, B, G, R, A: the scene's own memory layout, so that GL copies the rows as they
    // stand. (Mesa reads into a pack buffer through a shader pass, as slow as the passes this replaces.)
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    const unsigned slots = context()->band_slots();
    auto slot = [&](unsigned band) { return ring_ + band % slots * slot_bytes_; };
    // Band by band into a ring of slots: this thread reads the next band back while the helpers convert the
    // ones read, which find their rows still in the cache; a slot is read into again once its last band was
    // converted (each slot passes between this thread and the helpers under the band workers' lock, see
    // RunAsProducedInSlots). Output rows [first, end) are GL rows [height - end, height - first), bottom row
    // first in the slot.
    bool read_ok = true;  // this thread's only
    context()->band_workers().RunAsProducedInSlots(
        kConvertBands, slots,
        [&](unsigned band) {
            const unsigned first = BandFirstRow(height(), band);
            const unsigned end = BandFirstRow(height(), band + 1);
            if (end == first || !read_ok) return;
            glReadPixels(0, static_cast<GLint>(height() - end), static_cast<GLsizei>(width()),
                         static_cast<GLsizei>(end - first), GL_BGRA, GL_UNSIGNED_BYTE, slot(band));
            if (CHECK_GL_ERROR() != 0) read_ok = false;
        },
        [&](unsigned band) {
            if (!planes_ok) return;
            YuvFromBgraBand(slot(band), width(), height(), color_vectors_, planes,
                            BandFirstRow(height(), band), BandFirstRow(height(), band + 1));
        });
    scene_texture->ReleaseReadFrameBuffer();
    // A failed read delivers nothing: the pool frame stays free.
    if (read_ok) FinishFrame(*frame, pts);
}

void GraphicsOutputRawGL::ConvertFormat(GraphicsTextureGL* scene_texture, OutputRawFormat format) {
    const PlaneInfo* planes = nullptr;
    const int count = Planes(format, &planes);
    for (int k = 0; k < count; ++k) {
        if (!textures_[k]) return;  // a plane that could not be created leaves the whole format undrawn
    }
    GLContextBinding binding(context());
    if (!binding.ok()) return;

    internal_vec2 fitted{static_cast<float>(width()), static_cast<float>(height())};
    if (scene_texture)
        fitted = FittedSize(scene_texture->width(), scene_texture->height(), width(), height());

    // The planes replace their contents: no blending whatever the state the last draw left.
    glDisable(GL_BLEND);
    for (int k = 0; k < count; ++k) {
        const PlaneInfo& plane = planes[k];
        GraphicsTextureGL* target = textures_[k].get();
        if (!target->BindRenderTarget()) continue;
        const unsigned w = target->width();
        const unsigned h = target->height();
        context()->SetViewPort(0, 0, w, h);
        glClearColor(plane.clear[0], plane.clear[1], plane.clear[2], plane.clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        CHECK_GL_ERROR();
        if (scene_texture && context()->BindShader(plane.program)) {
            // Plane pixels per output pixel on each axis: 1, or ceil(side / 2) / side for chroma, so that a
            // picture filling the output fills an odd-sized chroma plane to its last row and column too.
            const float sx = static_cast<float>(w) / static_cast<float>(width());
            const float sy = static_cast<float>(h) / static_cast<float>(height());
            const internal_transform transform({0.0f, 0.0f}, {fitted.x * sx, fitted.y * sy}, 0.0f);
            const internal_vec2 target_size{static_cast<float>(w), static_cast<float>(h)};
            if (scene_texture->BindShaderResource(0)) {
                if (plane.color_offset < 0) {
                    context()->DrawRect(transform, target_size);
                } else if (color_buffer_) {
                    color_buffer_->Update(color_vectors_ + plane.color_offset,
                                          static_cast<unsigned>(plane.color_floats * sizeof(float)));
                    if (color_buffer_->Bind(0)) {
                        context()->DrawRect(transform, target_size);
                        color_buffer_->Unbind();
                    }
                }
                scene_texture->ReleaseShaderResource();
            }
            context()->UnbindShader();
        }
        target->ReleaseRenderTarget();
    }
}

void GraphicsOutputRawGL::ReadPixel(OutputRawFormat format) {
    const PlaneInfo* planes = nullptr;
    const int count = Planes(format, &planes);
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    CHECK_GL_ERROR();
    glFlush();
    // Rows packed tightly whatever the plane width (the default alignment of 4 garbles odd widths).
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (int k = 0; k < count; ++k) {
        GraphicsTextureGL* texture = textures_[k].get();
        GraphicsPackBufferGL* pack = pack_buffers_[k].get();
        if (!texture || !pack || !texture->BindReadFrameBuffer()) continue;
        pack->Bind();
        glReadPixels(0, 0, static_cast<GLsizei>(texture->width()), static_cast<GLsizei>(texture->height()),
                     planes[k].read_format, GL_UNSIGNED_BYTE, nullptr);
        CHECK_GL_ERROR();
        pack->Unbind();
        texture->ReleaseReadFrameBuffer();
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    CHECK_GL_ERROR();
}

void GraphicsOutputRawGL::OutputRawPixel(OutputRawFormat format, uint64_t pts, int count) {
    const PlaneInfo* planes = nullptr;
    const int plane_count = Planes(format, &planes);
    GLContextBinding binding(context());
    if (!binding.ok()) return;
    GraphicsFrame* frame = nullptr;
    if (!LockFrame(&frame, pts, count) || !frame) return;
    for (int k = 0; k < plane_count; ++k) {
        GraphicsPackBufferGL* pack = pack_buffers_[k].get();
        if (!pack || !frame->plane(k)) continue;
        const unsigned rows = PlaneSide(height(), planes[k].half);
        const size_t row_bytes = size_t{PlaneSide(width(), planes[k].half)} * planes[k].bytes_per_pixel;
        const uint32_t stride = frame->stride(k);
        // Never more than the buffer holds, nor wider than the frame's rows.
        if (row_bytes * rows > pack->size() || row_bytes > stride) continue;
        pack->Bind();
        // GL returns rows bottom first; the frame holds the picture top row first.
        if (const auto* mapped = static_cast<const uint8_t*>(pack->Map())) {
            for (unsigned n = 0; n < rows; ++n) {
                std::memcpy(frame->plane(k) + static_cast<size_t>(n) * stride,
                            mapped + static_cast<size_t>(rows - 1 - n) * row_bytes, row_bytes);
            }
            pack->Unmap();
        }
        pack->Unbind();
    }
    CHECK_GL_ERROR();
    FinishFrame(*frame, pts);
}
