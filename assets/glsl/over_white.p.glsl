// Dip to white: the left picture fades to white, then the right one fades in.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    const vec4 white = vec4(1.0);
    return p < 0.5 ? mix(leftAt(uv), white, p * 2.0) : mix(white, rightAt(uv), p * 2.0 - 1.0);
}
