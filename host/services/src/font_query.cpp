/*
 * Answers two questions through fontconfig: which font families are installed, and which character
 * set value fits a given family. Both queries take the same mutex and then fetch the
 * configuration, which is loaded on first use and kept until destruction. The character set query
 * lists the family, asks for its best match and hands a coverage test to classify, which goes by
 * name first and by a few probe characters after that.
 */
#include "host/font_query.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>
#include <set>

#include "host/console_line.h"

namespace host {

namespace {

struct PatternDeleter {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct FontSetDeleter {
    void operator()(FcFontSet* set) const { FcFontSetDestroy(set); }
};
struct ObjectSetDeleter {
    void operator()(FcObjectSet* set) const { FcObjectSetDestroy(set); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
using FontSetPtr = std::unique_ptr<FcFontSet, FontSetDeleter>;
using ObjectSetPtr = std::unique_ptr<FcObjectSet, ObjectSetDeleter>;

// The result points into storage, which must outlive its use and stay unchanged. The copy is
// needed because a string_view need not end in a null character.
const FcChar8* fcText(std::string_view text, std::string& storage) {
    storage.assign(text);
    return reinterpret_cast<const FcChar8*>(storage.c_str());
}

// Changes only A to Z, so the bytes of non-ASCII UTF-8 names stay as they are in every locale.
std::string lowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// The fonts whose family names include `family` (fontconfig compares them without regard to case), each with
// its family names and coverage.
FontSetPtr listFamily(FcConfig* config, std::string_view family) {
    std::string storage;
    PatternPtr pattern(FcPatternCreate());
    FcPatternAddString(pattern.get(), FC_FAMILY, fcText(family, storage));
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, FC_CHARSET, nullptr));
    return FontSetPtr(FcFontList(config, pattern.get(), objects.get()));
}

// One font can carry several family names, so the index runs until fontconfig reports no further
// match.
bool hasFamily(FcPattern* font, std::string_view family) {
    std::string storage;
    const FcChar8* wanted = fcText(family, storage);
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
        if (FcStrCmpIgnoreCase(name, wanted) == 0) return true;
    }
    return false;
}

}  // namespace

FontQuery::~FontQuery() {
    if (config_ != nullptr) FcConfigDestroy(config_);
}

// Callers hold mutex_, since this takes no lock itself. A failed load is remembered: it is tried
// and printed once, and later calls return null at once.
FcConfig* FontQuery::config() {
    if (config_ == nullptr && !loadFailed_) {
        config_ = FcInitLoadConfigAndFonts();
        loadFailed_ = config_ == nullptr;
        if (loadFailed_) printConsoleLine("fontconfig: the font configuration could not be loaded");
    }
    return config_;
}

std::vector<std::string> FontQuery::familyNames() {
    std::lock_guard lock(mutex_);
    FcConfig* fc = config();
    if (fc == nullptr) return {};
    PatternPtr all(FcPatternCreate());
    ObjectSetPtr objects(FcObjectSetBuild(FC_FAMILY, nullptr));
    FontSetPtr fonts(FcFontList(fc, all.get(), objects.get()));
    if (!fonts) return {};

    // One entry per family, compared as fontconfig compares them (without regard to case).
    std::set<std::string> seen;
    std::vector<std::string> families;
    for (int i = 0; i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        // Only a font's first family name counts here; a font without one is skipped.
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) != FcResultMatch) continue;
        std::string family(reinterpret_cast<const char*>(name));
        // The first spelling met is kept: after "Arial", a later "ARIAL" fails to insert and is
        // dropped.
        if (family.empty() || !seen.insert(lowerAscii(family)).second) continue;
        families.push_back(std::move(family));
    }
    // Comparing in lower case puts "arial" before "Bodoni", which plain byte order would reverse.
    std::sort(families.begin(), families.end(), [](const std::string& a, const std::string& b) {
        const std::string la = lowerAscii(a);
        const std::string lb = lowerAscii(b);
        return la != lb ? la < lb : a < b;
    });
    return families;
}

int FontQuery::charSetOf(std::string_view family) {
    std::lock_guard lock(mutex_);
    FcConfig* fc = config();
    if (fc == nullptr || family.empty()) return kCharSetDefault;
    FontSetPtr listed = listFamily(fc, family);
    // A family that is not installed ends here, before the match below could offer a substitute.
    if (!listed || listed->nfont == 0) return kCharSetDefault;

    // The family's best face at 12 points, as a text in that family would get it; fontconfig always
    // substitutes something, so the match counts only when it carries the family's name.
    std::string storage;
    PatternPtr request(FcPatternCreate());
    FcPatternAddString(request.get(), FC_FAMILY, fcText(family, storage));
    FcPatternAddDouble(request.get(), FC_SIZE, 12.0);
    // FcFontMatch expects both substitutions to have run: first the configuration's rules, then
    // defaults for properties still unset.
    FcConfigSubstitute(fc, request.get(), FcMatchPattern);
    FcDefaultSubstitute(request.get());
    FcResult result = FcResultNoMatch;
    PatternPtr match(FcFontMatch(fc, request.get(), &result));

    FcCharSet* coverage = nullptr;
    if (!match || !hasFamily(match.get(), family) ||
        FcPatternGetCharSet(match.get(), FC_CHARSET, 0, &coverage) != FcResultMatch) {
        coverage = nullptr;
        // When the match is a substitute or has no coverage, the first listed font that has one is
        // used instead.
        for (int i = 0; i < listed->nfont && coverage == nullptr; ++i) {
            if (FcPatternGetCharSet(listed->fonts[i], FC_CHARSET, 0, &coverage) != FcResultMatch)
                coverage = nullptr;
        }
    }
    // coverage is borrowed from match or listed, so the test is valid only while they live;
    // classify is done with it before they go.
    return classify(family, [coverage](char32_t c) {
        return coverage != nullptr && FcCharSetHasChar(coverage, static_cast<FcChar32>(c)) == FcTrue;
    });
}

int FontQuery::classify(std::string_view family, const std::function<bool(char32_t)>& covers) {
    const std::string lower = lowerAscii(family);
    // Part of the name is enough: "Wingdings 2" is a symbol family without its coverage being
    // asked.
    for (std::string_view symbolName : {"webdings", "bodoni", "wingdings"}) {
        if (lower.find(symbolName) != std::string::npos) return kCharSetSymbol;
    }
    // The order decides: a font with both U+266B and U+6C49 is Symbol, and one with both U+6C49
    // and U+9FA5 is Gb2312.
    if (covers(U'\u266B') || covers(U'\u270D')) return kCharSetSymbol;
    if (covers(U'\u6C49')) return kCharSetGb2312;
    if (covers(U'\u9FA5')) return kCharSetBig5;
    return kCharSetDefault;
}

}  // namespace host
