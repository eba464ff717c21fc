// Teardown on Qt in the orders a host produces: a window that outlives the engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

#include <memory>

#include "embedder/qt/qt_embedding.h"
#include "embedder/qt/texture_widget.h"
#include "support/qt_environment.h"
#include "support/test_texture.h"

namespace embedder {
namespace {

[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::QtEnvironment("embedder_qt_teardown"));

TEST(QtTeardown, AWindowDestroyedAfterTheEngineTakesItsTextureWidgetWithoutCallingTheRegistrar) {
    auto window = std::make_unique<QMainWindow>();  // made first, so a host's main destroys it last
    auto embedding = std::make_unique<QtEmbedding>();
    TextureRegistrar& textures = embedding->engine().textures();
    auto texture = std::make_shared<testing::TestTexture>();
    texture->publish(testing::solidFrame(8, 4, 9));
    const std::int64_t id = textures.registerTexture(texture);
    auto* widget = new TextureWidget(textures, window.get());
    window->setCentralWidget(widget);
    widget->setTextureId(id);
    ASSERT_TRUE(widget->currentFrame());

    embedding.reset();
    widget->setTextureId(id + 1);  // the registrar is gone: ignored
    EXPECT_EQ(widget->textureId(), id);
    window.reset();  // deletes the widget, which must not reach the freed registrar
}

}  // namespace
}  // namespace embedder
