// Iris cross: a plus sign grows from the centre lines until its arms cover the canvas.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    vec2 d = abs(screen(uv) - 0.5) * 2.0;
    return wipe(uv, min(d.x, d.y) < p);
}
