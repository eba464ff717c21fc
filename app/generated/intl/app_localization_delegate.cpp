/*
 * Offers the catalogue's two languages and forwards loading to S. Support is decided by scanning
 * the offered list, so a language added there is accepted without touching isSupported().
 */
#include "app_localization_delegate.h"

namespace intl {

QList<LocaleId> AppLocalizationDelegate::supportedLocales() const {
    return {LocaleId{QStringLiteral("en"), std::nullopt, std::nullopt},
            LocaleId{QStringLiteral("zh"), std::nullopt, std::nullopt}};
}

bool AppLocalizationDelegate::isSupported(const LocaleId& locale) const {
    for (const LocaleId& supported : supportedLocales()) {
        if (supported.languageCode == locale.languageCode) return true;
    }
    return false;
}

// Doesn't consult isSupported(): "fr" is rejected there, yet is still passed on to S::load here.
S AppLocalizationDelegate::load(const LocaleId& locale, MessageRegistry& registry) const {
    return S::load(locale, registry);
}

S AppLocalizationDelegate::load(const LocaleId& locale) const {
    return S::load(locale);
}

bool AppLocalizationDelegate::shouldReload(const AppLocalizationDelegate& /*old*/) const {
    return false;
}

}  // namespace intl
