// The language choice: Chinese until a stored choice is loaded, a new choice stored at once but shown only at
// the next start, the per-thread language state, and every text of the table in both languages. The
// preferences live under a temporary home (set before anything opens them). Each case runs on a fresh
// thread, which starts with the language state of a fresh start.
#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include "ui/view_model/language_provider.h"

namespace {

using namespace cutloom;

// A start of the application: the body runs on a thread of its own, with its own language state.
void freshStart(const std::function<void()>& body) {
    // Joining before returning makes the starts run one after another and keeps whatever the body
    // captured by reference alive while it runs. A failed ASSERT inside the body leaves only the
    // body, and the test goes on after the call.
    std::thread thread(body);
    thread.join();
}

// An invalid QVariant stands for no stored choice and removes the key. A QVariant holding an empty
// QString is still valid and is stored as a value, so the two cases stay distinct.
void storePreference(const QVariant& value) {
    const std::unique_ptr<QSettings> store = LanguageProvider::preferences();
    if (value.isValid()) {
        store->setValue(LanguageProvider::kLanguageCodeKey.toString(), value);
    } else {
        store->remove(LanguageProvider::kLanguageCodeKey.toString());
    }
    // Writes the change out before returning, so the thread started next reads it from its own
    // store object.
    store->sync();
}

// Opens the preferences anew instead of asking a provider, so it shows what was really stored.
// With no such key the result is an invalid QVariant.
QVariant storedPreference() {
    return LanguageProvider::preferences()->value(LanguageProvider::kLanguageCodeKey.toString());
}

// One row of the expected texts: the getter's name for failure messages, the getter itself, and
// what it must return in each language.
struct Text {
    const char* getter;
    QString (*get)();
    const char* english;
    const char* chinese;
};

// The table is a local static, which C++ initialises once even when the first call comes from one
// of the short-lived threads, and the returned reference stays valid after that thread ends.
const std::vector<Text>& texts() {
    static const std::vector<Text> table{
        {"getAppName", &LanguageProvider::getAppName, "ClwEdit", "Kivo剪辑"},
        {"getUntitle", &LanguageProvider::getUntitle, "[unnamed]", "[未命名]"},
        {"getDefaultContent", &LanguageProvider::getDefaultContent, "Default Subtitle Content",
         "默认字幕内容"},
        {"getSubtitleLabel", &LanguageProvider::getSubtitleLabel, "Subtitle", "字幕模板"},
        {"getDefault", &LanguageProvider::getDefault, "default", "默认"},
        {"showAudioChart", &LanguageProvider::showAudioChart, "Show waveform", "显示音频波形图"},
        {"closeAudioChart", &LanguageProvider::closeAudioChart, "Close waveform", "关闭音频波形图"},
        {"getTransIndependent", &LanguageProvider::getTransIndependent, "IndependentTrans", "独立转场"},
        {"getTransLeft", &LanguageProvider::getTransLeft, "LeftTrans", "左转场"},
        {"getTransRight", &LanguageProvider::getTransRight, "RightTrans", "右转场"},
        {"getSplitCenter", &LanguageProvider::getSplitCenter, "Split Center", "居中于切点"},
        {"getSplitStart", &LanguageProvider::getSplitStart, "Split Start", "开始于切点"},
        {"getSplitEnd", &LanguageProvider::getSplitEnd, "Split End", "结束于切点"},
        {"getSplitCustom", &LanguageProvider::getSplitCustom, "Split Custom", "自定义"},
        {"getClipBanding", &LanguageProvider::getClipBanding, "Band Wipe", "带状擦除"},
        {"getClipBox", &LanguageProvider::getClipBox, "Iris Box", "盒状划像"},
        {"getClipCircle", &LanguageProvider::getClipCircle, "Iris Circle", "圆划像"},
        {"getClipCross", &LanguageProvider::getClipCross, "Iris Cross", "交叉划像"},
        {"getClipHerase", &LanguageProvider::getClipHerase, "Lateral Erase", "横向擦除"},
        {"getClipOpen", &LanguageProvider::getClipOpen, "Barn Doors", "双侧平推开"},
        {"getClipRadial", &LanguageProvider::getClipRadial, "Radial Wipe", "径向擦除"},
        {"getClipWinshades", &LanguageProvider::getClipWinshades, "Venetian Blinds", "百叶窗"},
        {"getOverBlack", &LanguageProvider::getOverBlack, "Overlap_Black", "黑场过渡"},
        {"getOverCross", &LanguageProvider::getOverCross, "Overlap_Cross", "交叉叠化"},
        {"getOverWhite", &LanguageProvider::getOverWhite, "Overlap_White", "白场过渡"},
        {"getScaleBoxes", &LanguageProvider::getScaleBoxes, "Scale_Boxes", "缩放框"},
        {"getClipCentre", &LanguageProvider::getClipCentre, "Iris Centre", "中心扩散"},
        {"getClipMove", &LanguageProvider::getClipMove, "Translation", "平移"},
    };
    return table;
}

enum class Language { English, Chinese };

// Checks the language flag together with the texts, so the two cannot disagree unnoticed. EXPECT
// is used in the loop so that one wrong text does not hide the others, and the getter's name tells
// which row failed.
void expectTexts(Language language, const char* when) {
    EXPECT_EQ(LanguageProvider::isEnglish(), language == Language::English) << when;
    for (const Text& text : texts()) {
        const char* expected = language == Language::English ? text.english : text.chinese;
        // toStdString gives UTF-8, so the Chinese literals compare correctly only if the compiler
        // encodes them as UTF-8 too.
        EXPECT_EQ(text.get().toStdString(), expected) << text.getter << " " << when;
    }
}

class LanguageProviderTest : public ::testing::Test {
  protected:
    // The cases share one preferences file, so a choice stored by an earlier one has to be removed
    // first. Otherwise the outcome would depend on the order in which they run.
    void SetUp() override { storePreference(QVariant()); }
};

TEST_F(LanguageProviderTest, WithoutAStoredChoiceEveryTextIsChinese) {
    freshStart([] {
        LanguageProvider provider;
        int notified = 0;
        // The lambda is connected without a context object, so it runs directly inside the
        // emitting call and the count is up to date as soon as loadLocale returns.
        QObject::connect(&provider, &LanguageProvider::changed, [&notified] { ++notified; });
        expectTexts(Language::Chinese, "before loading");
        provider.loadLocale();
        EXPECT_EQ(notified, 1) << "loading notifies also when nothing is stored";
        expectTexts(Language::Chinese, "after loading nothing");
        EXPECT_EQ(LanguageProvider::locale(),
                  (intl::LocaleId{QStringLiteral("zh"), std::nullopt, QString()}));
        // The locale already answers Chinese, but the language code stays absent, so having made
        // no choice can be told from having chosen zh.
        EXPECT_FALSE(LanguageProvider::languageCode());
    });
}

TEST_F(LanguageProviderTest, AStoredEnglishChoiceGivesEveryEnglishText) {
    storePreference(QStringLiteral("en"));
    freshStart([] {
        LanguageProvider provider;
        // The stored choice has no effect on a new thread until loadLocale reads it, so texts
        // asked for earlier are still Chinese.
        expectTexts(Language::Chinese, "before loading");
        provider.loadLocale();
        expectTexts(Language::English, "after loading en");
        EXPECT_EQ(LanguageProvider::locale().name(), QStringLiteral("en"));
        EXPECT_EQ(LanguageProvider::languageCode(), QStringLiteral("en"));
    });
}

TEST_F(LanguageProviderTest, OnlyTheCodeEnGivesEnglish) {
    struct Case {
        QVariant stored;
        const char* languageCode;  // as loaded
    };
    // The match is on the whole code, so en_US counts as not English. The old codes iw and in come
    // back in their newer forms, he and id, so the code after loading can differ from the one
    // stored. The last row stores an empty code, which loads as an empty string and not as an
    // absent one.
    const std::vector<Case> cases{
        {QStringLiteral("fr"), "fr"},
        {QStringLiteral("zh"), "zh"},
        {QStringLiteral("en_US"), "en_US"},
        {QStringLiteral("xx"), "xx"},
        {QStringLiteral("iw"), "he"},
        {QStringLiteral("in"), "id"},
        {QString(), ""},
    };
    for (const Case& c : cases) {
        storePreference(c.stored);
        // Each code gets its own thread, because the language state loaded in one round would
        // otherwise still be there in the next.
        freshStart([&c] {
            LanguageProvider provider;
            provider.loadLocale();
            // Kept in a named string because expectTexts receives only the pointer from c_str().
            const std::string when = "stored " + c.stored.toString().toStdString();
            expectTexts(Language::Chinese, when.c_str());
            EXPECT_EQ(LanguageProvider::languageCode(), QString::fromUtf8(c.languageCode)) << when;
        });
    }
}

TEST_F(LanguageProviderTest, ANewChoiceIsStoredAtOnceButShownOnlyAtTheNextStart) {
    freshStart([] {
        LanguageProvider provider;
        provider.loadLocale();
        int notified = 0;
        // Connected after loadLocale, which itself notifies once, so the count covers setLocale
        // alone.
        QObject::connect(&provider, &LanguageProvider::changed, [&notified] { ++notified; });
        ASSERT_TRUE(provider.setLocale(intl::LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}));
        EXPECT_EQ(notified, 0) << "storing a choice notifies nobody";
        // The language code follows the new choice at once while isEnglish and the texts keep the
        // loaded language. Code that needs the language on display must not go by languageCode.
        EXPECT_EQ(LanguageProvider::languageCode(), QStringLiteral("en"));
        EXPECT_EQ(storedPreference(), QVariant(QStringLiteral("en")));
        expectTexts(Language::Chinese, "in the run that chose English");
    });
    // A new thread and provider stand for the restart. They know the choice only from the
    // preferences.
    freshStart([] {
        LanguageProvider provider;
        provider.loadLocale();
        expectTexts(Language::English, "at the next start");
        ASSERT_TRUE(
            provider.setLocale(intl::LocaleId{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}));
        EXPECT_EQ(storedPreference(), QVariant(QStringLiteral("zh"))) << "only the language code is stored";
        expectTexts(Language::English, "in the run that chose Chinese");
    });
    // QSettings places its file below XDG_CONFIG_HOME, which main points into the temporary
    // folder. Finding it there shows that the preferences went to that folder and not to the
    // user's own settings.
    const QString expectedFile =
        qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Cutloom/Cutloom.conf");
    EXPECT_TRUE(QFileInfo(expectedFile).isFile()) << expectedFile.toStdString();
}

TEST_F(LanguageProviderTest, EachThreadKeepsItsOwnLanguage) {
    storePreference(QStringLiteral("en"));
    freshStart([] {
        LanguageProvider provider;
        provider.loadLocale();
        ASSERT_TRUE(LanguageProvider::isEnglish());
        // A thread with its own memory (the export thread) starts in Chinese and reads the choice itself.
        freshStart([] {
            // The outer thread has loaded English and is waiting in the join, so Chinese here
            // means that the state is not shared between threads.
            EXPECT_FALSE(LanguageProvider::isEnglish());
            EXPECT_FALSE(LanguageProvider::languageCode());
            LanguageProvider own;
            own.loadLocale();
            EXPECT_TRUE(LanguageProvider::isEnglish());
        });
        // The load on the inner thread has left this thread's language as it was.
        EXPECT_TRUE(LanguageProvider::isEnglish());
    });
}

}  // namespace

// A main of its own is needed because the environment has to be changed before the application
// object and the first preferences store exist. The temporary folder is declared before the
// application, so it is deleted after it.
int main(int argc, char** argv) {
    // The preferences store reads its folder once, at its first use: point it at a temporary home first.
    QTemporaryDir home;
    // Without a temporary folder the tests would write to the real preferences, so the program
    // stops with a failure code instead.
    if (!home.isValid()) return 1;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
