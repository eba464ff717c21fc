// Translation: the right picture pushes the left one out to the left.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    float x = uv.x + p;
    return x < 1.0 ? leftAt(vec2(x, uv.y)) : rightAt(vec2(x - 1.0, uv.y));
}
