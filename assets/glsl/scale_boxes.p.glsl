// Scale boxes: square cells, from the top left corner on, each grows a box of the right picture.
#include "transition.glsl"

vec4 transition(vec2 uv, float p) {
    float a = aspect > 0.0 ? aspect : 1.0;
    const float rows = 6.0;
    vec2 cells = vec2(max(1.0, floor(rows * a + 0.5)), rows);
    vec2 s = screen(uv) * cells;
    vec2 cell = floor(s);
    float delay = (cell.x + cell.y) / max(1.0, cells.x + cells.y - 2.0) * 0.5;
    float grown = clamp((p - delay) * 2.0, 0.0, 1.0);
    vec2 d = abs(fract(s) - 0.5) * 2.0;
    return wipe(uv, max(d.x, d.y) < grown);
}
