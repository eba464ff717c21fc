// Iris circle: a circle opens from the centre until it reaches the corners.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    float a = aspect > 0.0 ? aspect : 1.0;
    float corner = 0.5 * length(vec2(a, 1.0));
    return wipe(uv, length(centred(uv)) < p * corner);
}
