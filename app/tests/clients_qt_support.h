#pragma once

// Support of the text-raster tests: the one QGuiApplication of a test program (offscreen, fontconfig's
// fonts), pictures decoded for pixel probes and saved for looking over, and ink measurements.
#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QRect>

#include <functional>
#include <string>

#include "embedder/value.h"
#include "embeded_plugin/qt/text_raster_request.h"

namespace clients_qt_test {

class GuiEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { app_ = new QGuiApplication(argc_, argv_); }
    void TearDown() override { delete app_; }

  private:
    // QGuiApplication keeps references to both for its lifetime.
    int argc_ = 1;
    char name_[16] = "clients_qt_test";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication* app_ = nullptr;
};

// A subtitle as the slices make them: white DejaVu Sans on a transparent 400 x 100 canvas.
inline cutloom::TextRasterRequest subtitle(const QString& text) {
    cutloom::TextRasterRequest request;
    request.canvasWidth = 400;
    request.canvasHeight = 100;
    request.text = text;
    request.fontFamily = QStringLiteral("DejaVu Sans");
    request.fontSize = 48;
    request.textColor = 0xFFFFFFFF;
    request.backgroundColor = 0xFF000000;
    request.backgroundAlpha = 0;
    return request;
}

inline QImage decodePng(const embedder::Bytes& png) {
    QImage image;
    image.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// Writes the picture into the build tree's picture folder for looking over.
inline void savePicture(const QImage& image, const QString& name) {
    const QString folder = QStringLiteral(CUTLOOM_CLIENTS_QT_PICTURES);
    QDir().mkpath(folder);
    EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"))) << name.toStdString();
}

// The bounding box of the pixels that pass the test (empty when none do).
inline QRect boxOf(const QImage& image, const std::function<bool(QColor)>& ink, const QRect& area = {}) {
    const QRect scan = area.isNull() ? image.rect() : area.intersected(image.rect());
    int left = scan.right() + 1, right = scan.left() - 1, top = scan.bottom() + 1, bottom = scan.top() - 1;
    for (int y = scan.top(); y <= scan.bottom(); ++y)
        for (int x = scan.left(); x <= scan.right(); ++x)
            if (ink(image.pixelColor(x, y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < left) return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

inline int countOf(const QImage& image, const std::function<bool(QColor)>& ink, const QRect& area = {}) {
    const QRect scan = area.isNull() ? image.rect() : area.intersected(image.rect());
    int count = 0;
    for (int y = scan.top(); y <= scan.bottom(); ++y)
        for (int x = scan.left(); x <= scan.right(); ++x)
            if (ink(image.pixelColor(x, y))) ++count;
    return count;
}

// Close to an opaque colour (antialiased edges aside).
inline std::function<bool(QColor)> near(QColor wanted, int tolerance = 40) {
    return [wanted, tolerance](QColor c) {
        return c.alpha() >= 200 && std::abs(c.red() - wanted.red()) <= tolerance &&
               std::abs(c.green() - wanted.green()) <= tolerance &&
               std::abs(c.blue() - wanted.blue()) <= tolerance;
    };
}
inline bool inked(QColor c) {
    return c.alpha() > 0;
}

}  // namespace clients_qt_test
