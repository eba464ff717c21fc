#pragma once

// Shared pieces of the resource pane tests: the editor of the start-up tests (window with English texts,
// context), the real host services in-process on the GUI thread's Qt loop with a switch that makes the host
// fail chosen methods, media made by the ffmpeg command line, message boxes found and answered as a click
// does, drags caught before the platform's drag loop, and grabs into build/ui_resource_grabs/.
#include <gtest/gtest.h>

#include <QDir>
#include <QDrag>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "clients_tools.h"
#include "embedder/method_channel.h"
#include "embedder/qt/qt_embedding.h"
#include "embeded_plugin/embeded_platform.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/resource/resource_drag.h"
#include "ui/widget/resource/resource_mime_data.h"
#include "ui_startup_support.h"

namespace resourcetest {

using namespace cutloom;
using namespace uitest;

// The host services in-process, answering on the GUI thread's Qt loop, with the GUI thread's client
// installed. Methods named in failing() answer an error instead of being handled.
class Host {
  public:
    Host() {
        host::HostOptions options;
        options.log.directory = logs_.path().toStdString();
        options.log.systemLog = host::HostLogOptions::SystemLog::Off;
        const char* path = std::getenv("PATH");
        options.searchPath = path != nullptr ? path : "";
        plugin_ = host::HostPlugin::registerWith(
            embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
            embedding_.engine().platformLoop(), std::move(options));
        embedder::MethodChannel(embedding_.engine().platformMessenger(), std::string(host::kHostChannelName))
            .setMethodCallHandler(
                [this, plugin = plugin_](const embedder::MethodCall& call, embedder::MethodResult result) {
                    {
                        std::lock_guard lock(mutex_);  // the platform thread reads what the test thread sets
                        if (failing_.count(call.method) != 0) {
                            result.error("TEST_FAILURE", "the test makes the host fail " + call.method);
                            return;
                        }
                    }
                    plugin->methods().dispatch(call, std::move(result));
                });
        EmbededPlatform::install(embedding_.engine().uiMessenger()).ensureInitialized();
    }
    ~Host() { EmbededPlatform::uninstall(); }
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    void fail(std::set<std::string> methods) {
        std::lock_guard lock(mutex_);
        failing_ = std::move(methods);
    }

  private:
    // Before the engine: the platform thread's handler reads them until the engine has ended.
    std::mutex mutex_;
    std::set<std::string> failing_;  // guarded by mutex_
    QTemporaryDir logs_;
    embedder::QtEmbedding embedding_;
    std::shared_ptr<host::HostPlugin> plugin_;
};

// The message boxes open over the window now, newest last.
inline QList<MessageDialog*> openBoxes(QWidget* window, const QString& name = {}) {
    QList<MessageDialog*> open;
    for (MessageDialog* box : window->findChildren<MessageDialog*>())
        if (box->isVisible() && (name.isEmpty() || box->objectName() == name)) open.append(box);
    return open;
}

// Clicks a box's button, counted from the left.
inline ::testing::AssertionResult press(MessageDialog* box, int index) {
    if (box == nullptr) return ::testing::AssertionFailure() << "no box";
    const QList<DialogTextButton*> buttons = box->buttons();
    if (index < 0 || index >= buttons.size()) return ::testing::AssertionFailure() << "no button " << index;
    buttons[index]->click();
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

// Catches drags: the payload, the image and the held point of every drag started while it lives.
class DragCatcher {
  public:
    struct Caught {
        std::shared_ptr<DraggableEditResource> resource;
        QPointF grabOffset;
        QSize imageSize;
        QPoint hotSpot;
    };
    DragCatcher() {
        previous_ = ResourceDrag::setRunner([this](QDrag& drag) {
            const auto* data = qobject_cast<const ResourceMimeData*>(drag.mimeData());
            caught_.push_back(Caught{ResourceMimeData::resourceOf(drag.mimeData()),
                                     data != nullptr ? data->grabOffset() : QPointF(), drag.pixmap().size(),
                                     drag.hotSpot()});
        });
    }
    ~DragCatcher() { ResourceDrag::setRunner(std::move(previous_)); }
    const std::vector<Caught>& caught() const { return caught_; }

  private:
    ResourceDrag::Runner previous_;
    std::vector<Caught> caught_;
};

// Makes a file with the ffmpeg command line.
inline QString makeVideo(const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(clients_test::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=1", "-pix_fmt", "yuv420p", path.toStdString()}));
    return path;
}
inline QString makeSound(const QDir& folder, const QString& name) {
    const QString path = folder.filePath(name);
    EXPECT_TRUE(clients_test::ffmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", path.toStdString()}));
    return path;
}
inline QString makePicture(const QDir& folder, const QString& name, QColor colour = QColor(200, 40, 10)) {
    const QString path = folder.filePath(name);
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(path));
    return path;
}

// Grabs a widget into <name>.png in the grab folder.
inline QImage grab(QWidget* widget, const char* name) {
    const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QDir folder(QStringLiteral(CUTLOOM_UI_RESOURCE_GRABS));
    folder.mkpath(QStringLiteral("."));
    EXPECT_TRUE(image.save(folder.filePath(QString::fromLatin1(name) + QStringLiteral(".png"))));
    return image;
}

}  // namespace resourcetest
