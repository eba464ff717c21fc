#include "nimbic_plugin/nimbic_plugin_api.h"

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <EGL/egl.h>
#include <GL/glcorearb.h>

#include <cstdint>
#include <exception>
#include <string>

#include "embedder/log.h"
#include "nimbic_plugin.h"
#include "toolkit_teture_bridge.h"

namespace {

void logFailure(const char* what) noexcept {
    try {
        embedder::logMessage(embedder::LogLevel::Error, std::string("nimbic: ") + what);
    } catch (...) {
    }
}

// Reads the picture bound for reading back through a pack buffer of its own and publishes it.
void readBackAndPublish(ToolkitTetureBridge* bridge, GLuint texture) {
    GLint width = 0;
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);  // the previous binding is not restored
    if (width <= 0 || height <= 0) return;
    const std::int64_t rowBytes = static_cast<std::int64_t>(width) * 4;
    const std::int64_t size = rowBytes * height;

    GLuint pack = 0;
    glGenBuffers(1, &pack);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
    glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(size), nullptr, GL_STREAM_READ);
    // The frame buffer holds BGRA-ordered colour, so RGBA bytes arrive as B, G, R, A, bottom row first.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Mapping waits for the read to finish.
    const void* mapped =
        glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(size), GL_MAP_READ_BIT);
    if (mapped) {
        bridge->markFrameAvaliableRaw(static_cast<const std::uint8_t*>(mapped), size, width, height,
                                      static_cast<int>(rowBytes));
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &pack);
}

}  // namespace

extern "C" {

void NimbicPluginRegister(embedder::PluginRegistrar* registrar) noexcept {
    if (!registrar) return;
    try {
        NimbicPlugin::registerWith(*registrar);
    } catch (const std::exception& error) {
        logFailure(error.what());
    } catch (...) {
        logFailure("registration failed");
    }
}

void NimbicPluginCApiSetTexture(void* user, void* texture) noexcept {
    // Without a current context there is nothing to read; this entry never makes one current itself.
    if (!user || eglGetCurrentContext() == EGL_NO_CONTEXT) return;
    const auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(texture) & 0xffffffffu);
    try {
        readBackAndPublish(static_cast<ToolkitTetureBridge*>(user), name);
    } catch (const std::exception& error) {
        logFailure(error.what());
    } catch (...) {
        logFailure("publishing a frame failed");
    }
}
}
