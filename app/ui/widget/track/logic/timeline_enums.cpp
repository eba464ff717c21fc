/*
 * Gives the values of two enums fixed text names; the switches have no default, so a compiler with
 * switch warnings on can point out a value added without a name.
 */
#include "ui/widget/track/logic/timeline_enums.h"

namespace cutloom {

QString toString(PaintType type) {
    switch (type) {
        case PaintType::unknow:
            return QStringLiteral("PaintType.unknow");
        case PaintType::image:
            return QStringLiteral("PaintType.image");
        case PaintType::video:
            return QStringLiteral("PaintType.video");
        case PaintType::audio:
            return QStringLiteral("PaintType.audio");
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer;
    // the result is a null QString.
    return {};
}

QString toString(TouchMode mode) {
    switch (mode) {
        case TouchMode::none:
            return QStringLiteral("TouchMode.none");
        case TouchMode::center:
            return QStringLiteral("TouchMode.center");
        case TouchMode::left:
            return QStringLiteral("TouchMode.left");
        case TouchMode::right:
            return QStringLiteral("TouchMode.right");
    }
    return {};
}

}  // namespace cutloom
