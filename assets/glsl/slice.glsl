// Shared fragment part of the slice programs (i420_bt709, rgba_crop, bgra_crop), pasted in at build time.
// The engine also builds each with PLAIN_VARIANT defined, as "<name>_plain".
// Their vertex program (slice.v.glsl) reads the slice's constant record and hands on the picture coordinate
// and the colour adjustments folded into a few values; only what differs per pixel is left here.
in vec2 v_tex_coord;
flat in float v_gain;
flat in float v_offset;
flat in float v_highlight;
flat in mat3 v_colour;
flat in float v_alpha;
out vec4 FragColor;
uniform sampler2D u_tex0;

// The picture's straight-alpha colour at a texture coordinate; each program reads its own planes.
vec4 samplePicture(vec2 uv);

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// The six colour adjustments, each the identity at 0.
vec3 adjust(vec3 c) {
    c = c * v_gain + v_offset;
    // highlight: brightens the light parts only, more the lighter they are
    c += v_highlight * smoothstep(0.5, 1.0, dot(clamp(c, 0.0, 1.0), kLuma)) * (1.0 - c);
    return clamp(v_colour * c, 0.0, 1.0);
}

void main() {
    // The point falls outside the picture (the texture coordinate leaves 0 .. 1 on the same sides as the
    // picture's own position does).
    const float slack = 1e-4;
    if (any(lessThan(v_tex_coord, vec2(-slack))) || any(greaterThan(v_tex_coord, vec2(1.0 + slack)))) {
        FragColor = vec4(0.0);
        return;
    }
    vec4 colour = samplePicture(v_tex_coord);
#ifndef PLAIN_VARIANT
    // The plain variant serves slices whose adjustments are all neutral: adjust() is then the identity.
    colour.rgb = adjust(colour.rgb);
#endif
    colour.a *= v_alpha;
    FragColor = colour;
}
