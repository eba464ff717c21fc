// Cross dissolve: the right picture fades in over the left one.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    return mix(leftAt(uv), rightAt(uv), p);
}
