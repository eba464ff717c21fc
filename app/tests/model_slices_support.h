#pragma once

// Support of the slice and transition tests (one test program includes it once): the GUI thread's start-up
// as the editor makes it (a QGuiApplication offscreen, the media core with the bundle's programs registered
// by name, the thread marked as the GUI thread with the text painter installed), the real host services
// in-process with a tap on their calls, a project whose cursor refreshes run on the test thread's loop, a
// read-back of the project's scene through a raw NV12 output, and media made at test time with the ffmpeg
// command line. Every texture the host or the slices make passes through the clients' texture ledger, so a
// frame whose textures a slice never released shows as a leak at the end of the test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "asset_bundle.h"
#include "clients_media_support.h"
#include "clients_test_support.h"
#include "clients_tools.h"
#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "drawable/thread_role.h"
#include "embedder/task.h"
#include "embeded_plugin/embeded_plugin.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/text_rasterizer.h"
#include "nimbic/gs_device.h"
#include "nimbic/gs_output_raw.h"
#include "nimbic/gs_scene.h"
#include "support/temp_dir.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace slicetest {

using namespace cutloom;
using namespace std::chrono_literals;
using clients_test::Nv12Picture;
using clients_test::Yuv;

// The GUI thread's start-up, after the media core's (clients_test::MediaCoreEnvironment): the toolkit, the
// slice and transition programs of the asset bundle, the GUI-thread mark and the text painter.
class GuiThreadEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        app_ = new QGuiApplication(argc_, argv_);
        markUiThread();
        scope_ = new TextRasterizer::Scope(painter_);
        if (!clients_test::MediaCoreEnvironment::available()) return;
        for (const QString& path : AssetBundle::list(QStringLiteral("assets/glsl/"))) {
            if (!path.endsWith(QStringLiteral(".p.glsl"))) continue;
            const QString name = path.section(QLatin1Char('/'), -1).chopped(7);
            nimbic::GsDevice::addShader(name.toStdString(),
                                        AssetBundle::read(AssetBundle::vertexShaderOf(name)).toStdString(),
                                        AssetBundle::read(path).toStdString());
        }
    }
    void TearDown() override {
        delete scope_;
        delete app_;
    }

  private:
    int argc_ = 1;
    char name_[16] = "model_slices";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication* app_ = nullptr;
    LocalTextPainter painter_;
    TextRasterizer::Scope* scope_ = nullptr;
};

inline void registerEnvironments() {
    ::testing::AddGlobalTestEnvironment(new clients_test::MediaCoreEnvironment);
    ::testing::AddGlobalTestEnvironment(new GuiThreadEnvironment);
}

// Runs a slice test: the host in-process with its calls tapped, then a project on a small canvas. At the
// end, with the project gone and the loop settled, every texture a frame brought is released.
class SliceTest : public ::testing::Test {
  protected:
    static constexpr std::uint32_t kSceneWidth = 64;
    static constexpr std::uint32_t kSceneHeight = 48;

    void SetUp() override {
        CLIENTS_REQUIRE_MEDIA_CORE();
        ledgerAtStart_ = clients_test::TextureLedger::instance().live();
        straysAtStart_ = clients_test::TextureLedger::instance().strayReleases();
        host_ = std::make_unique<clients_test::InProcessHost>();
        host_->tapCalls();
        project_ = std::make_unique<EditProject>();
        project_->resetScene(kSceneWidth, kSceneHeight);
    }
    void TearDown() override {
        if (!host_) return;
        project_.reset();
        ChangeStack::instance().clearHistory();
        settle();
        EXPECT_EQ(clients_test::TextureLedger::instance().live(), ledgerAtStart_)
            << "frame textures the slices never released";
        EXPECT_EQ(clients_test::TextureLedger::instance().strayReleases(), straysAtStart_ + foreignReleases_);
        host_.reset();
    }

    clients_test::InProcessHost& host() { return *host_; }
    // References the media core hands out without an upload (a filter's output texture) are released like
    // any other, but the ledger never saw them made: the test names how many of those releases it expects.
    void expectForeignReleases(int count) { foreignReleases_ += count; }
    EditProject& project() { return *project_; }
    std::shared_ptr<EditTrack> track(EditTrackType type) { return project_->getTypeTracks(type).front(); }

    // Runs the body on the test thread's loop, as the GUI thread runs everything: host calls made outside a
    // loop have no loop to answer on.
    void onLoop(const std::function<void()>& body) {
        host_->runVoid([&]() -> embedder::Task<void> {
            body();
            co_return;
        });
    }
    // Makes a slice on the loop (kinds whose constructor starts a read or a drawing).
    template <typename Slice, typename... Arguments>
    std::shared_ptr<Slice> make(Arguments&&... arguments) {
        std::shared_ptr<Slice> made;
        onLoop([&] { made = std::make_shared<Slice>(std::forward<Arguments>(arguments)...); });
        return made;
    }
    // Puts the slice on the default track of its type through the undo stack, as a drop does.
    template <typename Slice>
    std::shared_ptr<Slice> add(std::shared_ptr<Slice> slice) {
        onLoop([&] {
            ChangeStack::instance().add(
                std::make_unique<AddSliceChange>(*project_, track(trackTypeOf(slice->type())), slice));
        });
        return slice;
    }

    // Runs the loop until the condition holds; false when it did not within the limit.
    bool runUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s) {
        return host_->run<bool>(
            [&]() -> embedder::Task<bool> {
                const auto until = std::chrono::steady_clock::now() + limit;
                while (!condition()) {
                    if (std::chrono::steady_clock::now() > until) co_return false;
                    const bool slept = co_await embedder::sleepFor(1ms);
                    static_cast<void>(slept);
                }
                co_return true;
            },
            limit + 10s);
    }
    // Lets the loop run a little: answers already on their way arrive, detached reads end.
    void settle(std::chrono::milliseconds span = 50ms) {
        const auto until = std::chrono::steady_clock::now() + span;
        runUntil([until] { return std::chrono::steady_clock::now() > until; });
    }
    // Sets the cursor and runs the loop until the refresh (with its rerun) has ended.
    void refreshAt(std::int64_t time) {
        host_->runVoid([&]() -> embedder::Task<void> {
            project_->setPreviewPts(time);
            while (project_->isRefreshing()) {
                const bool slept = co_await embedder::sleepFor(1ms);
                static_cast<void>(slept);
            }
        });
    }
    // Runs one coroutine to its end on the loop and answers its value.
    template <typename T>
    T await(const std::function<embedder::Task<T>()>& start) {
        return host_->run<T>(start);
    }
    void awaitVoid(const std::function<embedder::Task<void>()>& start) { host_->runVoid(start); }

    // The project's scene as the export draws it: the filter step, then one frame through a raw output of
    // the scene's size.
    Nv12Picture render() {
        std::optional<Nv12Picture> picture;
        const nimbic::Size size = project_->gsScene().size();
        const auto width = static_cast<std::uint32_t>(size.width);
        const auto height = static_cast<std::uint32_t>(size.height);
        nimbic::GsOutputRaw output = nimbic::GsOutputRaw::create(project_->gsScene(), width, height);
        const bool started =
            output.start([&](const std::uint8_t* dataY, std::int32_t strideY, const std::uint8_t* dataUV,
                             std::int32_t strideUV, std::uint32_t w, std::uint32_t h, std::int64_t) {
                Nv12Picture copy{w, h, {}, {}};
                for (std::uint32_t row = 0; row < h; ++row)
                    copy.y.insert(copy.y.end(), dataY + row * strideY, dataY + row * strideY + w);
                for (std::uint32_t row = 0; row < h / 2; ++row)
                    copy.uv.insert(copy.uv.end(), dataUV + row * strideUV, dataUV + row * strideUV + w);
                picture = std::move(copy);
            });
        EXPECT_TRUE(started) << "the raw output did not start";
        nimbic::GsDevice::handleFiler();
        nimbic::GsDevice::outputFrame(0);
        output.stop();
        output.destroy();
        if (!picture) ADD_FAILURE() << "the raw output delivered no picture";
        return picture.value_or(Nv12Picture{width, height, std::vector<std::uint8_t>(width * height, 0),
                                            std::vector<std::uint8_t>(width * height / 2, 128)});
    }

    // The host's probe of a file, or none.
    std::optional<MediaInfo> probe(const std::string& path) {
        return await<std::optional<MediaInfo>>([path] { return EmbededPlugin::parseMediaInfo(path); });
    }

    // Host decoders opened and not closed yet, from the calls that reached the host: every file here opens,
    // and a close of handle 0 closes nothing.
    int closesOf(const char* method) const {
        int closes = 0;
        for (const embedder::Value& handle : host_->callsOf(method))
            if (handle.isInt() && handle.asInt() != 0) ++closes;
        return closes;
    }
    int openMediaDecoders() const {
        return static_cast<int>(host_->callsOf("createVideoDecoder").size() +
                                host_->callsOf("createAudioDecoder").size()) -
               closesOf("destroyDecoder");
    }
    int openLottieDecoders() const {
        return static_cast<int>(host_->callsOf("createLottieDecoder").size()) -
               closesOf("destroyLottieDecoder");
    }

    host_test::TempDir folder_;

  private:
    std::size_t ledgerAtStart_ = 0;
    int straysAtStart_ = 0;
    int foreignReleases_ = 0;
    std::unique_ptr<clients_test::InProcessHost> host_;
    std::unique_ptr<EditProject> project_;
};

// Close to an expected Y, U, V (the road through the shader and the raw output rounds twice).
inline ::testing::AssertionResult nearYuv(const Nv12Picture& picture, std::uint32_t x, std::uint32_t y,
                                          Yuv expected, int tolerance = 4) {
    const int Y = picture.Y(x, y), U = picture.U(x, y), V = picture.V(x, y);
    if (std::abs(Y - expected.y) <= tolerance && std::abs(U - expected.u) <= tolerance &&
        std::abs(V - expected.v) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "at (" << x << ", " << y << ") Y/U/V " << Y << "/" << U << "/" << V << ", expected "
           << expected.y << "/" << expected.u << "/" << expected.v;
}

// The colour of an RGB triple through the raw output, for pictures drawn from RGB(A) textures.
inline ::testing::AssertionResult nearRgb(const Nv12Picture& picture, std::uint32_t x, std::uint32_t y, int r,
                                          int g, int b, int tolerance = 8) {
    return nearYuv(picture, x, y, clients_test::bt709(r, g, b), tolerance);
}

// Nothing drawn there: the raw output's black ground.
inline bool blackAt(const Nv12Picture& picture, std::uint32_t x, std::uint32_t y) {
    return picture.Y(x, y) <= 20 && std::abs(picture.U(x, y) - 128) <= 4 &&
           std::abs(picture.V(x, y) - 128) <= 4;
}

#define SLICES_REQUIRE(condition, reason)         \
    do {                                          \
        if (!(condition)) GTEST_SKIP() << reason; \
    } while (0)

}  // namespace slicetest
