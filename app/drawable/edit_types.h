#pragma once

#include <QString>

namespace cutloom {

// The order of each enumeration is its index in the model and in project files; never reorder.

enum class EditTrackType { unknow = 0, video = 1, image = 2, music = 3, audio = 4, text = 5 };

// Indexes 1 to 5 name the track type of the same index; transitions live in the project's own list.
enum class EditSliceType { unknow = 0, video = 1, image = 2, music = 3, audio = 4, text = 5, transition = 6 };

// `none` also means "every type" as the material page's filter.
enum class EditMaterialType { none = 0, video = 1, image = 2, music = 3, audio = 4, subtitle = 5 };

// The text form: the enumeration's name, a point and the value's name ("EditTrackType.video").
QString toString(EditTrackType type);
QString toString(EditSliceType type);
QString toString(EditMaterialType type);

// The track type that holds slices of this type; `unknow` for transitions and unknown slices.
EditTrackType trackTypeOf(EditSliceType type);

}  // namespace cutloom
