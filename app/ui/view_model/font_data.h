#pragma once

#include <QString>

namespace cutloom {

// One installed font family as the host reports it at start-up.
struct FontData {
    // Character-set classes of the host's font queries.
    static constexpr int kOrdinary = 1;
    static constexpr int kSymbol = 2;
    static constexpr int kSimplifiedChinese = 134;
    static constexpr int kTraditionalChinese = 136;

    QString familyName;
    int charSet = kOrdinary;

    friend bool operator==(const FontData&, const FontData&) = default;
};

}  // namespace cutloom
