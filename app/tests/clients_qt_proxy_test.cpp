// The export thread's way to subtitle pictures: requests sent to the GUI thread's proxy port come back with
// the bytes the GUI thread's painter makes directly, while the GUI thread keeps running; requests it cannot
// draw, and requests to a proxy that is gone, answer none; each thread sees only the rasterizer it installed.
#include <gtest/gtest.h>

#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "clients_qt_support.h"
#include "embedder/qt/qt_event_loop.h"
#include "embedder/worker_thread.h"
#include "embeded_plugin/qt/local_text_painter.h"
#include "embeded_plugin/qt/proxy_text_rasterizer.h"
#include "embeded_plugin/qt/text_raster_message.h"
#include "embeded_plugin/qt/ui_proxy.h"
#include "support/qt_runner.h"

namespace cutloom {
namespace {

using embedder::Bytes;
using embedder::Task;
using embedder::Value;
using embedder::WorkerContext;
using embedder::WorkerThread;
using namespace std::chrono_literals;

// Plays both sides of the picture exchange in one process. A worker coroutine sends requests
// through a proxy's port while the test thread runs the Qt loop that answers them, so nothing
// comes back unless that loop is running. The worker makes no assertions; it posts its findings as
// value maps, and the test thread checks them once the worker has exited. The direct painter
// supplies the expected bytes. The registered environment creates the QGuiApplication before the
// first test, and GoogleTest owns it from then on.
[[maybe_unused]] ::testing::Environment* const guiEnvironment =
    ::testing::AddGlobalTestEnvironment(new clients_qt_test::GuiEnvironment);

// The GUI thread's loop (the test thread plays the GUI thread) and a worker playing the export thread.
class ProxyTest : public ::testing::Test {
  protected:
    // The worker goes first because it reports its messages and its exit to this thread's loop;
    // the loop is shut down only when no worker is left to use it.
    void TearDown() override {
        worker_.reset();
        loop_->shutdown();
    }

    // Starts the worker with body and runs the GUI loop until the worker has ended; the messages it posted.
    // A request is answered by onRequest, on the GUI thread.
    std::vector<Value> runWorker(
        WorkerThread::Body body,
        std::function<Value(const Value&)> onRequest = [](const Value&) { return Value(); }) {
        std::vector<Value> messages;
        WorkerThread::Options options;
        options.name = "export";
        options.onMessage = [&messages, onRequest](Value message, embedder::MessageReply reply) {
            // A message with a caller is a request the worker is suspended on, so it must be
            // answered; one without is a plain post and is collected in order of arrival.
            if (reply.hasCaller())
                reply.send(onRequest(message));
            else
                messages.push_back(message);
        };
        // The worker's exit is what ends run() below; without it each call would last the full 30
        // s and fail.
        options.onExit = [this] { runner_.quit(); };
        worker_ = std::make_unique<WorkerThread>(options);
        EXPECT_TRUE(worker_->start(std::move(body)));
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
        // After a timeout the messages so far are still returned, so callers assert the count
        // before they index.
        EXPECT_TRUE(runner_.run(30s)) << "the worker did not end";
        return messages;
    }

    std::shared_ptr<embedder::QtEventLoop> loop_ = embedder::QtEventLoop::create();
    embedder::testing::QtRunner runner_;
    std::unique_ptr<WorkerThread> worker_;
};

// Three requests of rising difficulty: defaults, every style at once, and wrapped lines. The order
// matters, as another test picks the styled one by index 1.
std::vector<TextRasterRequest> requests() {
    std::vector<TextRasterRequest> all;
    TextRasterRequest plain = clients_qt_test::subtitle(QStringLiteral("Plain subtitle"));
    all.push_back(plain);
    TextRasterRequest styled = clients_qt_test::subtitle(QStringLiteral("粗体 Bold"));
    // Lower than the 60 px font, so the canvas grows: 60 / 40 x 300 gives 450 x 60, and the
    // reported width and height differ from the requested ones.
    styled.canvasWidth = 300;
    styled.canvasHeight = 40;
    styled.fontSize = 60;
    styled.textColor = 0x80FFCC00;
    styled.textAlpha = 200;
    styled.bold = true;
    styled.italic = true;
    styled.underline = true;
    styled.strikeOut = true;
    styled.backgroundColor = 0xFF102030;
    styled.backgroundAlpha = 90;
    styled.border = true;
    styled.borderWidth = 3;
    styled.borderColor = 0xC000FF00;
    styled.outline = true;
    styled.outlineWidth = 5;
    styled.outlineColor = 0xFF0000FF;
    styled.outlineAlpha = 180;
    all.push_back(styled);
    TextRasterRequest lines = clients_qt_test::subtitle(QStringLiteral("第一行\nthe second line wraps"));
    lines.canvasHeight = 200;
    // A fractional size shows that the message carries reals unrounded.
    lines.fontSize = 36.5;
    lines.maxWidth = 250;
    lines.backgroundAlpha = 255;
    lines.outline = true;
    lines.outlineWidth = 3;
    all.push_back(lines);
    return all;
}

TEST_F(ProxyTest, APictureDrawnThroughTheProxyIsTheDirectPicture) {
    UiProxy proxy;
    const std::vector<TextRasterRequest> all = requests();
    std::atomic<int> guiTicks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++guiTicks; });
    ticker.start(1);

    // The captures live in the closure, not in the coroutine's frame, so the closure has to
    // outlive every suspension of the body. They are copies, so the worker shares no request with
    // the GUI thread.
    const std::vector<Value> messages =
        runWorker([port = proxy.sendPort(), all](WorkerContext& context) -> Task<void> {
            ProxyTextRasterizer rasterizer(port);
            // Declared after the rasterizer so that it is uninstalled before the rasterizer is
            // destroyed. Both stay in the coroutine's frame across the awaits below.
            const TextRasterizer::Scope installed(rasterizer);
            for (const TextRasterRequest& request : all) {
                // Each request is drawn twice, once as PNG bytes straight from the port and once
                // as pixels through the installed rasterizer, so both routes are compared.
                const std::optional<Bytes> png = co_await UiProxy::drawTextToImageProxy(port, request);
                TextRasterizer* current = TextRasterizer::current();
                const std::optional<TextPicture> picture = co_await current->drawText(request);
                const bool measures =
                    current->measureText({request.text, request.fontFamily, false, 20}).has_value();
                Value::Map answer{{"installed", current == &rasterizer}, {"measures", measures}};
                // A missing answer leaves its key out, which the test thread sees as a null
                // find().
                if (png) answer.emplace("png", *png);
                if (picture) {
                    answer.emplace("width", picture->width);
                    answer.emplace("height", picture->height);
                    answer.emplace("pixels", picture->pixels);
                }
                // One post per request, in request order, which lets messages[i] be matched with
                // all[i].
                context.owner().post(Value(std::move(answer)));
            }
        });

    ASSERT_EQ(messages.size(), all.size());
    EXPECT_EQ(TextRasterizer::current(), nullptr) << "the worker's rasterizer is its own";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Value& answer = messages[i];
        EXPECT_TRUE(answer.find("installed")->asBool());
        EXPECT_FALSE(answer.find("measures")->asBool());
        const std::optional<Bytes> direct = LocalTextPainter::drawTextToImage(all[i]);
        ASSERT_TRUE(direct);
        ASSERT_NE(answer.find("png"), nullptr) << i;
        EXPECT_EQ(answer.find("png")->asBytes(), *direct) << "request " << i;
        // Taken from the painted canvas without any PNG step, so the proxied pixels are held to
        // the painter's own.
        const TextPicture picture = LocalTextPainter::toPicture(LocalTextPainter::paint(all[i]));
        ASSERT_NE(answer.find("pixels"), nullptr) << i;
        EXPECT_EQ(answer.find("width")->asInt(), picture.width);
        EXPECT_EQ(answer.find("height")->asInt(), picture.height);
        EXPECT_EQ(answer.find("pixels")->asBytes(), picture.pixels) << "request " << i;
        clients_qt_test::savePicture(clients_qt_test::decodePng(*direct),
                                     QStringLiteral("proxied_%1").arg(static_cast<int>(i)));
    }
    EXPECT_GT(guiTicks.load(), 0) << "the GUI thread's timers ran meanwhile";
}

// Lets a plain test body start a draw and inspect the task. The request is moved into the frame,
// but the rasterizer and out are references that must outlive the task.
Task<void> drawInto(TextRasterizer& rasterizer, TextRasterRequest request, std::optional<TextPicture>& out) {
    out = co_await rasterizer.drawText(std::move(request));
}

TEST_F(ProxyTest, TheGuiThreadsOwnRasterizerIsThePainter) {
    LocalTextPainter painter;
    EXPECT_EQ(TextRasterizer::current(), nullptr);
    {
        const TextRasterizer::Scope installed(painter);
        EXPECT_EQ(TextRasterizer::current(), &painter);
        const TextRasterRequest request = requests()[1];
        std::optional<TextPicture> picture;
        const Task<void> draw = drawInto(*TextRasterizer::current(), request, picture);
        // No loop runs between the start and this check, so it holds only if the draw never
        // suspended.
        ASSERT_TRUE(draw.done()) << "the direct painter answers at once";
        ASSERT_TRUE(picture);
        const std::optional<TextPicture> proxied =
            ProxyTextRasterizer::decodePng(*LocalTextPainter::drawTextToImage(request));
        ASSERT_TRUE(proxied);
        EXPECT_EQ(picture->pixels, proxied->pixels) << "the PNG round trip keeps every pixel";
        // Rows are packed at 4 bytes a pixel: the 450 pixel wide canvas gives 1800.
        EXPECT_EQ(picture->stride(), picture->width * 4);
        EXPECT_TRUE(TextRasterizer::current()->measureText({request.text, request.fontFamily, false, 30}));
    }
    EXPECT_EQ(TextRasterizer::current(), nullptr);
}

TEST_F(ProxyTest, RequestsItCannotDrawAndAProxyThatIsGoneAnswerNone) {
    auto proxy = std::make_unique<UiProxy>();
    const embedder::SendPort port = proxy->sendPort();
    TextRasterRequest tooLarge = clients_qt_test::subtitle(QStringLiteral("x"));
    tooLarge.canvasWidth = 1e8;
    // Starts from a valid encoding so that the type of one field is the only thing wrong with it.
    Value::Map malformed = TextRasterMessage::encode(clients_qt_test::subtitle(QStringLiteral("x"))).asMap();
    malformed["fontSize"] = Value(48);  // an integer where a real belongs

    const std::vector<Value> messages = runWorker(
        [port, tooLarge, malformed](WorkerContext& context) -> Task<void> {
            const std::optional<Bytes> large = co_await UiProxy::drawTextToImageProxy(port, tooLarge);
            const std::optional<Value> odd = co_await port.request(Value(malformed));
            // An empty reply becomes the string "none", which keeps it apart from the null answer
            // the test expects.
            context.owner().post(
                Value(Value::Map{{"large", large.has_value()}, {"odd", odd ? *odd : Value("none")}}));
            // The GUI thread drops its proxy when it answers this; a later request must not wait for it.
            const std::optional<Value> dropped = co_await context.owner().request(Value("drop the proxy"));
            const std::optional<Bytes> late = co_await UiProxy::drawTextToImageProxy(
                port, clients_qt_test::subtitle(QStringLiteral("late")));
            context.owner().post(
                Value(Value::Map{{"late", late.has_value()}, {"dropped", dropped.has_value()}}));
        },
        [&proxy](const Value&) {
            // Runs before the reply is sent, so the proxy is already gone when the worker resumes
            // and sends its late request.
            proxy.reset();
            return Value(true);
        });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_FALSE(messages[0].find("large")->asBool());
    EXPECT_TRUE(messages[0].find("odd")->isNull()) << "answered null, not left waiting";
    EXPECT_TRUE(messages[1].find("dropped")->asBool());
    EXPECT_FALSE(messages[1].find("late")->asBool());
    EXPECT_FALSE(proxy);
}

}  // namespace
}  // namespace cutloom
