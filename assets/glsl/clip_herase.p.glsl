// Lateral erase: a soft edge sweeps from the left to the right.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    const float soft = 0.08;
    float edge = mix(-soft, 1.0 + soft, p);
    float m = 1.0 - smoothstep(edge - soft, edge + soft, screen(uv).x);
    return mix(leftAt(uv), rightAt(uv), m);
}
