#pragma once

#include <QString>

namespace cutloom {

// The user's application data folder "<data home>/Cutloom": the built-in sticker library ("gif") and the
// waveform cache ("wav") live in it. The data home is $XDG_DATA_HOME when it is an absolute path, else
// "$HOME/.local/share". Read from the environment at each call; nothing is created.
QString appDataFolder();

}  // namespace cutloom
