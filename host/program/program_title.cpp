#include "program_title.h"

#include <QLocale>
#include <QSettings>

namespace host {

QString programTitle() {
    // The UI library's preferences store and key (LanguageProvider::preferences, kLanguageCodeKey).
    const QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Cutloom"),
                          QStringLiteral("Cutloom"));
    const QVariant code = store.value(QStringLiteral("languageCode"));
    // A code counts as English as the UI library counts it: deprecated codes are read as their current ones.
    const bool english =
        code.typeId() == QMetaType::QString && QLocale::codeToLanguage(code.toString()) == QLocale::English;
    return english ? QStringLiteral("ClwEdit") : QStringLiteral("Kivo剪辑");
}

}  // namespace host
