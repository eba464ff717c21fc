#pragma once

// Support of the media and Lottie service tests (one test program includes it once):
// - the fixture media and programs run with an argument vector (ffmpeg, ffprobe) whose output is read;
// - the texture ledger: the test program is linked with --wrap for createGsTexture and destroyGsTexture, so
//   every texture the services make and every release passes through here on its way to the real media
//   core. The ledger knows which textures are live and can hold the next upload (a decoder's worker then
//   waits inside its request, which makes the single-slot rules observable);
// - a media core device and a read-back of any texture through a scene and the core's raw output;
// - calls on the host channel whose answers are collected in arrival order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "graphics/gs_c_api.h"
#include "graphics/opengl/glsl_src.h"
#include "support/host_channel.h"
#include "tsan_ffmpeg.h"

extern char** environ;

namespace host_test {

// --- fixture media and external programs ---------------------------------------------------------------

inline std::string mediaDir() {
    const char* dir = std::getenv("CUTLOOM_MEDIA_DIR");
    return dir != nullptr ? dir : "";
}

inline std::string mediaPath(const std::string& name) {
    return mediaDir() + "/" + name;
}

#define HOST_REQUIRE_MEDIA()                                                                          \
    do {                                                                                              \
        if (::host_test::mediaDir().empty() || !std::filesystem::exists(::host_test::mediaDir()))     \
            GTEST_SKIP() << "CUTLOOM_MEDIA_DIR is not set: run through ctest with the media fixture"; \
    } while (0)

// Runs a program found on PATH with an argument vector (no shell); its standard output when it exits 0.
inline std::optional<std::string> runProgram(std::vector<std::string> argv) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[65536];
    ssize_t n = 0;
    while (spawned == 0 && (n = read(out[0], buffer, sizeof(buffer))) != 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(out[0]);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// Makes a file with the ffmpeg command line: the arguments after "-y".
inline bool ffmpeg(std::vector<std::string> args) {
    std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(std::move(argv)).has_value();
}

// ffprobe's "key=value" lines of the first section it prints for the entries (e.g.
// "stream=width,height"), with extra arguments before the file (e.g. {"-select_streams", "v:0"}).
inline std::map<std::string, std::string> ffprobe(const std::string& path, const std::string& entries,
                                                  std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {
        "ffprobe", "-v", "error", "-show_entries", entries, "-of", "default=noprint_wrappers=1"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    argv.push_back(path);
    std::map<std::string, std::string> values;
    const std::optional<std::string> text = runProgram(std::move(argv));
    if (!text) return values;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        const std::string line = text->substr(start, end - start);
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) values.emplace(line.substr(0, equals), line.substr(equals + 1));
        start = end + 1;
    }
    return values;
}

// --- the texture ledger ----------------------------------------------------------------------------------

// One createGsTexture or createGsTextureBottomUp call.
struct Upload {
    int format = -1;
    std::uint32_t stride = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool bottomUp = false;  // rows handed over bottom row first
};

class TextureLedger {
  public:
    static TextureLedger& instance() {
        static TextureLedger ledger;
        return ledger;
    }

    // The next upload (on any thread) waits before it reaches the media core until release().
    void holdNextUpload() {
        std::lock_guard lock(mutex_);
        holdNext_ = true;
        held_ = false;
    }
    // Waits until an upload is held; false on time-out.
    bool waitHeld(std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return held_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        holdNext_ = false;
        held_ = false;
        changed_.notify_all();
    }

    std::size_t live() const {
        std::lock_guard lock(mutex_);
        return live_.size();
    }
    std::optional<Upload> upload(std::int64_t texture) const {
        std::lock_guard lock(mutex_);
        auto it = live_.find(texture);
        if (it == live_.end()) return std::nullopt;
        return it->second;
    }
    // Releases of handles that were not live (never made here, or released twice).
    int strayReleases() const {
        std::lock_guard lock(mutex_);
        return strays_;
    }

    void* create(const std::uint8_t* bytes, std::uint32_t stride, int format, std::uint32_t width,
                 std::uint32_t height, bool bottomUp);
    void destroy(void* texture);

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool holdNext_ = false;                // guarded by mutex_
    bool held_ = false;                    // guarded by mutex_
    std::map<std::int64_t, Upload> live_;  // guarded by mutex_
    int strays_ = 0;                       // guarded by mutex_
};

inline std::int64_t textureId(void* texture) {
    return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(texture));
}

inline void* texturePointer(std::int64_t id) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(id));
}

}  // namespace host_test

extern "C" void* __real_createGsTexture(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                        std::uint32_t width, std::uint32_t height);
extern "C" void* __real_createGsTextureBottomUp(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                                std::uint32_t width, std::uint32_t height);
extern "C" void __real_destroyGsTexture(void* texture);

inline void* host_test::TextureLedger::create(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                              std::uint32_t width, std::uint32_t height, bool bottomUp) {
    {
        // The uploading thread (a decoder's worker) waits here while the test holds it.
        std::unique_lock lock(mutex_);
        if (holdNext_) {
            holdNext_ = false;
            held_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return !held_; });
        }
    }
    void* texture = bottomUp ? __real_createGsTextureBottomUp(bytes, stride, format, width, height)
                             : __real_createGsTexture(bytes, stride, format, width, height);
    std::lock_guard lock(mutex_);
    live_[textureId(texture)] = Upload{format, stride, width, height, bottomUp};
    return texture;
}

inline void host_test::TextureLedger::destroy(void* texture) {
    {
        std::lock_guard lock(mutex_);
        if (live_.erase(textureId(texture)) == 0) ++strays_;
    }
    __real_destroyGsTexture(texture);
}

extern "C" void* __wrap_createGsTexture(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                        std::uint32_t width, std::uint32_t height) {
    return host_test::TextureLedger::instance().create(bytes, stride, format, width, height, false);
}

extern "C" void* __wrap_createGsTextureBottomUp(const std::uint8_t* bytes, std::uint32_t stride, int format,
                                                std::uint32_t width, std::uint32_t height) {
    return host_test::TextureLedger::instance().create(bytes, stride, format, width, height, true);
}

extern "C" void __wrap_destroyGsTexture(void* texture) {
    host_test::TextureLedger::instance().destroy(texture);
}

namespace host_test {

// --- the media core and the read-back --------------------------------------------------------------------

// Programs that draw one channel of a texture as grey; the raw output's luma then gives it back.
inline const char* const kChannelPrograms[4] = {"probe_channel_r", "probe_channel_g", "probe_channel_b",
                                                "probe_channel_a"};

inline std::string channelProgram(char channel) {
    return std::string(R"(
out vec4 FragColor;
in vec2 v_tex_coord;
uniform sampler2D u_tex0;
void main() {
    float v = texture(u_tex0, v_tex_coord).)") +
           channel + R"(;
    FragColor = vec4(v, v, v, 1.0);
}
)";
}

// The process's graphics device, made once on the test thread (which renders the read-backs); textures
// made before it exists, or without one, are empty.
class MediaCore : public ::testing::Environment {
  public:
    static bool available() { return available_; }

    void SetUp() override {
        available_ = createGsDevice() && gsDeviceInitThreadContext();
        if (!available_) return;
        const char channels[4] = {'r', 'g', 'b', 'a'};
        for (int i = 0; i < 4; ++i)
            available_ = available_ && gsDeviceAddShader(kChannelPrograms[i], glsl_src[1],
                                                         channelProgram(channels[i]).c_str());
    }
    void TearDown() override {
        gsDeviceUninitThreadContext();
        destroyGsDevice();
    }

  private:
    static inline bool available_ = false;
};

#define HOST_REQUIRE_MEDIA_CORE()                                                                      \
    do {                                                                                               \
        if (!::host_test::MediaCore::available())                                                      \
            GTEST_SKIP() << "no graphics device here (EGL with desktop OpenGL 3.2 on Mesa is needed)"; \
    } while (0)

namespace readback {
inline std::vector<std::uint8_t> frameLuma;  // test thread only: the last delivered luma, row after row
inline void onFrame(const std::uint8_t* y, std::int32_t strideY, const std::uint8_t*, std::int32_t,
                    std::uint32_t width, std::uint32_t height, std::int64_t) {
    frameLuma.resize(static_cast<std::size_t>(width) * height);
    for (std::uint32_t row = 0; row < height; ++row)
        std::copy_n(y + static_cast<std::size_t>(row) * strideY, width, frameLuma.begin() + row * width);
}
}  // namespace readback

// One channel (0 r, 1 g, 2 b, 3 a) of a width x height texture, drawn 1:1 into a scene of its size and
// read back through the raw output: width x height values, each within about 1 of the texture's byte.
inline std::vector<std::uint8_t> readChannel(void* texture, int width, int height, int channel) {
    void* scene = createGsScene(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    void* item = createGsItem(static_cast<float>(width), static_cast<float>(height));
    void* textures[4] = {texture, nullptr, nullptr, nullptr};
    gsItemSetTexture(item, textures);
    gsItemSetShader(item, kChannelPrograms[channel]);
    gsSceneAddItem(scene, item);
    gsSceneSortItem(scene);
    readback::frameLuma.clear();
    void* output =
        createGsOutputRaw(scene, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    EXPECT_TRUE(gsOutputRawStart(output, &readback::onFrame));
    gsDeviceHandleFilter();
    gsDeviceOutputFrame(0, 1);
    gsOutputRawStop(output);
    destroyGsOutputRaw(output);
    destroyGsItem(item);
    destroyGsScene(scene);
    // Limited-range luma of a grey v: 16 + 219 v.
    std::vector<std::uint8_t> values(readback::frameLuma.size());
    std::transform(readback::frameLuma.begin(), readback::frameLuma.end(), values.begin(),
                   [](std::uint8_t y) {
                       const int v = ((static_cast<int>(y) - 16) * 255 + 109) / 219;
                       return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                   });
    EXPECT_EQ(values.size(), static_cast<std::size_t>(width) * height) << "no picture delivered";
    return values;
}

// --- calls whose answers are collected -------------------------------------------------------------------

// Sends calls on the UI's end of the channel and keeps their answers in arrival order. Test thread only.
class AnswerLog {
  public:
    explicit AnswerLog(HostChannel& channel) : channel_(channel) {}

    // Posts the call now; its answer is kept under the label.
    void send(const std::string& label, const std::string& method, embedder::Value argument) {
        channel_.run([&] {
            channel_.ui().invokeMethod(method, std::move(argument),
                                       [this, label](const embedder::MethodResponse& response) {
                                           arrived_.emplace_back(label, response);
                                           if (arrived_.size() >= awaited_) channel_.finish();
                                       });
            channel_.finish();
        });
    }

    // Runs the UI loop until count answers have arrived in all; false on time-out.
    bool waitFor(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        if (arrived_.size() >= count) return true;
        awaited_ = count;
        const bool finished = channel_.run([] {}, limit);
        awaited_ = SIZE_MAX;
        return finished && arrived_.size() >= count;
    }

    std::vector<std::string> order() const {
        std::vector<std::string> labels;
        for (const auto& [label, response] : arrived_)
            labels.push_back(label);
        return labels;
    }
    const std::vector<std::pair<std::string, embedder::MethodResponse>>& arrived() const { return arrived_; }
    const embedder::MethodResponse* answer(const std::string& label) const {
        for (const auto& [name, response] : arrived_)
            if (name == label) return &response;
        return nullptr;
    }

  private:
    HostChannel& channel_;
    std::vector<std::pair<std::string, embedder::MethodResponse>> arrived_;
    std::size_t awaited_ = SIZE_MAX;
};

// Releases every texture a frame answer carries (as the UI does once its item holds them).
inline void releaseFrame(const embedder::Value& frame) {
    for (const char* key : {"texture0", "texture1", "texture2"})
        if (const embedder::Value* texture = frame.find(key); texture != nullptr && texture->isInt())
            destroyGsTexture(texturePointer(texture->asInt()));
}

inline bool isCancel(const embedder::MethodResponse& response) {
    return response.isError() && response.errorCode() == "Cancel" &&
           response.errorMessage() == std::optional<std::string>("Task Canceled") &&
           response.errorDetails().isNull();
}

}  // namespace host_test
