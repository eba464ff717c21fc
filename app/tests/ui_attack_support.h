/*
 * Runs the editor inside a test process and lets tests drive it through its own widgets. The base
 * fixture registers the host and texture plug-ins on an embedding, starts the application on a
 * window and waits for the preview's view. Its helpers then make media with ffmpeg, import it and
 * send drag events to the timeline canvas. The export fixture builds on this with one clip on the
 * timeline and the settings of a small export. Order matters: plug-ins before the application,
 * files before the import, a finished import before a drop.
 */
#pragma once

// The whole editor as libApp.so's entry wires it (app_wiring.cpp), with the real host services and the
// texture plug-in in-process: the App started as the entry starts it, media made by the ffmpeg command line
// (1x1, 3x5 and 8192x8192 pictures and videos, a single frame, variable frame rate, rotation, sound of one
// and six channels at 8 and 96 kHz, a 16-bit PNG, a truncated MP4, files with the wrong extension), imports
// through the resource pane's importer and drops from it onto the timeline as a drag delivers them.
#include <dlfcn.h>

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScrollBar>
#include <QSignalSpy>
#include <QWheelEvent>

#include <algorithm>
#include <string>

#include "clients_tools.h"
#include "controller/output_controller.h"
#include "drawable/edit_project.h"
#include "drawable/edit_slice.h"
#include "drawable/edit_track.h"
#include "embedder/app_entry.h"
#include "embedder/qt/qt_embedding.h"
#include "embedder/texture_registrar.h"
#include "host/host_methods.h"
#include "host/host_plugin.h"
#include "render/render_manager.h"
#include "ui/view_model/app_model.h"
#include "ui/view_model/edit_image_data.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/app_wiring.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/editor_context.h"
#include "ui/widget/home_widget.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/preview/preview_widget.h"
#include "ui/widget/resource/material_importer.h"
#include "ui/widget/resource/resource_mime_data.h"
#include "ui/widget/track/canvas/timeline_widget.h"
#include "ui/widget/track/canvas/track_widget.h"
#include "ui/widget/ui_application.h"
#include "ui_startup_support.h"
#include "undo/add_slice_change.h"
#include "undo/change_stack.h"

namespace attacktest {

using namespace uitest;

// Media made by the ffmpeg command line, each an argument vector after "-y" with its output name last.
struct Made {
    // Also the output's file name, so its extension picks ffmpeg's container unless args force
    // one, as the last entry does with "-f mp4" under an .mp3 name.
    const char* name;
    // Holds no output path: makeMedia() appends it, resolved inside the test's folder.
    std::vector<std::string> args;
};

// makeMedia() reads vfr.mp4 and deep16.png again after the loop, so those two entries must keep
// their names. The 10 ms sound is 80 samples at 8 kHz, less than one 33 ms video frame.
inline const std::vector<Made>& hostileMedia() {
    // In vfr.mp4 the first 20 frames lie 2/30 s apart and the later ones 0.5/30 s: frame 19 is
    // shown at 38/30 s, frame 20 at 50/30 s and frame 21 at 50.5/30 s.
    static const std::vector<Made> made = {
        {"one_by_one.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1", "-vf", "scale=1:1", "-c:v",
          "libx264", "-pix_fmt", "yuv444p"}},
        {"three_by_five.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1", "-vf", "scale=3:5", "-c:v",
          "libx264", "-pix_fmt", "yuv444p"}},
        {"one_frame.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=0.033", "-c:v", "libx264", "-pix_fmt",
          "yuv420p"}},
        {"vfr.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=2", "-vf",
          "setpts='if(lt(N,20),N*2,N*0.5+40)/30/TB'", "-fps_mode", "vfr", "-c:v", "libx264", "-pix_fmt",
          "yuv420p"}},
        {"rotated.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1", "-c:v", "libx264", "-pix_fmt",
          "yuv420p", "-metadata:s:v:0", "rotate=270"}},
        {"huge8k.mp4",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1", "-vf", "scale=8192:8192",
          "-frames:v", "2", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"}},
        {"mono8k.wav", {"-f", "lavfi", "-i", "sine=f=440:sample_rate=8000:duration=1", "-ac", "1"}},
        {"six96k.wav",
         {"-f", "lavfi", "-i", "sine=f=440:sample_rate=96000:duration=1", "-ac", "6", "-c:a", "pcm_s24le"}},
        {"six.m4a", {"-f", "lavfi", "-i", "sine=f=440:sample_rate=48000:duration=1", "-ac", "6"}},
        {"short10ms.wav", {"-f", "lavfi", "-i", "sine=f=440:sample_rate=8000:duration=0.01", "-ac", "1"}},
        {"deep16.png",
         {"-f", "lavfi", "-i", "color=c=blue:size=16x16", "-frames:v", "1", "-pix_fmt", "rgb48be"}},
        {"one_px.png",
         {"-f", "lavfi", "-i", "color=c=green:size=16x16", "-frames:v", "1", "-vf", "scale=1:1"}},
        {"huge.png", {"-f", "lavfi", "-i", "color=c=green:size=8192x8192", "-frames:v", "1"}},
        {"wrongext.mp3",
         {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=1", "-c:v", "libx264", "-pix_fmt",
          "yuv420p", "-f", "mp4"}},
    };
    return made;
}

class AttackEditor : public ::testing::Test {
  protected:
    // A skip or a failed assertion leaves only this function, so a derived SetUp has to check for
    // both before it goes on.
    void SetUp() override {
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
        ASSERT_TRUE(folder_.isValid());
        // Set before the application starts, so that settings and data looked up through the XDG
        // folders land in the temporary folder and not in the user's own.
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        host::HostOptions hostOptions;
        hostOptions.log.directory = folder_.filePath(QStringLiteral("logs")).toStdString();
        hostOptions.log.systemLog = host::HostLogOptions::SystemLog::Off;
        // getenv() gives null when PATH is unset, and a string must not be built from null.
        const char* path = std::getenv("PATH");
        hostOptions.searchPath = path != nullptr ? path : "";
        plugin_ = host::HostPlugin::registerWith(
            embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
            embedding_.engine().platformLoop(), hostOptions);
        // The texture channel's plug-in, as the host registers it (the binding opened the library already).
        void* nimbicPlugin = dlopen("libnimbic.so", RTLD_NOW | RTLD_NOLOAD);
        // RTLD_NOLOAD loads nothing: the handle is null unless the library is already in the
        // process, so this also checks that the binding opened it.
        ASSERT_NE(nimbicPlugin, nullptr) << dlerror();
        // dlsym() returns an untyped pointer; the compiler cannot check that this signature
        // matches the plug-in's function.
        auto registerPlugin = reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(
            dlsym(nimbicPlugin, "NimbicPluginRegister"));
        ASSERT_NE(registerPlugin, nullptr);
        registerPlugin(&embedding_.engine().registrarFor("NimbicPlugin"));
        // Gives back only the reference taken by the dlopen() above. The earlier opening keeps the
        // library mapped, and with it the code just registered.
        dlclose(nimbicPlugin);

        context_.messenger = &embedding_.engine().uiMessenger();
        context_.textures = &embedding_.engine().textures();
        context_.window = &window_;
        options_ = makeApplicationOptions(context_);
        // Replaced after the wiring has filled the options and before the application takes them;
        // with the empty exit hook a quit cannot end the test process.
        options_.initMediaCore = [] {};
        options_.exitApplication = [](int) {};
        startApp();
    }
    // The App as the entry starts it, once its editor shows with a preview view.
    void startApp() {
        application_ = std::make_unique<UiApplication>(options_);
        // Connected before start(), or a signal sent during start() would be missed and the wait
        // below would run out.
        QSignalSpy shown(application_.get(), &UiApplication::editorShown);
        application_->start();
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }, 30s)) << "the editor never showed";
        window_.resize(1280, 800);
        ASSERT_TRUE(waitUntil([&] { return preview() && preview()->view() != nullptr; }, 20s));
    }
    // The application goes first, while the window and the engine it was given still exist. The
    // undo history belongs to the whole process and would otherwise carry this test's steps into
    // the next. After a skip application_ is null and the reset does nothing.
    void TearDown() override {
        application_.reset();
        QTest::qWait(50);
        ChangeStack::instance().clearHistory();
    }

    EditorContext& editor() { return *application_->editor(); }
    EditProject& project() { return editor().project(); }
    // Null until the home widget exists, which lets startApp() poll it; tracks() has no such check
    // and needs a started application.
    PreviewWidget* preview() {
        return application_ && application_->home() ? application_->home()->findChild<PreviewWidget*>()
                                                    : nullptr;
    }
    TrackWidget* tracks() { return application_->home()->findChild<TrackWidget*>(); }
    QString media(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

    // Returns the paths in the order of the list, the three handmade files last. It uses EXPECT
    // because gtest's ASSERT macros need a function returning void.
    QStringList makeMedia() {
        QStringList paths;
        for (const Made& m : hostileMedia()) {
            std::vector<std::string> args = m.args;
            args.push_back(media(m.name).toStdString());
            EXPECT_TRUE(clients_test::ffmpeg(args)) << m.name;
            paths.append(media(m.name));
        }
        // Made by hand: empty, truncated, a PNG named as a movie.
        QFile(media("empty.mp4")).open(QIODevice::WriteOnly);
        {
            // Keeps the first half of the bytes, 5000 of 10001 for example. ffmpeg writes an MP4's
            // index at the end by default, so the half has none. The block closes both files
            // before anyone reads the copy.
            QFile source(media("vfr.mp4"));
            EXPECT_TRUE(source.open(QIODevice::ReadOnly));
            QFile cut(media("truncated.mp4"));
            EXPECT_TRUE(cut.open(QIODevice::WriteOnly));
            cut.write(source.read(source.size() / 2));
        }
        QFile::copy(media("deep16.png"), media("png_named.mp4"));
        paths << media("empty.mp4") << media("truncated.mp4") << media("png_named.mp4");
        return paths;
    }

    // Imports through the resource pane's importer and waits for its end (answering any notice).
    void import(const QStringList& paths) {
        MaterialImporter& importer = MaterialImporter::of(editor().resources());
        // Created before the import begins, so that an end reported at once is still counted.
        QSignalSpy ended(&importer, &MaterialImporter::importEnded);
        importer.addMaterial(paths, &window_).detach();
        ASSERT_TRUE(waitUntil(
            [&] {
                // Runs at every poll: a notice can appear at any time during the import, and the
                // import may wait for its answer.
                for (MessageDialog* box : window_.findChildren<MessageDialog*>())
                    if (box->isVisible()) box->reject();
                return ended.count() == 1;
            },
            60s));
    }

    // A drag from the resource pane entering the timeline canvas, moving and dropping at a point.
    void dropOnTimeline(const std::shared_ptr<DraggableEditResource>& resource, QPoint at) {
        // sendEvent() delivers each event before it returns, so the events and their data can live
        // on the stack. Move and drop lie 3 pixels right of the entry: a call with (40, 40) drops
        // at (43, 40).
        TimelineWidget& canvas = tracks()->canvas();
        ResourceMimeData data(resource, QPointF(10, 10));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        QDragMoveEvent move(at + QPoint(3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QDropEvent drop(QPointF(at + QPoint(3, 0)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &drop);
    }

    // Declared first and so destroyed last, after the members that may still have files open in
    // it.
    QTemporaryDir folder_;
    embedder::QtEmbedding embedding_;
    std::shared_ptr<host::HostPlugin> plugin_;
    QMainWindow window_;
    embedder::AppContext context_;
    UiApplication::Options options_;
    std::unique_ptr<UiApplication> application_;
};

// A small video with sound on the timeline, for exports.
class AttackExport : public AttackEditor {
  protected:
    void SetUp() override {
        AttackEditor::SetUp();
        // The base's skip or fatal failure returned only from the base; going on would use an
        // editor that never started.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(
            clients_test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=3", "-f",
                                  "lavfi", "-i", "sine=f=440:duration=3", "-c:v", "libx264", "-pix_fmt",
                                  "yuv420p", "-c:a", "aac", "-shortest", media("clip.mp4").toStdString()}));
        placeClip();
    }
    void placeClip() {
        import({media("clip.mp4")});
        ASSERT_EQ(editor().resources().materials().size(), 1u);
        clip_ = editor().resources().materials().front();
        dropOnTimeline(clip_, QPoint(10, 40));
        ASSERT_GT(project().duration(), 0);
    }

    // Reads the project's length in milliseconds at the time of the call, so call it after the
    // last change to the timeline.
    OutputOption option() {
        OutputOption o;
        o.path = media("out.mp4");
        o.width = 64;
        o.height = 48;
        o.frameRate = 30;
        o.duration = project().duration();
        return o;
    }
    ExportProgressDialog* progressBox() { return window_.findChild<ExportProgressDialog*>(); }
    // Both must be idle before an export counts as over; a test that ends earlier would tear the
    // application down under it.
    static bool exportBusy() {
        return OutputController::isBusy() || RenderManager::instance().isOutputBusy();
    }

    std::shared_ptr<EditMaterialData> clip_;
};

}  // namespace attacktest
