#pragma once

#include <QString>
#include <optional>

namespace intl {

// The UI's locale value: a language code with an optional script and country code. A country code can be
// present and empty ("zh" with country ""), which names the locale differently from one without any.
struct LocaleId {
    QString languageCode;
    std::optional<QString> scriptCode;
    std::optional<QString> countryCode;

    // The name under which the catalogue loads this locale: the language code alone when the country code
    // is present and empty; otherwise the language, then "_script" and "_country" for those present.
    QString name() const;

    friend bool operator==(const LocaleId&, const LocaleId&) = default;
};

// Canonical form of a locale name: language in lower case, region in upper case (a four-letter script part
// in title case), parts joined by "_" (a "-" becomes "_"). "en" stays "en", "zh-cn" becomes "zh_CN".
QString canonicalLocaleName(const QString& name);

// The part of a locale name before its first "_" or "-".
QString languagePart(const QString& name);

}  // namespace intl
