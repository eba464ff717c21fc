#include "graphics/opengl/gl_i420_on_processor.h"

#include <algorithm>
#include <cstring>

#include "graphics/band_workers.h"
#include "graphics/bgra_from_i420.h"
#include "graphics/logger.h"
#include "graphics/opengl/check_gl_error.h"
#include "graphics/opengl/gl_api.h"
#include "graphics/opengl/gl_plane_rows.h"
#include "graphics/opengl/graphics_context_gl.h"
#include "graphics/opengl/graphics_texture_gl.h"

namespace {

// Bands of the picture converted on the context's band workers (more bands than threads, so that a thread
// the scheduler holds back delays the picture by less).
constexpr unsigned kBands = 16;

GLint Integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLuint NameOf(GraphicsTextureGL* texture) {
    return static_cast<GLuint>(reinterpret_cast<uintptr_t>(texture->native_obj()));
}

bool IsPlane(GraphicsTexture* texture, unsigned width, unsigned height) {
    auto* gl = static_cast<GraphicsTextureGL*>(texture);
    return gl && gl->format() == GRAPHICS_FORMAT_R8 && gl->width() == width && gl->height() == height &&
           gl->native_obj() != nullptr;
}

// The colour texture level 0 of the bound draw framebuffer; 0 for anything else.
GLuint BoundTargetTexture() {
    if (Integer(GL_DRAW_FRAMEBUFFER_BINDING) == 0) return 0;
    GLint type = 0, name = 0, level = -1;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_TEXTURE) return 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
    return level == 0 ? static_cast<GLuint>(name) : 0;
}

// Puts back the 2D texture of the active unit and the pixel buffer bindings on leaving; none bound inside.
class TextureUnitScope {
  public:
    TextureUnitScope()
        : texture_(Integer(GL_TEXTURE_BINDING_2D)),
          pack_(Integer(GL_PIXEL_PACK_BUFFER_BINDING)),
          unpack_(Integer(GL_PIXEL_UNPACK_BUFFER_BINDING)) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    ~TextureUnitScope() {
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture_));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_));
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, static_cast<GLuint>(unpack_));
    }
    TextureUnitScope(const TextureUnitScope&) = delete;
    TextureUnitScope& operator=(const TextureUnitScope&) = delete;

  private:
    const GLint texture_, pack_, unpack_;
};

// Bytes that look like nothing in particular and reach every value: the test picture.
void FillRandom(std::vector<uint8_t>& bytes, uint32_t seed) {
    uint32_t state = seed;
    for (uint8_t& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
}

}  // namespace

size_t GLI420OnProcessor::converted() const {
    return static_cast<size_t>(std::count_if(verdicts_.begin(), verdicts_.end(),
                                             [](const auto& verdict) { return verdict.second; }));
}

bool GLI420OnProcessor::Draw(GraphicsTexture* const planes[3], const std::string& key,
                             const GraphicsContext::I420Draw& draw) {
    auto* y = static_cast<GraphicsTextureGL*>(planes[0]);
    if (!y) return false;
    const unsigned width = y->width();
    const unsigned height = y->height();
    if (width < 2 || height < 2 || width % 2 != 0 || height % 2 != 0 || !IsPlane(y, width, height) ||
        !IsPlane(planes[1], width / 2, height / 2) || !IsPlane(planes[2], width / 2, height / 2))
        return false;
    const GLuint target = BoundTargetTexture();
    if (target == 0) return false;
    const TextureUnitScope scope;
    GLint target_width = 0, target_height = 0;
    glBindTexture(GL_TEXTURE_2D, target);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &target_width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &target_height);
    if (static_cast<unsigned>(target_width) != width || static_cast<unsigned>(target_height) != height)
        return false;

    auto verdict = verdicts_.find(key);
    if (verdict == verdicts_.end()) {
        if (verdicts_.size() >= kMaxVerdicts) verdicts_.clear();
        const bool same = SameAsDraw(width, height, draw);
        verdict = verdicts_.emplace(key, same).first;
        Logger::default_logger()->Info("an I420 picture of %ux%u over the whole target is drawn %s", width,
                                       height, same ? "on the processor" : "by its program");
    }
    if (!verdict->second) return false;
    const GLuint names[3] = {NameOf(y), NameOf(static_cast<GraphicsTextureGL*>(planes[1])),
                             NameOf(static_cast<GraphicsTextureGL*>(planes[2]))};
    GLPlaneRows rows(names, 3);
    if (!rows.ok()) return false;
    glBindTexture(GL_TEXTURE_2D, target);
    const bool uploaded = Upload(rows, width, height);
    return CHECK_GL_ERROR() == 0 && uploaded;
}

bool GLI420OnProcessor::Upload(GLPlaneRows& planes, unsigned width, unsigned height) {
    const unsigned chroma_width = width / 2;
    const size_t row_bytes = size_t{width} * 4;
    auto first_row = [&](unsigned band) { return height * band / kBands; };
    auto chroma_rows = [&](unsigned band) {
        return I420ChromaRows(height, first_row(band), first_row(band + 1));
    };
    unsigned band_rows = 0, band_chroma_rows = 0;
    for (unsigned band = 0; band < kBands; ++band) {
        band_rows = std::max(band_rows, first_row(band + 1) - first_row(band));
        const I420RowRange chroma = chroma_rows(band);
        band_chroma_rows = std::max(band_chroma_rows, chroma.end - chroma.first);
    }
    // A slot holds a band's converted rows, then its luma rows and the U and V rows they weigh.
    const size_t out_bytes = row_bytes * band_rows;
    const size_t luma_bytes = size_t{width} * band_rows;
    const size_t chroma_bytes = size_t{chroma_width} * band_chroma_rows;
    constexpr size_t kLine = 64;  // slots start on cache lines of their own
    const size_t slot_bytes = (out_bytes + luma_bytes + 2 * chroma_bytes + kLine - 1) / kLine * kLine;
    const unsigned slots = context_->band_slots();
    uint8_t* const ring = context_->BandRing(slot_bytes * slots);
    if (!ring) return false;
    auto out = [&](unsigned band) { return ring + band % slots * slot_bytes; };
    auto luma = [&](unsigned band) { return out(band) + out_bytes; };
    auto u = [&](unsigned band) { return luma(band) + luma_bytes; };
    auto v = [&](unsigned band) { return u(band) + chroma_bytes; };
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Three steps per band: this thread reads the band's plane rows into its slot, the helpers convert them
    // into the same slot, and this thread writes the converted band into the texture, in order; it reads
    // ahead while the helpers convert. A slot is read into again only once its last band was written, and
    // so converted too (each slot passes between the helpers and this thread under the band workers' lock,
    // see RunThroughSlots). Rows are in texture order throughout: picture row n is texture row n, and a
    // band's chroma rows are those I420ChromaRows gives, which overlap the next band's by a row or two.
    context_->band_workers().RunThroughSlots(
        kBands, slots,
        [&](unsigned band) {
            const unsigned first = first_row(band);
            const I420RowRange chroma = chroma_rows(band);
            planes.Read(0, width, first, first_row(band + 1) - first, luma(band));
            planes.Read(1, chroma_width, chroma.first, chroma.end - chroma.first, u(band));
            planes.Read(2, chroma_width, chroma.first, chroma.end - chroma.first, v(band));
        },
        [&](unsigned band) {
            BgraFromI420Window(I420Rows{luma(band), width, u(band), chroma_width, v(band), chroma_width},
                               first_row(band), chroma_rows(band).first, width, height, first_row(band),
                               first_row(band + 1), out(band), row_bytes);
        },
        [&](unsigned band) {
            const unsigned first = first_row(band);
            const unsigned end = first_row(band + 1);
            if (end == first) return;
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, static_cast<GLint>(first), static_cast<GLsizei>(width),
                            static_cast<GLsizei>(end - first), GL_BGRA, GL_UNSIGNED_BYTE, out(band));
        });
    return true;
}

bool GLI420OnProcessor::SameAsDraw(unsigned width, unsigned height, const GraphicsContext::I420Draw& draw) {
    std::vector<uint8_t> y(size_t{width} * height), u(size_t{width / 2} * (height / 2)), v(u.size());
    FillRandom(y, 0x9E3779B9u);
    FillRandom(u, 0x85EBCA6Bu);
    FillRandom(v, 0xC2B2AE35u);
    GraphicsTextureGL test_y(context_, GRAPHICS_FORMAT_R8, width, height);
    GraphicsTextureGL test_u(context_, GRAPHICS_FORMAT_R8, width / 2, height / 2);
    GraphicsTextureGL test_v(context_, GRAPHICS_FORMAT_R8, width / 2, height / 2);
    GraphicsTextureGL drawn(context_, GRAPHICS_FORMAT_RGBA, width, height);
    drawn.set_target_layout(GraphicsTextureGL::TargetLayout::kBgra);
    if (!test_y.Init(false) || !test_u.Init(false) || !test_v.Init(false) || !drawn.Init(true)) return false;
    // Texture order as it stands: the planes' rows are the textures' rows.
    test_y.Update(y.data(), width, GraphicsRowOrder::BottomFirst);
    test_u.Update(u.data(), width / 2, GraphicsRowOrder::BottomFirst);
    test_v.Update(v.data(), width / 2, GraphicsRowOrder::BottomFirst);

    const GLint draw_framebuffer = Integer(GL_DRAW_FRAMEBUFFER_BINDING);
    const GLint read_framebuffer = Integer(GL_READ_FRAMEBUFFER_BINDING);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clear[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    const GLint pack_alignment = Integer(GL_PACK_ALIGNMENT);
    std::vector<uint8_t> pixels(size_t{width} * height * 4);
    bool drew = false;
    if (drawn.BindRenderTarget()) {
        glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        GraphicsTexture* const test[3] = {&test_y, &test_u, &test_v};
        drew = draw(test);
        drawn.ReleaseRenderTarget();
        if (drew && drawn.BindReadFrameBuffer()) {
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                         GL_UNSIGNED_BYTE, pixels.data());
        }
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glPixelStorei(GL_PACK_ALIGNMENT, pack_alignment);
    if (!drew || CHECK_GL_ERROR() != 0) return false;
    std::vector<uint8_t> converted(pixels.size());
    BgraFromI420Rows(I420Rows{y.data(), width, u.data(), width / 2, v.data(), width / 2}, width, height, 0,
                     height, converted.data(), size_t{width} * 4);
    return converted == pixels;
}
