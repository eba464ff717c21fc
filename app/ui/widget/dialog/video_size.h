#pragma once

#include <QList>
#include <QSizeF>
#include <QString>

namespace cutloom {

// One entry of the export dialog's resolution list: a width and a height in pixels.
struct VideoSize {
    int width = 0;
    int height = 0;

    // "1280 x 720": the form the list shows.
    QString text() const;
    QSizeF toSizeF() const { return QSizeF(width, height); }
    // A size of reals with each side rounded to the nearest integer (half away from zero).
    static VideoSize rounded(const QSizeF& size);
    // The list the dialog offers for a project: the project's size (rounded) first and once, then the fixed
    // resolutions 1920 x 1080, 1080 x 1920, 1280 x 720, 720 x 1280, 720 x 640, 640 x 480, 480 x 320,
    // 320 x 480 without the one equal to it.
    static QList<VideoSize> choicesFor(const QSizeF& projectSize);

    friend bool operator==(const VideoSize&, const VideoSize&) = default;
};

}  // namespace cutloom
