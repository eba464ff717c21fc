// Dip to black: the left picture fades to black, then the right one fades in.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    const vec4 black = vec4(0.0, 0.0, 0.0, 1.0);
    return p < 0.5 ? mix(leftAt(uv), black, p * 2.0) : mix(black, rightAt(uv), p * 2.0 - 1.0);
}
