#pragma once

#include <cstdint>

#include <QString>

namespace cutloom {

// One export as the user confirmed it, handed from the Export command of the menu bar or the edit toolbar to
// the output controller. A plain value: copied across, never shared.
struct OutputOption {
    QString path;               // the file to write; its extension picks the container
    int width = 0;              // the chosen size, each side rounded to the nearest integer; the export
    int height = 0;             // thread floors them to a multiple of 4 and to an even number
    int frameRate = 30;         // frames per second
    int bitRate = 0;            // kbit/s; 0 lets the encoder choose its own rate
    int keyFrameInterval = 1;   // seconds between key frames
    double speed = 1.0;         // playback speed of the result; 1.0 is normal
    std::int64_t duration = 0;  // the project's duration in ms when the export was confirmed
    // The user agreed to replace the file at the path; without it no file there is ever replaced.
    bool replaceExisting = false;

    friend bool operator==(const OutputOption&, const OutputOption&) = default;
};

}  // namespace cutloom
