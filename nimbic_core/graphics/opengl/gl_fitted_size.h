#pragma once

#include "graphics/graphics_types.h"

// The size of a scene picture fitted into an output of width x height: letterboxed or pillarboxed to
// keep its aspect, meant to be drawn centred; never cropped or stretched, no rounding. Shared by the raw
// and texture outputs.
internal_vec2 FittedSize(unsigned scene_width, unsigned scene_height, unsigned width, unsigned height);
