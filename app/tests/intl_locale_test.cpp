// Locale selection and fallback: naming and canonical forms, registration, the current message locale, the
// delegate, the localization scope that S::of reads, and Qt's own translations for Chinese.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <stdexcept>

#include "app_localization_delegate.h"
#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_registry.h"
#include "messages_all.h"
#include "qt_translations.h"

namespace intl {
namespace {

// Leaving an argument out keeps the field unset, while "" sets it to an empty string; the naming
// cases rely on that difference. The country comes before the script here although names put the
// script first: locale("zh", "CN", "Hans") is zh_Hans_CN.
LocaleId locale(const char* language, std::optional<const char*> country = std::nullopt,
                std::optional<const char*> script = std::nullopt) {
    LocaleId id{QString::fromLatin1(language), std::nullopt, std::nullopt};
    if (script) id.scriptCode = QString::fromLatin1(*script);
    if (country) id.countryCode = QString::fromLatin1(*country);
    return id;
}

struct NameCase {
    LocaleId locale;
    const char* name;
};

class IntlLocaleName : public ::testing::TestWithParam<NameCase> {};

TEST_P(IntlLocaleName, NamesTheLocale) {
    EXPECT_EQ(GetParam().locale.name(), QString::fromLatin1(GetParam().name));
}

// An empty country and an unset one differ once there is a script: with "" and Hans the name is
// just zh, but with no country and Hant the script stays, giving zh_Hant.
INSTANTIATE_TEST_SUITE_P(Cases, IntlLocaleName,
                         ::testing::Values(NameCase{locale("zh", ""), "zh"}, NameCase{locale("zh"), "zh"},
                                           NameCase{locale("zh", "CN"), "zh_CN"},
                                           NameCase{locale("zh", "CN", "Hans"), "zh_Hans_CN"},
                                           NameCase{locale("zh", "", "Hans"), "zh"},
                                           NameCase{locale("zh", std::nullopt, "Hant"), "zh_Hant"},
                                           NameCase{locale("en", "US"), "en_US"}));

TEST(IntlLocale, CanonicalNamesAndLanguageParts) {
    // Both separators come out as an underscore, the language in lower case, the script with one
    // capital and the country in capitals, so zh_hans_cn becomes zh_Hans_CN.
    const std::pair<const char*, const char*> cases[] = {{"en", "en"},
                                                         {"zh-cn", "zh_CN"},
                                                         {"ZH_cn", "zh_CN"},
                                                         {"zh_hans_cn", "zh_Hans_CN"},
                                                         {"EN-us", "en_US"}};
    for (const auto& [name, canonical] : cases) {
        EXPECT_EQ(canonicalLocaleName(QString::fromLatin1(name)), QString::fromLatin1(canonical)) << name;
    }
    EXPECT_EQ(languagePart(QStringLiteral("zh_CN")), QStringLiteral("zh"));
    EXPECT_EQ(languagePart(QStringLiteral("en-US")), QStringLiteral("en"));
    EXPECT_EQ(languagePart(QStringLiteral("fr")), QStringLiteral("fr"));
}

TEST(IntlLocale, BeforeTheFirstLoadEveryReadIsEnglish) {
    const MessageRegistry registry;
    EXPECT_TRUE(registry.registeredNames().isEmpty());
    EXPECT_TRUE(registry.currentLocale().isEmpty());
    const S s(registry);
    EXPECT_EQ(s.confirm(), QStringView(u"OK"));
    // The colon in the English text is the full-width character, so an ASCII colon here would not
    // match.
    EXPECT_EQ(s.currentVersion(QStringLiteral("2")), QStringView(u"Version：2"));
}

struct LoadCase {
    LocaleId locale;
    const char* current;     // the current message locale afterwards
    QStringList registered;  // the registry's names afterwards
    // UTF-16 text, so that QStringView can compare it without a conversion.
    const char16_t* confirm;
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.locale.name().toStdString();
}

class IntlLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(IntlLoad, RegistersTheFittingTableAndMakesTheLocaleCurrent) {
    const LoadCase& c = GetParam();
    // Each case gets a registry of its own, so neither the order of the cases nor the process-wide
    // registry can change the names it sees.
    MessageRegistry registry;
    const S s = S::load(c.locale, registry);
    EXPECT_EQ(registry.currentLocale(), QString::fromLatin1(c.current));
    EXPECT_EQ(registry.registeredNames(), c.registered);
    EXPECT_EQ(s.confirm(), QStringView(c.confirm));
}

// The current name and the registered name are separate results. For Hant and TW the current name
// is zh_Hant_TW while the table is held under zh, so the text is the same as for plain zh. "EN"
// shows that load makes the name canonical first.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntlLoad,
    ::testing::Values(LoadCase{locale("zh", ""), "zh", {QStringLiteral("zh")}, u"确定"},
                      LoadCase{locale("zh"), "zh", {QStringLiteral("zh")}, u"确定"},
                      // Registered under the language, read through the current name's language part.
                      LoadCase{locale("zh", "CN"), "zh_CN", {QStringLiteral("zh")}, u"确定"},
                      LoadCase{locale("zh", "TW", "Hant"), "zh_Hant_TW", {QStringLiteral("zh")}, u"确定"},
                      LoadCase{locale("en", "US"), "en_US", {QStringLiteral("en")}, u"OK"},
                      LoadCase{locale("EN"), "en", {QStringLiteral("en")}, u"OK"},
                      // No table fits: nothing is registered, the name still becomes current, English shows.
                      LoadCase{locale("fr"), "fr", {}, u"OK"},
                      LoadCase{locale("ja", "JP"), "ja_JP", {}, u"OK"}));

TEST(IntlLoad, EachLanguageIsRegisteredOnceAndTheLastLoadIsCurrent) {
    MessageRegistry registry;
    S::load(locale("en"), registry);
    // The handle is taken from an English load and kept on purpose: it reads through the registry
    // at each call, so the checks below see its texts change with later loads.
    const S s = S::load(locale("en"), registry);
    EXPECT_EQ(registry.registeredNames(), QStringList{QStringLiteral("en")});
    EXPECT_EQ(registry.currentLocale(), QStringLiteral("en"));
    S::load(locale("zh", "CN"), registry);
    EXPECT_EQ(registry.registeredNames(), (QStringList{QStringLiteral("en"), QStringLiteral("zh")}));
    // Addresses are compared, not contents: the registry must hand out the shared table itself.
    // For en_GB it goes by the language part, en.
    EXPECT_EQ(registry.tableFor(QStringLiteral("zh")), &messagesZh());
    EXPECT_EQ(registry.tableFor(QStringLiteral("en_GB")), &messagesEn());
    EXPECT_EQ(s.hint(), QStringView(u"提示"));
    // A later load of a language without a table leaves both tables registered but shows English.
    S::load(locale("fr"), registry);
    EXPECT_EQ(registry.currentLocale(), QStringLiteral("fr"));
    EXPECT_EQ(registry.registeredNames().size(), 2);
    EXPECT_EQ(s.hint(), QStringView(u"Hint"));
    EXPECT_EQ(s.recognition_progress(QStringLiteral("4"), QStringLiteral("0")),
              QStringView(u"Speech recognition completed, success: 4, failure: 0"));
}

TEST(IntlLoad, LookupByKeyFallsBackToTheDefault) {
    MessageRegistry registry;
    S::load(locale("zh"), registry);
    const QString fallback = QStringLiteral("fallback {1}");
    // With an unknown key the default comes back as given: its {1} is not filled, although a value
    // was passed.
    EXPECT_EQ(registry.message(fallback, u"noSuchKey", {QStringLiteral("x")}), fallback);
    // A fixed text ignores values given to it.
    EXPECT_EQ(registry.message(QStringLiteral("Redo"), u"redo", {QStringLiteral("x")}), QStringView(u"重做"));
    // The default "d" is passed over because the key exists; the two values land on either side of
    // the fixed middle part.
    EXPECT_EQ(
        registry.message(QStringLiteral("d"), u"downloading", {QStringLiteral("A"), QStringLiteral("1%")}),
        QStringView(u"A下载中1%"));
}

TEST(IntlMessagesAll, InitializesAndFindsTablesByName) {
    MessageRegistry registry;
    // A name without a table, and an empty one, give false and register nothing, which the check
    // of the names confirms.
    EXPECT_FALSE(initializeMessages(registry, QStringLiteral("fr")));
    EXPECT_FALSE(initializeMessages(registry, QString()));
    EXPECT_TRUE(registry.registeredNames().isEmpty());
    EXPECT_TRUE(initializeMessages(registry, QStringLiteral("zh_CN")));
    // True means that a table fits, not that it was added just now: zh_CN has already registered
    // zh, and the list still holds it once.
    EXPECT_TRUE(initializeMessages(registry, QStringLiteral("zh")));
    EXPECT_EQ(registry.registeredNames(), QStringList{QStringLiteral("zh")});

    EXPECT_EQ(findExact(QStringLiteral("en")), &messagesEn());
    EXPECT_EQ(findExact(QStringLiteral("zh")), &messagesZh());
    // The lookups differ in strictness. findExact and messagesExistFor take the name as it stands,
    // so zh_CN and en_US find nothing, while findGeneratedMessagesFor goes on to the language part
    // and finds English for en_US.
    EXPECT_EQ(findExact(QStringLiteral("zh_CN")), nullptr);
    EXPECT_FALSE(messagesExistFor(QStringLiteral("en_US")));
    EXPECT_TRUE(messagesExistFor(QStringLiteral("en")));
    EXPECT_EQ(findGeneratedMessagesFor(QStringLiteral("en_US")), &messagesEn());
    EXPECT_EQ(findGeneratedMessagesFor(QStringLiteral("zh")), &messagesZh());
    EXPECT_EQ(findGeneratedMessagesFor(QStringLiteral("ja")), nullptr);
    // Both tables are built once and kept.
    EXPECT_EQ(&messagesEn(), &messagesEn());
}

TEST(IntlDelegate, OffersEnglishAndChineseByLanguageCode) {
    const AppLocalizationDelegate delegate;
    // The comparison includes the order: English comes first.
    EXPECT_EQ(delegate.supportedLocales(), (QList<LocaleId>{locale("en"), locale("zh")}));
    for (const LocaleId& supported :
         {locale("en"), locale("en", "US"), locale("zh"), locale("zh", "CN"), locale("zh", "TW", "Hant")}) {
        EXPECT_TRUE(delegate.isSupported(supported)) << supported.name().toStdString();
    }
    // The pair of ja and CN shows that the language decides: a country that goes with Chinese does
    // not make Japanese supported.
    for (const LocaleId& unsupported : {locale("fr"), locale("ja"), locale("ja", "CN")}) {
        EXPECT_FALSE(delegate.isSupported(unsupported)) << unsupported.name().toStdString();
    }
    EXPECT_FALSE(delegate.shouldReload(AppLocalizationDelegate{}));

    MessageRegistry registry;
    const S s = delegate.load(locale("zh", ""), registry);
    EXPECT_EQ(registry.currentLocale(), QStringLiteral("zh"));
    EXPECT_EQ(s.aboutUs(), QStringView(u"关于我们"));
}

TEST(IntlDelegate, LoadsIntoTheProcessRegistry) {
    const S s = AppLocalizationDelegate().load(locale("zh", "CN"));
    EXPECT_EQ(MessageRegistry::instance().currentLocale(), QStringLiteral("zh_CN"));
    // The process registry is shared by the tests that run in one process, so this asks for the
    // one name instead of comparing the whole list, which other loads may have lengthened.
    EXPECT_TRUE(MessageRegistry::instance().contains(QStringLiteral("zh")));
    EXPECT_EQ(s.settings(), QStringView(u"设置"));
}

TEST(IntlScope, OfFindsTheNearestScopeAbove) {
    // Two registries are needed to show two languages at the same time, since an S reads the
    // current locale of its registry. They are declared before root, so they outlive the scopes
    // below it.
    MessageRegistry chinese;
    MessageRegistry english;
    const S zh = S::load(locale("zh"), chinese);
    const S en = S::load(locale("en"), english);

    QObject root;
    auto* panel = new QObject(&root);
    auto* button = new QObject(panel);
    auto* dialog = new QObject(&root);
    auto* label = new QObject(dialog);
    // The scopes are children of the objects they serve and are deleted with them, like the other
    // objects made with new here. The button has no scope of its own and goes up through panel to
    // root; the label stops at dialog.
    new LocalizationScope(zh, &root);
    new LocalizationScope(en, dialog);

    EXPECT_EQ(S::of(button).save(), QStringView(u"保存"));
    EXPECT_EQ(S::of(&root).save(), QStringView(u"保存"));
    EXPECT_EQ(S::of(label).save(), QStringView(u"Save")) << "the nearer scope wins";
    // Comparing pointers shows that maybeOf gives the S held in the scope, not a copy.
    EXPECT_EQ(S::maybeOf(panel), &LocalizationScope::nearest(panel)->s());

    QObject outside;
    EXPECT_EQ(S::maybeOf(&outside), nullptr);
    EXPECT_EQ(S::maybeOf(nullptr), nullptr);
    // Without a scope above, maybeOf answers with a null pointer, but of returns a reference and
    // has nothing to refer to, so it throws.
    EXPECT_THROW(S::of(&outside), std::logic_error);
}

// translate returns the source text when no installed translator knows it, so "Cancel" is also the
// sign that no translation is active.
QString qtCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

// Qt's standard buttons and dialogs take their texts from this context.
TEST(IntlQtTranslations, ChineseInstallsQtsOwnTranslation) {
    // QCoreApplication keeps references to argc and argv, so both have to outlive it and are
    // declared before it.
    int argc = 1;
    char name[] = "intl_locale_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_EQ(qtCancel(), QStringLiteral("Cancel"));
    {
        // The inner block ends the life of the translations while the application still exists, so
        // the check after it sees what their destructor leaves behind.
        QtTranslations translations;
        ASSERT_TRUE(translations.load(locale("zh")))
            << "Qt's qtbase_zh_CN.qm (qt6-translations-l10n) is missing";
        EXPECT_TRUE(translations.installed());
        EXPECT_EQ(qtCancel(), QStringView(u"取消"));
        // Any Chinese locale takes the Simplified Chinese translation, as the catalogue does.
        ASSERT_TRUE(translations.load(locale("zh", "TW")));
        EXPECT_EQ(qtCancel(), QStringView(u"取消"));
        // English needs none: a load replaces what was installed.
        EXPECT_TRUE(translations.load(locale("en")));
        // For English, load reports success with nothing installed, so its result alone does not
        // tell whether a translator is active. For French it fails, and nothing is installed
        // either.
        EXPECT_FALSE(translations.installed());
        EXPECT_EQ(qtCancel(), QStringLiteral("Cancel"));
        EXPECT_FALSE(translations.load(locale("fr")));
        EXPECT_FALSE(translations.installed());
        // Chinese is loaded once more so that a translation is active when the block ends;
        // otherwise the last check would hold without any removal.
        ASSERT_TRUE(translations.load(locale("zh")));
    }
    EXPECT_EQ(qtCancel(), QStringLiteral("Cancel")) << "the translation leaves with its owner";
}

}  // namespace
}  // namespace intl
