#pragma once

// The real main window (the App as libApp.so's entry wires it, ui_attack_support.h) holding a project of
// every slice kind, opened from its file as a user opens it: two videos with sound joined by a transition, a
// picture, a GIF and a Lottie sticker (the second on an extra picture track), a subtitle, music and a voice
// recording. Media made by the ffmpeg command line; the canvas is the videos' size, so a video fills it.
//
//   time (ms)   0      1600  2000  2400        4000        6000        8000
//   video       [A testsrc2 ------][B testsrc2 ----------]
//   transition         [ A -> B  ]
//   picture                                    [still, blue]
//   stickers                                                           [GIF]   (extra track: [Lottie])
//   subtitle                                   [text      ]
//   music       [tone -----------------]
//   audio                               [voice ----]
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>

#include <memory>

#include "drawable/edit_record_slice.h"
#include "drawable/edit_transition_slice.h"
#include "drawable/edit_video_slice.h"
#include "nimbic/gs_scene.h"
#include "ui/view_model/sticker_data.h"
#include "ui/widget/edit/media_panel.h"
#include "ui/widget/resource/material_list.h"
#include "ui_attack_support.h"
#include "undo/add_material_change.h"
#include "undo/add_track_change.h"
#include "undo/add_transition_change.h"
#include "undo/slice_pts_change.h"
#include "works/works_writer.h"

namespace windowtest {

using namespace attacktest;

// Runs a step to its end and raises the flag; the test's loop waits for the flag (a coroutine of its own,
// taking its arguments by value: a lambda's captures would be gone after its first suspension).
inline embedder::Task<void> raiseWhenDone(embedder::Task<void> step, std::shared_ptr<bool> done) {
    co_await std::move(step);
    *done = true;
}

class WindowFixture : public AttackEditor {
  protected:
    static constexpr std::int64_t kTransitionStart = 1600;
    static constexpr std::int64_t kJoin = 2000;

    void SetUp() override {
        AttackEditor::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    HomeWidget& home() { return *application_->home(); }
    QString projectPath() const { return media("every_kind.clw2"); }
    // The project as its file says it, now.
    std::string savedText() { return WorksWriter(project(), &editor().resources()).writeToString(); }

    // Runs a step of the App on the loop until it has ended; false when it did not within the limit.
    bool runStep(embedder::Task<void> step, std::chrono::milliseconds limit = 60s) {
        auto done = std::make_shared<bool>(false);
        raiseWhenDone(std::move(step), done).detach();
        return waitUntil([&] { return *done; }, limit);
    }

    // Builds the project above through the model, writes it and opens the file in the window; the undo
    // history then starts empty at the opened project.
    void openEveryKind() {
        makeMedia();
        ASSERT_FALSE(HasFatalFailure());
        import({media("a.mp4"), media("b.mp4"), media("still.png"), media("tone.wav")});
        ASSERT_EQ(editor().resources().materials().size(), 4u);
        ASSERT_TRUE(waitUntil([&] { return sticker(false) && sticker(true); }, 30s)) << "no sticker library";
        project().resetScene(64, 48);
        // The extra picture track and the subtitle template first, as steps of their own.
        ChangeStack::instance().add(project().addTrack(EditTrackType::image));
        ChangeStack::instance().add(editor().resources().addSubtitle(
            QStringLiteral("Caption"), std::nullopt, 0xFFFFFF00u, false, false, 40, false, false));
        const std::vector<std::shared_ptr<EditMaterialData>> materials = editor().resources().materials();
        ChangeStack::Changes changes;
        const auto place = [&](EditTrackType type, const DraggableEditResource& resource, std::int64_t start,
                               std::int64_t duration, int track = 0) {
            std::unique_ptr<AddSliceChange> add =
                project().addSliceToTrack(project().getTypeTracks(type).at(track), resource);
            EXPECT_TRUE(add);
            if (!add) return std::shared_ptr<EditSlice>();
            std::shared_ptr<EditSlice> slice = add->slice();
            slice->setStart(start);
            slice->setDuration(duration);
            changes.push_back(std::move(add));
            return slice;
        };
        const std::shared_ptr<EditSlice> a = place(EditTrackType::video, *materials.at(0), 0, kJoin);
        const std::shared_ptr<EditSlice> b = place(EditTrackType::video, *materials.at(1), kJoin, 2000);
        place(EditTrackType::image, *materials.at(2), 4000, 2000);
        place(EditTrackType::music, *materials.at(3), 0, 3000);
        place(EditTrackType::text, *materials.at(4), 4000, 2000);
        place(EditTrackType::image, *sticker(false), 6000, 2000);
        place(EditTrackType::image, *sticker(true), 6000, 2000, 1);
        auto voice = std::make_shared<EditRecordSlice>(2000, media("voice.wav"), 3000);
        changes.push_back(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::audio).front(), voice));
        ChangeStack::instance().addGroup(std::move(changes));
        ASSERT_TRUE(runStep(voice->loadFile()));
        ChangeStack::instance().add(std::make_unique<AddTransitionChange>(
            project(), std::make_shared<EditTransitionSlice>(2 * (kJoin - kTransitionStart), kTransitionStart,
                                                             QStringLiteral("over_cross"),
                                                             project().gsScene().size(), a, b)));
        project().updateDuration();
        WorksWriter(project(), &editor().resources()).write(projectPath());
        // Opened as a user opens a file: the project now in the window is the one the file holds.
        ChangeStack::instance().clearHistory();
        ASSERT_TRUE(runStep(options_.services.loadWorks(editor(), projectPath())));
        ASSERT_EQ(editor().appModel().worksPath(), projectPath());
        ASSERT_EQ(project().transitions().size(), 1u);
        ASSERT_EQ(ChangeStack::instance().undoCount(), 0u);
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->isVisible() && top != &window_)
                ADD_FAILURE() << "a window besides the editor's: " << top->metaObject()->className() << " "
                              << top->windowTitle().toStdString();
        window_.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window_));
    }

    std::shared_ptr<StickerData> sticker(bool lottie) const {
        for (const std::shared_ptr<StickerData>& s : application_->editor()->resources().stickers())
            if (s->isLottie() == lottie) return s;
        return nullptr;
    }
    std::shared_ptr<EditSlice> sliceOn(EditTrackType type, std::int64_t start, int track = 0) {
        for (const std::shared_ptr<EditSlice>& slice : project().getTypeTracks(type).at(track)->slices())
            if (slice->start() == start) return slice;
        return nullptr;
    }
    std::shared_ptr<EditTransitionSlice> transition() {
        return project().transitions().empty() ? nullptr : project().transitions().front();
    }

    // The preview's picture at the centre of its canvas area, as the texture widget shows it.
    QRgb previewCentre() {
        PreviewWidget* canvas = preview();
        if (!canvas) return 0;
        QWidget* area = canvas->canvasArea();
        return area->grab().toImage().pixel(area->width() / 2, area->height() / 2);
    }
    static bool dark(QRgb colour) { return qRed(colour) + qGreen(colour) + qBlue(colour) < 48; }
    // Whether the preview shows a picture all through the span: the canvas keeps the last frame until the
    // preview thread draws again (at the latest on its idle redraw, every half second), so one look right
    // after an edit proves nothing.
    bool previewStaysDrawn(std::chrono::milliseconds span = 1500ms) {
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until) {
            if (dark(previewCentre())) return false;
            QTest::qWait(40);
        }
        return true;
    }

  private:
    void makeMedia() {
        const auto make = [this](std::vector<std::string> args, const char* name) {
            args.push_back(media(name).toStdString());
            EXPECT_TRUE(clients_test::ffmpeg(args)) << name;
        };
        for (const char* name : {"a.mp4", "b.mp4"})
            make({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=30:duration=2", "-f", "lavfi", "-i",
                  "sine=f=440:duration=2", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac",
                  "-shortest"},
                 name);
        make({"-f", "lavfi", "-i", "color=c=blue:size=64x48", "-frames:v", "1"}, "still.png");
        make({"-f", "lavfi", "-i", "sine=f=330:duration=3", "-ac", "2"}, "tone.wav");
        make({"-f", "lavfi", "-i", "sine=f=550:sample_rate=11025:duration=2", "-ac", "1"}, "voice.wav");
    }
};

}  // namespace windowtest
