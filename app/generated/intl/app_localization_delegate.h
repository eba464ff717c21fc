#pragma once

#include <QList>

#include "l10n.h"
#include "locale_id.h"

namespace intl {

class MessageRegistry;

// The catalogue's localization delegate, the first that the application root installs: it offers English
// and Chinese and loads S for the UI language. A constant object; the language never changes during a run.
class AppLocalizationDelegate {
  public:
    // "en" then "zh", each a language code only.
    QList<LocaleId> supportedLocales() const;

    // Whether the locale's language code is one of the supported ones; script and country are ignored.
    bool isSupported(const LocaleId& locale) const;

    S load(const LocaleId& locale, MessageRegistry& registry) const;
    S load(const LocaleId& locale) const;

    bool shouldReload(const AppLocalizationDelegate& old) const;
};

}  // namespace intl
