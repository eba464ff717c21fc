// From the UI's channel calls to the raster widget, through the built libnimbic.so: a texture registered
// over "nimbic", its bridge fetched with "output", a GL picture presented on another thread through
// NimbicPluginCApiSetTexture, and the widget's copy holding that picture upright in BGRA. Unregistering
// stops delivery; unknown ids never reach the registrar.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <future>
#include <optional>
#include <thread>

#include "embedder/method_channel.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/texture_widget.h"
#include "nimbic_plugin/nimbic_plugin_api.h"
#include "support/egl_test_context.h"
#include "support/qt_environment.h"

namespace {

using namespace std::chrono_literals;
using embedder::MethodResponse;
using embedder::Value;
using nimbic_test::Pattern;
using nimbic_test::visibleBytes;

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("nimbic_plugin_end_to_end"));

Value idMap(std::int64_t id) {
    return Value(Value::Map{{"id", Value(id)}});
}

class NimbicEndToEnd : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!context_.ok()) GTEST_SKIP() << "no EGL desktop OpenGL 3.2 core context here";
        NimbicPluginRegister(&embedding_.engine().registrarFor("NimbicPlugin"));
    }

    // The UI's channel call, answered on the GUI thread's loop.
    MethodResponse call(const std::string& method, Value argument = {}) {
        std::optional<MethodResponse> response;
        QEventLoop loop;
        channel_.invokeMethod(method, std::move(argument), [&](const MethodResponse& answer) {
            response = answer;
            loop.quit();
        });
        if (!response) {
            QTimer::singleShot(10s, &loop, &QEventLoop::quit);
            loop.exec();
        }
        if (!response) {
            ADD_FAILURE() << "no answer to \"" << method << "\"";
            return MethodResponse::error("TEST_TIMEOUT");
        }
        return *response;
    }

    // The preview thread's part: with the context current and the view's BGRA picture bound for reading,
    // the media core calls the present callback with the bridge address and the picture's texture name.
    void presentOnPreviewThread(std::int64_t bridge, int width, int height, const Pattern& pattern) {
        std::thread([&] {
            ASSERT_TRUE(context_.makeCurrent());
            {
                nimbic_test::PresentedPicture picture(width, height, pattern);
                ASSERT_TRUE(picture.complete());
                picture.bindForReading();
                NimbicPluginCApiSetTexture(reinterpret_cast<void*>(static_cast<std::uintptr_t>(bridge)),
                                           nimbic_test::textureArgument(picture.texture()));
                picture.unbindForReading();
            }
            context_.release();
        }).join();
    }

    // Runs the GUI loop until the widget has fetched `count` frames in all, or the limit passes.
    bool waitForFrames(const embedder::TextureWidget& widget, int count,
                       std::chrono::milliseconds limit = 10s) {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (widget.framesFetched() >= count) loop.quit();
        });
        poll.start(1);
        QTimer::singleShot(limit, &loop, &QEventLoop::quit);
        loop.exec();
        return widget.framesFetched() >= count;
    }

    // Lets every task already queued on the platform thread run (it handles calls in arrival order).
    void drainPlatformThread() {
        std::promise<void> reached;
        embedding_.engine().platformLoop()->post([&] { reached.set_value(); });
        reached.get_future().wait();
    }

    nimbic_test::EglTestContext context_;
    embedder::QtEmbedding embedding_;
    embedder::MethodChannel channel_{embedding_.engine().uiMessenger(), "nimbic"};
};

TEST_F(NimbicEndToEnd, PresentedPictureReachesTheWidgetUprightAndUnregisteringStopsDelivery) {
    const MethodResponse registered = call("registerTexture");
    ASSERT_TRUE(registered.isSuccess() && registered.value().isInt()) << registered.toDebugString();
    const std::int64_t id = registered.value().asInt();
    ASSERT_GE(id, 1);
    const MethodResponse output = call("output", idMap(id));
    ASSERT_TRUE(output.isSuccess() && output.value().isInt()) << output.toDebugString();
    const std::int64_t bridge = output.value().asInt();
    ASSERT_NE(bridge, 0);

    embedder::TextureWidget widget(embedding_.engine().textures());
    widget.resize(160, 90);
    widget.setTextureId(id);
    widget.show();
    EXPECT_EQ(widget.framesFetched(), 0);

    constexpr int kWidth = 96;
    constexpr int kHeight = 54;
    Pattern first;
    presentOnPreviewThread(bridge, kWidth, kHeight, first);
    ASSERT_TRUE(waitForFrames(widget, 1));
    ASSERT_TRUE(widget.currentFrame());
    EXPECT_EQ(widget.currentFrame()->width, kWidth);
    EXPECT_EQ(widget.currentFrame()->height, kHeight);
    EXPECT_EQ(visibleBytes(*widget.currentFrame()), first.expectedTopDown(kWidth, kHeight));

    // A second picture replaces the first.
    Pattern second;
    second.topLeft = {0x01, 0x02, 0x03, 0xff};
    second.bottomRight = {0xfe, 0xfd, 0xfc, 0xff};
    presentOnPreviewThread(bridge, kWidth, kHeight, second);
    ASSERT_TRUE(waitForFrames(widget, 2));
    EXPECT_EQ(visibleBytes(*widget.currentFrame()), second.expectedTopDown(kWidth, kHeight));

    // A third picture is published, and the texture is unregistered before the GUI loop runs again: its
    // notice finds no texture, the widget fetches nothing more, and the plug-in drops the bridge. (The view,
    // and with it every present call, would be gone before this in the application.)
    std::weak_ptr<embedder::PixelBufferTexture> bridgeAlive = embedding_.engine().textures().texture(id);
    Pattern third;
    third.topRight = {0x99, 0x99, 0x99, 0xff};
    presentOnPreviewThread(bridge, kWidth, kHeight, third);
    channel_.invokeMethod("unregisterTexture", idMap(id));
    drainPlatformThread();
    EXPECT_TRUE(bridgeAlive.expired());
    EXPECT_EQ(embedding_.engine().textures().texture(id), nullptr);
    EXPECT_FALSE(waitForFrames(widget, 3, 300ms));
    EXPECT_EQ(widget.framesFetched(), 2);
    EXPECT_EQ(visibleBytes(*widget.currentFrame()), second.expectedTopDown(kWidth, kHeight));
    EXPECT_TRUE(call("output", idMap(id)).value().isNull());
}

TEST_F(NimbicEndToEnd, UnknownIdsAnswerNullAndNeverReachTheRegistrar) {
    // A texture of the registrar that the plug-in did not make.
    class Foreign final : public embedder::PixelBufferTexture {
      public:
        std::shared_ptr<const embedder::PixelBuffer> copyPixelBuffer() override { return nullptr; }
    };
    auto foreign = std::make_shared<Foreign>();
    const std::int64_t foreignId = embedding_.engine().textures().registerTexture(foreign);
    const MethodResponse unregistered = call("unregisterTexture", idMap(foreignId));
    EXPECT_TRUE(unregistered.isSuccess() && unregistered.value().isNull()) << unregistered.toDebugString();
    EXPECT_EQ(embedding_.engine().textures().texture(foreignId), foreign);
    EXPECT_TRUE(call("output", idMap(foreignId)).value().isNull());
    EXPECT_TRUE(call("output", idMap(foreignId + 100)).value().isNull());
    EXPECT_TRUE(call("draw").isNotImplemented());
}

}  // namespace
