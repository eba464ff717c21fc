// Shared part of the transition programs, pasted in at build time. u_tex0 holds the left slice's picture,
// u_tex1 the right one's, both of the canvas size. Progress passes 1 while the transition spans a gap
// between the slices, so it is clamped; 0 shows exactly the left picture and 1 exactly the right one.
layout(std140) uniform u_buf0 {
    float progress; // 0: 0 .. 1
    float aspect;   // 4: canvas width / height
};

in vec2 v_tex_coord;
out vec4 FragColor;
uniform sampler2D u_tex0;
uniform sampler2D u_tex1;

// One look: the blended colour at a canvas point for 0 < p < 1.
vec4 transition(vec2 uv, float p);

vec4 leftAt(vec2 uv) {
    return texture(u_tex0, uv);
}

vec4 rightAt(vec2 uv) {
    return texture(u_tex1, uv);
}

// The canvas point with y growing downwards, for looks that run from the top.
vec2 screen(vec2 uv) {
    return vec2(uv.x, 1.0 - uv.y);
}

// The canvas point from the centre in units of the canvas height, so round shapes stay round.
vec2 centred(vec2 uv) {
    float a = aspect > 0.0 ? aspect : 1.0;
    return (screen(uv) - 0.5) * vec2(a, 1.0);
}

vec4 wipe(vec2 uv, bool showRight) {
    return showRight ? rightAt(uv) : leftAt(uv);
}

void main() {
    float p = clamp(progress, 0.0, 1.0);
    if (p <= 0.0)
        FragColor = leftAt(v_tex_coord);
    else if (p >= 1.0)
        FragColor = rightAt(v_tex_coord);
    else
        FragColor = transition(v_tex_coord, p);
}
