#include "graphics/opengl/graphics_context_gl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <glm/gtc/type_ptr.hpp>
#include "graphics/band_workers.h"

#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_plane_rows.h"
#include "graphics/opengl/glsl_src.h"
#include "graphics/opengl/graphics_shader_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

namespace {

// Unit quad: position x, y, z then texture coordinate s, t; t = 0 on the lower edge.
const float kVertices[20] = {
    -0.5f, -0.5f, 0.0f, 0.0f, 0.0f,  //
    -0.5f, 0.5f,  0.0f, 0.0f, 1.0f,  //
    0.5f,  0.5f,  0.0f, 1.0f, 1.0f,  //
    0.5f,  -0.5f, 0.0f, 1.0f, 0.0f,  //
};
const uint32_t kIndices[6] = {0, 1, 3, 1, 2, 3};

// Copies texel for pixel: the quad covers a target of the planes' size, which are read at their nearest
// texels, so each pixel gets its own texel of each.
constexpr GLsizeiptr kMvpSize = 3 * 16 * sizeof(float);
constexpr GLsizeiptr kDefaultUboSize = 256;
// PairPlanes' band: both planes' rows and their pairs, at most this many bytes (a row at least).
constexpr size_t kPairBandBytes = 256 * 1024;

}  // namespace

bool GraphicsContextGL::BindShader(const char* name) {
    if (!name) return false;
    auto* shader = static_cast<GraphicsShaderGL*>(GetShader(name));
    if (!shader) {
        // A plain variant stands for its program with neutral settings: a program registered without one
        // (its source names no kPlainMacro) draws the same picture itself.
        const std::string variant = name;
        const std::size_t suffix = std::strlen(kPlainSuffix);
        if (variant.size() > suffix && variant.ends_with(kPlainSuffix))
            shader = static_cast<GraphicsShaderGL*>(GetShader(variant.substr(0, variant.size() - suffix)));
    }
    if (!shader || !shader->Bind()) return false;
    current_ = shader;
    return true;
}

void GraphicsContextGL::UnbindShader() {
    glUseProgram(0);
    current_ = nullptr;
}

void GraphicsContextGL::SetViewPort(unsigned x, unsigned y, unsigned width, unsigned height) {
    glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
               static_cast<GLsizei>(height));
}

void GraphicsContextGL::BuildShader() {
    for (int row = 0; row < kGlslSrcRows; ++row)
        CompileShader(glsl_src[row * 3], glsl_src[row * 3 + 1], glsl_src[row * 3 + 2]);
}

bool GraphicsContextGL::CompileShader(const char* name, const char* vertex_source,
                                      const char* fragment_source) {
    if (!CompileProgram(name, std::string(), vertex_source, fragment_source)) return false;
    const bool plain = std::strstr(fragment_source, kPlainMacro) != nullptr;
    const std::string plain_define = std::string("#define ") + kPlainMacro + " 1\n";
    if (plain) CompileProgram(std::string(name) + kPlainSuffix, plain_define, vertex_source, fragment_source);
    if (std::strstr(fragment_source, kPairedMacro) != nullptr) {
        const std::string paired_define = std::string("#define ") + kPairedMacro + " 1\n";
        CompileProgram(std::string(name) + kPairedSuffix, paired_define, vertex_source, fragment_source);
        if (plain)
            CompileProgram(std::string(name) + kPlainSuffix + kPairedSuffix, plain_define + paired_define,
                           vertex_source, fragment_source);
    }
    return true;
}

bool GraphicsContextGL::CompileProgram(const std::string& name, const std::string& defines,
                                       const char* vertex_source, const char* fragment_source) {
    const std::string prefix = kShaderPrefix + defines;
    const std::string vertex = prefix + vertex_source;
    const std::string fragment = prefix + fragment_source;
    auto shader = std::make_unique<GraphicsShaderGL>(name.c_str());
    // Checked now, linked for good when first drawn.
    if (!shader->InitDeferred(vertex.c_str(), fragment.c_str())) return false;
    AddShader(name, shader.release());
    return true;
}

void GraphicsContextGL::ReadLimits() {
    GLint texture = 0;
    GLint viewport[2] = {};
    GLint block = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &block);
    CHECK_GL_ERROR();
    GLint side = texture;
    for (GLint dim : viewport) {
        if (dim > 0 && dim < side) side = dim;
    }
    max_texture_size_ = side > 0 ? static_cast<unsigned>(side) : 0;
    max_uniform_block_size_ = block > 0 ? static_cast<unsigned>(block) : 0;
}

void GraphicsContextGL::BuildVertexAttrBuffer() {
    glGenBuffers(1, &vertex_buffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kVertices), kVertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glGenBuffers(1, &index_buffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);

    const glm::mat4 identity(1.0f);
    float mvp[48];
    for (int i = 0; i < 3; ++i)
        std::memcpy(mvp + i * 16, glm::value_ptr(identity), 16 * sizeof(float));
    glGenBuffers(1, &mvp_buffer_);
    glBindBuffer(GL_UNIFORM_BUFFER, mvp_buffer_);
    glBufferData(GL_UNIFORM_BUFFER, kMvpSize, mvp, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    const unsigned char zeros[kDefaultUboSize] = {};
    glGenBuffers(1, &default_ubo_);
    glBindBuffer(GL_UNIFORM_BUFFER, default_ubo_);
    glBufferData(GL_UNIFORM_BUFFER, kDefaultUboSize, zeros, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    glGenVertexArrays(1, &vertex_array_);
    glBindVertexArray(vertex_array_);
    glBindBuffer(GL_ARRAY_BUFFER, vertex_buffer_);
    CHECK_GL_ERROR();
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, index_buffer_);
    CHECK_GL_ERROR();
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
    CHECK_GL_ERROR();
    glEnableVertexAttribArray(0);
    CHECK_GL_ERROR();
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                          reinterpret_cast<const void*>(3 * sizeof(float)));
    CHECK_GL_ERROR();
    glEnableVertexAttribArray(1);
    CHECK_GL_ERROR();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void GraphicsContextGL::ReleaseVertexAttrBuffer() {
    if (vertex_array_) glDeleteVertexArrays(1, &vertex_array_);
    if (vertex_buffer_) glDeleteBuffers(1, &vertex_buffer_);
    if (index_buffer_) glDeleteBuffers(1, &index_buffer_);
    if (mvp_buffer_) glDeleteBuffers(1, &mvp_buffer_);
    if (default_ubo_) glDeleteBuffers(1, &default_ubo_);
    vertex_array_ = vertex_buffer_ = index_buffer_ = mvp_buffer_ = default_ubo_ = 0;
}

void GraphicsContextGL::AddUboIndex(int binding) {
    occupied_bindings_.insert(binding);
}

void GraphicsContextGL::RemoveUboIndex(int binding) {
    occupied_bindings_.erase(binding);
}

GraphicsContextGL::GraphicsContextGL() = default;

// The helper threads end here, after every frame step (none runs while the context goes).
GraphicsContextGL::~GraphicsContextGL() = default;

uint8_t* GraphicsContextGL::BandRing(size_t bytes) {
    if (bytes > band_ring_size_) {
        band_ring_.reset();  // the old block goes first: never both at once
        band_ring_.reset(new (std::nothrow) uint8_t[bytes]);
        band_ring_size_ = band_ring_ ? bytes : 0;
    }
    return band_ring_.get();
}

BandWorkers& GraphicsContextGL::band_workers() {
    // Three beside the calling thread: the conversions of an output step take a few milliseconds on one.
    constexpr unsigned kHelpers = 3;
    if (!band_workers_) band_workers_ = std::make_unique<BandWorkers>(kHelpers);
    return *band_workers_;
}

unsigned GraphicsContextGL::band_slots() {
    return band_workers().helpers() + 2;
}

uint8_t* GraphicsContextGL::UploadStaging(size_t bytes) {
    if (bytes > upload_staging_size_) {
        // Default-initialised: a new block is not cleared, every byte used is written by the upload.
        upload_staging_.reset(new (std::nothrow) uint8_t[bytes]);
        upload_staging_size_ = upload_staging_ ? bytes : 0;
    }
    return upload_staging_.get();
}

void GraphicsContextGL::DrawRect(const internal_transform& transform, const internal_vec2& target) {
    if (!vertex_buffer_ || !index_buffer_ || !current_) return;
    const GLuint program = current_->program();

    const std::vector<int>& samplers = current_->sampler_locations();
    for (size_t i = 0; i < samplers.size(); ++i)
        glUniform1i(samplers[i], static_cast<GLint>(i));

    // Scaled first, then rotated (a positive angle turns clockwise in the delivered picture), then moved
    // (y grows downwards in target pixels).
    glm::mat4 model(1.0f);
    model = glm::translate(model, glm::vec3(transform.pos.x, -transform.pos.y, 1.0f));
    model = glm::rotate(model, -transform.rotation, glm::vec3(0.0f, 0.0f, 1.0f));
    model = glm::scale(model, glm::vec3(transform.size.x, transform.size.y, 1.0f));
    const glm::vec3 eye(0.0f, 0.0f, 10.0f);
    const glm::mat4 view = glm::lookAt(eye, eye + glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection =
        glm::ortho(-0.5f * target.x, 0.5f * target.x, -0.5f * target.y, 0.5f * target.y, 0.1f, 100.0f);
    float mvp[48];
    std::memcpy(mvp, glm::value_ptr(model), 16 * sizeof(float));
    std::memcpy(mvp + 16, glm::value_ptr(view), 16 * sizeof(float));
    std::memcpy(mvp + 32, glm::value_ptr(projection), 16 * sizeof(float));
    glBindBuffer(GL_UNIFORM_BUFFER, mvp_buffer_);
    glBufferData(GL_UNIFORM_BUFFER, kMvpSize, mvp, GL_STREAM_DRAW);
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    const int mvp_index = current_->mvp_block_index();
    if (mvp_index >= 0) {
        glUniformBlockBinding(program, static_cast<GLuint>(mvp_index), 0);
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, mvp_buffer_, 0, kMvpSize);
    }

    const std::vector<unsigned>& blocks = current_->buffer_block_indices();
    for (size_t n = 0; n < blocks.size(); ++n) {
        const int binding = static_cast<int>(n) + 1;
        if (occupied_bindings_.count(binding) == 0) {
            glBindBufferRange(GL_UNIFORM_BUFFER, static_cast<GLuint>(binding), default_ubo_, 0,
                              kDefaultUboSize);
        }
        glUniformBlockBinding(program, blocks[n], static_cast<GLuint>(binding));
    }

    CHECK_GL_ERROR();
    glBindVertexArray(vertex_array_);
    CHECK_GL_ERROR();
    glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_INT, nullptr);
    CHECK_GL_ERROR();
    glBindVertexArray(0);
    CHECK_GL_ERROR();
}

bool GraphicsContextGL::PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair) {
    auto* a = static_cast<GraphicsTextureGL*>(first);
    auto* b = static_cast<GraphicsTextureGL*>(second);
    if (!a || !b || a->format() != GRAPHICS_FORMAT_R8 || b->format() != GRAPHICS_FORMAT_R8 ||
        a->width() != b->width() || a->height() != b->height() || a->width() == 0 || a->height() == 0)
        return false;
    const uint64_t first_serial = a->content_serial();
    const uint64_t second_serial = b->content_serial();
    if (first_serial == 0 || second_serial == 0) return false;
    auto* made = static_cast<GraphicsTextureGL*>(pair.texture.get());
    const bool sized = made && made->width() == a->width() && made->height() == a->height();
    if (sized && pair.first == first_serial && pair.second == second_serial) return true;
    const unsigned w = a->width();
    const unsigned h = a->height();
    if (!sized) {
        auto texture = std::make_unique<GraphicsTextureGL>(this, GRAPHICS_FORMAT_RG8, w, h);
        pair.texture.reset();
        if (!texture->Init(true)) return false;  // a render target too, so that it can be read back
        made = texture.get();
        pair.texture = std::move(texture);
    }
    pair.first = pair.second = 0;  // until written

    // Interleaved on the processor: GL hands both planes over as they are stored and takes the pair the same
    // way, copies that cost a fraction of a pass into a two-channel target (Mesa's software rasteriser takes
    // its slow general path for those) and leave the render target as it is. A band of rows at a time,
    // small enough to stay in the cache, so that no copy of whole planes is kept; rows in texture order on
    // both sides. The pair is a render target, so its storage is there from Init.
    const unsigned band_rows =
        static_cast<unsigned>(std::clamp<size_t>(kPairBandBytes / (size_t{w} * 4), 1, h));
    const size_t band_texels = size_t{w} * band_rows;
    pair_planes_.resize(band_texels * 4);
    uint8_t* const first_plane = pair_planes_.data();
    uint8_t* const second_plane = first_plane + band_texels;
    uint8_t* const pairs = second_plane + band_texels;
    GLint unpacked = 0, bound = 0, unpack_alignment = 4, unpack_row_length = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpacked);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack_alignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &unpack_row_length);
    bool read = false;
    {
        const GLuint planes[2] = {static_cast<GLuint>(reinterpret_cast<uintptr_t>(a->native_obj())),
                                  static_cast<GLuint>(reinterpret_cast<uintptr_t>(b->native_obj()))};
        GLPlaneRows rows(planes, 2);
        read = rows.ok();
        if (read) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<uintptr_t>(made->native_obj())));
            for (unsigned first = 0; first < h; first += band_rows) {
                const unsigned count = std::min(band_rows, h - first);
                const size_t texels = size_t{w} * count;
                rows.Read(0, w, first, count, first_plane);
                rows.Read(1, w, first, count, second_plane);
                for (size_t i = 0; i < texels; ++i) {
                    pairs[2 * i] = first_plane[i];
                    pairs[2 * i + 1] = second_plane[i];
                }
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first), static_cast<GLsizei>(w),
                                static_cast<GLsizei>(count), GL_RG, GL_UNSIGNED_BYTE, pairs);
            }
        }
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack_alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, unpack_row_length);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpacked));
    if (!read || CHECK_GL_ERROR() != 0) return false;
    pair.first = first_serial;
    pair.second = second_serial;
    return true;
}

void GraphicsContextGL::DrawOpaqueRect(const internal_transform& transform, const internal_vec2& target) {
    const bool blending = glIsEnabled(GL_BLEND) == GL_TRUE;
    if (blending) glDisable(GL_BLEND);
    DrawRect(transform, target);
    if (blending) glEnable(GL_BLEND);
}
