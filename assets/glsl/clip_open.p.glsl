// Barn doors: an opening grows from the vertical centre line out to both sides.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    return wipe(uv, abs(screen(uv).x - 0.5) * 2.0 < p);
}
