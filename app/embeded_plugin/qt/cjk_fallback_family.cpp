#include "embeded_plugin/qt/cjk_fallback_family.h"

#include <fontconfig/fontconfig.h>

namespace cutloom {
namespace {

QString matchCjkSans() {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=zh-cn"));
    if (!pattern) return {};
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString family;
    FcChar8* name = nullptr;
    // The match is only a fallback when it really covers Chinese: fontconfig answers its best font even
    // when none has the language.
    FcLangSet* languages = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name &&
        FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
        FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>("zh-cn")) != FcLangDifferentLang) {
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace

QString cjkFallbackFamily() {
    static const QString family = matchCjkSans();
    return family;
}

}  // namespace cutloom
