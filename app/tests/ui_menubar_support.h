#pragma once

// Shared pieces of the menu bar and edit toolbar tests: the editor of the start-up tests with a preview
// controller that stands in for the playback clock (it notes the toolbar's calls and answers as the test
// says; the real clock and recorder run in the dub test), and the notices the bars open.

#include <QLabel>

#include <memory>
#include <string>
#include <vector>

#include "drawable/edit_record_slice.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/drop_down_list.h"
#include "ui/widget/parts/list_chooser.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui_startup_support.h"

namespace menubartest {

using namespace uitest;

// What the stand-in controller was asked and how it answers.
struct ControllerScript {
    bool playing = false;
    bool recording = false;
    bool busy = false;
    bool startAnswer = true;
    bool recordStarting = false;
    int stops = 0;
    int starts = 0;
    std::string device;
    std::shared_ptr<EditRecordSlice> slice;
};

class StandInController final : public ProjectPreviewController {
  public:
    explicit StandInController(ControllerScript& script) : script_(script) {}

    embedder::Task<void> stop(StopCursor) override {
        ++script_.stops;
        script_.playing = false;
        script_.recording = false;
        co_return;
    }
    embedder::Task<bool> startRecord(std::string deviceId, std::shared_ptr<EditRecordSlice> slice) override {
        ++script_.starts;
        script_.device = std::move(deviceId);
        script_.slice = std::move(slice);
        if (script_.startAnswer) script_.recording = true;
        co_return script_.startAnswer;
    }
    void setRecordStarting(bool starting) override { script_.recordStarting = starting; }
    bool isPlaying() const override { return script_.playing; }
    bool isRecording() const override { return script_.recording; }
    bool isBusy() const override { return script_.busy; }

  private:
    ControllerScript& script_;
};

class BarsFixture : public EditorFixture {
  protected:
    void TearDown() override {
        // The bars go before the models they follow, as the editor's teardown orders it.
        if (window_) delete window_->centralWidget();
        EditorFixture::TearDown();
    }

    // The editor with the stand-in controller and these settings.
    void makeScriptedEditor(const IniDocument& settings = {}) {
        editor_ = std::make_unique<EditorContext>(
            *window_, std::vector<FontData>{}, settings, settingsPath(),
            [this](EditProject&) { return std::make_unique<StandInController>(script_); });
    }

    ControllerScript script_;
    AudioDeviceEnumerator devices_;
};

inline QString titleOf(const MessageDialog* box) {
    return box->titleBar()->title();
}

inline QStringList buttonsOf(const MessageDialog* box) {
    QStringList labels;
    for (const DialogTextButton* button : box->buttons())
        labels << button->text();
    return labels;
}

// Opens a list control's list and chooses a row as a click does; the choice arrives from the event loop.
inline ::testing::AssertionResult chooseRow(ListChooser* chooser, int index) {
    chooser->open();
    DropDownList* list = chooser->list();
    if (list == nullptr) return ::testing::AssertionFailure() << "the list did not open";
    if (index < 0 || index >= list->rowCount()) return ::testing::AssertionFailure() << "no row " << index;
    list->choose(index);
    QCoreApplication::processEvents();
    return ::testing::AssertionSuccess();
}

}  // namespace menubartest
