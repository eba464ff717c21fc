// The create-project and archive dialogs offscreen: proposed names, the size choices (the preset sizes in a
// combo box), the checks that keep the dialog open (names, missing or read-only folders, an existing project)
// and the answers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <unistd.h>

#include "app_config/app_config.h"
#include "support/qt_environment.h"
#include "ui/widget/dialog/archive_dialog.h"
#include "ui/widget/dialog/create_project_dialog.h"
#include "ui/widget/dialog/project_name_rules.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/control_painting.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui_dialogs_test_support.h"

namespace {

using namespace cutloom;

// GoogleTest runs SetUp of the environments in the order they were added and TearDown in reverse,
// and these two constants are initialised from top to bottom. So HOME and XDG_CONFIG_HOME are
// already redirected when the Qt environment is set up; swapping the two would lose that.
// GoogleTest owns and deletes both objects.
[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_works"));

// Each test gets a fresh fixture, so files, config values and dialogs never carry over from one
// test to another. The dialogs are locals of the test bodies and are destroyed before window_, so
// their parent never tries to delete an object on the stack.
class WorksDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Built from an empty document, so a test sets the folder it needs before it makes the
        // dialog.
        config_ =
            std::make_unique<AppConfig>(IniDocument{}, folder_.filePath(QStringLiteral("AppConfig.ini")));
    }
    // A missing hint reads as empty text, so a check that raised no hint fails as a text mismatch
    // instead of crashing on null.
    QString hintText(MessageDialog* hint) {
        return hint != nullptr ? hint->messageLabel()->text() : QString();
    }

    QTemporaryDir folder_;
    dialogs_test::ScopedWindow window_{QStringLiteral("en")};
    std::unique_ptr<AppConfig> config_;
};

TEST_F(WorksDialogsTest, NamesAreProposedFromTheClockAndTheRulesRefuseUnsafeOnes) {
    // Only the shape is checked, eight digits, an underscore and six digits, so the result does
    // not depend on when the test runs.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^kivo_\\d{8}_\\d{6}$"))
                    .match(CreateProjectDialog::defaultName())
                    .hasMatch());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Kivo剪辑-\\d{8}_\\d{2}-\\d{2}$"))
                    .match(ArchiveDialog::defaultName())
                    .hasMatch());
    // Besides the separators and reserved characters, the whole names "", ".", ".." and blanks
    // alone are refused. Dots and spaces inside a longer name are fine, as the next list shows.
    for (const char* bad : {"a/b", "a\\b", "c:d", "x*", "q?", "\"", "<", ">", "|", "", ".", "..", "  "})
        EXPECT_FALSE(isUsableProjectName(QString::fromUtf8(bad))) << bad;
    for (const char* good : {"my project", "v1.2", "Kivo剪辑-x", ".hidden"})
        EXPECT_TRUE(isUsableProjectName(QString::fromUtf8(good))) << good;
}

TEST_F(WorksDialogsTest, CreateChecksKeepTheDialogOpenAndTheAnswerCarriesTheChosenSize) {
    config_->setCreateDir(folder_.path());
    CreateProjectDialog dialog(*config_, window_.get());
    dialog.open();
    const intl::S& s = intl::S::of(&dialog);
    const CreateProjectDialog::Controls& c = dialog.controls();
    EXPECT_EQ(c.folder->text(), folder_.path());

    struct Case {
        QString name;
        QString folder;
        QString hint;
    };
    const QString missing = folder_.filePath(QStringLiteral("gone"));
    // The case below types "taken" without the suffix, so it is refused only if the dialog adds
    // .clw2 before looking for the file.
    QFile taken(folder_.filePath(QStringLiteral("taken.clw2")));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Each row breaks one rule and keeps the other field valid, so the hint tells which check
    // stopped create().
    for (const Case& k :
         {Case{QStringLiteral("a/b"), folder_.path(), s.nameLimit()},
          Case{QStringLiteral(".."), folder_.path(), s.nameLimit()},
          Case{QString(), folder_.path(), s.nameEmpty()},
          Case{QStringLiteral("ok"), missing, s.dirNoneExist()},
          Case{QStringLiteral("taken"), folder_.path(), QStringLiteral("The object file already exists")}}) {
        SCOPED_TRACE(k.name.toStdString());
        c.name->setText(k.name);
        c.folder->setText(k.folder);
        dialog.create();
        EXPECT_EQ(hintText(dialog.hint()), k.hint);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.answer());
        // Removes this hint, so the text read in the next round comes from that round's own
        // create() call.
        delete dialog.hint();
    }
    // Root may write regardless of permission bits, so the refusal could not be provoked there.
    if (geteuid() != 0) {
        const QString readOnly = folder_.filePath(QStringLiteral("ro"));
        QDir().mkpath(readOnly);
        // The owner can still list and enter the folder, so it passes as existing and only writing
        // to it fails.
        QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        c.name->setText(QStringLiteral("ok"));
        c.folder->setText(readOnly);
        dialog.create();
        EXPECT_EQ(hintText(dialog.hint()), s.writeForbidden(readOnly));
        delete dialog.hint();
    }

    // The default size answers 0 x 0 whatever the other choices hold; presets start at 1920 x 1080.
    c.folder->setText(folder_.path());
    c.name->setText(QStringLiteral("fresh"));
    // Goes to the presets and back, so the 0 x 0 answer below also proves that the earlier mode
    // leaves nothing behind.
    c.presetSize->click();
    EXPECT_EQ(dialog.sizeMode(), CreateProjectDialog::SizeMode::Preset);
    c.defaultSize->click();
    dialog.create();
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(dialog.answer()->size, QSizeF(0, 0));
    EXPECT_EQ(dialog.answer()->path, folder_.filePath(QStringLiteral("fresh.clw2")));
    EXPECT_FALSE(QFileInfo::exists(dialog.answer()->path)) << "the dialog creates nothing";
    // The one file is taken.clw2. Hidden files are listed too, so a leftover with a leading dot
    // would raise the count; the "ro" folder is not a file and does not.
    EXPECT_EQ(QDir(folder_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "no probe file left";

    // A new dialog, since the first already holds an answer. No row is chosen here, so the first
    // preset is what comes back.
    CreateProjectDialog preset(*config_, window_.get());
    dialogs_test::grab(&preset, "create_project_dialog");
    preset.open();
    preset.controls().presetSize->click();
    preset.create();
    ASSERT_TRUE(preset.answer());
    EXPECT_EQ(preset.answer()->size, QSizeF(1920, 1080));
}

// The size row's presets: a combo box showing the chosen one beside the "xiala.png" arrow, its list of rows
// 26 high with the chosen one highlighted; a choice counts only while the presets are the size mode.
TEST_F(WorksDialogsTest, ThePresetSizesAreAComboBoxThatHighlightsTheChosenOne) {
    config_->setCreateDir(folder_.path());
    CreateProjectDialog dialog(*config_, window_.get());
    dialog.open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const CreateProjectDialog::Controls& c = dialog.controls();
    EXPECT_EQ(c.preset->items(), CreateProjectDialog::presets());

    c.preset->open();
    EXPECT_FALSE(c.preset->isOpen()) << "closed while the default size is chosen";
    c.presetSize->click();
    // Rows count from 0, so index 2 is the third preset, 1280 x 720.
    ASSERT_TRUE(dialogs_test::chooseRow(c.preset, 2));
    EXPECT_EQ(dialog.chosenPreset(), (VideoSize{1280, 720}));

    c.preset->open();
    DropDownList* list = c.preset->list();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 7);
    // Row 4 is neither the chosen row 2 nor the plain row 0, so the three grounds can be told
    // apart in one picture.
    list->setHoveredIndex(4);
    QCoreApplication::processEvents();  // the scroll bar that a list of this height does not need goes
    const QImage rows = dialogs_test::grab(list, "create_project_presets_open");
    const auto ground = [&rows, list](int row) {
        // One pixel just inside the row's corner stands for its ground. The row's rectangle is
        // used directly as image coordinates, which holds at a device pixel ratio of 1.
        return rows.pixel(list->rowRect(row).topLeft() + QPoint(2, 2));
    };
    for (int row = 0; row < list->rowCount(); ++row)
        EXPECT_EQ(list->rowRect(row).height(), 26) << row;
    EXPECT_EQ(ground(2), control_colors::kBlue) << "the chosen preset";
    EXPECT_EQ(ground(4), control_colors::kLightBlue) << "the row under the pointer";
    EXPECT_EQ(ground(0), qRgb(255, 255, 255));
    // Replaces the earlier choice of row 2; the answer at the end must carry row 1, 1080 x 1920.
    list->choose(1);
    QCoreApplication::processEvents();
    EXPECT_FALSE(c.preset->isOpen());

    // The face: the arrow picture at the right end, drawn as the picture is.
    const QImage face = dialogs_test::grab(c.preset, "create_project_presets_box");
    const QImage arrow = loadControlPicture(QStringLiteral("assets/images/xiala.png"));
    ASSERT_FALSE(arrow.isNull());
    QImage expected(face.size(), QImage::Format_ARGB32);
    expected.fill(Qt::white);
    {
        // The inner block ends the painter before the image's pixels are read.
        QPainter painter(&expected);
        // The 14 x 14 square leaves 6 pixels free at the right and starts 7 above the middle. A
        // face 100 wide and 30 high puts it at x 80 and y 8.
        drawPicture(painter, QRectF(face.width() - 6 - 14, face.height() / 2 - 7 + 1 - 1, 14, 14), arrow);
    }
    int arrowInk = 0;
    int matching = 0;
    for (int y = 0; y < face.height(); ++y) {
        for (int x = face.width() - 20; x < face.width() - 6; ++x) {
            // White pixels of the expected picture are skipped, so the empty ground around the
            // arrow cannot inflate the share of matches.
            if (expected.pixel(x, y) == qRgb(255, 255, 255)) continue;
            ++arrowInk;
            // Compares grey levels with a tolerance below 24 of 255, so small blending differences
            // at the edges still match.
            if (std::abs(qGray(face.pixel(x, y)) - qGray(expected.pixel(x, y))) < 24) ++matching;
        }
    }
    // Makes sure the ratio below rests on enough pixels to mean something.
    EXPECT_GT(arrowInk, 10);
    // Strictly more than nine tenths in whole numbers: with 55 arrow pixels the limit is 49, so at
    // least 50 must match.
    EXPECT_GT(matching, arrowInk * 9 / 10) << "the arrow is the xiala picture";

    dialog.create();
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(dialog.answer()->size, QSizeF(1080, 1920));
}

TEST_F(WorksDialogsTest, ArchiveAnswersTheFolderAndRefusesAnExistingArchive) {
    config_->setArchiveDir(folder_.path());
    // No file exists at this path, yet doArchive() succeeds below, so the dialog does not require
    // the source to be there.
    ArchiveDialog dialog(QStringLiteral("/p/open.clw2"), *config_, window_.get());
    dialog.open();
    const intl::S& s = intl::S::of(&dialog);
    EXPECT_EQ(dialog.controls().source->text(), QStringLiteral("/p/open.clw2"));
    EXPECT_TRUE(dialog.controls().source->isReadOnly());

    // An existing archive is a folder with a project of the same name inside. Both are made here,
    // so the test does not settle which of them the check looks for.
    QDir(folder_.path()).mkpath(QStringLiteral("old"));
    QFile existing(folder_.filePath(QStringLiteral("old/old.clw2")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    for (const auto& [name, hint] :
         {std::pair{QStringLiteral(".."), s.nameLimit()}, std::pair{QStringLiteral("x/y"), s.nameLimit()},
          std::pair{QStringLiteral("old"), QStringLiteral("The object file already exists")}}) {
        dialog.controls().name->setText(name);
        dialog.doArchive();
        EXPECT_EQ(hintText(dialog.hint()), hint) << name.toStdString();
        EXPECT_FALSE(dialog.answer());
        delete dialog.hint();
    }
    // The space and the Chinese characters pass the name rules and reach the path unchanged. The
    // answer is a folder, so no .clw2 is added, unlike the create dialog's.
    dialog.controls().name->setText(QStringLiteral("Kivo剪辑-new one"));
    dialog.doArchive();
    ASSERT_TRUE(dialog.answer());
    EXPECT_EQ(*dialog.answer(), folder_.filePath(QStringLiteral("Kivo剪辑-new one")));
    EXPECT_FALSE(QFileInfo::exists(*dialog.answer())) << "the controller makes the folder";
    dialogs_test::grab(&dialog, "archive_dialog");
}

}  // namespace
