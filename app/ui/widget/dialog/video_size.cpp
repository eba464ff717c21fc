/*
 * Formats sizes for display and builds a project's resolution list, in whole pixels so that a
 * fractional project size can equal a fixed entry.
 */
#include "video_size.h"

#include <cmath>

namespace cutloom {

QString VideoSize::text() const {
    return QStringLiteral("%1 x %2").arg(width).arg(height);
}

VideoSize VideoSize::rounded(const QSizeF& size) {
    return VideoSize{static_cast<int>(std::lround(size.width())),
                     static_cast<int>(std::lround(size.height()))};
}

QList<VideoSize> VideoSize::choicesFor(const QSizeF& projectSize) {
    QList<VideoSize> choices{{1920, 1080}, {1080, 1920}, {1280, 720}, {720, 1280},
                             {720, 640},   {640, 480},   {480, 320},  {320, 480}};
    const VideoSize project = rounded(projectSize);
    // Must come before the prepend, or the project's own entry would go too. For 1280 x 720 seven
    // fixed entries remain.
    choices.removeAll(project);
    choices.prepend(project);
    return choices;
}

}  // namespace cutloom
