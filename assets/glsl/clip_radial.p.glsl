// Radial wipe: a clock hand sweeps clockwise from twelve o'clock.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    vec2 d = centred(uv);
    float turn = atan(d.x, -d.y) / 6.28318531;
    return wipe(uv, fract(turn + 1.0) < p);
}
