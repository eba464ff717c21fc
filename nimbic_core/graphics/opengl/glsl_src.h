#pragma once

#include "graphics/nb_export.h"

// The built-in programs, exported data: six rows of {name, vertex source, fragment source} in the order
// "rgba", "to_bgra", "to_y", "to_uv", "to_u", "to_v". The sources carry no #version line: the engine puts
// "#version 150\n#define MACOSX\n" before each (GLSL 1.50 variant). Every row shares one vertex source.
constexpr int kGlslSrcRows = 6;
NB_EXPORT const char* glsl_src[kGlslSrcRows * 3];
