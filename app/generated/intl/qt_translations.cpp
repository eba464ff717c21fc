/*
 * Keeps at most one Qt translator installed and owns it, so that a language change or destruction
 * takes it out again.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace intl {

QtTranslations::~QtTranslations() {
    remove();
}

bool QtTranslations::load(const LocaleId& locale) {
    // Removed before the language is looked at, so a failed load leaves no translator of the
    // previous language.
    remove();
    const QString language = locale.languageCode.toLower();
    if (language == u"en") return true;
    if (language != u"zh") return false;
    // The catalogue's Chinese is Simplified Chinese, whatever country the locale names.
    const QLocale qtLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(qtLocale, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        return false;
    }
    // Ownership moves to the member only after installing succeeds; on failure the local pointer
    // deletes the translator.
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    translator_ = std::move(translator);
    return true;
}

void QtTranslations::remove() {
    if (translator_ == nullptr) return;
    // The application does not own the translator, so it lets go before the object is deleted.
    QCoreApplication::removeTranslator(translator_.get());
    translator_.reset();
}

}  // namespace intl
