// Pictures of the dialogs in both languages, saved into the build's ui_dialogs_grabs/ for a look, with the
// checks a picture can make: the box's size, its black frame on white, and text inked in the title bar and in
// every row of the body (a missing font or a label drawn outside its row shows as a blank band), and
// labels that show their whole text.
#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

#include "app_config/app_config.h"
#include "embeded_plugin/audio_device_enumerator.h"
#include "support/qt_environment.h"
#include "ui/view_model/language_provider.h"
#include "ui/view_model/track_viewport_model.h"
#include "ui/widget/dialog/about_us_dialog.h"
#include "ui/widget/dialog/export_video_dialog.h"
#include "ui/widget/dialog/setting_dialog.h"
#include "ui/widget/dialog/version_update_dialog.h"
#include "ui_dialogs_test_support.h"

namespace cutloom {
namespace {

[[maybe_unused]] ::testing::Environment* const homeEnvironment =
    ::testing::AddGlobalTestEnvironment(new dialogs_test::HomeEnvironment);
[[maybe_unused]] ::testing::Environment* const qtEnvironment =
    ::testing::AddGlobalTestEnvironment(new embedder::testing::QtEnvironment("app_ui_dialogs_grabs"));

// Dark pixels in a band of rows, away from the frame.
int inkIn(const QImage& image, int top, int bottom) {
    int ink = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (qGray(image.pixel(x, y)) < 160) ++ink;
    return ink;
}

struct GrabCase {
    const char* name;
    const char* language;
    QSize size;
    // Bands of rows (below the title bar) that must hold text.
    std::vector<std::pair<int, int>> inkedRows;
};

void PrintTo(const GrabCase& c, std::ostream* os) {
    *os << c.name << "_" << c.language;
}

class DialogGrab : public ::testing::TestWithParam<GrabCase> {
  protected:
    void SetUp() override {
        dialogs_test::useLanguage(QString::fromLatin1(GetParam().language));
        window_ = std::make_unique<dialogs_test::ScopedWindow>(QString::fromLatin1(GetParam().language));
        config_.setExportDir(QDir::homePath());
    }
    void TearDown() override { dialogs_test::useLanguage(QStringLiteral("en")); }

    std::unique_ptr<QDialog> make(const std::string& name) {
        QWidget* parent = window_->get();
        if (name == "settings") {
            devices_.onDeviceListChanged({AudioDeviceInfo("1", "Desk microphone", true)});
            return std::make_unique<SettingDialog>(
                SettingDialog::Models{config_, viewport_, language_, devices_}, parent);
        }
        if (name == "about")
            return std::make_unique<AboutUsDialog>(parent, AppVersionInfo{"1.4.2", "57", QDate(2024, 5, 3)});
        if (name == "version") return std::make_unique<VersionUpdateDialog>(QStringLiteral("1.4.2"), parent);
        ExportVideoDialog::keptSettings() = ExportVideoDialog::KeptSettings{};
        // The advanced section is one of the kept settings: open from the first opening on.
        ExportVideoDialog::keptSettings().advancedOpen = name == "exportAdvanced";
        return std::make_unique<ExportVideoDialog>(
            QSizeF(1280, 720), config_, [](const ExportSettings&) {}, parent);
    }

    std::unique_ptr<dialogs_test::ScopedWindow> window_;
    QTemporaryDir configFolder_;
    AppConfig config_{IniDocument{}, configFolder_.filePath(QStringLiteral("AppConfig.ini"))};
    TrackViewportModel viewport_;
    LanguageProvider language_;
    AudioDeviceEnumerator devices_;
};

TEST_P(DialogGrab, ShowsAFramedWhiteBoxWithTextInEveryRow) {
    const GrabCase& c = GetParam();
    const std::unique_ptr<QDialog> dialog = make(c.name);
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
    const std::string file = std::string(c.name) + "_" + c.language;
    const QImage image = dialogs_test::grab(dialog.get(), file.c_str());
    ASSERT_EQ(image.size(), c.size);

    for (const QPoint& corner : {QPoint(0, 0), QPoint(c.size.width() - 1, c.size.height() - 1)})
        EXPECT_LT(qGray(image.pixel(corner)), 100) << "the frame";
    EXPECT_EQ(image.pixel(c.size.width() / 2, c.size.height() - 3), qRgba(255, 255, 255, 255))
        << "white ground";
    EXPECT_GT(inkIn(image, 6, 26), 30) << "the title";
    for (const auto& [top, bottom] : c.inkedRows)
        EXPECT_GT(inkIn(image, top, bottom), 20) << "rows " << top << " to " << bottom;
    // Every label shows its whole text (a fixed-width dialog cuts off what does not fit).
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap()) continue;
        EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width())
            << "cut off: " << label->text().toStdString();
    }
    dialog->close();
}

// Rows below the 30 px title bar and its divider: the settings rows every 32 px from 42, the about lines
// spread over the box from 52, the version message and buttons.
const std::vector<std::pair<int, int>> kSettingsRows{{42, 66}, {74, 98}, {106, 130}};
const std::vector<std::pair<int, int>> kAboutRows{{60, 100}, {100, 140}, {140, 180}, {180, 220}, {220, 260}};
const std::vector<std::pair<int, int>> kVersionRows{{40, 90}, {95, 145}};
const std::vector<std::pair<int, int>> kExportRows{{60, 88}, {95, 125}, {130, 160}, {165, 200}};
const std::vector<std::pair<int, int>> kExportAdvancedRows{
    {60, 88}, {95, 125}, {130, 160}, {165, 200}, {240, 270}, {275, 305}, {335, 365}, {370, 405}, {410, 440}};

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
                      GrabCase{"exportAdvanced", "zh", QSize(520, 450), kExportAdvancedRows}),
    [](const ::testing::TestParamInfo<GrabCase>& info) {
        return std::string(info.param.name) + "_" + info.param.language;
    });

}  // namespace
}  // namespace cutloom
