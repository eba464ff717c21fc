// Iris centre: the whole right picture grows from the centre of the canvas.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    vec2 inner = (uv - 0.5) / p + 0.5;
    bool inside = all(greaterThanEqual(inner, vec2(0.0))) && all(lessThanEqual(inner, vec2(1.0)));
    return inside ? rightAt(inner) : leftAt(uv);
}
