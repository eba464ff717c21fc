/*
 * Each library call a test makes goes through a pointer that Bind looks up by name, so nothing
 * links against the library. DeviceEnvironment installs the log handler, creates the device and
 * records the outcome in g_created, which the fixture checks before each test. A rendered frame
 * travels from the library through OnFrame into g_frames, where RenderNv12 or the test picks it
 * up. Log lines gather in g_log under a mutex and stay for the whole run, while g_frames has no
 * lock and is emptied before each test.
 */
#pragma once

// The harness of the C-interface programs: libnimbic_export.so opened with dlopen from the program's own
// folder and every function bound by name, as the UI's binding tables do; a process-wide device created
// once; an NV12 sink that copies what a raw output delivers; a fixture that makes textures, items and
// single export-style frames. Runs on the machine's EGL (Mesa's software renderer under scripts/test.sh).
// Included by one source file per program.

#include <GL/gl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

using PresentCallback = void (*)(void*, void*);
using DrawFunction = void (*)(void*);
using RawFrameCallback = void (*)(const uint8_t*, int32_t, const uint8_t*, int32_t, uint32_t, uint32_t,
                                  int64_t);
using LogHandler = void (*)(int, const char*, va_list, void*);

// The library, opened once for the program.
void* Library() {
    // The static runs its initialiser once, so a failed dlopen is remembered as null and not tried
    // again.
    static void* library = [] {
        char exe[4096] = {};
        // readlink writes no terminator, so the string is built from the returned length. A
        // program at /a/b/test gives the folder /a/b; if the call fails the folder is empty and
        // the library is looked for in the root directory.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
        dir = dir.substr(0, dir.rfind('/'));
        // RTLD_NOW makes an unresolved symbol fail here rather than at its first call. RTLD_LOCAL
        // keeps the exports out of global lookup, so they are reached through this handle.
        return dlopen((dir + "/libnimbic_export.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    }();
    return library;
}

// Binds one exported function by name, as the UI's binding tables do.
template <class F>
F Bind(const char* name) {
    // A missing name fails the running test but does not stop it: the caller gets null and must
    // not call it.
    void* symbol = Library() ? dlsym(Library(), name) : nullptr;
    if (!symbol) ADD_FAILURE() << "missing export " << name;
    return reinterpret_cast<F>(symbol);
}

// NB_FN(bool, createGsDevice, void) declares the constant pointer createGsDevice and binds it to
// the export of that name. It works both as a local variable and as a member with an initialiser.
// No compiler or linker compares the types with the library, so a changed signature must be
// changed here by hand.
#define NB_FN(ret, name, ...) ret (*const name)(__VA_ARGS__) = Bind<ret (*)(__VA_ARGS__)>(#name)

// Every line the media core logs, formatted, with its exported level.
struct LogLines {
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> lines;

    // Static, so that it fits a plain callback; `user` carries the object. Text beyond 4095
    // characters is cut, and formatting happens before the lock is taken.
    static void Handler(int level, const char* fmt, va_list args, void* user) {
        char text[4096];
        vsnprintf(text, sizeof(text), fmt, args);
        auto* self = static_cast<LogLines*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->lines.emplace_back(level, text);
    }
    // Tests take the count before and after a call to learn how many lines it logged.
    size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return lines.size();
    }
    // The level must match exactly, the text only as a substring. The search covers all lines so
    // far, so a match may stem from an earlier test.
    bool Has(int level, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& line : lines) {
            if (line.first == level && line.second.find(text) != std::string::npos) return true;
        }
        return false;
    }
};

LogLines g_log;
bool g_created = false;
// The device pointer right after the first creation, kept to show that a second createGsDevice
// leaves it unchanged.
void* g_device_after_first = nullptr;

// The process-wide device, created once before every test and destroyed after the last.
class DeviceEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        ASSERT_NE(Library(), nullptr) << dlerror();
        NB_FN(void*, nb_set_log_handle, LogHandler, void*);
        NB_FN(bool, createGsDevice, void);
        NB_FN(bool, gsDeviceInitThreadContext, void);
        // Installed before the device is created, because a test looks for lines logged during
        // creation.
        nb_set_log_handle(&LogLines::Handler, &g_log);
        g_created = createGsDevice();
        // dlsym gives the address of the exported variable, hence one more dereference to reach
        // the device.
        auto** device = static_cast<void**>(dlsym(Library(), "app_default_device"));
        g_device_after_first = device ? *device : nullptr;
        // The context belongs to the calling thread; a test that renders on another thread must
        // initialise one there.
        if (g_created) gsDeviceInitThreadContext();
    }
    void TearDown() override {
        NB_FN(void, gsDeviceUninitThreadContext, void);
        NB_FN(void, destroyGsDevice, void);
        NB_FN(void*, nb_set_log_handle, LogHandler, void*);
        gsDeviceUninitThreadContext();
        destroyGsDevice();
        // Removed last, so that lines logged while the device goes down are still collected.
        nb_set_log_handle(nullptr, nullptr);
    }
};

// The variable exists to register the environment during static initialisation, before the tests
// run. GoogleTest owns the object and deletes it.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new DeviceEnvironment);

// Bound functions used by several tests.
struct Api {
    // These initialisers run for every Api object, and the fixture holds one per test, so one
    // missing export fails every test built on the fixture.
    NB_FN(bool, createGsDevice, void);
    NB_FN(bool, gsDeviceAddShader, const char*, const char*, const char*);
    NB_FN(void, gsDeviceHandleFilter, void);
    // Takes the timestamp handed to the callback and a frame count; a count of 0 draws the scenes
    // but delivers nothing.
    NB_FN(void, gsDeviceOutputFrame, uint64_t, uint32_t);
    NB_FN(void, gsDeviceDrawDisplay, void);
    NB_FN(void, gsDeviceEnter, void);
    NB_FN(void, gsDeviceLeave, void);
    NB_FN(void, gsViewSetDrawFunction, DrawFunction);
    NB_FN(void*, createGsView, uint32_t, uint32_t, PresentCallback, void*);
    NB_FN(void*, createGsViewForNativeWindow, int32_t, int32_t, void*);
    NB_FN(void, destroyGsView, void*);
    NB_FN(void, gsViewGetSize, void*, uint32_t*, uint32_t*);
    NB_FN(void, gsViewSetSize, void*, uint32_t, uint32_t);
    NB_FN(void, gsViewSetPreviewPadding, void*, float);
    NB_FN(void, gsViewSetBackground, void*, float, float, float, float);
    NB_FN(void, gsViewAttach, void*);
    NB_FN(void, gsViewDetach, void*);
    NB_FN(void, gsViewSetScene, void*, void*);
    // The returned scene carries its own reference, which the caller gives back with
    // destroyGsScene. Items from gsSceneGetItems and the texture from gsFilterGetOutputTexture are
    // released likewise.
    NB_FN(void*, gsViewGetScene, void*);
    NB_FN(float, gsViewGetPreviewScale, void*);
    NB_FN(void, gsViewGetPreviewOffset, void*, float*, float*);
    NB_FN(void, gsViewSetClampX, void*, float);
    NB_FN(float, gsViewGetClampX, void*);
    NB_FN(void, gsViewDrawScene, void*, uint32_t, uint32_t);
    NB_FN(void, gsViewSetUserScale, void*, float);
    NB_FN(void*, createGsScene, uint32_t, uint32_t);
    NB_FN(void, destroyGsScene, void*);
    NB_FN(void, gsSceneGetSize, void*, uint32_t*, uint32_t*);
    NB_FN(void, gsSceneAddItem, void*, void*);
    NB_FN(void, gsSceneRemoveItem, void*, void*);
    NB_FN(void, gsSceneSortItem, void*);
    NB_FN(uint32_t, gsSceneItemCount, void*);
    NB_FN(uint32_t, gsSceneGetItems, void*, void**, uint32_t);
    NB_FN(void*, createGsItem, float, float);
    NB_FN(void, destroyGsItem, void*);
    NB_FN(void, gsItemSetPos, void*, float, float);
    NB_FN(void, gsItemSetZValue, void*, int32_t);
    NB_FN(int32_t, gsItemGetZValue, void*);
    NB_FN(void, gsItemSetVisible, void*, bool);
    NB_FN(bool, gsItemIsVisible, void*);
    NB_FN(void, gsItemSetSelected, void*, bool);
    NB_FN(bool, gsItemIsSelected, void*);
    NB_FN(void, gsItemSetKeepAspect, void*, bool);
    NB_FN(void, gsItemSetShader, void*, const char*);
    NB_FN(void, gsItemSetTexture, void*, void* const*);
    NB_FN(void, gsItemSetConstantBuffer, void*, void*);
    NB_FN(void, gsItemSetCropSize, void*, float, float);
    NB_FN(void, gsItemDisableDraw, void*);
    NB_FN(void*, createGsTexture, const uint8_t*, uint32_t, int, uint32_t, uint32_t);
    NB_FN(void, destroyGsTexture, void*);
    NB_FN(bool, gsTextureBindShaderResource, void*, int32_t);
    NB_FN(void, gsTextureUnbindShaderResource, void*);
    NB_FN(bool, gsContextBindShader, const char*);
    NB_FN(void, gsContextUnbindShader, void);
    NB_FN(void, gsContextSetViewport, uint32_t, uint32_t);
    NB_FN(void, gsContextDrawRect, float, float, float, float, float, float, float);
    NB_FN(void*, createGsConstantBuffer, uint32_t);
    NB_FN(void, destroyGsConstantBuffer, void*);
    NB_FN(void, gsConstantBufferUpdate, void*, const void*, uint32_t);
    NB_FN(void*, createGsFilter, uint32_t, uint32_t);
    NB_FN(void, destroyGsFilter, void*);
    NB_FN(void, gsFilterAttach, void*);
    NB_FN(void, gsFilterDetach, void*);
    NB_FN(void, gsFilterSetGsItem, void*, void*);
    NB_FN(void*, gsFilterGetOutputTexture, void*);
    NB_FN(void*, createGsOutputRaw, void*, uint32_t, uint32_t);
    NB_FN(void, destroyGsOutputRaw, void*);
    NB_FN(bool, gsOutputRawStart, void*, RawFrameCallback);
    NB_FN(void, gsOutputRawStop, void*);
};

// Copies of the NV12 frames a raw output delivered.
struct Nv12 {
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride_y = 0;
    int32_t stride_uv = 0;
    int64_t pts = 0;
    std::vector<uint8_t> y;
    std::vector<uint8_t> uv;

    uint8_t Y(uint32_t row, uint32_t col) const { return y[row * static_cast<uint32_t>(stride_y) + col]; }
    // Row and column count chroma samples, so the pixel at (32, 32) has its chroma at (16, 16).
    // With a stride of 64, U(1, 3) is byte 70 and V(1, 3) byte 71.
    uint8_t U(uint32_t row, uint32_t col) const {
        return uv[row * static_cast<uint32_t>(stride_uv) + col * 2];
    }
    uint8_t V(uint32_t row, uint32_t col) const {
        return uv[row * static_cast<uint32_t>(stride_uv) + col * 2 + 1];
    }
};

// Filled on whichever thread steps the output, so a test must join that thread before reading.
std::vector<Nv12> g_frames;

void OnFrame(const uint8_t* data_y, int32_t stride_y, const uint8_t* data_uv, int32_t stride_uv,
             uint32_t width, uint32_t height, int64_t pts) {
    Nv12 frame;
    frame.width = width;
    frame.height = height;
    frame.stride_y = stride_y;
    frame.stride_uv = stride_uv;
    frame.pts = pts;
    frame.y.assign(data_y, data_y + static_cast<size_t>(stride_y) * height);
    // Rounded up, since an odd height has a last chroma row of its own: 5 luma rows go with 3
    // chroma rows.
    frame.uv.assign(data_uv, data_uv + static_cast<size_t>(stride_uv) * ((height + 1) / 2));
    g_frames.push_back(std::move(frame));
}

class GsCApiTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure here makes GoogleTest skip the test body.
        ASSERT_TRUE(g_created) << "no graphics device on this machine";
        g_frames.clear();
    }
    // Also runs when the body stopped at a failed assertion, so the textures are released then
    // too.
    void TearDown() override {
        for (void* texture : textures_)
            api_.destroyGsTexture(texture);
    }

    // A texture of one RGBA colour; released at the end of the test.
    void* Solid(uint32_t width, uint32_t height, const uint8_t rgba[4]) {
        std::vector<uint8_t> bytes(static_cast<size_t>(width) * height * 4);
        for (size_t i = 0; i < bytes.size(); i += 4)
            std::memcpy(&bytes[i], rgba, 4);
        void* texture = api_.createGsTexture(bytes.data(), width * 4, 0, width, height);
        // The fixture owns the handle from here on; a test must not destroy it.
        textures_.push_back(texture);
        return texture;
    }

    // An item of that size showing `texture` with the built-in "rgba" program.
    void* TexturedItem(float width, float height, void* texture) {
        // The caller owns the item and must destroy it, even after adding it to a scene.
        void* item = api_.createGsItem(width, height);
        void* slots[4] = {texture, nullptr, nullptr, nullptr};
        api_.gsItemSetTexture(item, slots);
        api_.gsItemSetShader(item, "rgba");
        return item;
    }

    // One export-style frame of `scene` through a fresh NV12 output of that size.
    Nv12 RenderNv12(void* scene, uint32_t width, uint32_t height) {
        // Drops earlier frames, so the count below covers this call alone; references into
        // g_frames do not survive it.
        g_frames.clear();
        void* output = api_.createGsOutputRaw(scene, width, height);
        EXPECT_TRUE(api_.gsOutputRawStart(output, &OnFrame));
        // Filters go first, so that an item showing a filter's texture finds it drawn.
        api_.gsDeviceHandleFilter();
        api_.gsDeviceOutputFrame(1000, 1);
        api_.gsOutputRawStop(output);
        api_.destroyGsOutputRaw(output);
        EXPECT_EQ(g_frames.size(), 1u);
        // With nothing delivered the result has height 0 and empty planes, so check the height
        // before reading pixels.
        return g_frames.empty() ? Nv12() : g_frames.front();
    }

    Api api_;
    std::vector<void*> textures_;
};

const uint8_t kWhite[4] = {255, 255, 255, 255};
// In limited-range BT.709 this red has luma 16 + 0.2126 * 219, about 63, with U near 102 and V at
// 240; white has luma 235.
const uint8_t kRed[4] = {255, 0, 0, 255};

}  // namespace
