/*
 * Keeps the UI language per thread and picks each built-in text from an English and Chinese pair
 * at the moment of the call. loadLocale moves the stored code into the thread's state, which
 * isEnglish and through it every text getter consult. setLocale writes the store and the
 * remembered code but leaves the active locale alone, so the texts do not change under a running
 * UI.
 */
#include "ui/view_model/language_provider.h"

#include <QLocale>

namespace cutloom {

namespace {

// The language code as the toolkit reports it: deprecated codes replaced by their current ones, unknown
// codes kept as they are.
QString currentCode(const QString& code) {
    const QLocale::Language language = QLocale::codeToLanguage(code);
    // Both values mean that no real language matched, and converting them back would lose the
    // caller's code.
    if (language == QLocale::AnyLanguage || language == QLocale::C) return code;
    return QLocale::languageToCode(language);
}

// The result is a finished string, not a binding: a text fetched before loadLocale stays Chinese
// after English is loaded.
QString pick(const char16_t* english, const char16_t* chinese) {
    return QString::fromUtf16(LanguageProvider::isEnglish() ? english : chinese);
}

}  // namespace

LanguageProvider::State& LanguageProvider::state() {
    // Per thread: the export thread keeps its own language, as every thread with its own memory does.
    thread_local State state;
    return state;
}

// Each call makes a new object owned by the caller. The names are given explicitly, so the store
// does not depend on the application's own organization settings.
std::unique_ptr<QSettings> LanguageProvider::preferences() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Cutloom"), QStringLiteral("Cutloom"));
}

void LanguageProvider::loadLocale() {
    const QVariant stored = preferences()->value(kLanguageCodeKey.toString());
    // A missing key gives an invalid variant, and a value read back as a list is no string either;
    // both leave the state as it was.
    if (stored.typeId() == QMetaType::QString) {
        const QString code = currentCode(stored.toString());
        state().languageCode = code;
        // Replaces the whole locale, so the empty country of the initial state goes too.
        state().locale = intl::LocaleId{code, std::nullopt, std::nullopt};
    }
    // Emitted after the state is written, so a directly connected slot on this thread already gets
    // the new texts.
    emit changed();
}

bool LanguageProvider::setLocale(const intl::LocaleId& locale) {
    const QString code = currentCode(locale.languageCode);
    const std::unique_ptr<QSettings> store = preferences();
    store->setValue(kLanguageCodeKey.toString(), code);
    // QSettings may delay its writing; without this the status below could miss a failed write.
    store->sync();
    // Set even when writing failed, so languageCode then returns the new choice although the
    // result is false.
    state().languageCode = code;
    return store->status() == QSettings::NoError;
}

intl::LocaleId LanguageProvider::locale() {
    return state().locale;
}

std::optional<QString> LanguageProvider::languageCode() {
    return state().languageCode;
}

bool LanguageProvider::isEnglish() {
    // Compares the active locale, not the remembered code: after setLocale with "en" in a Chinese
    // run this stays false.
    return state().locale.languageCode == u"en";
}

QString LanguageProvider::getAppName() {
    return pick(u"ClwEdit", u"Kivo剪辑");
}

QString LanguageProvider::getUntitle() {
    return pick(u"[unnamed]", u"[未命名]");
}

QString LanguageProvider::getDefaultContent() {
    return pick(u"Default Subtitle Content", u"默认字幕内容");
}

// The pair is not word for word: the Chinese text says "subtitle template".
QString LanguageProvider::getSubtitleLabel() {
    return pick(u"Subtitle", u"字幕模板");
}

QString LanguageProvider::getDefault() {
    return pick(u"default", u"默认");
}

QString LanguageProvider::showAudioChart() {
    return pick(u"Show waveform", u"显示音频波形图");
}

QString LanguageProvider::closeAudioChart() {
    return pick(u"Close waveform", u"关闭音频波形图");
}

QString LanguageProvider::getTransIndependent() {
    return pick(u"IndependentTrans", u"独立转场");
}

QString LanguageProvider::getTransLeft() {
    return pick(u"LeftTrans", u"左转场");
}

QString LanguageProvider::getTransRight() {
    return pick(u"RightTrans", u"右转场");
}

QString LanguageProvider::getSplitCenter() {
    return pick(u"Split Center", u"居中于切点");
}

QString LanguageProvider::getSplitStart() {
    return pick(u"Split Start", u"开始于切点");
}

QString LanguageProvider::getSplitEnd() {
    return pick(u"Split End", u"结束于切点");
}

QString LanguageProvider::getSplitCustom() {
    return pick(u"Split Custom", u"自定义");
}

QString LanguageProvider::getClipBanding() {
    return pick(u"Band Wipe", u"带状擦除");
}

QString LanguageProvider::getClipBox() {
    return pick(u"Iris Box", u"盒状划像");
}

QString LanguageProvider::getClipCircle() {
    return pick(u"Iris Circle", u"圆划像");
}

QString LanguageProvider::getClipCross() {
    return pick(u"Iris Cross", u"交叉划像");
}

QString LanguageProvider::getClipHerase() {
    return pick(u"Lateral Erase", u"横向擦除");
}

QString LanguageProvider::getClipOpen() {
    return pick(u"Barn Doors", u"双侧平推开");
}

QString LanguageProvider::getClipRadial() {
    return pick(u"Radial Wipe", u"径向擦除");
}

QString LanguageProvider::getClipWinshades() {
    return pick(u"Venetian Blinds", u"百叶窗");
}

QString LanguageProvider::getOverBlack() {
    return pick(u"Overlap_Black", u"黑场过渡");
}

QString LanguageProvider::getOverCross() {
    return pick(u"Overlap_Cross", u"交叉叠化");
}

QString LanguageProvider::getOverWhite() {
    return pick(u"Overlap_White", u"白场过渡");
}

QString LanguageProvider::getScaleBoxes() {
    return pick(u"Scale_Boxes", u"缩放框");
}

QString LanguageProvider::getClipCentre() {
    return pick(u"Iris Centre", u"中心扩散");
}

QString LanguageProvider::getClipMove() {
    return pick(u"Translation", u"平移");
}

}  // namespace cutloom
