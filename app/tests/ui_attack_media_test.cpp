// Media made by other tools through the whole editor: imported, dropped on the preview and the timeline,
// drawn at every cursor position, the canvases resized to nothing and zoomed to both ends, every step undone
// and redone (their export: ui_attack_media_export_test.cpp).
#include "ui_attack_support.h"

namespace {

using namespace attacktest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_attack_media"));

TEST_F(AttackEditor, HostileMediaImportDropRenderAndCanvasesOfNoSize) {
    const QStringList paths = makeMedia();
    import(paths);
    const auto materials = editor().resources().materials();
    QStringList imported;
    for (const auto& material : materials)
        imported.append(QFileInfo(material->path()).fileName());
    // Everything readable comes in, whatever its extension says; the empty and the truncated file do not.
    QStringList expected;
    for (const QString& path : paths)
        if (!path.endsWith(QStringLiteral("empty.mp4")) && !path.endsWith(QStringLiteral("truncated.mp4")))
            expected.append(QFileInfo(path).fileName());
    EXPECT_EQ(imported.join(u' '), expected.join(u' '));

    for (const auto& material : materials) {
        project().setPreviewPts(0);
        preview()->dropResource(material);
        dropOnTimeline(material, QPoint(40, 40));
        QCoreApplication::processEvents();
    }
    int slices = 0;
    for (const auto& track : project().tracks())
        slices += static_cast<int>(track->slices().size());
    // Each medium twice (the preview and the timeline), but sound too short for one frame.
    EXPECT_GE(slices, 2 * static_cast<int>(materials.size()) - 2);
    EXPECT_GT(project().duration(), 0);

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
    const QImage shown = tracks()->grab().toImage();
    EXPECT_GT(tracks()->canvas().width(), 0);
    EXPECT_FALSE(shown.isNull());
    ASSERT_TRUE(waitUntil([&] { return preview()->view() && preview()->view()->handle() != 0; }));

    // Zoom to both ends with the wheel and paint at each end and on the way.
    for (const int delta : {120, -120}) {
        for (int i = 0; i < 40; ++i) {
            const QPointF at(300, 60);
            QWheelEvent wheel(at, tracks()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                              Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(tracks(), &wheel);
            if (i % 8 == 0) tracks()->grab();
        }
        EXPECT_GT(editor().viewport().pixelsPerSecond(), 0);
        tracks()->grab();
    }

    // Undo and redo every step while the preview and the canvases keep drawing.
    const auto count = [&] {
        int n = 0;
        for (const auto& track : project().tracks())
            n += static_cast<int>(track->slices().size());
        return n;
    };
    while (ChangeStack::instance().canUndo()) {
        ChangeStack::instance().undo();
        QCoreApplication::processEvents();
    }
    tracks()->grab();
    // The history keeps the newest 21 steps: the oldest drops stay.
    EXPECT_EQ(ChangeStack::instance().redoCount(), ChangeStack::kMaxSteps);
    EXPECT_LT(count(), slices);
    while (ChangeStack::instance().canRedo()) {
        ChangeStack::instance().redo();
        QCoreApplication::processEvents();
    }
    tracks()->grab();
    EXPECT_EQ(count(), slices);
    QTest::qWait(300);
}

}  // namespace
