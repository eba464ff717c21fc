#include "cjk_font_family.h"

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
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name) {
        family = QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return family;
}

}  // namespace

QString cjkSansFamily() {
    static const QString family = matchCjkSans();
    return family;
}

}  // namespace cutloom
