/*
 * Builds a GL program from two sources, records where its samplers and uniform blocks sit, and
 * makes it current. Init does all of this at once; InitDeferred uses Init as a trial, throws the
 * program away and leaves the rebuild to Bind. After InitDeferred the recorded interface is
 * therefore empty until the first Bind, so callers must bind before they read it.
 */
#include "graphics/opengl/graphics_shader_gl.h"

#include <vector>

#include "graphics/logger.h"
#include "graphics/opengl/gl_api.h"

namespace {

std::string ShaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // GL counts the terminating zero in the length, so 1 means an empty log.
    if (length <= 1) return {};
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetShaderInfoLog(shader, length, nullptr, log.data());
    return log.data();
}

std::string ProgramLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return {};
    std::vector<char> log(static_cast<size_t>(length) + 1, '\0');
    glGetProgramInfoLog(program, length, nullptr, log.data());
    return log.data();
}

bool Compile(GLuint shader, const char* source) {
    // The null length array makes GL read up to the terminating zero.
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

}  // namespace

GraphicsShaderGL::~GraphicsShaderGL() {
    if (program_) glDeleteProgram(program_);
}

bool GraphicsShaderGL::Init(const char* vertex_source, const char* fragment_source) {
    if (!vertex_source || !fragment_source) return false;
    const GLuint vs = glCreateShader(GL_VERTEX_SHADER);
    const GLuint fs = glCreateShader(GL_FRAGMENT_SHADER);
    bool linked = false;
    if (!Compile(vs, vertex_source)) {
        const std::string log = ShaderLog(vs);
        if (!log.empty()) Logger::default_logger()->Error("Error compiling vertex shader:%s\n", log.c_str());
    } else if (!Compile(fs, fragment_source)) {
        const std::string log = ShaderLog(fs);
        if (!log.empty())
            Logger::default_logger()->Error("Error compiling fragment shader:%s\n", log.c_str());
    } else {
        program_ = glCreateProgram();
        glAttachShader(program_, vs);
        glAttachShader(program_, fs);
        // GLSL 1.50 has no layout locations: fix them here, the vertex array assumes 0 and 1.
        glBindAttribLocation(program_, 0, "a_pos");
        glBindAttribLocation(program_, 1, "a_tex_coord");
        glBindFragDataLocation(program_, 0, "FragColor");
        // Attribute and output locations take effect only at a link, so they have to be set before
        // this call.
        glLinkProgram(program_);
        GLint status = GL_FALSE;
        glGetProgramiv(program_, GL_LINK_STATUS, &status);
        linked = status == GL_TRUE;
        if (!linked) {
            Logger::default_logger()->Error("CreateProgram linked error");
            const std::string log = ProgramLog(program_);
            if (!log.empty()) Logger::default_logger()->Error("Error linking program:%s\n", log.c_str());
            glDeleteProgram(program_);
            program_ = 0;
        } else {
            // GL only marks an attached shader for deletion; detaching lets the deletes below free
            // both at once. The linked program no longer needs them.
            glDetachShader(program_, vs);
            glDetachShader(program_, fs);
            FindInterface();
        }
    }
    glDeleteShader(vs);
    glDeleteShader(fs);
    return linked;
}

// Runs after each successful link, since locations and indices belong to that one program.
void GraphicsShaderGL::FindInterface() {
    sampler_locations_.clear();
    buffer_block_indices_.clear();
    for (int i = 0; i < kMaxSamplers; ++i) {
        const std::string name = "u_tex" + std::to_string(i);
        const int location = GetUniformLocation(name.c_str());
        // Stopping at the first gap keeps list position equal to the number in the name: with
        // u_tex0 and u_tex2 but no u_tex1, only u_tex0 is recorded. A sampler the linker dropped
        // as unused counts as missing too.
        if (location < 0) break;
        sampler_locations_.push_back(location);
    }
    mvp_block_index_ = GetUniformBlockIndex("mvp");
    for (int n = 0; n < kMaxBlocks; ++n) {
        const std::string name = "u_buf" + std::to_string(n);
        const int index = GetUniformBlockIndex(name.c_str());
        if (index < 0) break;
        buffer_block_indices_.push_back(static_cast<unsigned>(index));
    }
}

bool GraphicsShaderGL::InitDeferred(const char* vertex_source, const char* fragment_source) {
    if (!Init(vertex_source, fragment_source)) return false;
    glDeleteProgram(program_);
    program_ = 0;
    // These values describe the program just deleted; Init finds them again when Bind relinks.
    sampler_locations_.clear();
    buffer_block_indices_.clear();
    mvp_block_index_ = -1;
    // Stored only after the trial link succeeded, because a non-empty vertex source is what tells
    // Bind to link.
    deferred_vertex_ = vertex_source;
    deferred_fragment_ = fragment_source;
    return true;
}

bool GraphicsShaderGL::Bind() {
    if (!program_ && !deferred_vertex_.empty()) {
        // The sources are moved out before linking, so a failed relink is not tried again: the
        // next Bind finds none and returns false.
        const std::string vertex = std::move(deferred_vertex_);
        const std::string fragment = std::move(deferred_fragment_);
        // A moved-from string may hold anything, and the test above relies on it being empty.
        deferred_vertex_.clear();
        deferred_fragment_.clear();
        if (!Init(vertex.c_str(), fragment.c_str()))
            Logger::default_logger()->Error("program %s linked before but not now", name_.c_str());
    }
    if (!program_) return false;
    glUseProgram(program_);
    return true;
}

int GraphicsShaderGL::GetUniformLocation(const char* name) const {
    if (!program_) return -1;
    return glGetUniformLocation(program_, name);
}

int GraphicsShaderGL::GetUniformBlockIndex(const char* name) const {
    if (!program_) return -1;
    const GLuint index = glGetUniformBlockIndex(program_, name);
    // GL reports a missing block as the largest unsigned value; callers test for a negative number
    // instead.
    return index == GL_INVALID_INDEX ? -1 : static_cast<int>(index);
}
