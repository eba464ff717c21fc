// Band wipe: six horizontal bands, wiped alternately from the left and from the right.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    vec2 s = screen(uv);
    float band = floor(s.y * 6.0);
    float x = mod(band, 2.0) < 0.5 ? s.x : 1.0 - s.x;
    return wipe(uv, x < p);
}
