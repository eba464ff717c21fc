// The whole editor attacked as its users and callers meet it: a timeline of ten thousand slices, quick
// toggles of the maximised preview, edits and a close of the window while the export thread runs, a second
// export meanwhile, and the App ended at every moment of an export's start.
#include "ui_attack_support.h"

namespace {

using namespace attacktest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_attack_editor"));

// A timeline of thousands of slices (0 ms and 1 frame long among them) with every step the canvas takes:
// paint, zoom, scroll, select all by key, delete by key, undo. Removal is quadratic in the track's slices
// (10,000 take 0.5 s to delete and 0.5 s to restore in a release build, a minute under ASan): the suite
// runs 4,000.
TEST_F(AttackEditor, ThousandsOfSlicesPaintZoomDeleteAndUndo) {
    constexpr int kSlices = 4000;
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
    for (int i = 0; i < kSlices; ++i) {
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
    EXPECT_EQ(track->slices().size(), static_cast<std::size_t>(kSlices));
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
