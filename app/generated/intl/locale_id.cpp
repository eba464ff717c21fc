/*
 * Turns locale values into names and cuts names apart by plain string work, without checking that
 * a language or country exists.
 */
#include "locale_id.h"

#include <QStringList>

namespace intl {

QString LocaleId::name() const {
    // A present but empty country drops the script as well: "zh", "Hans" and "" give "zh".
    if (countryCode && countryCode->isEmpty()) return languageCode;
    QString out = languageCode;
    if (scriptCode && !scriptCode->isEmpty()) out += u'_' + *scriptCode;
    if (countryCode) out += u'_' + *countryCode;
    return out;
}

QString canonicalLocaleName(const QString& name) {
    // Splitting an empty name still yields one empty part, so parts[0] exists.
    QStringList parts = QString(name).replace(u'-', u'_').split(u'_');
    parts[0] = parts[0].toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        QString& part = parts[i];
        // Length alone marks a script: "zh-hans-cn" becomes "zh_Hans_CN".
        if (part.size() == 4) {
            part = part.left(1).toUpper() + part.mid(1).toLower();
        } else {
            part = part.toUpper();
        }
    }
    return parts.join(u'_');
}

QString languagePart(const QString& name) {
    qsizetype cut = name.size();
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'_' || name[i] == u'-') {
            cut = i;
            break;
        }
    }
    return name.left(cut);
}

}  // namespace intl
