// The application state: the untitled project's name from the start time, the menu bar text's fallbacks,
// the one-second status text restarted by every setting, and which setters notify.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "ui/view_model/app_model.h"
#include "ui/view_model/language_provider.h"

namespace {

using namespace cutloom;

TEST(AppModel, TheUntitledNameComesFromTheLocalStartTime) {
    struct Case {
        QDateTime start;
        const char* name;
    };
    const std::vector<Case> cases{
        {QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)), "20240305_070809.clw2"},
        {QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58)), "20311231_235958.clw2"},
        {QDateTime(QDate(2025, 1, 1), QTime(0, 0, 0)), "20250101_000000.clw2"},
    };
    for (const Case& c : cases) {
        const AppModel model({}, c.start, QStringLiteral("/var/tmp/user"));
        EXPECT_EQ(model.worksTempPath(), QStringLiteral("/var/tmp/user/") + QString::fromLatin1(c.name));
    }

    const AppModel now({});
    const QFileInfo path(now.worksTempPath());
    EXPECT_EQ(path.absolutePath(), QDir(QDir::tempPath()).absolutePath());
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^\\d{8}_\\d{6}\\.clw2$")).match(path.fileName()).hasMatch())
        << path.fileName().toStdString();
}

TEST(AppModel, TheMenuBarTextFallsBackToTheProjectNameThenTheUntitledLabel) {
    AppModel model({});
    EXPECT_EQ(model.worksInfo(), QStringLiteral("[未命名]"));
    const std::vector<std::pair<const char*, const char*>> cases{
        {"/x/My Film.clw2", "My Film"},
        {"/x/y/a.b.clw2", "a.b"},
        {"relative.clw", "relative"},
    };
    for (const auto& [path, name] : cases) {
        model.setWorksPath(QString::fromUtf8(path));
        EXPECT_EQ(model.worksInfo(), QString::fromUtf8(name)) << path;
    }
    model.setWorksInfo(QStringLiteral("Saved"));
    EXPECT_EQ(model.worksInfo(), QStringLiteral("Saved"));

    // In an English run the untitled label is English.
    std::thread english([] {
        const std::unique_ptr<QSettings> store = LanguageProvider::preferences();
        store->setValue(LanguageProvider::kLanguageCodeKey.toString(), QStringLiteral("en"));
        store->sync();
        LanguageProvider().loadLocale();
        const AppModel untitled({});
        EXPECT_EQ(untitled.worksInfo(), QStringLiteral("[unnamed]"));
        store->remove(LanguageProvider::kLanguageCodeKey.toString());
    });
    english.join();
}

TEST(AppModel, AStatusTextShowsForOneSecondFromItsLatestSetting) {
    AppModel model({});
    model.setWorksPath(QStringLiteral("/x/My Film.clw2"));
    int notified = 0;
    QObject::connect(&model, &AppModel::changed, [&notified] { ++notified; });

    // First text at 0, second at 0.6 s: the first one's second must not clear the second text, which shows
    // until 1.6 s. Checks are timed from the moment the second text was set, so a slow machine changes
    // nothing (timers fire in the order they are due).
    QEventLoop loop;
    std::vector<std::string> seen;
    model.setWorksInfo(QStringLiteral("first"));
    QTimer::singleShot(600, Qt::PreciseTimer, &model, [&] {
        model.setWorksInfo(QStringLiteral("second"));
        QTimer::singleShot(700, Qt::PreciseTimer, &model,
                           [&] { seen.push_back(model.worksInfo().toStdString()); });
        QTimer::singleShot(1300, Qt::PreciseTimer, &model, [&] {
            seen.push_back(model.worksInfo().toStdString());
            loop.quit();
        });
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a bound, never reached when all is well
    loop.exec();

    EXPECT_EQ(seen, (std::vector<std::string>{"second", "My Film"}));
    EXPECT_EQ(notified, 3) << "two settings and one clearing";
}

TEST(AppModel, SettersThatShowNotifyAndPlainFieldsDoNot) {
    const std::vector<FontData> fonts{{QStringLiteral("Noto Sans CJK SC"), FontData::kSimplifiedChinese},
                                      {QStringLiteral("DejaVu Sans"), FontData::kOrdinary}};
    AppModel model(fonts);
    EXPECT_EQ(model.fontList(), fonts);
    EXPECT_EQ(model.resourcePage(), ResourcePageIndex::material);
    EXPECT_FALSE(model.previewMaximized());
    EXPECT_FALSE(model.isArchived());
    EXPECT_TRUE(model.worksPath().isEmpty());

    int notified = 0;
    QObject::connect(&model, &AppModel::changed, [&notified] { ++notified; });
    model.setWorksPath(QStringLiteral("/a.clw2"));
    model.setResourcePage(ResourcePageIndex::works);
    model.setPreviewMaximized(true);
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(model.resourcePage(), ResourcePageIndex::works);
    EXPECT_TRUE(model.previewMaximized());

    model.setArchived(true);
    model.setWorksTempPath(QStringLiteral("/t/x.clw2"));
    model.setFontList({});
    EXPECT_EQ(notified, 3);
    model.notifyChanged();
    EXPECT_EQ(notified, 4);
}

}  // namespace

int main(int argc, char** argv) {
    // The English case writes the preferences: keep them in a temporary home.
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
