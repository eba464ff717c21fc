// The whole editor as libApp.so's entry wires it (app_wiring.cpp), with the real host services and the
// texture plug-in in-process, attacked as its users and its callers meet it: media made by other tools
// (1x1, 3x5 and 8192x8192 pictures and videos, a single frame, variable frame rate, rotation, sound of one
// and six channels at 8 and 96 kHz, a 16-bit PNG, a truncated MP4, files with the wrong extension) imported
// and dropped on the timeline and the preview; the canvases resized to nothing; edits while an export
// thread reads the project; the window closed and the App ended while the export, an import or a project
// load are in flight.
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

namespace {

using namespace uitest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_attack_editor"));

// Media made by the ffmpeg command line, each an argument vector after "-y" with its output name last.
struct Made {
    const char* name;
    std::vector<std::string> args;
};

const std::vector<Made>& hostileMedia() {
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
    void SetUp() override {
        if (!deviceReady()) GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
        ASSERT_TRUE(folder_.isValid());
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toUtf8());
        host::HostOptions hostOptions;
        hostOptions.log.directory = folder_.filePath(QStringLiteral("logs")).toStdString();
        hostOptions.log.systemLog = host::HostLogOptions::SystemLog::Off;
        const char* path = std::getenv("PATH");
        hostOptions.searchPath = path != nullptr ? path : "";
        plugin_ = host::HostPlugin::registerWith(
            embedding_.engine().registrarFor(std::string(host::kHostChannelName)),
            embedding_.engine().platformLoop(), hostOptions);
        // The texture channel's plug-in, as the host registers it (the binding opened the library already).
        void* nimbicPlugin = dlopen("libnimbic.so", RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(nimbicPlugin, nullptr) << dlerror();
        auto registerPlugin = reinterpret_cast<void (*)(embedder::PluginRegistrar*)>(
            dlsym(nimbicPlugin, "NimbicPluginRegister"));
        ASSERT_NE(registerPlugin, nullptr);
        registerPlugin(&embedding_.engine().registrarFor("NimbicPlugin"));
        dlclose(nimbicPlugin);

        context_.messenger = &embedding_.engine().uiMessenger();
        context_.textures = &embedding_.engine().textures();
        context_.window = &window_;
        options_ = makeApplicationOptions(context_);
        options_.initMediaCore = [] {};
        options_.exitApplication = [](int) {};
        startApp();
    }
    // The App as the entry starts it, once its editor shows with a preview view.
    void startApp() {
        application_ = std::make_unique<UiApplication>(options_);
        QSignalSpy shown(application_.get(), &UiApplication::editorShown);
        application_->start();
        ASSERT_TRUE(waitUntil([&] { return shown.count() == 1; }, 30s)) << "the editor never showed";
        window_.resize(1280, 800);
        ASSERT_TRUE(waitUntil([&] { return preview() && preview()->view() != nullptr; }, 20s));
    }
    void TearDown() override {
        application_.reset();
        QTest::qWait(50);
        ChangeStack::instance().clearHistory();
    }

    EditorContext& editor() { return *application_->editor(); }
    EditProject& project() { return editor().project(); }
    PreviewWidget* preview() {
        return application_ && application_->home() ? application_->home()->findChild<PreviewWidget*>()
                                                    : nullptr;
    }
    TrackWidget* tracks() { return application_->home()->findChild<TrackWidget*>(); }
    QString media(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }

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
        QSignalSpy ended(&importer, &MaterialImporter::importEnded);
        importer.addMaterial(paths, &window_).detach();
        ASSERT_TRUE(waitUntil(
            [&] {
                for (MessageDialog* box : window_.findChildren<MessageDialog*>())
                    if (box->isVisible()) box->reject();
                return ended.count() == 1;
            },
            60s));
    }

    // A drag from the resource pane entering the timeline canvas, moving and dropping at a point.
    void dropOnTimeline(const std::shared_ptr<DraggableEditResource>& resource, QPoint at) {
        TimelineWidget& canvas = tracks()->canvas();
        ResourceMimeData data(resource, QPointF(10, 10));
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &enter);
        QDragMoveEvent move(at + QPoint(3, 0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &move);
        QDropEvent drop(QPointF(at + QPoint(3, 0)), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &drop);
    }

    QTemporaryDir folder_;
    embedder::QtEmbedding embedding_;
    std::shared_ptr<host::HostPlugin> plugin_;
    QMainWindow window_;
    embedder::AppContext context_;
    UiApplication::Options options_;
    std::unique_ptr<UiApplication> application_;
};

TEST_F(AttackEditor, HostileMediaImportDropRenderAndCanvasesOfNoSize) {
    const QStringList paths = makeMedia();
    import(paths);
    const auto materials = editor().resources().materials();
    std::printf("imported %zu of %lld\n", materials.size(), static_cast<long long>(paths.size()));
    for (const auto& material : materials)
        std::printf("  %s\n", qPrintable(material->path()));

    for (const auto& material : materials) {
        project().setPreviewPts(0);
        preview()->dropResource(material);
        dropOnTimeline(material, QPoint(40, 40));
        QCoreApplication::processEvents();
    }
    int slices = 0;
    for (const auto& track : project().tracks())
        slices += static_cast<int>(track->slices().size());
    std::printf("slices %d, duration %lld\n", slices, static_cast<long long>(project().duration()));

    // Draw: the preview thread composes every item, the timeline paints thumbnails and waveforms.
    for (std::int64_t pts = 0; pts < project().duration(); pts += 97) {
        project().setPreviewPts(pts);
        RenderManager::instance().notifyRealTimePreview();
        tracks()->grab();
        QTest::qWait(5);
    }
    QTest::qWait(500);
    tracks()->grab();

    // Canvases of no size, then back.
    preview()->canvasArea()->resize(0, 0);
    tracks()->resize(0, 0);
    tracks()->canvas().resize(0, 0);
    QTest::qWait(200);
    window_.resize(1, 1);
    QTest::qWait(200);
    window_.resize(1280, 800);
    QTest::qWait(300);
    tracks()->grab();

    // Zoom to both ends with the wheel and paint at each end and on the way.
    for (const int delta : {120, -120}) {
        for (int i = 0; i < 40; ++i) {
            const QPointF at(300, 60);
            QWheelEvent wheel(at, tracks()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(tracks(), &wheel);
            if (i % 8 == 0) tracks()->grab();
        }
        std::printf("zoom level %g, %g px/s\n", editor().viewport().trackScale(),
                    editor().viewport().pixelsPerSecond());
        tracks()->grab();
    }

    // Undo and redo every step while the preview and the canvases keep drawing.
    while (ChangeStack::instance().canUndo()) {
        ChangeStack::instance().undo();
        QCoreApplication::processEvents();
    }
    tracks()->grab();
    while (ChangeStack::instance().canRedo()) {
        ChangeStack::instance().redo();
        QCoreApplication::processEvents();
    }
    tracks()->grab();
    QTest::qWait(300);
}

// A timeline of ten thousand slices (0 ms and 1 frame long among them) with every step the canvas takes:
// paint, zoom, scroll, select all by key, delete by key, undo.
TEST_F(AttackEditor, TenThousandSlicesPaintZoomDeleteAndUndo) {
    auto image = std::make_shared<RgbaImage>();
    image->width = 4;
    image->height = 4;
    image->pixels.assign(64, 200);
    const auto picture = std::make_shared<EditImageData>(QStringLiteral("/m/p.png"), image);
    const std::shared_ptr<EditTrack> track = project().getTypeTracks(EditTrackType::image).front();
    QElapsedTimer timer;
    timer.start();
    ChangeStack::Changes changes;
    std::int64_t at = 0;
    for (int i = 0; i < 10000; ++i) {
        std::unique_ptr<AddSliceChange> add = project().addSliceToTrack(track, *picture);
        ASSERT_TRUE(add);
        const std::shared_ptr<EditSlice> slice = add->slice();
        const std::int64_t length = i % 3 == 0 ? 0 : (i % 3 == 1 ? 33 : 500);
        slice->setStart(at);
        slice->setDuration(length);
        at += length;
        changes.push_back(std::move(add));
    }
    ChangeStack::instance().addGroup(std::move(changes));
    project().updateDuration();
    std::printf("added in %lld ms, duration %lld\n", static_cast<long long>(timer.restart()),
                static_cast<long long>(project().duration()));
    tracks()->grab();
    std::printf("first paint %lld ms\n", static_cast<long long>(timer.restart()));
    for (int level : {0, 24, 12}) {
        editor().viewport().setTrackScale(level);
        QCoreApplication::processEvents();
        tracks()->grab();
    }
    tracks()->horizontalBar().setValue(tracks()->horizontalBar().maximum());
    tracks()->grab();
    std::printf("zoom and scroll %lld ms\n", static_cast<long long>(timer.restart()));
    for (const auto& slice : track->slices())
        slice->setSelected(true);
    tracks()->canvas().setFocus();
    QTest::keyClick(&tracks()->canvas(), Qt::Key_Delete);
    std::printf("delete %lld ms, left %zu\n", static_cast<long long>(timer.restart()),
                track->slices().size());
    EXPECT_TRUE(track->slices().empty());
    tracks()->grab();
    ChangeStack::instance().undo();
    tracks()->grab();
    std::printf("undo %lld ms, back %zu\n", static_cast<long long>(timer.restart()), track->slices().size());
    EXPECT_EQ(track->slices().size(), 10000u);
    QTest::qWait(100);
}

// Toggling the maximised preview makes a new canvas each time; one that goes before the texture channel has
// answered its registration must not leave its texture registered.
TEST_F(AttackEditor, ACanvasGoneBeforeItsTextureArrivedLeavesNoTextureBehind) {
    AppModel& app = editor().appModel();
    const std::int64_t first = *preview()->textureId();
    for (int i = 0; i < 6; ++i)
        app.setPreviewMaximized(!app.previewMaximized());  // five canvases made and gone at once
    ASSERT_FALSE(app.previewMaximized());
    ASSERT_TRUE(waitUntil([&] { return preview()->view() != nullptr; }, 20s));
    const std::int64_t last = *preview()->textureId();
    QTest::qWait(200);  // the unregistrations of the canvases that went
    int left = 0;
    for (std::int64_t id = first; id < last; ++id)
        if (context_.textures->texture(id)) ++left;
    EXPECT_EQ(left, 0) << "textures " << first << ".." << last << " of gone canvases are still registered";
}

// A small video with sound on the timeline, for exports.
class AttackExport : public AttackEditor {
  protected:
    void SetUp() override {
        AttackEditor::SetUp();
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
    static bool exportBusy() {
        return OutputController::isBusy() || RenderManager::instance().isOutputBusy();
    }

    std::shared_ptr<EditMaterialData> clip_;
};

// Every hostile medium on the timeline, exported small: the export thread decodes and mixes them all.
TEST_F(AttackExport, AProjectOfHostileMediaExports) {
    import(makeMedia());
    for (const auto& material : editor().resources().materials()) {
        project().setPreviewPts(0);
        preview()->dropResource(material);
    }
    for (MessageDialog* box : window_.findChildren<MessageDialog*>())
        box->reject();
    OutputOption o = option();
    o.duration = project().duration();
    std::printf("exporting %lld ms\n", static_cast<long long>(o.duration));
    options_.services.startExport(editor(), o);
    ASSERT_TRUE(waitUntil([&] { return progressBox() != nullptr; }, 20s));
    const bool finished = waitUntil(
        [&] { return !progressBox() || !progressBox()->isVisible() || progressBox()->progress() >= 0.99; },
        300s);
    EXPECT_TRUE(finished) << "stuck at " << (progressBox() ? progressBox()->progress() : -1);
    if (progressBox() && progressBox()->isVisible()) progressBox()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 60s));
    const auto failure = RenderManager::instance().outputFailure();
    EXPECT_FALSE(failure) << *failure;
    const auto format = clients_test::ffprobe(media("out.mp4").toStdString(), "format=duration");
    ASSERT_TRUE(format.count("duration"));
    EXPECT_NEAR(std::stod(format.at("duration")), o.duration / 1000.0, 0.2);
}

TEST_F(AttackExport, EditsWhileTheExportThreadRunsAndACloseOfTheWindowIsRefused) {
    options_.services.startExport(editor(), option());
    ASSERT_TRUE(waitUntil([&] { return progressBox() != nullptr; }, 20s));
    // The GUI edits the project the export thread was handed as text: drops, undo, redo, a resize.
    for (int i = 0; i < 20; ++i) {
        dropOnTimeline(clip_, QPoint(10 + 7 * i, 40 + (i % 3) * 50));
        if (i % 3 == 0) ChangeStack::instance().undo();
        if (i % 5 == 0) ChangeStack::instance().redo();
        preview()->setZoomValue(0.1 * (i % 7));
        QTest::qWait(10);
    }
    window_.close();
    QTest::qWait(50);
    EXPECT_TRUE(window_.isVisible()) << "the window closed during an export";
    ASSERT_TRUE(waitUntil([&] { return progressBox()->progress() >= 0.99; }, 60s))
        << progressBox()->progress();
    progressBox()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 30s));
    const auto streams = clients_test::ffprobe(media("out.mp4").toStdString(), "stream=codec_name");
    EXPECT_FALSE(streams.empty()) << "no readable file";
}

TEST_F(AttackExport, DoneRightAwayAndASecondExportMeanwhile) {
    options_.services.startExport(editor(), option());
    OutputOption second = option();
    second.path = media("second.mp4");
    options_.services.startExport(editor(), second);  // ignored: one at a time
    ASSERT_TRUE(waitUntil([&] { return progressBox() != nullptr; }, 20s));
    progressBox()->doneButton()->click();
    progressBox()->doneButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 30s));
    EXPECT_FALSE(QFileInfo::exists(media("second.mp4")));
    // And once more after it.
    options_.services.startExport(editor(), second);
    ASSERT_TRUE(waitUntil([&] { return progressBox() != nullptr && progressBox()->isVisible(); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return progressBox()->progress() >= 0.99; }, 60s));
    progressBox()->reject();
    ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 30s));
    EXPECT_TRUE(QFileInfo::exists(media("second.mp4")));
}

TEST_F(AttackExport, TheAppEndsWhileTheExportStarts) {
    for (const int turns : {0, 1, 2, 3, 5, 10, 30}) {
        SCOPED_TRACE(turns);
        if (!application_) {
            startApp();
            placeClip();
            ASSERT_FALSE(HasFatalFailure());
        }
        options_.services.startExport(editor(), option());
        for (int i = 0; i < turns; ++i)
            QTest::qWait(5);
        // The App's shutdown entry: the export thread ends, then the App; the flow outlives the editor and
        // touches nothing of it.
        RenderManager::instance().shutdownOutput();
        application_.reset();
        ASSERT_TRUE(waitUntil([&] { return !exportBusy(); }, 30s));
        EXPECT_FALSE(RenderManager::instance().hasPreview()) << "the flow started a preview after the App";
        EXPECT_TRUE(window_.findChildren<MessageDialog*>().isEmpty()) << "an error box without an editor";
        for (QWidget* box : window_.findChildren<ExportProgressDialog*>())
            delete box;
        ChangeStack::instance().clearHistory();
    }
}

}  // namespace
