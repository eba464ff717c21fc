#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graphics/graphics_context_impl.h"
#include "graphics/opengl/gl_i420_on_processor.h"
#include "graphics/opengl/gl_texture_recycler.h"

class BandWorkers;
class GraphicsShaderGL;

// The OpenGL form of the engine context: the GL objects every draw shares (unit quad, index list, vertex
// array, the mvp uniform buffer and a 256-byte zero uniform buffer), the built-in programs of glsl_src,
// the current program and one textured rectangle per DrawRect.
//
// Shader interface of every program drawn here: attributes a_pos (0) and a_tex_coord (1); block mvp
// (model, view, projection) at binding 0; samplers u_tex0..u_tex3 on texture units 0..3; blocks
// u_buf0..u_buf9 at binding points 1..10. Both lists stop at their first gap. A block whose binding point
// no constant buffer occupies reads the zero buffer.
//
// BindContext protocol (implemented by the platform subclass): -1 the context cannot be made current (no
// GL call may follow); 0 already current on this thread (do GL work, do not unbind); 1 made current by
// this call (do GL work, then UnbindContext). Operations of this class other than BindContext need the
// context current and the engine lock held by the caller; none locks by itself.
class GraphicsContextGL : public GraphicsContextImpl {
  public:
    GraphicsContextGL();
    ~GraphicsContextGL() override;

    bool BindShader(const char* name) override;
    void UnbindShader() override;
    void SetViewPort(unsigned x, unsigned y, unsigned width, unsigned height) override;
    void DrawRect(const internal_transform& transform, const internal_vec2& target) override;
    void DrawOpaqueRect(const internal_transform& transform, const internal_vec2& target) override;
    bool PairPlanes(GraphicsTexture* first, GraphicsTexture* second, GraphicsPlanePair& pair) override;
    bool DrawI420OnProcessor(GraphicsTexture* const planes[3], const std::string& key,
                             const I420Draw& draw) override {
        return i420_on_processor_.Draw(planes, key, draw);
    }
    // Compiles the six built-in programs with the prefix "#version 150\n#define MACOSX\n"; a program that
    // fails is logged and skipped.
    void BuildShader() override;
    // Puts kShaderPrefix before both sources, compiles and links them and registers the program under
    // `name` (the first program registered under a name stays); both sources non-null. False when the
    // program did not link. A fragment source that names kPlainMacro also gets a program `name` +
    // kPlainSuffix, built with that macro defined: a variant that leaves out work its caller knows to be an
    // identity (a slice whose colour adjustments are all neutral), for the same picture.
    bool CompileShader(const char* name, const char* vertex_source, const char* fragment_source);

    virtual int BindContext() = 0;
    virtual void UnbindContext() = 0;

    void BuildVertexAttrBuffer();
    void ReleaseVertexAttrBuffer();
    // Reads the GL limits below (context current); beyond them Mesa fails or aborts.
    void ReadLimits();
    // The largest side of a texture that can also be a render target; 0 before ReadLimits.
    unsigned max_texture_size() const { return max_texture_size_; }
    // The largest uniform block in bytes; 0 before ReadLimits.
    unsigned max_uniform_block_size() const { return max_uniform_block_size_; }

    // Binding points claimed by constant buffers between their Bind and Unbind.
    void AddUboIndex(int binding);
    void RemoveUboIndex(int binding);

    // Staging memory of at least `bytes` for a picture upload, valid until the next call; its content is
    // left as it is (never zero-filled: the caller overwrites what it uses). It keeps the largest size
    // asked for, so a stream of pictures of one size allocates once. Null when memory runs out. Needs the
    // engine lock only.
    uint8_t* UploadStaging(size_t bytes);
    // The ring of band slots for the processor-side work of one frame step (a scene read back and converted
    // band by band, a picture converted band by band before its upload): at least `bytes`, valid until the
    // next call. Its users take turns under the engine lock and none keeps anything in it past its own step,
    // so one ring serves them all; it keeps the largest size asked for. Content left as it is; null when
    // memory runs out. Needs the engine lock only.
    uint8_t* BandRing(size_t bytes);
    // The slots of that ring: one per thread converting (the helpers and the caller), and one more, so that
    // a band that ended ahead of its turn waits in its slot without holding up a thread. Needs the engine
    // lock.
    unsigned band_slots();
    // The helper threads of that work (see BandWorkers), made at the first call; needs the engine lock.
    BandWorkers& band_workers();
    // Released picture textures kept for reuse; needs the engine lock and the context current.
    GLTextureRecycler& texture_recycler() { return texture_recycler_; }
    // The processor-side draw of I420 pictures; needs the engine lock.
    const GLI420OnProcessor& i420_on_processor() const { return i420_on_processor_; }

    static constexpr const char* kShaderPrefix = "#version 150\n#define MACOSX\n";
    static constexpr const char* kPlainMacro = "PLAIN_VARIANT";
    static constexpr const char* kPlainSuffix = "_plain";
    // A fragment source that names kPairedMacro also gets `name` + kPairedSuffix (and, with a plain variant,
    // `name` + kPlainSuffix + kPairedSuffix) built with it defined: it reads the two planes it otherwise
    // takes on units 1 and 2 as one two-byte texture on unit 1 (PairPlanes), for the same picture.
    static constexpr const char* kPairedMacro = "PAIRED_CHROMA";
    static constexpr const char* kPairedSuffix = kPairedProgramSuffix;

  private:
    bool CompileProgram(const std::string& name, const std::string& defines, const char* vertex_source,
                        const char* fragment_source);

    unsigned vertex_buffer_ = 0;
    unsigned index_buffer_ = 0;
    unsigned mvp_buffer_ = 0;
    unsigned vertex_array_ = 0;
    unsigned default_ubo_ = 0;
    // Written by ReadLimits while the context is built, before other threads use it; read-only afterwards.
    unsigned max_texture_size_ = 0;
    unsigned max_uniform_block_size_ = 0;
    GraphicsShaderGL* current_ = nullptr;        // not owned; guarded by the engine lock
    std::set<int> occupied_bindings_;            // guarded by the engine lock
    std::unique_ptr<uint8_t[]> upload_staging_;  // guarded by the engine lock
    size_t upload_staging_size_ = 0;             // guarded by the engine lock
    std::unique_ptr<uint8_t[]> band_ring_;       // guarded by the engine lock
    size_t band_ring_size_ = 0;                  // guarded by the engine lock
    std::unique_ptr<BandWorkers> band_workers_;  // guarded by the engine lock
    std::vector<uint8_t> pair_planes_;           // PairPlanes' band of both planes and pairs; engine lock
    GLTextureRecycler texture_recycler_;         // guarded by the engine lock
    GLI420OnProcessor i420_on_processor_{this};  // guarded by the engine lock
};
