#pragma once

#include <QSizeF>
#include <QString>

namespace cutloom {

// What the export dialog hands its caller when the user confirms an export.
struct ExportSettings {
    QSizeF size;               // the chosen resolution, or the custom width and height
    QString path;              // folder, "/", name and container suffix
    int frameRate = 30;        // frames per second
    int bitRate = 0;           // kbit/s of the custom rate; 0 for a preset
    int keyFrameInterval = 1;  // seconds: 4 for the preset "Size Minimum", else 1
    double speed = 1.0;        // playback speed of the result
    // A file already at the path may be replaced: the user said so when asked. False when there was none.
    bool replaceExisting = false;

    friend bool operator==(const ExportSettings&, const ExportSettings&) = default;
};

}  // namespace cutloom
