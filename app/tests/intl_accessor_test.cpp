// The accessor S: every formatter member places its values in English and Chinese, counts are written in
// decimal, and without a table a member answers its own English text with the values in place.
#include <gtest/gtest.h>

#include <functional>

#include "l10n.h"
#include "locale_id.h"
#include "message_registry.h"

namespace intl {
namespace {

// One row of the formatter table. `call` runs one member of S with fixed values, and `en` and `zh`
// hold the whole text it must give, placed values included. `name` only labels the row in failure
// output, so two rows may exercise the same member under different names.
struct FormatterCase {
    const char* name;
    std::function<QString(const S&)> call;
    const char16_t* en;
    const char16_t* zh;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as FormatterCase. Without it a failing row would be shown as a dump of the struct's
// raw bytes.
void PrintTo(const FormatterCase& c, std::ostream* os) {
    *os << c.name;
}

// Adds nothing to TestWithParam; it exists because TEST_P and INSTANTIATE_TEST_SUITE_P are tied
// together by this class name.
class IntlAccessorFormatter : public ::testing::TestWithParam<FormatterCase> {};

// Each row is checked four times: after loading "en", "zh" and "fr", and once against a registry
// on which no load was ever called. The `en` text is the expected one in three of the four.
TEST_P(IntlAccessorFormatter, PlacesValuesInEachLanguageAndFallsBackToEnglish) {
    const FormatterCase& c = GetParam();
    // Pairs a locale with the column it must produce, which is how "fr" gets the English text as
    // its expectation without a column of its own in the table.
    struct Load {
        const char* locale;
        const char16_t* expected;
    };
    // "fr" has no table: the member's own English copy answers. So does a registry that never loaded.
    for (const Load& load : {Load{"en", c.en}, Load{"zh", c.zh}, Load{"fr", c.en}}) {
        SCOPED_TRACE(load.locale);
        // A new registry for each locale, so that the "fr" pass cannot find a table left behind by
        // "en" or "zh". It is declared before the accessor because S goes on reading from it at
        // each call and must not outlive it.
        MessageRegistry registry;
        const S s = S::load(LocaleId{QString::fromLatin1(load.locale), std::nullopt, std::nullopt}, registry);
        // The comparison is exact, so blanks, line feeds and full-width punctuation in the
        // expected text all count.
        EXPECT_EQ(c.call(s), QStringView(load.expected));
    }
    // Here S is built straight from the registry instead of through S::load, so no locale has been
    // chosen at all.
    const MessageRegistry neverLoaded;
    EXPECT_EQ(c.call(S(neverLoaded)), QStringView(c.en));
}

// Rows get their test names from their index, so inserting one in the middle renumbers those after
// it. A count goes in as an integer and keeps its sign: resAskDelete(-3) reads "selected -3 item".
// In the materialInvail row the inner s.video() is asked of the same accessor, so under "fr" both
// the sentence and the word inside it fall back to English and the `en` column still fits.
INSTANTIATE_TEST_SUITE_P(
    AllFormatters, IntlAccessorFormatter,
    ::testing::Values(
        // Counts are integers; {2} is empty, so the text ends with the line feed and the caller appends
        // names.
        FormatterCase{"materialNoExist", [](const S& s) { return s.materialNoExist(2, QString()); },
                      u"The following 2 footage is absent or damaged\n", u"以下2个素材不存在或损坏\n"},
        FormatterCase{"materialAreadyExist", [](const S& s) { return s.materialAreadyExist(12, QString()); },
                      u"The following 12 assets already exist, do not add again\n",
                      u"以下12个素材已经存在,请勿重复添加\n"},
        FormatterCase{"materialAreadyExistNames",
                      [](const S& s) { return s.materialAreadyExist(1, QStringLiteral("a.mp4")); },
                      u"The following 1 assets already exist, do not add again\na.mp4",
                      u"以下1个素材已经存在,请勿重复添加\na.mp4"},
        FormatterCase{"resAskDelete", [](const S& s) { return s.resAskDelete(-3); },
                      u"Are you sure to delete the currently selected -3 item?",
                      u"确认删除当前选中的-3项吗？"},
        FormatterCase{"saveProjectSuccess",
                      [](const S& s) { return s.saveProjectSuccess(QStringLiteral("a.clw2")); },
                      u"a.clw2「Saved」", u"a.clw2「已保存」"},
        FormatterCase{"autoProjectSuccess",
                      [](const S& s) { return s.autoProjectSuccess(QStringLiteral("~temp_a.clw2")); },
                      u"~temp_a.clw2「Automatically Saved」", u"~temp_a.clw2「已自动保存」"},
        FormatterCase{
            "restartProject", [](const S& s) { return s.restartProject(QStringLiteral("/t/~temp_a.clw2")); },
            u"Detects that you have an unfinished project last time, whether to continue?\n/t/~temp_a.clw2",
            u"检测到您上次有未完成的工程， 是否继续?\n/t/~temp_a.clw2"},
        FormatterCase{"writeForbidden", [](const S& s) { return s.writeForbidden(QStringLiteral("/ro")); },
                      u"The following path does not have write permission: \n/ro\n Please change path!",
                      u"以下路径没有写入权限：\n/ro\n请更换路径！"},
        FormatterCase{"srcSize", [](const S& s) { return s.srcSize(QStringLiteral("1920 x 1080")); },
                      u"(Original resolution: 1920 x 1080, other values may make the export slower)",
                      u"(原始分辨率：1920 x 1080,其它值可能会使导出变慢)"},
        FormatterCase{"currentVersion", [](const S& s) { return s.currentVersion(QStringLiteral("1.0.3")); },
                      u"Version：1.0.3", u"当前版本：1.0.3"},
        FormatterCase{"updateTime", [](const S& s) { return s.updateTime(QStringLiteral("2024.05.03")); },
                      u"UpdateTime：2024.05.03", u"更新时间：2024.05.03"},
        FormatterCase{"version_current",
                      [](const S& s) { return s.version_current(QStringLiteral("1.4.2")); }, u"Version 1.4.2",
                      u"版本 1.4.2"},
        FormatterCase{"version_updated",
                      [](const S& s) { return s.version_updated(QStringLiteral("1.4.2")); },
                      u"The current version is v1.4.2, Check the official website for the latest version",
                      u"当前版本 v1.4.2，是否前往官网查看最新版本"},
        // An empty value gives the bare word, ":" the word with its colon.
        FormatterCase{"sourcePosColon", [](const S& s) { return s.sourcePos(QStringLiteral(":")); },
                      u"Position:", u"显示位置:"},
        FormatterCase{"sourcePosBare", [](const S& s) { return s.sourcePos(QString()); }, u"Position",
                      u"显示位置"},
        FormatterCase{"sourceSize", [](const S& s) { return s.sourceSize(QString()); }, u"Size", u"素材宽高"},
        FormatterCase{"sourceRotate", [](const S& s) { return s.sourceRotate(QStringLiteral(":")); },
                      u"Angle:", u"旋转角度:"},
        FormatterCase{"tranparent", [](const S& s) { return s.tranparent(QString()); }, u"Transparent",
                      u"透明度"},
        FormatterCase{"sourceFill", [](const S& s) { return s.sourceFill(QStringLiteral(":")); },
                      u"Screen Fill:", u"画面填充:"},
        // The kind is itself a catalogue text in the same language.
        FormatterCase{"materialInvail", [](const S& s) { return s.materialInvail(s.video()); },
                      u"The file failed to open, please make sure the Video file is valid",
                      u"文件打开失败，请确保视频文件有效"},
        FormatterCase{"recognition", [](const S& s) { return s.recognition(QStringLiteral(" (1/3)")); },
                      u"Speech recognition, please wait ...  (1/3)", u"语音识别中，请等待...  (1/3)"},
        // {1} is always the successes, {2} the failures, in both sentence orders.
        FormatterCase{
            "recognition_progress",
            [](const S& s) { return s.recognition_progress(QStringLiteral("3"), QStringLiteral("1")); },
            u"Speech recognition completed, success: 3, failure: 1", u"语音识别完成, 成功：3, 失败：1"}));

// One registry goes through three loads while `s`, made by the first, is never replaced. Each
// changed answer therefore has to come through the registry that `s` refers to.
TEST(IntlAccessor, ReadsTheCurrentLocaleOnEveryCall) {
    MessageRegistry registry;
    // The third part of this locale is a default-constructed QString, where the later loads pass
    // nullopt. The Chinese table has to be found all the same.
    const S s = S::load(LocaleId{QStringLiteral("zh"), std::nullopt, QString()}, registry);
    EXPECT_EQ(s.cancel(), QStringView(u"取消"));
    // Nothing is cached: a later load changes what the same accessor answers.
    S::load(LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt}, registry);
    EXPECT_EQ(s.cancel(), QStringView(u"Cancel"));
    // The accessor returned by the load is dropped on purpose: what matters is its effect on the
    // shared registry. A language outside the two catalogue tables must bring back English, not
    // the Chinese that was loaded first.
    S::load(LocaleId{QStringLiteral("ja"), std::nullopt, std::nullopt}, registry);
    EXPECT_EQ(s.cancel(), QStringView(u"Cancel"));
    EXPECT_EQ(s.noneSave(), QStringView(u"Don't save"));
}

}  // namespace
}  // namespace intl
