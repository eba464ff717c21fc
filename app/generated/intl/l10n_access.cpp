// The hand-written half of S: loading, scope access and the read that every generated member ends in.
#include <stdexcept>

#include "l10n.h"
#include "locale_id.h"
#include "localization_scope.h"
#include "message_lookup.h"
#include "message_registry.h"
#include "messages_all.h"

namespace intl {

S::S(const MessageRegistry& registry) : registry_(&registry) {}

S S::load(const LocaleId& locale, MessageRegistry& registry) {
    const QString name = canonicalLocaleName(locale.name());
    // A name without a table still becomes current: every read then answers its English text.
    initializeMessages(registry, name);
    registry.setCurrentLocale(name);
    return S(registry);
}

S S::load(const LocaleId& locale) {
    return load(locale, MessageRegistry::instance());
}

const S* S::maybeOf(const QObject* context) {
    const LocalizationScope* scope = LocalizationScope::nearest(context);
    return scope != nullptr ? &scope->s() : nullptr;
}

const S& S::of(const QObject* context) {
    const S* s = maybeOf(context);
    if (s == nullptr) throw std::logic_error("S::of: no localization scope above this object");
    return *s;
}

QString S::read(QStringView key, QStringView english, const QStringList& values) const {
    // The English text is built only when the current table has no entry for the key.
    const MessageEntry* entry = registry_->entry(key);
    return entry != nullptr ? entryText(*entry, values) : fillPlaceholders(english, values);
}

}  // namespace intl
