// The export dialog and the Export command around it: what the callback receives for each choice (and what
// the next opening keeps), the checks that refuse an export with a hint and leave the dialog open, the write
// probe that never touches an existing file, the folder chooser, and the hand-over of the confirmed settings
// as one OutputOption with the project's duration. Offscreen over the real model (the media core on EGL).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <vector>

#include "app_config/app_config.h"
#include "drawable/edit_image_slice.h"
#include "l10n.h"
#include "model_test_support.h"
#include "support/qt_environment.h"
#include "ui/view_model/edit_material_data.h"
#include "ui/view_model/resource_model.h"
#include "ui/widget/dialog/export_command.h"
#include "ui/widget/dialog/export_video_dialog.h"
#include "ui/widget/dialog/help_widget.h"
#include "ui/widget/parts/custom_spin_box.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/dialog_title_bar.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui_dialogs_test_support.h"
#include "undo/add_slice_change.h"

namespace cutloom {

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the type's own namespace
// and not in the unnamed one below. Without it a failed comparison would print raw bytes.
void PrintTo(const ExportSettings& s, std::ostream* os) {
    *os << "{" << s.size.width() << "x" << s.size.height() << ", " << s.path.toStdString() << ", fps "
        << s.frameRate << ", bit rate " << s.bitRate << ", key frames " << s.keyFrameInterval << ", speed "
        << s.speed << "}";
}

void PrintTo(const OutputOption& o, std::ostream* os) {
    *os << "{" << o.path.toStdString() << ", " << o.width << "x" << o.height << ", fps " << o.frameRate
        << ", bit rate " << o.bitRate << ", key frames " << o.keyFrameInterval << ", speed " << o.speed
        << ", duration " << o.duration << "}";
}

namespace {

using namespace std::chrono_literals;
using dialogs_test::chooseRow;
using Kept = ExportVideoDialog::KeptSettings;

// gtest sets environments up in the order they are registered and tears them down in reverse:
// home, Qt, then the media core.
[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_export"));
[[maybe_unused]] ::testing::Environment* const mediaCore =
    ::testing::AddGlobalTestEnvironment(new modeltest::MediaCoreEnvironment);

// The row of a value among a drop-down's items.
template <typename T>
int rowOf(const CoustomDropDownMenu<T>* menu, const T& value) {
    // Gives -1 when the value is not among the items.
    return static_cast<int>(menu->items().indexOf(value));
}

// Replaces a field's text as typing does: everything selected, then the keys.
void typeInto(QLineEdit* field, const QString& text) {
    // Taking the focus also takes it from the field used before, which is what makes that field
    // settle its value. The case with the custom size depends on this.
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
    QTest::keyClicks(field, text);
}

// Every test starts as the first opening of a run, with an English interface and a writable export folder
// remembered in the settings.
class ExportDialogTest : public ::testing::Test {
  protected:
    // The kept settings are static and outlive each dialog. Without the reset, a container or an
    // unfolded section chosen by one test would show up in the next.
    void SetUp() override {
        ExportVideoDialog::keptSettings() = Kept{};
        dialogs_test::useLanguage(QStringLiteral("en"));
        ASSERT_TRUE(folder_.isValid());
        config_.setExportDir(folder_.path());
    }
    // The dialog holds the window as its parent and a callback into this fixture, so it goes
    // before the members are destroyed.
    void TearDown() override {
        if (dialog_) dialog_->close();
        dialog_.reset();
    }

    // Can be called repeatedly in one test: the earlier dialog is closed and replaced, so a second
    // call plays the user's next opening of the same run. Received settings pile up in received_
    // across openings.
    ExportVideoDialog* open(QSizeF projectSize = QSizeF(1280, 720)) {
        if (dialog_) dialog_->close();
        dialog_ = std::make_unique<ExportVideoDialog>(
            projectSize, config_,
            [this](const ExportSettings& settings) {
                // The dialog has closed before it calls back.
                closedBeforeCallback_.push_back(!dialog_->isVisible());
                received_.push_back(settings);
            },
            window_.get());
        dialog_->open();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog_.get()));
        // Key and focus events go to the active window. Without activation the fields would not
        // lose the focus as they do for a user.
        dialog_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog_.get()));
        return dialog_.get();
    }
    const ExportVideoDialog::Controls& controls() const { return dialog_->controls(); }
    void pressExport() { QTest::mouseClick(controls().exportButton, Qt::LeftButton); }
    // The button toggles, and the section may already be open from an earlier opening. A blind
    // click would then fold it away.
    void openAdvanced() {
        if (!ExportVideoDialog::keptSettings().advancedOpen)
            QTest::mouseClick(controls().advancedButton, Qt::LeftButton);
        ASSERT_TRUE(controls().advancedSection->isVisible());
    }
    QString pathFor(const QString& name, const QString& suffix) const {
        return folder_.path() + QLatin1Char('/') + name + suffix;
    }

    dialogs_test::ScopedWindow window_{QStringLiteral("en")};
    // Declared before config_, whose initialiser takes its path from it.
    QTemporaryDir configFolder_;
    // Starts from an empty document and names a file that does not exist yet, so a test can tell
    // whether anything was written to disk.
    AppConfig config_{IniDocument{}, configFolder_.filePath(QStringLiteral("AppConfig.ini"))};
    QTemporaryDir folder_;
    std::unique_ptr<ExportVideoDialog> dialog_;
    std::vector<ExportSettings> received_;
    // Runs parallel to received_: entry i tells whether the dialog was already hidden when
    // received_[i] arrived.
    std::vector<bool> closedBeforeCallback_;
};

TEST_F(ExportDialogTest, TheFirstOpeningShowsTheDefaultsAndTheProjectSizeFirstAmongTheResolutions) {
    // Together with the second added below this brackets the opening. The margins keep a slow or
    // unlucky moment from failing the test, since the name holds whole seconds only.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    ExportVideoDialog* dialog = open();
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_EQ(dialog->size(), QSize(520, 210));
    EXPECT_EQ(controls().titleBar->title(), QStringLiteral("Exporting video"));
    EXPECT_FALSE(controls().advancedSection->isVisible());
    EXPECT_EQ(controls().container->value(), QStringLiteral(".mp4"));
    EXPECT_EQ(controls().frameRate->value(), QStringLiteral("30"));
    EXPECT_EQ(controls().folder->text(), folder_.path());
    EXPECT_TRUE(controls().folder->isReadOnly());
    const QString name = controls().name->text();
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^export_\\d{14}$")).match(name).hasMatch())
        << name.toStdString();
    // "export_" is 7 characters long, so mid(7) of "export_20240503142530" leaves
    // "20240503142530".
    const QDateTime stamp = QDateTime::fromString(name.mid(7), QStringLiteral("yyyyMMddHHmmss"));
    // Cuts the lower bound to a whole second, as the stamp has no milliseconds: 10:00:04.600
    // becomes 10:00:04.000.
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamp, after);

    openAdvanced();
    // The unfolded width depends on the language: 690 in English here, 520 in the Chinese test
    // further down.
    EXPECT_EQ(dialog->size(), QSize(690, 450)) << "English and unfolded";
    EXPECT_TRUE(controls().listSize->isChosen());
    EXPECT_TRUE(controls().resolution->isEnabled());
    EXPECT_EQ(controls().resolution->value(), (VideoSize{1280, 720}));
    // The boxes are locked while the list decides, yet already show the project's size.
    EXPECT_FALSE(controls().width->isEnabled());
    EXPECT_EQ(controls().width->value(), 1280);
    EXPECT_EQ(controls().height->value(), 720);
    EXPECT_TRUE(controls().presetRate->isChosen());
    EXPECT_EQ(controls().preset->value(), QStringLiteral("Recommend"));
    EXPECT_FALSE(controls().bitRate->isEnabled());
    // Only shown: as long as a preset is chosen the export carries bit rate 0, as the preset cases
    // below expect.
    EXPECT_EQ(controls().bitRate->value(), 2300);
    EXPECT_EQ(controls().speed->value(), QStringLiteral("1.0"));
    const QList<QLabel*> labels = controls().advancedSection->findChildren<QLabel*>();
    // Looks the label up by its text, since the controls offer no direct access to it.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == QStringLiteral(
                                    "(Original resolution: 1280 x 720, other values may make the "
                                    "export slower)");
    }));

    // The same button folds the section again and gives the dialog its first size back.
    QTest::mouseClick(controls().advancedButton, Qt::LeftButton);
    EXPECT_EQ(dialog->size(), QSize(520, 210));
    EXPECT_FALSE(controls().advancedSection->isVisible());
}

TEST_F(ExportDialogTest, TheResolutionListHoldsTheProjectSizeOnceAndFirst) {
    const auto texts = [](const QList<VideoSize>& sizes) {
        QStringList out;
        for (const VideoSize& size : sizes)
            out << size.text();
        return out.join(QStringLiteral(", "));
    };
    // 1280 x 720 is one of the usual sizes: it moves to the front and does not appear a second
    // time, which leaves eight entries. A size that is not among them, such as 1000 x 1000, makes
    // nine.
    EXPECT_EQ(
        texts(VideoSize::choicesFor(QSizeF(1280, 720))),
        QStringLiteral("1280 x 720, 1920 x 1080, 1080 x 1920, 720 x 1280, 720 x 640, 640 x 480, 480 x 320, "
                       "320 x 480"));
    EXPECT_EQ(texts(VideoSize::choicesFor(QSizeF(1000, 1000))),
              QStringLiteral("1000 x 1000, 1920 x 1080, 1080 x 1920, 1280 x 720, 720 x 1280, 720 x 640, "
                             "640 x 480, 480 x 320, 320 x 480"));
    // 479.5 rounds to 480 and 320.4 to 320, which matches a listed size, so that entry moves to
    // the front. section() with 0 and 1 keeps the first two entries.
    EXPECT_EQ(texts(VideoSize::choicesFor(QSizeF(479.5, 320.4))).section(QStringLiteral(", "), 0, 1),
              QStringLiteral("480 x 320, 1920 x 1080"))
        << "rounded to whole pixels, then matched";

    open(QSizeF(1000, 1000));
    EXPECT_EQ(controls().resolution->items(), VideoSize::choicesFor(QSizeF(1000, 1000)));
    EXPECT_EQ(controls().resolution->value(), (VideoSize{1000, 1000}));
}

// One export: what to do in the dialog, and what the callback must receive (the path from the name and the
// suffix in the test's folder).
struct CallbackCase {
    // Also becomes the end of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // Runs between the opening and the press on Export. It takes the base fixture because
    // ExportCallback is declared only further down; the cases cast to it.
    std::function<void(ExportDialogTest&)> steps;
    QSizeF size;
    QString suffix;
    int frameRate;
    // 0 whenever a preset is chosen; a number only for a custom rate.
    int bitRate;
    // 4 for the Size Minimum preset and 1 in the other cases.
    int keyFrameInterval;
    double speed;
};

void PrintTo(const CallbackCase& c, std::ostream* os) {
    *os << c.name;
}

// The using-declarations turn the protected helpers public. The lambdas of the cases stand outside
// the class and could not call them otherwise.
class ExportCallback : public ExportDialogTest, public ::testing::WithParamInterface<CallbackCase> {
  public:
    using ExportDialogTest::controls;
    using ExportDialogTest::openAdvanced;
};

TEST_P(ExportCallback, HandsTheChosenSettingsOverOnceTheDialogHasClosed) {
    const CallbackCase& c = GetParam();
    open();
    // An ASSERT that fails inside the steps leaves only the lambda; the rest of this test still
    // runs.
    c.steps(*this);
    // Read before the press, because the name is made from the time of the opening and cannot be
    // known in advance.
    const QString name = controls().name->text();
    pressExport();

    ASSERT_EQ(received_.size(), 1u);
    // The path is the test's folder, the name just read and the case's suffix, which shows that
    // the dialog adds the container's extension itself.
    EXPECT_EQ(received_[0], (ExportSettings{c.size, pathFor(name, c.suffix), c.frameRate, c.bitRate,
                                            c.keyFrameInterval, c.speed}));
    EXPECT_TRUE(closedBeforeCallback_[0]);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(dialog_->hint(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Choices, ExportCallback,
    ::testing::Values(
        CallbackCase{"FirstOpening", [](ExportDialogTest&) {}, QSizeF(1280, 720), ".mp4", 30, 0, 1, 1.0},
        CallbackCase{"CustomSizeSnapsOnFocusLoss",
                     [](ExportDialogTest& t) {
                         // The cast holds because the one caller of steps passes an
                         // ExportCallback.
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         QTest::mouseClick(test.controls().customSize, Qt::LeftButton);
                         ASSERT_TRUE(test.controls().width->isEnabled());
                         // 1002 is accepted while typing and becomes 1000 only when the box loses
                         // the focus.
                         typeInto(test.controls().width->field(), QStringLiteral("1002"));
                         // Nothing checks the height here: that 721 turns into 720 shows in the
                         // size the callback receives.
                         typeInto(test.controls().height->field(), QStringLiteral("721"));
                         // The width box lost the focus to the height box: snapped and shown.
                         EXPECT_EQ(ExportVideoDialog::keptSettings().customWidth, 1000);
                         EXPECT_EQ(test.controls().width->field()->text(), QStringLiteral("1000"));
                     },
                     QSizeF(1000, 720), ".mp4", 30, 0, 1, 1.0},
        CallbackCase{"ListedResolution",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         // Looked up by value, because a row's number shifts with the project's
                         // size at the front of the list.
                         ASSERT_TRUE(chooseRow(test.controls().resolution,
                                               rowOf(test.controls().resolution, VideoSize{1080, 1920})));
                     },
                     QSizeF(1080, 1920), ".mp4", 30, 0, 1, 1.0},
        CallbackCase{"PresetRecommend",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         // Row 0 is what a first opening already shows, so choosing it must give
                         // the same export as choosing nothing.
                         ASSERT_TRUE(chooseRow(test.controls().preset, 0));
                     },
                     QSizeF(1280, 720), ".mp4", 30, 0, 1, 1.0},
        CallbackCase{"PresetSizeMinimum",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         // The only preset here with a longer distance between key frames, 4 in
                         // place of 1.
                         ASSERT_TRUE(chooseRow(test.controls().preset, 1));
                         EXPECT_EQ(test.controls().preset->value(), QStringLiteral("Size Minimum"));
                     },
                     QSizeF(1280, 720), ".mp4", 30, 0, 4, 1.0},
        CallbackCase{"PresetQualityFirst",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         ASSERT_TRUE(chooseRow(test.controls().preset, 2));
                     },
                     QSizeF(1280, 720), ".mp4", 30, 0, 1, 1.0},
        CallbackCase{"CustomBitRate",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         test.openAdvanced();
                         // Size Minimum first: a custom rate always goes with key frames every second.
                         ASSERT_TRUE(chooseRow(test.controls().preset, 1));
                         QTest::mouseClick(test.controls().customRate, Qt::LeftButton);
                         // The preset is locked while a custom rate is chosen, and its key frame
                         // distance of 4 must not reach the export: the case expects 1.
                         EXPECT_FALSE(test.controls().preset->isEnabled());
                         typeInto(test.controls().bitRate->field(), QStringLiteral("8000"));
                     },
                     QSizeF(1280, 720), ".mp4", 30, 8000, 1, 1.0},
        CallbackCase{"ContainerFrameRateAndSpeed",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         // Row 2 of the containers is .mov, row 5 of the frame rates is 25 and row
                         // 5 of the speeds is 2.0, as the expected values show.
                         ASSERT_TRUE(chooseRow(test.controls().container, 2));
                         ASSERT_TRUE(chooseRow(test.controls().frameRate, 5));
                         test.openAdvanced();
                         ASSERT_TRUE(chooseRow(test.controls().speed, 5));
                     },
                     QSizeF(1280, 720), ".mov", 25, 0, 1, 2.0},
        CallbackCase{"AudioContainerAndSlowSpeed",
                     [](ExportDialogTest& t) {
                         auto& test = static_cast<ExportCallback&>(t);
                         // Row 1 of the containers is .m4a, row 0 of the frame rates is 5 and row
                         // 1 of the speeds is 0.75. The size is still handed over for a sound
                         // file.
                         ASSERT_TRUE(chooseRow(test.controls().container, 1));
                         ASSERT_TRUE(chooseRow(test.controls().frameRate, 0));
                         test.openAdvanced();
                         ASSERT_TRUE(chooseRow(test.controls().speed, 1));
                     },
                     QSizeF(1280, 720), ".m4a", 5, 0, 1, 0.75}),
    [](const ::testing::TestParamInfo<CallbackCase>& info) { return std::string(info.param.name); });

TEST_F(ExportDialogTest, TheNextOpeningKeepsTheRunsChoicesButStartsNameFolderResolutionAndSpeedAfresh) {
    open();
    ASSERT_TRUE(chooseRow(controls().container, 2));
    ASSERT_TRUE(chooseRow(controls().frameRate, 5));
    openAdvanced();
    // Chosen before the switch to a custom size, so that the second opening has a changed row it
    // must forget.
    ASSERT_TRUE(chooseRow(controls().resolution, 1));
    ASSERT_TRUE(chooseRow(controls().speed, 5));
    QTest::mouseClick(controls().customSize, Qt::LeftButton);
    // 642 and 481 arrive as 640 and 480, and the next opening shows the snapped numbers, not the
    // typed ones.
    typeInto(controls().width->field(), QStringLiteral("642"));
    typeInto(controls().height->field(), QStringLiteral("481"));
    QTest::mouseClick(controls().customRate, Qt::LeftButton);
    typeInto(controls().bitRate->field(), QStringLiteral("900"));
    controls().name->setText(QStringLiteral("first"));
    QTemporaryDir other;
    // The field is read-only for the user only; setText() still works and stands in for a pick
    // without touching the remembered folder.
    controls().folder->setText(other.path());
    pressExport();
    ASSERT_EQ(received_.size(), 1u);
    EXPECT_EQ(received_[0], (ExportSettings{QSizeF(640, 480), other.path() + QStringLiteral("/first.mov"), 25,
                                            900, 1, 2.0}));

    // A new dialog object: what it still knows of the first can come only from the static kept
    // settings and from config_.
    open();
    EXPECT_EQ(controls().container->value(), QStringLiteral(".mov"));
    EXPECT_EQ(controls().frameRate->value(), QStringLiteral("25"));
    EXPECT_TRUE(controls().advancedSection->isVisible());
    EXPECT_EQ(dialog_->size(), QSize(690, 450));
    EXPECT_TRUE(controls().customSize->isChosen());
    EXPECT_EQ(controls().width->value(), 640);
    EXPECT_EQ(controls().height->value(), 480);
    EXPECT_TRUE(controls().customRate->isChosen());
    EXPECT_EQ(controls().bitRate->value(), 900);
    EXPECT_NE(controls().name->text(), QStringLiteral("first"));
    EXPECT_EQ(controls().folder->text(), folder_.path()) << "the remembered folder, not the last field";
    // The list starts on the project's size again, although row 1 was chosen before.
    EXPECT_EQ(controls().resolution->value(), (VideoSize{1280, 720}));
    EXPECT_EQ(controls().speed->value(), QStringLiteral("1.0"));
    // A second export shows that the kept values are not just displayed but also sent.
    pressExport();
    ASSERT_EQ(received_.size(), 2u);
    EXPECT_EQ(received_[1].speed, 1.0);
    EXPECT_EQ(received_[1].frameRate, 25);
    EXPECT_EQ(received_[1].size, QSizeF(640, 480));
}

TEST_F(ExportDialogTest, TheCloseButtonAndEscCallNothing) {
    open();
    QTest::mouseClick(controls().titleBar->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_EQ(dialog_->result(), QDialog::Rejected);
    open();
    // Escape goes to the dialog itself, as it would with the focus on none of its fields.
    QTest::keyClick(dialog_.get(), Qt::Key_Escape);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(received_.empty());
}

// A folder where nothing can be created. Permissions do not stop root, the kernel's own folders do.
QString unwritableFolder(QTemporaryDir& scratch) {
    // Mode 0555 lets the folder be read and entered but not written. It stays empty, so the
    // temporary folder around it can still remove it at the end.
    const QString folder = scratch.filePath(QStringLiteral("locked"));
    QDir().mkpath(folder);
    ::chmod(folder.toLocal8Bit().constData(), 0555);
    // Root passes over permission bits, and the mode above would refuse it nothing.
    if (::geteuid() == 0) return QStringLiteral("/proc");
    return folder;
}

struct RefusalCase {
    const char* name;
    QString exportName;
    // Missing is a path that was never created, ReadOnly one that exists but takes no new file.
    // They lead to different hints.
    enum class Folder { Writable, Missing, ReadOnly } folder;
    enum class Hint { NameEmpty, NameLimit, DirNoneExist, WriteForbidden } hint;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ExportRefusal : public ExportDialogTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each case runs one press on Export. The hint must match the first check that fails, and after
// its OK the dialog must be as the user left it.
TEST_P(ExportRefusal, ShowsTheFirstFailingChecksHintAndLeavesTheDialogOpenAndUnchanged) {
    const RefusalCase& c = GetParam();
    QTemporaryDir scratch;
    QString folder = folder_.path();
    if (c.folder == RefusalCase::Folder::Missing) folder = scratch.filePath(QStringLiteral("gone"));
    if (c.folder == RefusalCase::Folder::ReadOnly) folder = unwritableFolder(scratch);
    open();
    controls().name->setText(c.exportName);
    controls().folder->setText(folder);
    pressExport();

    // Takes the texts from the same translations the dialog uses, so the test does not repeat
    // their wording.
    const intl::S& s = intl::S::of(dialog_.get());
    QString text;
    switch (c.hint) {
        case RefusalCase::Hint::NameEmpty:
            text = s.nameEmpty();
            break;
        case RefusalCase::Hint::NameLimit:
            text = s.nameLimit();
            break;
        case RefusalCase::Hint::DirNoneExist:
            text = s.dirNoneExist();
            break;
        case RefusalCase::Hint::WriteForbidden:
            // The only one of the four hints that names the folder.
            text = s.writeForbidden(folder);
            break;
    }
    MessageDialog* hint = dialog_->hint();
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->size(), QSize(300, 140));
    EXPECT_EQ(hint->titleBar()->title(), QStringLiteral("Hint"));
    EXPECT_EQ(hint->messageLabel()->text(), text);
    // One button only: a refusal leaves nothing to decide, unlike the question about replacing a
    // file.
    ASSERT_EQ(hint->buttons().size(), 1);
    EXPECT_EQ(hint->buttons()[0]->text(), QStringLiteral("OK"));
    QTest::mouseClick(hint->buttons()[0], Qt::LeftButton);
    QCoreApplication::processEvents();

    EXPECT_TRUE(received_.empty());
    EXPECT_TRUE(dialog_->isVisible());
    EXPECT_EQ(controls().name->text(), c.exportName);
    EXPECT_EQ(controls().folder->text(), folder);
    // Hidden entries are listed too, or a leftover whose name starts with a dot would go unseen.
    EXPECT_TRUE(
        QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "nothing was written";
}

// The second and third cases break two rules at once and so fix the order of the checks: an empty
// name wins over a missing folder, and so does a forbidden character. With the nine characters
// there are 14 cases.
std::vector<RefusalCase> refusalCases() {
    using F = RefusalCase::Folder;
    using H = RefusalCase::Hint;
    std::vector<RefusalCase> cases{
        {"EmptyName", QString(), F::Writable, H::NameEmpty},
        {"EmptyNameBeforeMissingFolder", QString(), F::Missing, H::NameEmpty},
        {"NameCheckedBeforeFolder", QStringLiteral("a:b"), F::Missing, H::NameLimit},
        {"MissingFolder", QStringLiteral("clip"), F::Missing, H::DirNoneExist},
        {"ReadOnlyFolder", QStringLiteral("clip"), F::ReadOnly, H::WriteForbidden},
    };
    // Each of the nine characters, anywhere in the name.
    static const char* const forbidden[] = {"Star*", "a/b",   "x|",    ":colon", "<",
                                            "v>w",   "what?", "\"q\"", "back\\"};
    // Matches the list above entry by entry. Test names cannot hold the characters themselves, so
    // each gets a word.
    static const char* const labels[] = {"Asterisk", "Slash",    "Bar",   "Colon",    "Less",
                                         "Greater",  "Question", "Quote", "Backslash"};
    for (int i = 0; i < 9; ++i)
        cases.push_back({labels[i], QString::fromLatin1(forbidden[i]), F::Writable, H::NameLimit});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Checks, ExportRefusal, ::testing::ValuesIn(refusalCases()),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ExportDialogTest, TheWriteProbeLeavesAnExistingTmpBinByteIdenticalAndNothingBehind) {
    const QString existing = folder_.filePath(QStringLiteral(".tmp.bin"));
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the bytes contain a zero, where a plain C string would end: 21
    // characters up to and including the line break, then 3 more bytes.
    const QByteArray precious("the user's own bytes\n\x00\x01\x02", 24);
    file.write(precious);
    file.close();
    // Compared later as well, since writing the same bytes back would leave the content equal but
    // change the time.
    const QDateTime modified = QFileInfo(existing).lastModified();

    open();
    pressExport();
    ASSERT_EQ(received_.size(), 1u);
    QFile after(existing);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), precious);
    EXPECT_EQ(QFileInfo(existing).lastModified(), modified);
    // Exactly one entry, with hidden ones listed: the probe must neither reuse this file nor leave
    // its own behind.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".tmp.bin")})
        << "the probe's own file is gone";
}

TEST_F(ExportDialogTest, TheFolderFallsBackOnTheHomeFolderWhenNoneIsRemembered) {
    // Overrides the folder that SetUp() remembered, before the dialog opens and reads it.
    config_.setExportDir(QString());
    open();
    EXPECT_EQ(controls().folder->text(), QDir::homePath());
    EXPECT_TRUE(QDir::homePath().startsWith(QDir::tempPath())) << "the test's private home";
}

TEST_F(ExportDialogTest, TheFolderChooserIsQtsOwnAndAPickIsRememberedInMemory) {
    open();
    QTest::mouseClick(controls().folderButton, Qt::LeftButton);
    QFileDialog* chooser = dialog_->folderChooser();
    ASSERT_NE(chooser, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
    // A native chooser would live outside Qt, and the test could not reach it.
    EXPECT_TRUE(chooser->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(chooser->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_EQ(chooser->fileMode(), QFileDialog::Directory);
    // Canonical paths on both sides, because the temporary folder may be reached through a
    // symbolic link.
    EXPECT_EQ(QDir(chooser->directory()).canonicalPath(), QDir(folder_.path()).canonicalPath());

    // Cancelling changes nothing.
    chooser->reject();
    QCoreApplication::processEvents();
    EXPECT_EQ(controls().folder->text(), folder_.path());

    QTemporaryDir picked;
    QTest::mouseClick(controls().folderButton, Qt::LeftButton);
    // Asked for again, since the cancelled chooser's pointer need not be valid any more.
    chooser = dialog_->folderChooser();
    ASSERT_NE(chooser, nullptr);
    chooser->selectFile(picked.path());
    // QFileDialog declares accept() protected. The call through QDialog compiles and, being
    // virtual, still runs QFileDialog's own version.
    static_cast<QDialog*>(chooser)->accept();  // QFileDialog hides its override
    QCoreApplication::processEvents();
    EXPECT_EQ(controls().folder->text(), picked.path());
    EXPECT_EQ(config_.exportDir(), picked.path());
    EXPECT_FALSE(QFileInfo::exists(config_.configPath())) << "in memory only, until the settings are written";

    pressExport();
    ASSERT_EQ(received_.size(), 1u);
    // The slash is part of the comparison, so a folder whose name merely begins with the same
    // letters would not pass.
    EXPECT_TRUE(received_[0].path.startsWith(picked.path() + QLatin1Char('/')));
}

TEST_F(ExportDialogTest, AFolderDeletedSinceIsRefusedAndTheChooserStartsAtHome) {
    QTemporaryDir scratch;
    const QString gone = scratch.filePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkpath(gone));
    // The folder exists when the dialog opens and is removed only afterwards, so the check has to
    // happen at the press and not just at the opening.
    config_.setExportDir(gone);
    open();
    ASSERT_TRUE(QDir(gone).removeRecursively());

    pressExport();
    ASSERT_NE(dialog_->hint(), nullptr);
    EXPECT_EQ(dialog_->hint()->messageLabel()->text(), intl::S::of(dialog_.get()).dirNoneExist());
    dialog_->hint()->close();

    QTest::mouseClick(controls().folderButton, Qt::LeftButton);
    ASSERT_NE(dialog_->folderChooser(), nullptr);
    // The field still names the deleted folder, but the chooser cannot start there and falls back
    // on the home folder.
    EXPECT_EQ(QDir(dialog_->folderChooser()->directory()).canonicalPath(),
              QDir(QDir::homePath()).canonicalPath());
    dialog_->folderChooser()->reject();
}

TEST_F(ExportDialogTest, TheAdvancedSectionIsNarrowInChinese) {
    // Set before the opening, so that the dialog is built and measured with the Chinese texts.
    dialogs_test::useLanguage(QStringLiteral("zh"));
    open();
    openAdvanced();
    EXPECT_EQ(dialog_->size(), QSize(520, 450));
    dialogs_test::useLanguage(QStringLiteral("en"));
}

TEST_F(ExportDialogTest, TheBitRateHelpShowsItsTextBelowTheSignWhileThePointerIsOverIt) {
    open();
    openAdvanced();
    HelpWidget* help = controls().bitRateHelp;
    EXPECT_EQ(help->text(), intl::S::of(dialog_.get()).bitrateTooltip());
    EXPECT_EQ(help->size(), QSize(22, 22));
    EXPECT_EQ(help->bubble(), nullptr);

    // Sent by hand, with the same point given relative to the widget, to its window and to the
    // screen, so that the test does not depend on a real pointer.
    QEnterEvent enter(QPointF(11, 11), help->mapTo(help->window(), QPointF(11, 11)),
                      help->mapToGlobal(QPointF(11, 11)));
    QApplication::sendEvent(help, &enter);
    QWidget* bubble = help->bubble();
    ASSERT_NE(bubble, nullptr);
    // The box (inside its shadow) starts at the middle of the sign's lower edge.
    const QPoint anchor = help->mapToGlobal(QPoint(11, 22));
    // The bubble's window includes the shadow around its box, so its corner lies a little off the
    // anchor.
    EXPECT_LE((bubble->geometry().topLeft() - anchor).manhattanLength(), 10);
    EXPECT_GT(bubble->width(), 200);

    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(help, &leave);
    // Leaving removes the bubble, so the pointer taken above must not be used from here on.
    EXPECT_EQ(help->bubble(), nullptr);
}

// --- The Export command shared by the menu bar and the edit toolbar
// ------------------------------------------

class RecordingController : public ProjectPreviewController {
  public:
    // Counts into the fixture's variable by reference: the project owns the controller, and the
    // test keeps no pointer to it.
    explicit RecordingController(int& stops) : stops_(stops) {}
    // Awaits nothing and only counts, so the command's request to stop can be checked without a
    // real preview.
    embedder::Task<void> stop(StopCursor) override {
        ++stops_;
        co_return;
    }

  private:
    int& stops_;
};

class ExportCommandTest : public ExportDialogTest {
  protected:
    void SetUp() override {
        ExportDialogTest::SetUp();
        // The skip comes before the project is made, so project_ stays null and TearDown() has to
        // cope with that.
        if (!modeltest::deviceReady())
            GTEST_SKIP() << "no graphics device (no EGL desktop OpenGL 3.2 context) here";
        project_ = std::make_unique<EditProject>(
            [this](EditProject&) { return std::make_unique<RecordingController>(stops_); });
    }
    void TearDown() override {
        // The recorded changes were made with a reference to the project, so the history goes
        // before the project does.
        ChangeStack::instance().clearHistory();
        project_.reset();
        ExportDialogTest::TearDown();
    }
    // Adds the slice through the undo history, as an edit in the program would, and to the first
    // image track. Start and duration are in milliseconds.
    void addSlice(std::int64_t start, std::int64_t duration) {
        auto slice = modeltest::probe("clip", EditSliceType::image, start, duration);
        ChangeStack::instance().add(std::make_unique<AddSliceChange>(
            *project_, project_->getTypeTracks(EditTrackType::image)[0], slice));
    }

    std::unique_ptr<EditProject> project_;
    int stops_ = 0;
    std::vector<OutputOption> sent_;
};

TEST_F(ExportCommandTest, AnEmptyProjectOnlyGetsTheHint) {
    // The dialog deletes itself on closing, so the result is held in a QPointer that turns null
    // and never dangles.
    const QPointer<QDialog> shown = runExportCommand(window_.get(), *project_, config_,
                                                     [this](const OutputOption& o) { sent_.push_back(o); });
    EXPECT_EQ(stops_, 1) << "playback stops first";
    auto* hint = qobject_cast<MessageDialog*>(shown.data());
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->size(), QSize(280, 140));
    EXPECT_EQ(hint->titleBar()->title(), QStringLiteral("Hint"));
    EXPECT_EQ(hint->messageLabel()->text(), QStringLiteral("The export cannot be empty"));
    ASSERT_EQ(hint->buttons().size(), 1);
    QTest::mouseClick(hint->buttons()[0], Qt::LeftButton);
    // The answer is the index of the button pressed, 0 for the only one.
    EXPECT_EQ(hint->answer(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(shown.isNull()) << "deleted on close";
    EXPECT_TRUE(sent_.empty());
}

TEST_F(ExportCommandTest, AConfirmedExportArrivesAsOneOutputOptionWithTheProjectsDuration) {
    project_->resetScene(1000, 1000);
    addSlice(0, 4000);
    addSlice(4000, 2500);
    // The second slice starts where the first ends, so the project lasts 4000 + 2500 = 6500, the
    // duration expected in the option below.
    ASSERT_EQ(project_->duration(), 6500);

    // Declared before the call because the callback looks at it. It is filled when the command
    // returns, well before the click that runs the callback.
    QPointer<ExportVideoDialog> dialog;
    bool closedFirst = false;
    dialog = qobject_cast<ExportVideoDialog*>(
        runExportCommand(window_.get(), *project_, config_, [&](const OutputOption& o) {
            // Checks the pointer first: if the dialog were already destroyed when the option
            // arrives, this would give false and not crash.
            closedFirst = dialog && !dialog->isVisible();
            sent_.push_back(o);
        }));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(stops_, 1);
    EXPECT_EQ(dialog->selectedResolution(), (VideoSize{1000, 1000})) << "the project's canvas";
    EXPECT_EQ(dialog->resolutions().front(), (VideoSize{1000, 1000}));
    const QString name = dialog->controls().name->text();
    ASSERT_TRUE(chooseRow(dialog->controls().container, 2));
    QTest::mouseClick(dialog->controls().exportButton, Qt::LeftButton);

    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_TRUE(closedFirst);
    // Bit rate 0, key frame distance 1 and speed 1.0 are the defaults of a first opening.
    // replaceExisting is not listed and keeps its default value.
    EXPECT_EQ(sent_[0], (OutputOption{folder_.path() + QLatin1Char('/') + name + QStringLiteral(".mov"), 1000,
                                      1000, 30, 0, 1, 1.0, 6500}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()) << "deleted on close";

    // Closing without exporting sends nothing.
    dialog = qobject_cast<ExportVideoDialog*>(runExportCommand(
        window_.get(), *project_, config_, [&](const OutputOption& o) { sent_.push_back(o); }));
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->controls().titleBar->closeButton(), Qt::LeftButton);
    // Still the one option from before: the callback of the second dialog was never run.
    EXPECT_EQ(sent_.size(), 1u);
}

// A file already at the export's path is replaced only when the user answers "Replace"; "Cancel" keeps the
// dialog open, sends nothing and leaves the file byte for byte. A file the project uses as a medium (a
// slice's, a material's, also under a second name) is never a target: a hint says so and the dialog stays.
TEST_F(ExportCommandTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSoAndAMediumNever) {
    const QString earlier = folder_.filePath(QStringLiteral("earlier.mp4"));
    const QString clip = folder_.filePath(QStringLiteral("clip.mp4"));
    const QString song = folder_.filePath(QStringLiteral("song.mp4"));
    for (const QString& path : {earlier, clip, song}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("the user's own " + path.toUtf8());
    }
    // A hard link is the same file under another name. Comparing path texts would not recognise
    // it, so the command has to compare the files themselves.
    ASSERT_EQ(::link(QFile::encodeName(clip).constData(),
                     QFile::encodeName(folder_.filePath(QStringLiteral("clip2.mp4"))).constData()),
              0);
    // Makes clip.mp4 a medium of the project through a slice, and keeps the project from being
    // empty, which would end in the hint alone.
    ChangeStack::instance().add(
        std::make_unique<AddSliceChange>(*project_, project_->getTypeTracks(EditTrackType::image)[0],
                                         std::make_shared<EditImageSlice>(4000, nullptr, clip, 0)));
    ResourceModel resources(ResourceModel::Options{.stickerFolder = folder_.filePath(QStringLiteral("none")),
                                                   .mediaImported = {},
                                                   .scanStickers = false});
    // song.mp4 is on no track. The command can learn of it only through the resource model passed
    // to it.
    resources.appendMaterial(std::make_shared<EditMaterialData>(EditMaterialType::video, song));

    // A file that cannot be opened reads as empty, so a deleted file fails the comparison just as
    // a changed one does.
    const auto readAll = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Opens the dialog through the command and presses Export once under the given name. Depending
    // on that name the dialog returns still open with a hint, or already closed with an option in
    // sent_.
    const auto exportAs = [&](const QString& name) {
        auto* dialog = qobject_cast<ExportVideoDialog*>(runExportCommand(
            window_.get(), *project_, config_, [&](const OutputOption& o) { sent_.push_back(o); },
            &resources));
        EXPECT_NE(dialog, nullptr);
        dialog->controls().name->setText(name);
        QTest::mouseClick(dialog->controls().exportButton, Qt::LeftButton);
        return dialog;
    };
    const intl::S& s = intl::S::of(window_.get());

    // The medium of a slice, a material's file and a second name of the slice's medium: refused.
    for (const char* name : {"clip", "song", "clip2"}) {
        SCOPED_TRACE(name);
        const QPointer<ExportVideoDialog> dialog = exportAs(QString::fromLatin1(name));
        ASSERT_TRUE(dialog);
        MessageDialog* hint = dialog->hint();
        ASSERT_NE(hint, nullptr);
        // The hint names the file the user asked for, "clip2.mp4" for the second name, not the
        // medium behind it.
        EXPECT_EQ(hint->messageLabel()->text(), s.exportTargetIsMedium(QString::fromLatin1(name) + ".mp4"));
        ASSERT_EQ(hint->buttons().size(), 1);
        QTest::mouseClick(hint->buttons()[0], Qt::LeftButton);
        EXPECT_TRUE(dialog->isVisible()) << "the user chooses another name";
        EXPECT_TRUE(sent_.empty());
        // Each round opens a dialog of its own, so the refused one is closed first.
        dialog->close();
    }

    // An earlier export: asked; "Cancel" keeps everything, "Replace" hands the export over with the consent.
    QPointer<ExportVideoDialog> dialog = exportAs(QStringLiteral("earlier"));
    ASSERT_TRUE(dialog);
    MessageDialog* question = dialog->hint();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->messageLabel()->text(), s.exportReplaceAsk(QStringLiteral("earlier.mp4")));
    ASSERT_EQ(question->buttons().size(), 2);
    EXPECT_EQ(question->buttons()[0]->text(), QStringLiteral("Replace"));
    EXPECT_EQ(question->buttons()[1]->text(), QStringLiteral("Cancel"));
    // Only the question is cancelled; the dialog below keeps its name and can be used again at
    // once.
    QTest::mouseClick(question->buttons()[1], Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(sent_.empty());
    QTest::mouseClick(dialog->controls().exportButton, Qt::LeftButton);
    // Every press asks anew, so the pointer is fetched again and not taken from the question
    // already answered.
    question = dialog->hint();
    ASSERT_NE(question, nullptr);
    QTest::mouseClick(question->buttons()[0], Qt::LeftButton);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].path, earlier);
    // The consent travels with the option, because the dialog itself neither deletes nor writes
    // the earlier file.
    EXPECT_TRUE(sent_[0].replaceExisting);
    for (const QString& path : {earlier, clip, song})
        EXPECT_EQ(readAll(path), "the user's own " + path.toUtf8()) << "the dialog never writes a file";

    // A new name needs no answer and carries no consent.
    dialog = exportAs(QStringLiteral("fresh"));
    // Sent by the press inside exportAs(), with no question in between.
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_FALSE(sent_[1].replaceExisting);
    ChangeStack::instance().clearHistory();
}

// Covers the plain conversion alone, without a window, a project or a file.
TEST(ExportHandOver, RoundsTheSizeToWholePixelsAndKeepsEverythingElse) {
    struct Case {
        QSizeF size;
        int width;
        int height;
    };
    // Halves round up and the two sides independently: 1279.5 x 719.4 becomes 1280 x 719, and
    // 1000.49 x 999.5 becomes 1000 x 1000.
    for (const Case& c : {Case{QSizeF(1280, 720), 1280, 720}, Case{QSizeF(1279.5, 719.4), 1280, 719},
                          Case{QSizeF(1000.49, 999.5), 1000, 1000}, Case{QSizeF(96, 96), 96, 96}}) {
        // The other values differ from the defaults and from each other, so a field that was
        // dropped or swapped would show.
        const ExportSettings settings{c.size, QStringLiteral("/x/y.m4a"), 7, 500, 4, 0.5};
        EXPECT_EQ(outputOptionFor(settings, 1234),
                  (OutputOption{QStringLiteral("/x/y.m4a"), c.width, c.height, 7, 500, 4, 0.5, 1234}));
    }
}

}  // namespace
}  // namespace cutloom
