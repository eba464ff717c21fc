// The audio panel on a real project: the name as one undo step per changed keystroke (an empty name
// ignored), volume and mute written straight onto the slice outside the history (the project still counts as
// changed), the panel following another audio slice but not the undo stack, and Back.

#include <QLabel>
#include <QPushButton>

#include "drawable/edit_music_slice.h"
#include "drawable/edit_record_slice.h"
#include "ui/widget/edit/audio_edit_widget.h"
#include "ui/widget/edit/panel_volume_row.h"
#include "ui/widget/parts/custom_slider.h"
#include "ui/widget/parts/scroll_text_widget.h"
#include "ui_edit_support.h"

namespace {

using namespace edittest;

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment("app_ui_edit_audio"));

class AudioPanelTest : public PanelFixture {
  protected:
    void SetUp() override {
        PanelFixture::SetUp();
        if (IsSkipped()) return;
        music_ = std::make_shared<EditMusicSlice>(4000, folder_.filePath(QStringLiteral("tune.wav")), 0);
        stack().add(std::make_unique<AddSliceChange>(
            project(), project().getTypeTracks(EditTrackType::music).front(), music_));
        stack().clearHistory();
    }
    AudioEditWidget* openPanel(const std::shared_ptr<EditSlice>& slice) {
        return open<AudioEditWidget>(slice);
    }
    // A press on the volume slider where it shows this value.
    static void pressVolume(AudioEditWidget* panel, double value) {
        CustomSlider* slider = panel->volumeRow()->slider();
        QTest::mouseClick(slider, Qt::LeftButton, {},
                          QPoint(int(std::lround(slider->thumbX(value))), slider->height() / 2));
    }

    std::shared_ptr<EditMusicSlice> music_;
};

TEST_F(AudioPanelTest, EveryChangedKeystrokeOfTheNameIsOneStepAndAnEmptyNameIsIgnored) {
    AudioEditWidget* panel = openPanel(music_);
    QLineEdit* field = panel->nameField();
    EXPECT_TRUE(field->hasFocus()) << "the name field takes the focus when the panel opens";
    EXPECT_EQ(field->text(), QStringLiteral("tune.wav"));
    EXPECT_EQ(panel->pathText()->text(), music_->path());
    const std::string before = saved();

    // Cleared: the field is empty, the slice keeps its name, nothing recorded.
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), QString());
    EXPECT_EQ(music_->name(), QStringLiteral("tune.wav"));
    EXPECT_EQ(stack().undoCount(), 0U);
    // The first character: one step from the old name to it; then one step per character.
    QTest::keyClicks(field, QStringLiteral("ab"));
    EXPECT_EQ(music_->name(), QStringLiteral("ab"));
    ASSERT_EQ(stack().undoCount(), 2U);
    const std::string after = saved();
    // Enter on an unchanged name: nothing.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stack().undoCount(), 2U);

    // The panel does not follow the undo stack: the slice goes back, the field keeps the newer text.
    stack().undo();
    EXPECT_EQ(music_->name(), QStringLiteral("a"));
    EXPECT_EQ(field->text(), QStringLiteral("ab"));
    stack().undo();
    EXPECT_EQ(saved(), before);
    stack().redo();
    stack().redo();
    EXPECT_EQ(saved(), after);
    // The next keystroke is compared with the slice's name.
    stack().undo();
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), QStringLiteral("a"));
    EXPECT_EQ(music_->name(), QStringLiteral("a"));
    EXPECT_EQ(stack().undoCount(), 1U) << "the name equals the slice's: nothing recorded";
    // Space, Z, Y and Enter stay with the field.
    QTest::keyClicks(field, QStringLiteral(" zy"));
    EXPECT_EQ(music_->name(), QStringLiteral("a zy"));
}

TEST_F(AudioPanelTest, VolumeAndMuteAreWrittenDirectlyAndMarkTheProjectChanged) {
    AudioEditWidget* panel = openPanel(music_);
    PanelVolumeRow* row = panel->volumeRow();
    EXPECT_EQ(row->slider()->value(), 128);
    EXPECT_EQ(row->slider()->divisions(), 128);
    EXPECT_EQ(row->slider()->width(), 280);
    EXPECT_FALSE(stack().isChanged());
    // From 128 down to 0, each press changes the slice and the shown number, and no step is recorded.
    for (const int value : {100, 64, 1, 0}) {
        pressVolume(panel, value);
        EXPECT_EQ(music_->volume(), value);
        EXPECT_EQ(row->volumeText()->text(), QString::number(value));
    }
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_TRUE(stack().isChanged()) << "an edit outside the history still counts as a change";

    stack().mark();
    ASSERT_FALSE(stack().isChanged());
    QTest::mouseClick(row->muteToggle(), Qt::LeftButton);
    EXPECT_TRUE(music_->mute());
    EXPECT_TRUE(row->muteToggle()->isChecked());
    EXPECT_TRUE(stack().isChanged());
    QTest::mouseClick(row->muteToggle(), Qt::LeftButton);
    EXPECT_FALSE(music_->mute());
    EXPECT_EQ(stack().undoCount(), 0U);
    EXPECT_EQ(panel->backButton()->size(), QSize(90, 38));
    EXPECT_FALSE(grabPanel(panel, QStringLiteral("audio_panel")).isNull());
}

TEST_F(AudioPanelTest, FollowsAnotherAudioSliceAndBackClosesWithoutAStep) {
    AudioEditWidget* panel = openPanel(music_);
    auto voice = std::make_shared<EditRecordSlice>(2000, folder_.filePath(QStringLiteral("voice.wav")), 5000);
    voice->setVolume(40);
    voice->setMute(true);
    stack().add(std::make_unique<AddSliceChange>(
        project(), project().getTypeTracks(EditTrackType::audio).front(), voice));
    stack().clearHistory();
    editor_->viewport().setEditingSlice(voice);
    EXPECT_EQ(panel->slice(), voice);
    EXPECT_EQ(panel->nameField()->text(), QStringLiteral("voice.wav"));
    EXPECT_EQ(panel->pathText()->text(), voice->path());
    EXPECT_EQ(panel->volumeRow()->slider()->value(), 40);
    EXPECT_EQ(panel->volumeRow()->volumeText()->text(), QStringLiteral("40"));
    EXPECT_TRUE(panel->volumeRow()->muteToggle()->isChecked());
    // A slice of another kind under edit is not the panel's.
    auto picture = addImage(8, 8, folder_.filePath(QStringLiteral("p.png")));
    editor_->viewport().setEditingSlice(picture);
    EXPECT_EQ(panel->slice(), voice);

    editor_->viewport().setEditingSlice(voice);
    QTest::mouseClick(panel->backButton(), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return editor_->viewport().editingSlice() == nullptr; }));
    EXPECT_EQ(stack().undoCount(), 0U);
}

}  // namespace
