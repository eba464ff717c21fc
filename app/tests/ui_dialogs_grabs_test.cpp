// Pictures of the dialogs in both languages, saved into the build's ui_dialogs_grabs/ for a look, with the
// checks a picture can make: the box's size, its black frame on white, and text inked in the title bar and in
// every row of the body (a missing font or a label drawn outside its row shows as a blank band), and
// labels that show their whole text; the texts of every dialog fit their controls in both languages, and the
// export progress box's "Done" is filled blue.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QRegularExpression>

#include <memory>

#include "app_config/app_config.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "support/qt_environment.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/about_us_dialog.h"
#include "ui/widget/dialog/archive_dialog.h"
#include "ui/widget/dialog/create_project_dialog.h"
#include "ui/widget/dialog/export_progress_dialog.h"
#include "ui/widget/dialog/export_video_dialog.h"
#include "ui/widget/dialog/setting_dialog.h"
#include "ui/widget/dialog/subtitle_color_picker.h"
#include "ui/widget/dialog/subtitle_dialog.h"
#include "ui/widget/dialog/version_update_dialog.h"
#include "ui/widget/parts/control_colors.h"
#include "ui/widget/parts/dialog_text_button.h"
#include "ui/widget/parts/message_dialog.h"
#include "ui/widget/parts/noncancelable_progress_dialog.h"
#include "ui/widget/parts/styled_radio_button_base.h"
#include "ui_dialogs_test_support.h"

namespace cutloom {
namespace {

// Initialising the variable is what registers the environment, before main runs; nothing reads it
// again. GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
// Environments are set up in the order they are registered and torn down in reverse, and variables
// of one source file are initialised from top to bottom. Swapping these two definitions would
// start the Qt environment before the home one.
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_grabs"));

// Dark pixels in a band of rows, away from the frame.
int inkIn(const QImage& image, int top, int bottom) {
    // The two outermost columns on each side are left out, so the frame's vertical lines do not
    // count as text. The bottom row is exclusive: the band 6 to 26 reads 20 rows, 356 pixels each
    // in a 360 px wide picture. The band must lie inside the image.
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (qGray(image.pixel(x, y)) < 160) ++ink;
    return ink;
}

// The name does three jobs: it picks the branch in make(), names the saved picture and forms the
// test's name. Keep it to letters, digits and underscores, which is what GoogleTest accepts there.
// DialogTexts reuses the type but reads neither the size nor the rows.
struct GrabCase {
    const char* name;
    const char* language;
    QSize size;
    // Bands of rows (below the title bar) that must hold text.
    std::vector<std::pair<int, int>> inkedRows;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// GrabCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const GrabCase& c, std::ostream* os) {
    *os << c.name << "_" << c.language;
}

// Holds what the dialogs are built from: the parent window, the settings and the models. The
// dialog itself is a local of the test body, so it is gone before the window that is its parent
// and before the models it was given.
class DialogGrab : public ::testing::TestWithParam<GrabCase> {
  protected:
    // The language is chosen before the window is made, and both get the same code from the
    // parameter. The export folder is set by hand because config_ starts from an empty document.
    void SetUp() override {
        dialogs_test::useLanguage(QString::fromLatin1(GetParam().language));
        window_ = std::make_unique<dialogs_test::ScopedWindow>(QString::fromLatin1(GetParam().language));
        config_.setExportDir(QDir::homePath());
    }
    // Goes back to English so that a Chinese case does not hand its language on to the next test.
    void TearDown() override { dialogs_test::useLanguage(QStringLiteral("en")); }

    // Builds the dialog for a case without showing it; the caller owns it and opens it. What a
    // dialog displays is fixed here, so that pictures can be compared from run to run.
    std::unique_ptr<QDialog> make(const std::string& name) {
        QWidget* parent = window_->get();
        if (name == "settings") {
            // The list is reported before the dialog is built, so the picture is taken with one
            // input device known to the enumerator.
            devices_.onDeviceListChanged({AudioDeviceInfo("1", "Desk microphone", true)});
            return std::make_unique<SettingDialog>(
                SettingDialog::Models{config_, viewport_, language_, devices_}, parent);
        }
        // A made-up version, build and date keep the picture independent of the build under test.
        if (name == "about")
            return std::make_unique<AboutUsDialog>(parent, AppVersionInfo{"1.4.2", "57", QDate(2024, 5, 3)});
        if (name == "version") return std::make_unique<VersionUpdateDialog>(QStringLiteral("1.4.2"), parent);
        if (name == "createProject") return std::make_unique<CreateProjectDialog>(config_, parent);
        if (name == "archive")
            return std::make_unique<ArchiveDialog>(QDir::home().filePath(QStringLiteral("a.clw2")), config_,
                                                   parent);
        // No export runs behind this box: the callbacks are empty and each query for progress gets
        // a default value.
        if (name == "exportProgress")
            return std::make_unique<ExportProgressDialog>(
                ExportProgressDialog::Callbacks{}, 10000, 30, 1.0, [] { return OutputProgress{}; }, parent);
        if (name == "subtitle") {
            // The kept values are shared between openings, so they are reset before construction.
            // Otherwise what an earlier subtitle dialog left there could show in this one.
            SubtitleDialog::keptValues() = SubtitleDialog::KeptValues{};
            return std::make_unique<SubtitleDialog>(
                QList<FontData>{}, [](const SubtitleTemplate&) {}, parent);
        }
        if (name == "subtitleColour") return std::make_unique<SubtitleColorPicker>(Qt::red, parent);
        // The progress function answers one half each time, so the bar does not depend on when the
        // picture is taken. The texts come from the parent's language, as in the hint below.
        if (name == "progress") {
            const intl::S& s = intl::S::of(parent);
            return std::make_unique<NoncancelableProgressDialog>(
                s.hint(), s.materialLoading(), [] { return 0.5; }, parent);
        }
        if (name == "hint") {
            const intl::S& s = intl::S::of(parent);
            // Each button is a label paired with a number: 1 for confirming, 0 for cancelling.
            return std::make_unique<MessageDialog>(
                MessageDialog::Options{
                    QSize(300, 140), s.hint(), s.dirNoneExist(), {{s.confirm(), 1}, {s.cancel(), 0}}},
                parent);
        }
        // The reset has to come before the line that sets the advanced flag, or it would wipe it,
        // and both have to come before the constructor. For "export" the comparison is false and
        // the section stays closed; for "exportAdvanced" it is true.
        ExportVideoDialog::keptSettings() = ExportVideoDialog::KeptSettings{};
        // The advanced section is one of the kept settings: open from the first opening on.
        ExportVideoDialog::keptSettings().advancedOpen = name == "exportAdvanced";
        return std::make_unique<ExportVideoDialog>(
            QSizeF(1280, 720), config_, [](const ExportSettings&) {}, parent);
    }

    std::unique_ptr<dialogs_test::ScopedWindow> window_;
    QTemporaryDir configFolder_;
    // Initialised with a path inside configFolder_, so it must stay declared after it; members are
    // built in declaration order. The temporary folder keeps the test away from real settings.
    AppConfig config_{IniDocument{}, configFolder_.filePath(QStringLiteral("AppConfig.ini"))};
    TrackViewportModel viewport_;
    LanguageProvider language_;
    AudioDeviceEnumerator devices_;
};

TEST_P(DialogGrab, ShowsAFramedWhiteBoxWithTextInEveryRow) {
    const GrabCase& c = GetParam();
    const std::unique_ptr<QDialog> dialog = make(c.name);
    dialog->open();
    // The picture is taken once the window is exposed. A window that never appears ends the test
    // here instead of failing each pixel check below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const std::string file = std::string(c.name) + "_" + c.language;
    const QImage image = dialogs_test::grab(dialog.get(), file.c_str());
    // The size must stop the test when it is wrong, because the checks below take their pixel
    // positions from the expected size and could otherwise read outside the image.
    ASSERT_EQ(image.size(), c.size);

    // The top left and bottom right corners together touch the four sides of the frame. A grey
    // value below 100 passes as black, so slight shading does not fail the check.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1)})
        EXPECT_LT(qGray(image.pixel(corner)), 100) << "the frame";
    // The probe sits in the middle, two rows above the last one, clear of the frame: pixel (180,
    // 138) for the 360 x 141 settings box. It is compared exactly, alpha included.
    EXPECT_EQ(image.pixel(c.size.width() / 2, c.size.height() - 3), qRgba(255, 255, 255, 255))
        << "white ground";
    // Rows 6 to 25 lie inside the 30 px title bar and leave out its upper and lower edges. The
    // threshold asks for more than a few stray dark pixels.
    EXPECT_GT(inkIn(image, 6, 26), 30) << "the title";
    for (const auto& [top, bottom] : c.inkedRows)
        EXPECT_GT(inkIn(image, top, bottom), 20) << "rows " << top << " to " << bottom;
    // Every label shows its whole text (a fixed-width dialog cuts off what does not fit).
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        // A wrapping label is skipped because its text measured as one line may be wider than the
        // label even when it is shown whole. DialogTexts measures those with their line breaks.
        if (!label->isVisible() || label->wordWrap()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << "cut off: " << label->text().toStdString();
    }
    dialog->close();
}

// Rows below the 30 px title bar and its divider: the settings rows every 32 px from 42, the about lines
// spread over the box from 52, the version message and buttons.
const std::vector<std::pair<int, int>> kSettingsRows{{42, 66}, {74, 98}, {106, 130}};
// Five bands of 40 px that join without gaps from 60 to 260, so a missing line leaves one of them
// without ink.
const std::vector<std::pair<int, int>> kAboutRows{{60, 100}, {100, 140}, {140, 180}, {180, 220}, {220, 260}};
const std::vector<std::pair<int, int>> kVersionRows{{40, 90}, {95, 145}};
const std::vector<std::pair<int, int>> kExportRows{{60, 88}, {95, 125}, {130, 160}, {165, 200}};
const std::vector<std::pair<int, int>> kProgressRows{{50, 90}, {95, 125}, {140, 185}};
// One list serves both languages although the English box is 24 px taller: the last band ends at
// 210, well inside the 306 px of the Chinese one.
const std::vector<std::pair<int, int>> kCreateRows{{45, 75}, {80, 110}, {115, 140}, {150, 175}, {185, 210}};
// The first four bands are those of kExportRows, since opening the advanced section leaves the
// upper rows in place. The others begin at 240, below the 210 px height of the closed box.
const std::vector<std::pair<int, int>> kExportAdvancedRows{
    {60, 88}, {95, 125}, {130, 160}, {165, 200}, {240, 270}, {275, 305}, {335, 365}, {370, 405}, {410, 440}};

// The sizes are exact pixels, so a change to a dialog's layout has to be repeated here. The
// languages may differ: the open export box is 690 px wide in English and 520 in Chinese.
INSTANTIATE_TEST_SUITE_P(
    Dialogs, DialogGrab,
    ::testing::Values(GrabCase{"settings", "en", QSize(360, 141), kSettingsRows},
                      GrabCase{"settings", "zh", QSize(360, 141), kSettingsRows},
                      GrabCase{"about", "en", QSize(560, 300), kAboutRows},
                      GrabCase{"about", "zh", QSize(560, 300), kAboutRows},
                      GrabCase{"version", "en", QSize(360, 150), kVersionRows},
                      GrabCase{"version", "zh", QSize(360, 150), kVersionRows},
                      GrabCase{"export", "en", QSize(520, 210), kExportRows},
                      GrabCase{"export", "zh", QSize(520, 210), kExportRows},
                      GrabCase{"exportAdvanced", "en", QSize(690, 450), kExportAdvancedRows},
                      GrabCase{"exportAdvanced", "zh", QSize(520, 450), kExportAdvancedRows},
                      GrabCase{"exportProgress", "en", QSize(500, 200), kProgressRows},
                      GrabCase{"exportProgress", "zh", QSize(500, 200), kProgressRows},
                      GrabCase{"createProject", "en", QSize(528, 330), kCreateRows},
                      GrabCase{"createProject", "zh", QSize(528, 306), kCreateRows}),
    [](const ::testing::TestParamInfo<GrabCase>& info) {
        // Gives readable names such as "settings_en" instead of an index. They must be unique
        // within the suite, which holds because no name and language pair is listed twice.
        return std::string(info.param.name) + "_" + info.param.language;
    });

// Whether a button shows its whole text: a radio button's beside its picture (on the lines it wraps to), any
// other button's inside its border.
::testing::AssertionResult showsWholeText(const QAbstractButton& button) {
    const QFontMetrics metrics = button.fontMetrics();
    const auto* radio = qobject_cast<const StyledRadioButtonBase*>(&button);
    // A radio button 100 px wide has 78 px left for its text, another button of that width 96.
    const int room = radio != nullptr ? button.width() - 22 : button.width() - 4;
    // Wrapping text is laid out in the available width with a practically unlimited height, so the
    // result's height tells how many lines it needs. Other text is measured as a single line.
    const QRect needed =
        radio != nullptr && radio->wordWrap()
            ? metrics.boundingRect(QRect(0, 0, room, 1 << 20), Qt::TextWordWrap, button.text())
            : QRect(0, 0, metrics.horizontalAdvance(button.text()), metrics.height());
    // Both directions count: a wrapped text can fit in width and still need more lines than the
    // button is high.
    if (needed.width() <= room && needed.height() <= button.height()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "button cut off: " << button.text().toStdString() << " needs " << needed.width() << " x "
           << needed.height() << " px, has " << room << " x " << button.height();
}

// A label's text as shown: a mnemonic's "&" is not drawn.
QString shownText(const QLabel& label) {
    QString text = label.text();
    // QLabel treats "&" as a mnemonic mark only when a buddy is set, so other labels keep theirs.
    // The pattern takes the mark with the character after it: "&Name" becomes "Name" and "&&"
    // becomes "&".
    if (label.buddy() != nullptr)
        text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text;
}

// An empty subclass gives the same fixture a second suite name, so this test can run over its own
// list of cases without the sizes and rows the pictures need.
class DialogTexts : public DialogGrab {};

// Every label and button of each dialog shows its whole text in both languages: the English texts are longer,
// and a control of the Chinese size cuts them at both ends.
TEST_P(DialogTexts, EveryTextFitsItsControl) {
    const GrabCase& c = GetParam();
    const std::unique_ptr<QDialog> dialog = make(c.name);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    // The prefix keeps this picture from overwriting the one DialogGrab saves under the same name
    // and language. The returned image is not needed, as the checks below ask the widgets
    // themselves.
    dialogs_test::grab(dialog.get(), (std::string("texts_") + c.name + "_" + c.language).c_str());
    // Counts the controls that were measured, so that a dialog with no visible text fails at the
    // end instead of passing without a single check.
    int checked = 0;
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty()) continue;
        ++checked;
        const QRect room = label->contentsRect();
        // A one-line label gets a needed height of 0, so only its width is judged. A wrapping one
        // is laid out in its real width: three lines of 15 px need 45 px, and a label 40 px high
        // would fail.
        const QRect needed = label->wordWrap()
                                 ? label->fontMetrics().boundingRect(QRect(0, 0, room.width(), 1 << 20),
                                                                     Qt::TextWordWrap, shownText(*label))
                                 : QRect(0, 0, label->fontMetrics().horizontalAdvance(shownText(*label)), 0);
        // A non-fatal check, so one run reports each label that is cut off and not just the first.
        EXPECT_TRUE(needed.width() <= room.width() && needed.height() <= room.height())
            << "label cut off: " << label->text().toStdString() << " needs " << needed.width() << " x "
            << needed.height() << " px, has " << room.width() << " x " << room.height();
    }
    for (const QAbstractButton* button : dialog->findChildren<QAbstractButton*>()) {
        // Buttons without text, such as those that show a picture, have nothing to measure.
        if (!button->isVisible() || button->text().isEmpty()) continue;
        ++checked;
        EXPECT_TRUE(showsWholeText(*button));
    }
    EXPECT_GT(checked, 0) << "the dialog shows texts";
    dialog->close();
}

// The lambda is called on the spot and returns 13 names times two languages, 26 cases. The size
// and the rows stay empty because EveryTextFitsItsControl does not read them.
INSTANTIATE_TEST_SUITE_P(Dialogs, DialogTexts, ::testing::ValuesIn([] {
                             std::vector<GrabCase> cases;
                             for (const char* name :
                                  {"settings", "about", "version", "export", "exportAdvanced",
                                   "createProject", "archive", "exportProgress", "subtitle", "subtitleColour",
                                   "qrCode", "progress", "hint"})
                                 for (const char* language : {"en", "zh"})
                                     cases.push_back(GrabCase{name, language, QSize(), {}});
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<GrabCase>& info) {
                             return std::string(info.param.name) + "_" + info.param.language;
                         });

// "Done" is drawn filled blue with a white label, "Running in the background" white with a grey border.
TEST(ExportProgressBox, DoneIsFilledBlue) {
    for (const char* language : {"en", "zh"}) {
        SCOPED_TRACE(language);
        dialogs_test::useLanguage(QString::fromLatin1(language));
        dialogs_test::ScopedWindow window{QString::fromLatin1(language)};
        // The dialog is declared after the window so that it is destroyed first. In the other
        // order the window would delete its child, an object on the stack, and it would be
        // destroyed twice.
        ExportProgressDialog dialog(
            ExportProgressDialog::Callbacks{}, 10000, 30, 1.0, [] { return OutputProgress{}; }, window.get());
        dialog.open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        // Grabs the button alone, so the counts below hold its own pixels and not the dialog
        // around it.
        const QImage done = dialog.doneButton()->grab().toImage();
        const QImage background = dialog.backgroundButton()->grab().toImage();
        const QRgb blue = control_colors::kBlue;
        int blueGround = 0;
        int whiteInk = 0;
        for (int y = 0; y < done.height(); ++y) {
            for (int x = 0; x < done.width(); ++x) {
                const QRgb pixel = done.pixel(x, y);
                // The ground is matched to the exact colour, while the label is counted by
                // brightness. Blended pixels at the edges of the letters may fall into neither
                // count.
                if (pixel == blue) ++blueGround;
                if (qGray(pixel) > 230) ++whiteInk;
            }
        }
        // Over 70 percent must be blue: a button of 100 x 30 px needs more than 2100 such pixels.
        // Multiplying before dividing keeps the integer arithmetic from rounding the share down to
        // zero.
        EXPECT_GT(blueGround, done.width() * done.height() * 7 / 10) << "a blue ground";
        EXPECT_GT(whiteInk, 10) << "a white label";
        // The probe is in the middle of the button near its top, three rows down and so past the
        // border.
        EXPECT_EQ(background.pixel(background.width() / 2, 3), qRgb(255, 255, 255))
            << "the other stays white";
        dialog.close();
    }
    dialogs_test::useLanguage(QStringLiteral("en"));
}

}  // namespace
}  // namespace cutloom
