/*
 * Compares the two aspect ratios and lets the tighter side fill the output, then derives the other
 * side from the scene's ratio.
 */
#include "graphics/opengl/gl_fitted_size.h"

internal_vec2 FittedSize(unsigned scene_width, unsigned scene_height, unsigned width, unsigned height) {
    if (scene_width == width && scene_height == height) {
        return {static_cast<float>(width), static_cast<float>(height)};
    }
    const float a = static_cast<float>(scene_width) / static_cast<float>(scene_height);
    const float b = static_cast<float>(width) / static_cast<float>(height);
    // 1920x1080 into 1000x1000: a is about 1.78, b is 1, giving 1000 x 562.5.
    if (a > b) return {static_cast<float>(width), static_cast<float>(width) / a};
    return {static_cast<float>(height) * a, static_cast<float>(height)};
}
