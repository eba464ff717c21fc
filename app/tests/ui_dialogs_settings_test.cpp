// The settings dialog: the language stored only when it changes but the restart hint always, the microphone
// list rebuilt from every device list (default first, inputs only), a saved device that is gone, the
// waveform switch that notifies only on a change but always sets the setting, the listener that ends with
// the dialog, the choices in the files after a flush, and a source of the real sound server coming and going
// through the real host services.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_config/app_config.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "support/qt_environment.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/setting_dialog.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui_dialogs_host.h"
#include "ui_dialogs_test_support.h"

namespace cutloom {
namespace {

using namespace std::chrono_literals;
using dialogs_test::chooseRow;
using Device = SettingDialog::Device;

// Definition order matters here: the home environment is registered first, so it is set up before
// the Qt environment below and torn down after it.
[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_settings"));

// The last constructor argument separates recording from playback devices; true makes an entry the
// dialog has to list.
AudioDeviceInfo input(const char* id, const char* name) {
    return AudioDeviceInfo(id, name, true);
}

// The counterpart of input(): an entry the microphone list must leave out.
AudioDeviceInfo output(const char* id, const char* name) {
    return AudioDeviceInfo(id, name, false);
}

// Owns the models the dialog works on and hands them to it, so a test can change a model from
// outside and see the dialog react, or choose in the dialog and read the model.
class SettingDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { dialogs_test::useLanguage(QStringLiteral("en")); }
    // The dialog goes first, while its parent window and the models it was given still exist.
    void TearDown() override { dialog_.reset(); }

    // Builds and shows a dialog that the fixture keeps; the returned pointer is valid until the
    // next call or TearDown. The window is made once, so the language argument counts only on the
    // first call in a test. The exposure check is an EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    SettingDialog* open(const QString& language = QStringLiteral("en")) {
        if (!window_) window_ = std::make_unique<dialogs_test::ScopedWindow>(language);
        dialog_ = std::make_unique<SettingDialog>(
            SettingDialog::Models{config_, viewport_, language_, devices_}, window_->get());
        dialog_->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        return dialog_.get();
    }
    static int rowOf(const SettingDialog* dialog, const QString& id) {
        // The box's items are device ids, not names. An id that is not listed gives -1, which the
        // tests use to see that a device is gone.
        return static_cast<int>(dialog->microphoneBox()->items().indexOf(id));
    }

    QTemporaryDir configFolder_;
    // Built from a path in configFolder_, so it has to be declared after it.
    AppConfig config_{IniDocument{}, configFolder_.filePath(QStringLiteral("AppConfig.ini"))};
    TrackViewportModel viewport_;
    LanguageProvider language_;
    // An enumerator of the test's own instead of the shared instance: device lists arrive when a
    // test calls onDeviceListChanged, with no host running.
    AudioDeviceEnumerator devices_;
    std::unique_ptr<dialogs_test::ScopedWindow> window_;
    std::unique_ptr<SettingDialog> dialog_;
};

TEST_F(SettingDialogTest, OpensWithTheCurrentChoicesAndTheEnumeratorsInputs) {
    // The models are filled before the dialog is built, so what it shows comes from its first
    // reading of them and not from a later notification.
    devices_.onDeviceListChanged({input("3", "Desk microphone"), output("4", "Speakers")});
    config_.setInputDevice(QStringLiteral("3"));
    viewport_.setShowWaveform(true);
    SettingDialog* dialog = open();

    EXPECT_EQ(dialog->width(), 360);
    EXPECT_EQ(dialog->titleBar()->title(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog->shownLanguage(), QStringLiteral("English"));
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("Desk microphone"));
    EXPECT_EQ(dialog->shownWaveform(), QStringLiteral("Show waveform"));
    EXPECT_EQ(dialog->devices(), (QList<Device>{{"default", "default"}, {"3", "Desk microphone"}}));
    EXPECT_EQ(dialog->languageBox()->items().size(), 2);
    EXPECT_EQ(dialog->waveformBox()->items().size(), 2);
    // The boxes fill their rows after a label column of 100 px, wider only where a label would be cut off.
    const int boxLeft = dialog->languageBox()->geometry().left();
    // The sum is 109: 9 px kept clear at the left edge, then the label column. It is a lower bound
    // because a longer label may push the boxes further right.
    EXPECT_GE(boxLeft, 1 + 8 + 100);
    for (QWidget* box :
         {static_cast<QWidget*>(dialog->languageBox()), static_cast<QWidget*>(dialog->microphoneBox()),
          static_cast<QWidget*>(dialog->waveformBox())}) {
        EXPECT_EQ(box->height(), 24);
        EXPECT_EQ(box->geometry().left(), boxLeft);
        // QRect::right() is the last column inside the rectangle, hence the final 1: the boxes end
        // at column 350 of 360, which leaves the same 9 px clear on the right.
        EXPECT_EQ(box->geometry().right(), 360 - 1 - 8 - 1);
    }
    const QList<QLabel*> labels = dialog->findChildren<QLabel*>();
    // Labels are found by their exact text, so these strings must match the shown ones character
    // by character, down to the full-width colon in the second.
    for (const QString& text : {QStringLiteral("Select language:"), QStringLiteral("Micphone："),
                                QStringLiteral("Aduiochart Show:")}) {
        const auto label =
            std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->text() == text; });
        // Has to be fatal, since the lines below dereference the iterator.
        ASSERT_NE(label, labels.end()) << text.toStdString();
        EXPECT_LE((*label)->fontMetrics().horizontalAdvance(text), (*label)->width()) << "not cut off";
        EXPECT_LE((*label)->geometry().right(), boxLeft - 1);
    }

    // The lowest box's list shows all its rows, reaching below the short dialog over the window.
    dialog->waveformBox()->open();
    ASSERT_NE(dialog->waveformBox()->list(), nullptr);
    // Two rows of 24 px and 2 px more make 50: the list is not shortened to the room left in the
    // dialog.
    EXPECT_EQ(dialog->waveformBox()->list()->height(), 2 * 24 + 2);
    dialog->waveformBox()->closeList();
}

// One device list the host reports, and the microphone list the dialog must show.
struct DeviceListCase {
    const char* name;
    std::vector<AudioDeviceInfo> reported;
    QList<Device> listed;
};

void PrintTo(const DeviceListCase& c, std::ostream* os) {
    *os << c.name;
}

// SettingDialogTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface. TestWithParam would bring in a second Test base.
class MicrophoneList : public SettingDialogTest, public ::testing::WithParamInterface<DeviceListCase> {};

TEST_P(MicrophoneList, HoldsDefaultFirstThenTheInputDevicesInTheHostsOrder) {
    // The dialog opens with a device that no case reports again. If a new list were added to the
    // old one instead of replacing it, "Old microphone" would remain and the comparison would
    // fail.
    devices_.onDeviceListChanged({input("9", "Old microphone")});
    SettingDialog* dialog = open();
    devices_.onDeviceListChanged(GetParam().reported);
    EXPECT_EQ(dialog->devices(), GetParam().listed);
    QStringList ids;
    for (const Device& device : GetParam().listed)
        ids << device.first;
    // The box must offer the ids in the same order as devices(), since rows are chosen by their
    // index.
    EXPECT_EQ(dialog->microphoneBox()->items(), ids);
}

// The last two cases fix what happens to repeated ids. Reports of 7, 5 and 7 again give two
// entries: 7 keeps its first place but takes the later name. An input whose own id is "default"
// renames the leading entry and adds no second one.
INSTANTIATE_TEST_SUITE_P(
    Reports, MicrophoneList,
    ::testing::Values(DeviceListCase{"NoDevice", {}, {{"default", "default"}}},
                      DeviceListCase{"OutputsOnly",
                                     {output("1", "Speakers"), output("2", "HDMI")},
                                     {{"default", "default"}}},
                      DeviceListCase{"InputsAmongOutputsInOrder",
                                     {output("1", "Speakers"), input("7", "USB microphone"),
                                      input("5", "Line in"), output("2", "HDMI")},
                                     {{"default", "default"}, {"7", "USB microphone"}, {"5", "Line in"}}},
                      DeviceListCase{"ALaterEntryRenamesItsId",
                                     {input("7", "USB microphone"), input("5", "Line in"),
                                      input("7", "USB microphone (2)")},
                                     {{"default", "default"}, {"7", "USB microphone (2)"}, {"5", "Line in"}}},
                      DeviceListCase{"AnInputCalledDefault",
                                     {input("default", "Monitor"), input("8", "Headset")},
                                     {{"default", "Monitor"}, {"8", "Headset"}}}),
    [](const ::testing::TestParamInfo<DeviceListCase>& info) { return std::string(info.param.name); });

// The id stays "default" in both languages and only the name is translated, so a saved choice
// survives a change of language.
TEST_F(SettingDialogTest, TheDefaultEntryIsNamedInTheInterfaceLanguage) {
    dialogs_test::useLanguage(QStringLiteral("zh"));
    SettingDialog* dialog = open(QStringLiteral("zh"));
    EXPECT_EQ(dialog->devices(), (QList<Device>{{"default", QStringLiteral("默认")}}));
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("默认"));
    EXPECT_EQ(dialog->shownWaveform(), QStringLiteral("关闭音频波形图"));
    EXPECT_EQ(dialog->titleBar()->title(), QStringLiteral("设置"));
}

TEST_F(SettingDialogTest, ASavedDeviceThatIsGoneShowsTheDefaultsNameAndStaysSaved) {
    // The saved id is missing from the reported list. The dialog falls back to the default's name
    // for display, but must not overwrite the setting, or the device would be forgotten while
    // unplugged.
    config_.setInputDevice(QStringLiteral("42"));
    devices_.onDeviceListChanged({input("3", "Desk microphone")});
    SettingDialog* dialog = open();
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("default"));
    EXPECT_EQ(dialog->audioDeviceId(), QStringLiteral("42"));
    EXPECT_EQ(config_.inputDevice(), QStringLiteral("42"));

    // It comes back: shown again, without a choice.
    devices_.onDeviceListChanged({input("3", "Desk microphone"), input("42", "Headset")});
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("Headset"));
    // It goes while shown (unplugged): the list loses it at once.
    devices_.onDeviceListChanged({input("3", "Desk microphone")});
    // Losing the device removes its row and changes the shown name. The saved id is not replaced
    // until a row is chosen below.
    EXPECT_EQ(rowOf(dialog, QStringLiteral("42")), -1);
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("default"));

    ASSERT_TRUE(chooseRow(dialog->microphoneBox(), rowOf(dialog, QStringLiteral("3"))));
    EXPECT_EQ(dialog->audioDeviceId(), QStringLiteral("3"));
    EXPECT_EQ(config_.inputDevice(), QStringLiteral("3"));
    EXPECT_EQ(dialog->shownMicrophone(), QStringLiteral("Desk microphone"));
    // Row 0 is the default entry; choosing it stores the id "default" like that of any other
    // device.
    ASSERT_TRUE(chooseRow(dialog->microphoneBox(), 0));
    EXPECT_EQ(config_.inputDevice(), QStringLiteral("default"));
}

// The stored language: what the preference holds before, which entry is chosen, and what it holds after.
// A preference that differs from the code the run loaded shows whether the dialog wrote it.
struct LanguageCase {
    const char* name;
    QString loaded;       // the code the run started with (and the interface language)
    QString storedSince;  // the preference, changed behind the run's back
    int chosen;           // 0 Chinese, 1 English
    QString storedAfter;
    QSize hintSize;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs one test body over pairs of a loaded language and a choice, with the fixture's models and
// window.
class LanguageChoice : public SettingDialogTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageChoice, StoresOnlyAnotherCodeAndAlwaysShowsTheRestartHint) {
    const LanguageCase& c = GetParam();
    dialogs_test::useLanguage(c.loaded);
    {
        // Writes the preference after useLanguage has loaded the run's code, so the two differ.
        // The block ends the settings object before the dialog opens, and sync() puts the value
        // into the store first.
        const std::unique_ptr<QSettings> store = LanguageProvider::preferences();
        store->setValue(LanguageProvider::kLanguageCodeKey.toString(), c.storedSince);
        store->sync();
    }
    SettingDialog* dialog = open(c.loaded);
    // Remembered before the choice, because the choice may change the stored code but not the
    // language in use.
    const intl::LocaleId before = LanguageProvider::locale();
    ASSERT_TRUE(chooseRow(dialog->languageBox(), c.chosen));

    // "xx" is a value neither entry would write. Finding it afterwards proves that nothing was
    // stored; finding "zh" or "en" proves that the dialog wrote it.
    EXPECT_EQ(dialogs_test::storedLanguage().toString(), c.storedAfter);
    EXPECT_EQ(LanguageProvider::locale(), before) << "the interface keeps its language until the next start";
    EXPECT_EQ(dialog->shownLanguage(), SettingDialog::languages()[c.chosen].label);
    MessageDialog* hint = dialog->hint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    // The hint's size follows the language of the running interface, not the one just chosen: 320
    // px wide in English, 200 in Chinese.
    EXPECT_EQ(hint->size(), c.hintSize);
    const intl::S& s = intl::S::of(dialog);
    EXPECT_EQ(hint->titleBar()->title(), s.hint());
    EXPECT_EQ(hint->messageLabel()->text(), s.enableByRestart());
    // Fatal because the first button is read and clicked below.
    ASSERT_EQ(hint->buttons().size(), 1);
    EXPECT_EQ(hint->buttons()[0]->text(), s.confirm());
    QTest::mouseClick(hint->buttons()[0], Qt::LeftButton);
    EXPECT_EQ(hint->answer(), 1);
    // Confirming answers the hint alone; the settings dialog behind it stays open.
    EXPECT_TRUE(dialog->isVisible());
    dialogs_test::useLanguage(QStringLiteral("en"));
}

// The choice is compared with the loaded code, not with the preference. In "EnglishAgain" the run
// loaded "en" and entry 1 is "en" too, so nothing is written and "xx" stays, although the
// preference differs. In "EnglishToChinese" entry 0 differs from "en", so "zh" replaces "xx".
INSTANTIATE_TEST_SUITE_P(
    Choices, LanguageChoice,
    ::testing::Values(LanguageCase{"EnglishToChinese", "en", "xx", 0, "zh", QSize(320, 140)},
                      LanguageCase{"EnglishAgain", "en", "xx", 1, "xx", QSize(320, 140)},
                      LanguageCase{"ChineseToEnglish", "zh", "xx", 1, "en", QSize(200, 140)},
                      LanguageCase{"ChineseAgain", "zh", "xx", 0, "xx", QSize(200, 140)}),
    [](const ::testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

TEST_F(SettingDialogTest, TheWaveformChoiceNotifiesOnlyOnAChangeButAlwaysSetsTheSetting) {
    viewport_.setShowWaveform(false);
    config_.setShowWaveform(true);  // out of step, so that every write shows
    SettingDialog* dialog = open();
    // The spy starts after the dialog is open, so the signals of the set-up above are not counted.
    QSignalSpy notified(&viewport_, &TrackViewportModel::changed);

    struct Step {
        int row;  // 0 Close waveform, 1 Show waveform
        bool shown;
        // The running total since the spy started, not the number for this step.
        int notifications;
    };
    // Starting from hidden, choosing row 0 changes nothing and the count stays 0. Row 1 makes it
    // 1, row 1 again leaves it at 1, and row 0 makes it 2.
    for (const Step& step : {Step{0, false, 0}, Step{1, true, 1}, Step{1, true, 1}, Step{0, false, 2}}) {
        // Sets the setting to the opposite before each choice. The check after it can pass only if
        // the choice wrote the setting, even in the steps where the viewport does not change.
        config_.setShowWaveform(!step.shown);
        ASSERT_TRUE(chooseRow(dialog->waveformBox(), step.row));
        EXPECT_EQ(viewport_.showWaveform(), step.shown);
        EXPECT_EQ(config_.showWaveform(), step.shown);
        EXPECT_EQ(notified.count(), step.notifications);
        EXPECT_EQ(dialog->shownWaveform(),
                  step.shown ? QStringLiteral("Show waveform") : QStringLiteral("Close waveform"));
    }
}

TEST_F(SettingDialogTest, ClosingEndsTheListeningAndKeepsEveryChoice) {
    devices_.onDeviceListChanged({input("3", "Desk microphone")});
    SettingDialog* dialog = open();
    // Row 1 is the one reported device, below the default entry.
    ASSERT_TRUE(chooseRow(dialog->microphoneBox(), 1));
    ASSERT_TRUE(chooseRow(dialog->waveformBox(), 1));
    QTest::mouseClick(dialog->titleBar()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());

    // The fixture still owns the closed dialog, so it can be asked for its list. The list staying
    // as it was shows that listening ends on closing and not merely on destruction.
    devices_.onDeviceListChanged({input("6", "Headset")});
    EXPECT_EQ(dialog->devices(), (QList<Device>{{"default", "default"}, {"3", "Desk microphone"}}));
    EXPECT_EQ(config_.inputDevice(), QStringLiteral("3"));
    EXPECT_TRUE(viewport_.showWaveform());

    // A dialog deleted on close leaves nothing behind in the enumerator.
    auto* gone =
        new SettingDialog(SettingDialog::Models{config_, viewport_, language_, devices_}, window_->get());
    // This dialog is made with new and held by no smart pointer, because it deletes itself when
    // closed.
    gone->setAttribute(Qt::WA_DeleteOnClose);
    // Turns null when the dialog is destroyed, so the deletion can be checked without touching
    // freed memory.
    const QPointer<SettingDialog> watched(gone);
    gone->open();
    QTest::keyClick(gone, Qt::Key_Escape);
    // Deletion on close is a posted event, and no event loop is running here to handle it. Sending
    // it by hand destroys the dialog now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(watched.isNull());
    // Has no expectation of its own: a listener left behind would be called here for a dialog that
    // no longer exists.
    devices_.onDeviceListChanged({input("7", "Another")});
}

TEST_F(SettingDialogTest, TheChoicesReachTheFilesWhenTheSettingsAreWritten) {
    devices_.onDeviceListChanged({input("12", "Desk microphone")});
    SettingDialog* dialog = open();
    ASSERT_TRUE(chooseRow(dialog->languageBox(), 0));
    ASSERT_TRUE(chooseRow(dialog->microphoneBox(), 1));
    ASSERT_TRUE(chooseRow(dialog->waveformBox(), 0));
    // Until flush() the choices live in the AppConfig object in memory, so its file must not exist
    // yet.
    EXPECT_FALSE(QFileInfo::exists(config_.configPath())) << "the dialog writes no file itself";
    ASSERT_TRUE(config_.flush());

    QFile file(config_.configPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is parsed anew from disk, so the checks see what was really written and not the
    // values held in memory. The waveform switch is stored as "0" or "1".
    const IniDocument written = IniDocument::parse(file.readAll());
    EXPECT_EQ(written.value(u"Audio", u"InputDevice"), QStringLiteral("12"));
    EXPECT_EQ(written.value(u"Audio", u"Waveform"), QStringLiteral("0"));
    // The language goes to the preferences, at once.
    const QString preferences = QStandardPaths::writableLocation(QStandardPaths::ConfigLocation) +
                                QStringLiteral("/Cutloom/Cutloom.conf");
    QFile stored(preferences);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly)) << preferences.toStdString();
    // The preference file is read directly and not through LanguageProvider, which shows that the
    // code reached the disk without waiting for config_.flush().
    EXPECT_TRUE(stored.readAll().contains("languageCode=zh"));

    // A second round shows that a choice made after the first flush is written by the next one.
    ASSERT_TRUE(chooseRow(dialog->waveformBox(), 1));
    ASSERT_TRUE(config_.flush());
    QFile rewritten(config_.configPath());  // a new file took the old one's place
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    EXPECT_EQ(IniDocument::parse(rewritten.readAll()).value(u"Audio", u"Waveform"), QStringLiteral("1"));
    dialogs_test::useLanguage(QStringLiteral("en"));
}

// --- The real sound server through the real host services
// ---------------------------------------------------

std::optional<QString> pactl(const QStringList& arguments) {
    // Runs the command and gives its output, or none if it cannot be started, takes longer than
    // ten seconds, crashes or returns an error. A machine without the program therefore looks the
    // same as one without a server.
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    // Trimming matters for load-module: it prints the new module's index with a line end, and the
    // index is passed back to unload-module.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Searches by name because the id the new source will get is not known beforehand.
bool listsName(const SettingDialog& dialog, const QString& name) {
    for (const Device& device : dialog.devices())
        if (device.second == name) return true;
    return false;
}

TEST(SettingDialogOnTheSoundServer, ASourceJoinsTheMicrophoneListAndLeavesItWhenUnloaded) {
    // A machine without a sound server skips the test, since that says nothing about the dialog.
    if (!pactl({QStringLiteral("info")})) GTEST_SKIP() << "no sound server answers here";
    dialogs_test::useLanguage(QStringLiteral("en"));
    // The host is created before the enumerator starts, so its services are registered and the
    // client is installed by then. As the first local object it is also destroyed last, after the
    // dialog and the models.
    dialogs_test::EmbeddedHost host;
    // Uses the shared instance, unlike the fixture, because that is the enumerator the host's
    // events reach.
    AudioDeviceEnumerator& devices = AudioDeviceEnumerator::instance();
    devices.start();

    QTemporaryDir configFolder;
    AppConfig config{IniDocument{}, configFolder.filePath(QStringLiteral("AppConfig.ini"))};
    TrackViewportModel viewport;
    LanguageProvider language;
    dialogs_test::ScopedWindow window(QStringLiteral("en"));
    SettingDialog dialog(SettingDialog::Models{config, viewport, language, devices}, window.get());
    dialog.open();

    const QString name = QStringLiteral("cutloom_dialogs_mic");
    // The same text is given as the source's name and as its description, so the search works
    // whichever of the two the list shows. The answer is the module's index, kept for unloading.
    const std::optional<QString> module =
        pactl({QStringLiteral("load-module"), QStringLiteral("module-null-source"),
               QStringLiteral("source_name=") + name, QStringLiteral("description=") + name});
    ASSERT_TRUE(module && !module->isEmpty()) << "the null source did not load";
    // qWaitFor runs the Qt event loop while it waits, which is how the host's events get through
    // to the dialog. It returns as soon as the name appears, after 20 seconds at the latest.
    const bool joined = QTest::qWaitFor([&] { return listsName(dialog, name); }, 20000);
    // The module is unloaded before the result of the wait is checked. A failing ASSERT leaves the
    // test at once and would otherwise leave the source loaded on the sound server.
    const bool unloaded = pactl({QStringLiteral("unload-module"), *module}).has_value();
    ASSERT_TRUE(joined) << "the new source never reached the dialog";
    ASSERT_TRUE(unloaded);
    // The default entry stays in front while real devices come and go.
    EXPECT_EQ(dialog.devices().front().first, QStringLiteral("default"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !listsName(dialog, name); }, 20000))
        << "the unloaded source stayed in the list";
    dialog.close();
}

}  // namespace
}  // namespace cutloom
