// The generated catalogue: both tables hold the same keys with non-empty texts, and the texts that are easy
// to get wrong (blanks at the edges, typos, full-width punctuation, quotes, backslashes, line feeds) come out
// exactly; formatters found only by key place their values in both languages.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

#include "l10n.h"
#include "locale_id.h"
#include "message_registry.h"
#include "messages_all.h"

namespace intl {
namespace {

// The expected size of the catalogue, to be raised or lowered together with its keys. The numbers
// depend on each other: 203 keys with an accessor and 162 without make 365, and 44 formatters less
// the 30 with an accessor leave the 14 that EveryByKeyFormatterIsCovered expects.
constexpr int kKeys = 365;
constexpr int kAccessorKeys = 203;
constexpr int kByKeyOnly = 162;
// A formatter is a key with an arity above 0, that is, one whose text takes at least one value.
constexpr int kFormatters = 44;
constexpr int kAccessorFormatters = 30;

// True as soon as one character belongs to the Han script, false for an empty text. Full-width
// punctuation such as "，" is shared between scripts and does not count, so an English sentence
// with Chinese punctuation is not taken for Chinese. It looks at one UTF-16 unit at a time.
bool hasHan(QStringView text) {
    for (QChar c : text) {
        if (c.script() == QChar::Script_Han) return true;
    }
    return false;
}

// catalogueKeys() is the reference list here. The counts are taken from it first, then both tables
// are compared with it index by index, which proves that the three hold the same keys in the same
// order.
TEST(IntlCatalogue, KeysAndCountsMatchInBothLanguages) {
    const auto keys = catalogueKeys();
    ASSERT_EQ(static_cast<int>(keys.size()), kKeys);
    int accessors = 0;
    int formatters = 0;
    int accessorFormatters = 0;
    for (const CatalogueKey& k : keys) {
        // Each comparison yields a bool that adds 0 or 1, so one pass over the keys gives all
        // three counts.
        accessors += k.access == KeyAccess::Accessor;
        formatters += k.arity > 0;
        accessorFormatters += k.arity > 0 && k.access == KeyAccess::Accessor;
    }
    EXPECT_EQ(accessors, kAccessorKeys);
    // Taken as the remainder, not counted by its own KeyAccess value, so it also confirms that the
    // two groups add up to the whole.
    EXPECT_EQ(static_cast<int>(keys.size()) - accessors, kByKeyOnly);
    EXPECT_EQ(formatters, kFormatters);
    EXPECT_EQ(accessorFormatters, kAccessorFormatters);

    const auto en = messagesEn().entries();
    const auto zh = messagesZh().entries();
    // These two must stop the test, because the loop below uses the index of `keys` for `en` and
    // `zh` as well and would read past the end of a shorter table.
    ASSERT_EQ(en.size(), keys.size());
    ASSERT_EQ(zh.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        const QString key = keys[i].key.toString();
        SCOPED_TRACE(key.toStdString());
        if (i > 0) {
            // The strict "less than" also rejects a duplicate key. Code-unit order puts capitals
            // before small letters: "NewProject" comes before "app_name" because N is 78 and a is
            // 97. A new key has to be placed by that rule, not alphabetically without regard to
            // case.
            EXPECT_LT(keys[i - 1].key, keys[i].key) << "keys are sorted in code-unit order, once each";
        }
        EXPECT_EQ(en[i].key, keys[i].key);
        EXPECT_EQ(zh[i].key, keys[i].key);
        EXPECT_EQ(en[i].arity, keys[i].arity);
        EXPECT_EQ(zh[i].arity, keys[i].arity);
        // Trimming is only for this check: a text made of nothing but blanks counts as empty,
        // while blanks around real words, as in " screens ", are allowed and are compared exactly
        // further down.
        EXPECT_FALSE(en[i].text.trimmed().isEmpty());
        EXPECT_FALSE(zh[i].text.trimmed().isEmpty());
        // Compares addresses, not contents: find() has to return the very entry that entries()
        // shows at this index, so a lookup that lands on a neighbour with an equal text would
        // still fail.
        EXPECT_EQ(messagesEn().find(keys[i].key), &en[i]);
        EXPECT_EQ(messagesZh().find(keys[i].key), &zh[i]);
    }
    // A missing key gives a null pointer, not an empty entry. That is why the tests below assert
    // on the pointer before they read its text.
    EXPECT_EQ(messagesEn().find(u"noSuchKey"), nullptr);
    EXPECT_EQ(messagesZh().find(u"Hint"), nullptr) << "keys are case-sensitive";
}

// Guards against a translation that drops a value or asks for one that is never passed. The
// numbers are compared as sets, so a language may change the order of the values or repeat one;
// with arity 2, "{2} after {1}" passes, while "{1}" alone or "{1} {3}" fails.
TEST(IntlCatalogue, PlaceholdersMatchEachFormattersArity) {
    // Matches exactly one digit between braces. "{0}" is matched too and then fails the
    // comparison, since the expected numbers start at 1.
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d)\\}"));
    for (const auto* table : {&messagesEn(), &messagesZh()}) {
        for (const MessageEntry& e : table->entries()) {
            SCOPED_TRACE(e.key.toString().toStdString());
            QSet<int> used;
            for (const auto& m : placeholder.globalMatch(e.text.toString()))
                used.insert(m.captured(1).toInt());
            // Holds 1 up to the arity. For a plain text with arity 0 it stays empty, so such a
            // text must not contain a numbered placeholder.
            QSet<int> expected;
            for (int n = 1; n <= e.arity; ++n)
                expected.insert(n);
            EXPECT_EQ(used, expected) << e.text.toString().toStdString();
        }
    }
}

// Every Chinese text is Chinese: a row left in English would show English in the Chinese UI.
TEST(IntlCatalogue, EveryChineseTextIsWrittenInChinese) {
    // Texts that are an address in both languages (the program's name has a Chinese form).
    const QSet<QString> sameInBoth = {QStringLiteral("website")};
    // Goes through the Chinese table only. The exception is not skipped: its text must equal the
    // English one, so an entry listed there cannot drift apart unnoticed. Reading the English
    // entry without a null check relies on both tables having the same keys, which the first test
    // of this suite establishes.
    for (const MessageEntry& e : messagesZh().entries()) {
        const QString key = e.key.toString();
        if (sameInBoth.contains(key)) {
            EXPECT_EQ(e.text, messagesEn().find(e.key)->text) << key.toStdString();
        } else {
            // One Han character is enough, so texts that mix in Latin names, such as "Kivo剪辑",
            // pass.
            EXPECT_TRUE(hasHan(e.text)) << key.toStdString() << ": " << e.text.toString().toStdString();
        }
    }
}

// One text that must come out exactly in both languages. The key is held apart from the member
// pointer because the two can differ in spelling: the keys "delete" and "export" are C++ keywords,
// so their members are delete_ and export_.
struct TextCase {
    const char16_t* key;
    QString (S::*member)() const;  // null for keys held without an accessor
    const char16_t* en;
    const char16_t* zh;
};

// The key is a UTF-16 string, which a std::ostream cannot write as text, so it goes through
// QString to UTF-8 first.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << QStringView(c.key).toString().toStdString();
}

// Empty on purpose: each case makes its own registry, so the rows share no state and can run in
// any order.
class IntlExactText : public ::testing::TestWithParam<TextCase> {};

// Reads each text by up to three routes that must agree: the entry in the generated table, the
// registry's lookup by key, and the accessor member where the key has one. An accessor carries its
// own English copy, so the "fr" pass is the one that catches a copy that differs from the table.
TEST_P(IntlExactText, TableAndAccessorGiveTheTextExactly) {
    const TextCase& c = GetParam();
    const MessageEntry* en = messagesEn().find(c.key);
    const MessageEntry* zh = messagesZh().find(c.key);
    // Asserts, not expectations, because the entries are dereferenced right after; a misspelt key
    // in a row ends that case here and not in a crash.
    ASSERT_NE(en, nullptr);
    ASSERT_NE(zh, nullptr);
    EXPECT_EQ(en->text, QStringView(c.en));
    EXPECT_EQ(zh->text, QStringView(c.zh));

    for (const char* name : {"en", "zh", "fr"}) {
        SCOPED_TRACE(name);
        MessageRegistry registry;
        // The load has to come before the lookup below even for rows without a member, since it is
        // what makes the language current in the registry. In those rows `s` itself goes unused.
        const S s = S::load(LocaleId{QString::fromLatin1(name), std::nullopt, std::nullopt}, registry);
        // Under "fr" no table is registered: the accessor's own English copy and the lookup's default show.
        const QStringView expected = QStringView(name == std::string("zh") ? c.zh : c.en);
        // The first argument is the default the registry gives back when it has no table for the
        // language; passing the English text makes "fr" answer in English. The empty list means
        // that there are no values to place.
        EXPECT_EQ(registry.message(QString::fromUtf16(c.en), c.key, {}), expected);
        if (c.member != nullptr) {
            EXPECT_EQ((s.*c.member)(), expected);
        }
    }
}

// The first rows show why a lookup has to go by key and not by English text: "confirm" and
// "trackOk" are both "OK" in English, yet 确定 and 确认 in Chinese. Expected texts follow C++
// escaping, so the end of nameLimit, written \\/:*?\"<>|, is \/:*?"<>| in the catalogue.
// Correcting a spelling in the catalogue means changing its row here too.
INSTANTIATE_TEST_SUITE_P(
    Tricky, IntlExactText,
    ::testing::Values(
        // Same English, different Chinese.
        TextCase{u"askSave", &S::askSave, u"The current project has been modified. Do you want to save it?",
                 u"当前工程已被修改,是否保存?"},
        TextCase{u"titleAskSave", &S::titleAskSave,
                 u"The current project has been modified. Do you want to save it?",
                 u"当前工程已经修改，是否保存？"},
        TextCase{u"confirm", &S::confirm, u"OK", u"确定"}, TextCase{u"trackOk", &S::trackOk, u"OK", u"确认"},
        TextCase{u"recording", &S::recording, u"Audio", u"录音"},
        // Blanks at the edges.
        TextCase{u"path", &S::path, u"Path: ", u"路径："},
        TextCase{u"exportChoose", &S::exportChoose, u"Choose: ", u"选择："},
        TextCase{u"sourcePath", &S::sourcePath, u"File path: ", u"文件路径："},
        TextCase{u"trans_attation1_bold", &S::trans_attation1_bold, u" screens ", u"不同画面"},
        TextCase{u"preview", &S::preview, u"Preview: ", u"预览："},
        TextCase{u"fileReadFail", nullptr, u"Invalid file (file could not be opened), failed to open ",
                 u"无效文件(文件无法打开)，打开失败"},
        TextCase{u"refresh", nullptr, u" Refresh", u" 刷新"},
        // Typos and odd spellings kept as they stand.
        TextCase{u"label", &S::label, u"Lable: ", u"标签："},
        TextCase{u"mic", &S::mic, u"Micphone：", u"麦克风："},
        TextCase{u"showaudiopicture", &S::showaudiopicture, u"Aduiochart Show:", u"音频波形图显示："},
        TextCase{u"stretch", &S::stretch, u"Strecth", u"拉伸"},
        TextCase{u"highlight", &S::highlight, u"hightlight", u"高光"},
        TextCase{u"NewProject", &S::NewProject, u"New NewProject", u"新建工程"},
        TextCase{u"backgroundTransparent", &S::backgroundTransparent, u"Background Tranparent",
                 u"背景透明度"},
        TextCase{u"unKownError", nullptr, u"unknow error", u"未知错误"},
        TextCase{u"delete", &S::delete_, u"Delete", u"删除"},
        TextCase{u"export", &S::export_, u"Export", u"导出"},
        // Mixed full-width and ASCII brackets, as they stand.
        TextCase{u"redoTooltip", nullptr, u"Redo (Ctrl + Y)", u"重做（Ctrl + Y）"},
        TextCase{u"undoTooltip", nullptr, u"Undo (Ctrl + Z)", u"撤销（Ctrl + Z)"},
        TextCase{u"labelTooltip", &S::labelTooltip,
                 u"Label to distinguish between different subtitle templates (double-click quick edit)",
                 u"标签用于区分不同的字幕模板(双击快速编辑）"},
        TextCase{u"trans_type", &S::trans_type, u"TransType：", u"转场类型："},
        // Quotes, backslash and line feeds with the blanks around them.
        TextCase{u"nameLimit", &S::nameLimit, u"Names cannot contain special characters: \\/:*?\"<>|",
                 u"名字中不能包含特殊字符：\\/:*?\"<>|"},
        TextCase{u"resEmptyNote", &S::resEmptyNote,
                 u"Click the \"Add\" button in the upper left corner to add materials\n or simply drag and "
                 u"drop the "
                 u"materials here.",
                 u"点左上角添加按钮添加素材或直接拖拽素材到这里"},
        TextCase{
            u"dragAlign", &S::dragAlign,
            u"Drag items on the timeline to automatically align. \n Press 'Shift' to temporarily toggle the "
            u"'On/off' state",
            u"拖动时间轴上的素材可自动对齐\n按下'Shift'键可以临时切换'开启/关闭'状态"},
        TextCase{u"archiveSuccess", nullptr,
                 u"Archiving successful! \nThe archive directory will be automatically opened shortly...",
                 u"归档成功！稍后将自动打开归档目录..."},
        TextCase{u"res_music", nullptr, u"Music(*.mp3 *.wav *.wma *.m4a)", u"音乐(*.mp3 *.wav *.wma *.m4a)"},
        // The product's name, and the texts left to us.
        TextCase{u"app_name", nullptr, u"ClwEdit", u"Kivo剪辑"},
        TextCase{u"mainTitle", nullptr, u"Kivo Edit", u"Kivo 剪辑"},
        TextCase{u"mainError", nullptr, u"ClwEdit Software anomalies", u"Kivo剪辑软件异常"},
        TextCase{u"project_is_unsupported", &S::project_is_unsupported,
                 u"unsupported, please upgrade app to new version",
                 u"不支持此工程文件版本，请升级到最新版本Kivo剪辑后重试"},
        TextCase{u"copyright", &S::copyright, u"Copyright © ", u"版权所有 © "},
        TextCase{u"allRights", &S::allRights, u" All rights reserved.", u" 保留所有权利。"},
        TextCase{u"company", &S::company, u"[Cutloom Developers]", u"[Cutloom 开发团队]"},
        TextCase{u"website", &S::website, u"https://cutloom.example.org", u"https://cutloom.example.org"},
        TextCase{u"qqGroup", &S::qqGroup, u"User group：Cutloom Community", u"用户群：Cutloom 社区"},
        // Labels that the language choice also holds.
        TextCase{u"clip_open", nullptr, u"Barn Doors", u"双侧平推开"},
        TextCase{u"utitle", nullptr, u"[unnamed]", u"[未命名]"}));

// The values are listed in placeholder order, the first for {1} and the second for {2}, whatever
// order the sentence has. They are strings throughout, so a count is given as text, as in "2" for
// trackAskDelete.
struct ByKeyFormatterCase {
    const char16_t* key;
    QStringList values;
    const char16_t* en;
    const char16_t* zh;
};

// The same printing as for TextCase, repeated because googletest picks the overload by the
// parameter's exact type.
void PrintTo(const ByKeyFormatterCase& c, std::ostream* os) {
    *os << QStringView(c.key).toString().toStdString();
}

class IntlByKeyFormatter : public ::testing::TestWithParam<ByKeyFormatterCase> {};

// The formatters without an accessor, found by key like any other entry, in both languages.
TEST_P(IntlByKeyFormatter, PlacesItsValuesInBothLanguages) {
    // The English text is filled in twice over: here by hand from the table entry, and later by
    // the registry, which gets the raw values and has to reach the same result.
    const ByKeyFormatterCase& c = GetParam();
    const MessageEntry* english = messagesEn().find(c.key);
    ASSERT_NE(english, nullptr);
    // The default handed to the registry is a finished sentence with its values already in place,
    // not a template.
    const QString englishDefault = fillPlaceholders(english->text, c.values);
    EXPECT_EQ(englishDefault, QStringView(c.en));
    for (const char* name : {"en", "zh"}) {
        SCOPED_TRACE(name);
        MessageRegistry registry;
        S::load(LocaleId{QString::fromLatin1(name), std::nullopt, std::nullopt}, registry);
        // In the Chinese pass the default is English, so the expected text can only come from the
        // Chinese entry, with the values placed by the registry itself.
        EXPECT_EQ(registry.message(englishDefault, c.key, c.values),
                  QStringView(name == std::string("zh") ? c.zh : c.en));
    }
}

// One row for each formatter that has no accessor. Values go in as they are, with their own blanks
// and line feeds: the second value of askArchive ends in a line feed, so " Archive" starts a new
// line without the template having to break it. The leading blank of " (404)" likewise belongs to
// the value.
INSTANTIATE_TEST_SUITE_P(
    AllWithoutAccessor, IntlByKeyFormatter,
    ::testing::Values(
        ByKeyFormatterCase{
            u"askArchive",
            {QStringLiteral("2"), QStringLiteral("a.mp4\nb.png\n")},
            u"The following 2 new assets were detected to be unarchived: \na.mp4\nb.png\n Archive "
            u"the project for further editing. Do you want to archive it?",
            u"检测到以下2个新增素材未归档：\na.mp4\nb.png\n归档工程便于后续编辑，是否归档？"},
        ByKeyFormatterCase{u"askOpenProject",
                           {QStringLiteral("/p/x.clw2")},
                           u"Whether to open the clip project: \n/p/x.clw2",
                           u"是否打开剪辑工程：\n/p/x.clw2"},
        ByKeyFormatterCase{
            u"createProjectSuccess", {QStringLiteral("x.clw2")}, u"x.clw2「Created」", u"x.clw2「已创建」"},
        ByKeyFormatterCase{u"download_failed",
                           {QStringLiteral(" (404)")},
                           u"Download failed, please try again! (404)",
                           u"下载失败，请重试！ (404)"},
        ByKeyFormatterCase{
            u"download_link", {QStringLiteral("Model")}, u"Model Download link", u"Model下载链接"},
        ByKeyFormatterCase{u"downloading",
                           {QStringLiteral("Model"), QStringLiteral("42%")},
                           u"Model Downloading 42%",
                           u"Model下载中42%"},
        ByKeyFormatterCase{
            u"errorHint",
            {QStringLiteral("Cutloom")},
            u"'Cutloom' If you encounter a problem, you need to close it. We apologize for any "
            u"inconvenience this may cause. \n We have created a bug report that you can send to us "
            u"to help us improve the quality of our software.",
            u"'Cutloom' 遇到问题需要关闭。我们对此引起的不便表示抱歉。\n我们已创建了一个错误报告，"
            u"您可以将其发送给我们以帮助我们改善软件质量。"},
        ByKeyFormatterCase{u"genAiSubtitleFail",
                           {QStringLiteral("timeout")},
                           u"AI subtitle generation failed, please try again\ntimeout",
                           u"AI字幕生成失败，请重试\ntimeout"},
        ByKeyFormatterCase{
            u"openProjectSuccess", {QStringLiteral("x.clw2")}, u"x.clw2「Opened」", u"x.clw2「已打开」"},
        // Same English; the Chinese ends in a full-width "！" for one and an ASCII "!" for the other.
        ByKeyFormatterCase{u"pathNone",
                           {QStringLiteral("/x")},
                           u"The following path does not exist: \n/x\n Please check again!",
                           u"以下路径不存在：\n/x\n请重新检查！"},
        ByKeyFormatterCase{u"path_not_exist",
                           {QStringLiteral("/x")},
                           u"The following path does not exist: \n/x\n Please check again!",
                           u"以下路径不存在：\n/x\n请重新检查!"},
        ByKeyFormatterCase{u"readForbidden",
                           {QStringLiteral("/a.wav"), QStringLiteral("denied")},
                           u"Unable to read file /a.wav:\ndenied",
                           u"无法读取文件 /a.wav:\ndenied"},
        ByKeyFormatterCase{u"recognition_failed",
                           {QStringLiteral("(2)")},
                           u"Speech recognition failed, please try again (2)",
                           u"语音识别失败，请重试(2)"},
        ByKeyFormatterCase{u"trackAskDelete",
                           {QStringLiteral("2")},
                           u"Whether or not to remove the currently selected 2 item.",
                           u"是否删除当前被选中的2项"}));

// Keeps the table above complete. The number is the count of its rows, so a new formatter without
// an accessor makes the catalogue give 15 and fails here until a row is added and the number
// raised with it.
TEST(IntlCatalogue, EveryByKeyFormatterIsCovered) {
    int byKeyFormatters = 0;
    for (const CatalogueKey& k : catalogueKeys())
        byKeyFormatters += k.arity > 0 && k.access == KeyAccess::ByKeyOnly;
    EXPECT_EQ(byKeyFormatters, 14);
}

// One direct call of fillPlaceholders, with no table or registry involved: a template, its values
// in the order {1}, {2}, and the exact result.
struct FillCase {
    const char16_t* text;
    QStringList values;
    const char16_t* expected;
};

class IntlFillPlaceholders : public ::testing::TestWithParam<FillCase> {};

// The template has to be filled in a single pass. With "{1}-{2}" and the values "{2}" and "x",
// replacing one number after the other would first give "{2}-{2}" and then "x-x"; the expected
// "{2}-x" shows that inserted text is not read again. This matters for file names and messages
// that happen to contain braces.
TEST_P(IntlFillPlaceholders, InsertsEachValueOnceAsItStands) {
    const FillCase& c = GetParam();
    EXPECT_EQ(fillPlaceholders(c.text, c.values), QStringView(c.expected));
}

// The rows separate a missing value from an empty one: with only one value "{2}" stays visible,
// while a default-constructed QString is a value and replaces "{1}" with nothing. Numbering starts
// at 1, so "{0}" stays as written, and so does "{1" without its closing brace.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntlFillPlaceholders,
    ::testing::Values(FillCase{u"{2} after {1}", {QStringLiteral("a"), QStringLiteral("b")}, u"b after a"},
                      // A value that looks like a placeholder is not substituted again.
                      FillCase{u"{1}-{2}", {QStringLiteral("{2}"), QStringLiteral("x")}, u"{2}-x"},
                      FillCase{u"{1}{1}", {QStringLiteral("ab")}, u"abab"},
                      // A placeholder without a value, and braces that are no placeholder, stay as written.
                      FillCase{u"{1} and {2}", {QStringLiteral("a")}, u"a and {2}"},
                      FillCase{u"{0} {x} {1", {QStringLiteral("a")}, u"{0} {x} {1"},
                      FillCase{u"{1}", {QString()}, u""}));

}  // namespace
}  // namespace intl
