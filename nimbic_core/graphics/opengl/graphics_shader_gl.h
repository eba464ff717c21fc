#pragma once

#include <string>
#include <vector>

#include "graphics/graphics_shader.h"

// One linked GL program, owned by the context's shader registry. Every operation, the destructor included,
// issues GL calls on the calling thread and needs the engine GL context current there: the registry
// creates and deletes programs only while the context is bound (BuildShader, AddShader, the teardown).
class GraphicsShaderGL : public GraphicsShader {
  public:
    explicit GraphicsShaderGL(const char* name) : name_(name ? name : "") {}
    ~GraphicsShaderGL() override;

    // Compiles and links; a_pos, a_tex_coord and FragColor are bound to locations 0, 1 and 0 before
    // linking. True when the program linked; compile and link failures are logged.
    bool Init(const char* vertex_source, const char* fragment_source);
    // Init, then drops the linked program and keeps the sources: the first Bind links it again. A linked
    // program holds its compiled form in the driver (on llvmpipe about a megabyte each), and most programs of
    // a bundle are never drawn by one process. True when the program linked.
    bool InitDeferred(const char* vertex_source, const char* fragment_source);
    // glUseProgram, linking a deferred program first; false while no program is linked (or it fails to
    // link again, which is logged once).
    bool Bind() override;
    // -1 while no program is linked or when the program lacks the name.
    int GetUniformLocation(const char* name) const;
    int GetUniformBlockIndex(const char* name) const;

    unsigned program() const { return program_; }
    const std::string& name() const { return name_; }

    // The shader interface as found once after linking (see GraphicsContextGL): locations of u_tex0..
    // u_tex3 up to the first missing, the block index of mvp (-1: none), block indices of u_buf0..u_buf9
    // up to the first missing. Empty / -1 while no program is linked.
    static constexpr int kMaxSamplers = 4;
    static constexpr int kMaxBlocks = 10;
    const std::vector<int>& sampler_locations() const { return sampler_locations_; }
    int mvp_block_index() const { return mvp_block_index_; }
    const std::vector<unsigned>& buffer_block_indices() const { return buffer_block_indices_; }

  private:
    void FindInterface();

    const std::string name_;
    unsigned program_ = 0;
    // The sources of a deferred program until its first Bind.
    std::string deferred_vertex_;
    std::string deferred_fragment_;
    std::vector<int> sampler_locations_;
    int mvp_block_index_ = -1;
    std::vector<unsigned> buffer_block_indices_;
};
