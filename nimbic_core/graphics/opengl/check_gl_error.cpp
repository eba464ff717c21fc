/*
 * Reports one pending GL error as a warning and returns its code. glGetError clears only the flag
 * it returns, so further errors may surface at a later check. A code without a name here is logged
 * with an empty name but still returned.
 */
#include "graphics/opengl/check_gl_error.h"

#include "graphics/logger.h"
#include "graphics/opengl/gl_api.h"

namespace {

const char* ErrorName(GLenum error) {
    switch (error) {
        case GL_INVALID_ENUM:
            return "INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "INVALID_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "OUT_OF_MEMORY";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "INVALID_FRAMEBUFFER_OPERATION";
        default:
            return "";
    }
}

}  // namespace

unsigned CheckGLError(const char* file, int line) {
    const GLenum error = glGetError();
    if (error == GL_NO_ERROR) return 0;
    Logger::default_logger()->Warn("%s | %s (%d)", ErrorName(error), file, line);
    return error;
}
