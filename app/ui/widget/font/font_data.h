#pragma once

#include <QString>

namespace cutloom {

// An installed font family as the host reports it (getFamilyNames / getCharSet): its name and the class of
// characters it covers. The application state keeps the list made at start-up; the font selector is given it.
struct FontData {
    // The host's classes.
    static constexpr int kOrdinary = 1;
    static constexpr int kSymbol = 2;
    static constexpr int kSimplifiedChinese = 134;
    static constexpr int kTraditionalChinese = 136;

    QString name;
    int charset = kOrdinary;

    friend bool operator==(const FontData&, const FontData&) = default;
};

}  // namespace cutloom
