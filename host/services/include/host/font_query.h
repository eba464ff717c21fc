#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct _FcConfig;

namespace host {

// Character-set classes a font family is grouped by in the UI (the numbers the UI expects).
inline constexpr int kCharSetDefault = 1;  // no other class applies, or no such family
inline constexpr int kCharSetSymbol = 2;
inline constexpr int kCharSetGb2312 = 134;  // simplified Chinese
inline constexpr int kCharSetBig5 = 136;    // traditional Chinese

// Font family queries over fontconfig. Families are single fontconfig family names, never comma-joined lists.
// The configuration is loaded on the first query (a few milliseconds with a warm cache), not at start-up.
// Any thread; queries are serialised.
class FontQuery {
  public:
    FontQuery() = default;
    ~FontQuery();
    FontQuery(const FontQuery&) = delete;
    FontQuery& operator=(const FontQuery&) = delete;

    // The installed families, each once (each font's first family name), sorted without regard to case;
    // empty when fontconfig cannot be loaded.
    std::vector<std::string> familyNames();

    // The class of a family: kCharSetDefault when no installed font has that family name, else classify()
    // with the coverage of the family's best font at 12 points.
    int charSetOf(std::string_view family);

    // The rules after the look-up, in order: a name holding "webdings", "bodoni" or "wingdings" (any case)
    // is a symbol font; so is a font covering U+266B or U+270D; then U+6C49 makes it simplified Chinese and
    // U+9FA5 traditional Chinese; otherwise the default class.
    static int classify(std::string_view family, const std::function<bool(char32_t)>& covers);

  private:
    _FcConfig* config();  // under mutex_

    std::mutex mutex_;
    _FcConfig* config_ = nullptr;  // guarded by mutex_; loaded on first use
    bool loadFailed_ = false;      // guarded by mutex_
};

}  // namespace host
