#pragma once

// Shared pieces of the timeline widget tests: the widget application beside the media core, a real project
// (from the timeline logic tests) shown by widgets under a localization scope, the slice painters' services
// on a fake clock and a fake host thumbnail, synthetic pointer events, and pixel probes of rendered images.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "track_logic_test_support.h"
#include "track_painter_support.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/track/painter/slice_painter_services.h"
#include "ui/widget/track/painter/video_thumbnail_reader.h"
#include "ui/widget/track/painter/waveform_extraction_singleton.h"

namespace timelinetest {

using namespace cutloom;

// QApplication first (widgets), then the media core's device.
class WidgetEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        app_ = new QApplication(argc_, argv_);
        media_.SetUp();
    }
    void TearDown() override { delete app_; }

  private:
    int argc_ = 1;
    char name_[16] = "ui_timeline";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
    modeltest::MediaCoreEnvironment media_;
};

// How far a pixel is from a colour, channel by channel.
inline int distance(const QColor& a, const QColor& b) {
    return std::max(
        {std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// Pixels of the rectangle within `tolerance` of the colour.
inline int pixelsNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance = 24) {
    int count = 0;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (distance(image.pixelColor(x, y), colour) <= tolerance) ++count;
    return count;
}

inline void saveForLooking(const QImage& image, const std::string& name) {
    QDir().mkpath(QStringLiteral(CUTLOOM_UI_TIMELINE_PICTURES));
    image.save(QStringLiteral(CUTLOOM_UI_TIMELINE_PICTURES "/%1.png").arg(QString::fromStdString(name)));
}

// A widget rendered alone on white, saved under the name.
inline QImage grabWidget(QWidget& widget, const std::string& name) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    widget.render(&image);
    saveForLooking(image, name);
    return image;
}

inline void sendMouse(QWidget& widget, QEvent::Type type, QPointF at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget.mapToGlobal(at), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}
inline void press(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(widget, QEvent::MouseButtonPress, at, button, button);
}
inline void moveTo(QWidget& widget, QPointF at, Qt::MouseButtons buttons = Qt::LeftButton) {
    sendMouse(widget, QEvent::MouseMove, at, Qt::NoButton, buttons);
}
inline void release(QWidget& widget, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    sendMouse(widget, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
}
inline void click(QWidget& widget, QPointF at) {
    press(widget, at);
    release(widget, at);
}
// One wheel step: angle in eighths of a degree (120 is one notch; positive rolls away from the user).
inline void wheel(QWidget& widget, QPointF at, QPoint angle,
                  Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&widget, &event);
}

// A project with its default tracks shown by widgets under an English scope, with waveforms on a fake clock
// and thumbnails from a fake host (every file a red 16 x 9 picture).
class WidgetFixture : public tracklogictest::ProjectFixture {
  protected:
    WidgetFixture() {
        new intl::LocalizationScope(intl::S::load(intl::LocaleId{QStringLiteral("en"), {}, {}}, registry_),
                                    &root_);
        auto backend = std::make_unique<paintertest::FakeWaveformBackend>();
        fake_ = backend.get();
        waveforms_ = std::make_unique<WaveformExtractionSingleton>(std::move(backend));
    }

    SlicePainterServices services() { return {&viewport_, waveforms_.get(), &thumbnails_}; }

    intl::MessageRegistry registry_;
    TrackViewportModel viewport_;
    paintertest::FakeWaveformBackend* fake_;
    std::unique_ptr<WaveformExtractionSingleton> waveforms_;
    VideoThumbnailReader thumbnails_{[](std::string) -> embedder::Task<std::optional<RgbaImage>> {
        RgbaImage red{16, 9, embedder::Bytes(16 * 9 * 4)};
        for (std::size_t i = 0; i < red.pixels.size(); i += 4) {
            red.pixels[i] = 255;
            red.pixels[i + 3] = 255;
        }
        co_return red;
    }};
    // The widgets' root: its scope gives the labels and the painters' texts. Declared last, so the widgets go
    // before the services they use.
    QWidget root_;
};

}  // namespace timelinetest
