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

#include "external_tools.h"
#include "graphics/gs_c_api.h"
#include "graphics/opengl/glsl_src.h"
#include "support/host_channel.h"
#include "texture_ledger.h"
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

using test_tools::ffmpeg;
using test_tools::ffprobe;
using test_tools::runProgram;

using test_tools::textureId;
using test_tools::TextureLedger;
using test_tools::texturePointer;
using test_tools::Upload;

}  // namespace host_test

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
