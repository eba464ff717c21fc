/*
 * Works purely on numeric values: each name table is indexed by the enumerator cast to int, so the
 * tables and the range test in trackTypeOf must stay in step with the order in the header.
 */
#include "drawable/edit_types.h"

#include <array>

namespace cutloom {

namespace {

template <std::size_t N>
QString textOf(const char* enumeration, const std::array<const char*, N>& names, int index) {
    // Testing for a negative index first keeps the cast from wrapping. Any value outside the table
    // gives "unknow", even for EditMaterialType, whose zero is "none": 9 becomes
    // "EditMaterialType.unknow".
    const char* name = index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "unknow";
    return QString::fromLatin1(enumeration) + QLatin1Char('.') + QString::fromLatin1(name);
}

}  // namespace

QString toString(EditTrackType type) {
    static constexpr std::array<const char*, 6> kNames{"unknow", "video", "image", "music", "audio", "text"};
    return textOf("EditTrackType", kNames, static_cast<int>(type));
}

QString toString(EditSliceType type) {
    static constexpr std::array<const char*, 7> kNames{"unknow", "video", "image",     "music",
                                                       "audio",  "text",  "transition"};
    return textOf("EditSliceType", kNames, static_cast<int>(type));
}

QString toString(EditMaterialType type) {
    static constexpr std::array<const char*, 6> kNames{"none",  "video", "image",
                                                       "music", "audio", "subtitle"};
    return textOf("EditMaterialType", kNames, static_cast<int>(type));
}

EditTrackType trackTypeOf(EditSliceType type) {
    const int index = static_cast<int>(type);
    // Video (1) maps to video (1), while transition (6) falls outside and gives unknow.
    return index >= 1 && index <= 5 ? static_cast<EditTrackType>(index) : EditTrackType::unknow;
}

}  // namespace cutloom
