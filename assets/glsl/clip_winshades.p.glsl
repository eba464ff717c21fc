// Venetian blinds: eight slats, each opening from its top edge down.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    return wipe(uv, fract(screen(uv).y * 8.0) < p);
}
