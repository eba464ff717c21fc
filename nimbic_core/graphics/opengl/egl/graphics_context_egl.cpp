/*
 * Creates one headless desktop OpenGL context and lends it to one thread at a time. Build opens a
 * display, creates the context and then sets up the programs and shared objects with it bound.
 * Later GL work brackets itself with BindContext and UnbindContext, and bind_mutex_ stays locked
 * in between. The destructor binds once more to delete the GL objects before the context goes.
 */
#include "graphics/opengl/egl/graphics_context_egl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

#include "graphics/logger.h"
#include "graphics/mutex_locker.h"
#include "graphics/opengl/gl_context_binding.h"

namespace {

// Matches whole names in the space-separated list, since one name can be the beginning of another.
// Looking for EGL_EXT_device in "EGL_EXT_device_base EGL_EXT_device", the hit at 0 is rejected
// because '_' follows, and the one at 20 is accepted.
bool HasExtension(const char* extensions, const char* name) {
    if (!extensions) return false;
    const size_t length = std::strlen(name);
    for (const char* p = extensions; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool starts = p == extensions || p[-1] == ' ';
        const bool ends = p[length] == ' ' || p[length] == '\0';
        if (starts && ends) return true;
    }
    return false;
}

// EGL's current-API choice is per thread and starts as OpenGL ES: every thread that touches the
// context selects desktop OpenGL first.
void BindOpenGLApi() {
    thread_local bool bound = false;
    // Only success is remembered; after a failure the thread tries again on its next call.
    if (!bound) bound = eglBindAPI(EGL_OPENGL_API) == EGL_TRUE;
}

EGLDisplay InitializedDisplay(EGLDisplay display) {
    if (display == EGL_NO_DISPLAY) return EGL_NO_DISPLAY;
    return eglInitialize(display, nullptr, nullptr) ? display : EGL_NO_DISPLAY;
}

// A display without a window system: Mesa's surfaceless platform, else the first EGL device that
// initialises, else the default display.
EGLDisplay OpenDisplay() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto get_platform_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    // eglGetProcAddress may return a pointer even for an unsupported function, so the extension
    // string decides as well. That string can be null, which HasExtension takes as no extensions.
    if (get_platform_display && HasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = InitializedDisplay(
            get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr));
        if (display != EGL_NO_DISPLAY) return display;
    }
    auto query_devices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    if (get_platform_display && query_devices && HasExtension(client, "EGL_EXT_platform_device")) {
        EGLDeviceEXT devices[8];
        EGLint count = 0;
        if (query_devices(8, devices, &count)) {
            for (EGLint i = 0; i < count; ++i) {
                EGLDisplay display =
                    InitializedDisplay(get_platform_display(EGL_PLATFORM_DEVICE_EXT, devices[i], nullptr));
                if (display != EGL_NO_DISPLAY) return display;
            }
        }
    }
    return InitializedDisplay(eglGetDisplay(EGL_DEFAULT_DISPLAY));
}

}  // namespace

GraphicsContextEGL::GraphicsContextEGL(const EglContextOptions& options) : options_(options) {}

GraphicsContextEGL::~GraphicsContextEGL() {
    if (!context_) return;
    {
        // This scope ends the binding and the lock before the context is destroyed; EGL would
        // defer the destruction of a context that is still current.
        MutexLocker<GraphicsContextImpl> lock(this);
        GLContextBinding binding(this);
        if (binding.ok()) {
            ReleaseShader();
            ReleaseVertexAttrBuffer();
            texture_recycler().Clear();
        }
    }
    // The display stays initialised: EGL shares one display per platform within the process, and another
    // device may still use it.
    eglDestroyContext(display_, context_);
    if (surface_) eglDestroySurface(display_, surface_);
}

bool GraphicsContextEGL::CreateContext() {
    BindOpenGLApi();
    EGLDisplay display = OpenDisplay();
    if (display == EGL_NO_DISPLAY) {
        Logger::default_logger()->Error("Failed to create pixel format");
        return false;
    }
    const bool surfaceless =
        HasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context");
    // Pbuffer support is requested in every case, because the fallback surface below is created
    // from this same config.
    const EGLint config_attributes[] = {
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE,
    };
    EGLConfig config = nullptr;
    EGLint configs = 0;
    if (!eglChooseConfig(display, config_attributes, &config, 1, &configs) || configs < 1) {
        Logger::default_logger()->Error("Failed to create pixel format");
        return false;
    }
    const EGLint context_attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,
        options_.major_version,
        EGL_CONTEXT_MINOR_VERSION,
        options_.minor_version,
        EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
        EGL_NONE,
    };
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attributes);
    if (context == EGL_NO_CONTEXT) {
        Logger::default_logger()->Error("Failed to create context");
        return false;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    // Without the surfaceless extension eglMakeCurrent needs a real surface, so a 1x1 pbuffer
    // serves as one.
    if (!surfaceless) {
        const EGLint pbuffer_attributes[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        surface = eglCreatePbufferSurface(display, config, pbuffer_attributes);
        if (surface == EGL_NO_SURFACE) {
            eglDestroyContext(display, context);
            Logger::default_logger()->Error("Failed to create context");
            return false;
        }
    }
    // The members are set only after every step has succeeded, so a failure leaves context_ null
    // and available() false.
    display_ = display;
    surface_ = surface == EGL_NO_SURFACE ? nullptr : surface;
    context_ = context;
    return true;
}

bool GraphicsContextEGL::Build() {
    if (context_) return true;
    if (!CreateContext()) return false;
    MutexLocker<GraphicsContextImpl> lock(this);  // lock order: the engine lock, then the platform context
    GLContextBinding binding(this);
    if (!binding.ok()) return false;
    // Presenting never waits for a display (only a pbuffer has a swap interval at all).
    if (surface_) eglSwapInterval(display_, 0);
    ReadLimits();
    BuildShader();
    BuildVertexAttrBuffer();
    return true;
}

int GraphicsContextEGL::BindContext() {
    if (!context_) return -1;
    // Must come before the query below, which answers for the API currently selected on this
    // thread.
    BindOpenGLApi();
    // A nested bind takes no lock and must not be unbound: the outer binding on this thread
    // already holds bind_mutex_, which is not recursive.
    if (eglGetCurrentContext() == context_) return 0;
    // Waits until another thread has unbound, since a context can be current on only one thread at
    // a time.
    bind_mutex_.lock();
    EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (!eglMakeCurrent(display_, surface, surface, context_)) {
        // A result of -1 leaves nothing locked, so the caller must not unbind.
        bind_mutex_.unlock();
        Logger::default_logger()->Error("eglMakeCurrent failed: 0x%x", static_cast<unsigned>(eglGetError()));
        return -1;
    }
    return 1;
}

void GraphicsContextEGL::UnbindContext() {
    // Released before the unlock; in the other order a waiting thread could try to make the
    // context current while it still belongs to this one.
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    bind_mutex_.unlock();
}
