// Iris box: a rectangle of the canvas's shape opens from the centre.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    vec2 d = abs(screen(uv) - 0.5) * 2.0;
    return wipe(uv, max(d.x, d.y) < p);
}
