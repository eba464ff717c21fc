// The built-in sticker library as the bundle holds it: the 34 files the start-up copies, GIFs that Qt plays
// as transparent loops, and Lottie files that rlottie renders within the host's limits.
// (The model's sticker scan reads the copied folder; until that scan exists this test checks the source
// folder through the accessor.)
#include <gtest/gtest.h>
#include <rlottie.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMovie>
#include <algorithm>
#include <memory>
#include <vector>

#include "asset_bundle.h"

namespace {

using cutloom::AssetBundle;

// QMovie hands its frames through pixmaps, which need the GUI application (offscreen here).
class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QGuiApplication>(argc_, argv_);
    }
    void TearDown() override { app_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "stickers_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QGuiApplication> app_;
};
[[maybe_unused]] const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

const char* const kLottie[] = {
    "exploding_star.json",    "party_face.json", "a_mountain.json",
    "emoji_shock.json",       "emoji_wink.json", "heart.json",
    "imprint.json",           "like.json",       "looping_landscape_+_plane_+_clouds.json",
    "starts_transparent.json"};
const char* const kFamilies[] = {"arrowhead", "bubble", "click", "thumbsup"};

QStringList gifPaths() {
    QStringList paths;
    for (const char* family : kFamilies)
        for (int n = 1; n <= 6; ++n)
            paths.append(QStringLiteral("assets/images/gif/%1/%1_%2.gif").arg(QLatin1String(family)).arg(n));
    return paths;
}

// All files below a folder, depth first, as the sticker scan walks it.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    for (const QString& entry : AssetBundle::list(folder))
        entry.endsWith('/') ? files.append(filesBelow(entry)) : files.append(entry);
    return files;
}

TEST(Stickers, FolderHoldsTheThirtyFourStickers) {
    QStringList expected = gifPaths();
    for (const char* name : kLottie)
        expected.append(QStringLiteral("assets/images/gif/json/") + QLatin1String(name));
    QStringList found = filesBelow("assets/images/gif/");
    found.sort();
    expected.sort();
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.size(), 34);
}

bool opaque(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y)) >= 128;
}

// Each GIF loops at least 8 frames with positive delays on a transparent ground. A frame's silhouette
// never only grows: where a frame turns transparent the decoder shows it so (no frame left behind).
TEST(Stickers, GifsPlayAsTransparentLoops) {
    for (const QString& path : gifPaths()) {
        SCOPED_TRACE(path.toStdString());
        QByteArray bytes = AssetBundle::read(path);
        QBuffer buffer(&bytes);
        QMovie movie(&buffer, "gif");
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.loopCount(), -1) << "loops forever";
        ASSERT_GE(movie.frameCount(), 8);
        std::vector<QImage> frames;
        ASSERT_TRUE(movie.jumpToFrame(0));
        for (int i = 0; i < movie.frameCount(); ++i) {
            ASSERT_TRUE(i == 0 || movie.jumpToNextFrame());
            EXPECT_EQ(movie.currentFrameNumber(), i);
            frames.push_back(movie.currentImage().convertToFormat(QImage::Format_ARGB32));
        }
        // The delays come from the file itself: QMovie's own delay shrinks by the time a frame took to
        // decode, so on a loaded machine it reads 0.
        QBuffer delays(&bytes);
        QImageReader reader(&delays, "gif");
        for (int i = 0; i < movie.frameCount(); ++i) {
            ASSERT_FALSE(reader.read().isNull()) << "frame " << i;
            EXPECT_GT(reader.nextImageDelay(), 0) << "frame " << i;
        }
        bool moves = false;
        bool onlyGrows = true;
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const QImage& f = frames[i];
            ASSERT_EQ(f.size(), frames[0].size());
            for (QPoint corner : {QPoint(0, 0), QPoint(f.width() - 1, 0), QPoint(0, f.height() - 1),
                                  QPoint(f.width() - 1, f.height() - 1)})
                EXPECT_EQ(qAlpha(f.pixel(corner)), 0) << "frame " << i;
            if (i == 0) continue;
            moves = moves || f != frames[i - 1];
            for (int y = 0; y < f.height() && onlyGrows; ++y)
                for (int x = 0; x < f.width() && onlyGrows; ++x)
                    onlyGrows = !(opaque(frames[i - 1], x, y) && !opaque(f, x, y));
        }
        EXPECT_TRUE(moves) << "an animation, not a still";
        if (onlyGrows) {
            for (const QImage& f : frames)
                for (int y = 0; y < f.height(); ++y)
                    for (int x = 0; x < f.width(); ++x)
                        ASSERT_EQ(opaque(f, x, y), opaque(frames[0], x, y)) << "a silhouette that only grows";
        }
    }
}

int depth(const QJsonValue& value) {
    int deepest = 0;
    if (value.isObject())
        for (const QJsonValue& v : value.toObject())
            deepest = std::max(deepest, depth(v));
    else if (value.isArray())
        for (const QJsonValue& v : value.toArray())
            deepest = std::max(deepest, depth(v));
    else
        return 0;
    return deepest + 1;
}

// Small, shallow, shape layers only, and rlottie renders different frames of a non-zero size and length.
TEST(Stickers, LottieFilesRenderAsShapeAnimations) {
    for (const char* name : kLottie) {
        SCOPED_TRACE(name);
        const QByteArray bytes =
            AssetBundle::read(QStringLiteral("assets/images/gif/json/") + QLatin1String(name));
        EXPECT_LT(bytes.size(), 8 * 1024);
        const QJsonDocument doc = QJsonDocument::fromJson(bytes);
        ASSERT_TRUE(doc.isObject());
        EXPECT_LE(depth(doc.object()), 14);
        EXPECT_TRUE(doc["assets"].toArray().isEmpty()) << "no images or precompositions";
        for (const QJsonValue& layer : doc["layers"].toArray())
            EXPECT_EQ(layer["ty"].toInt(), 4) << "shape layer";

        std::unique_ptr<rlottie::Animation> animation =
            rlottie::Animation::loadFromData(bytes.toStdString(), name, "", false);
        ASSERT_NE(animation, nullptr);
        size_t width = 0, height = 0;
        animation->size(width, height);
        EXPECT_EQ(width, static_cast<size_t>(doc["w"].toInt()));
        EXPECT_EQ(height, static_cast<size_t>(doc["h"].toInt()));
        ASSERT_GT(width * height, 0u);
        EXPECT_GT(animation->duration(), 0.5);
        EXPECT_GE(animation->totalFrame(), 8u);

        std::vector<std::vector<uint32_t>> frames;
        bool shows = false;
        for (double pos : {0.0, 0.25, 0.5, 0.75}) {
            std::vector<uint32_t> pixels(width * height);
            animation->renderSync(animation->frameAtPos(pos),
                                  rlottie::Surface(pixels.data(), width, height, width * 4));
            for (uint32_t p : pixels)
                shows = shows || (p >> 24) != 0;
            frames.push_back(std::move(pixels));
        }
        EXPECT_TRUE(shows);
        std::sort(frames.begin(), frames.end());
        EXPECT_GE(std::unique(frames.begin(), frames.end()) - frames.begin(), 3) << "distinct frames";
    }
}

}  // namespace
