/*
 * Supplies one GLSL fragment program as a string constant, which the test registers under its own
 * name and draws beside "rgba_crop", allowing a difference of one code at most. Control runs from
 * main to pictureCoord, which turns the fragment's position into a texture coordinate or rejects
 * it, and a rejected fragment is written as transparent black. An accepted one is sampled, passed
 * through adjust, and has its alpha scaled by the transparency. The stages share only the uniform
 * block, so every draw depends on that record and the texture.
 */
#pragma once

// The slice fragment program as it was when every term ran per pixel (the crop, the media rotation and the
// six colour adjustments, in turn), over one RGBA texture: the reference the folded programs are held to.
// Compiled with the shared vertex shader "assets/glsl/tex.v.glsl".
namespace assets_glsl_test {

// The std140 offsets must match the 56-byte SliceRecord in the test, so move a field in both or
// neither. In pictureCoord a quarter turn with a 32 x 64 displayed size gives c = 0, s = 1 and a
// stored size of 64 x 32; the displayed top left, p = (-16, -32), becomes (-32, 16), so n = (0,
// 1), the stored bottom left. The slack keeps edge points that rounding pushes just outside. In
// adjust the order matters: 0.5 with brightness 0.1 and contrast 1 gives 0.7, but 0.6 if swapped.
// Intermediate values may leave 0 to 1 until the final clamp.
inline constexpr const char* kPerPixelSliceProgram = R"glsl(
// A block with no buffer behind it reads zeros: a zero size then means the whole picture, unadjusted.
layout(std140) uniform u_buf0 {
    vec2 origin_size;     // 0: displayed picture size in pixels (after the media rotation)
    vec2 crop_origin;     // 8: crop left, top in displayed pixels
    vec2 crop_size;       // 16: crop width, height
    float transparency;   // 24: 0 opaque .. 1 invisible
    float contrast;       // 28: -1 .. 1
    float brightness;     // 32: -0.5 .. 0.5
    float highlight;      // 36: 0 .. 1
    float hue;            // 40: -1 .. 1, half turns
    float temperature;    // 44: -1 .. 1
    float saturation;     // 48: -1 .. 1
    float media_rotation; // 52: radians; the stored picture is shown turned clockwise by this
};

in vec2 v_tex_coord;
out vec4 FragColor;
uniform sampler2D u_tex0;

// The picture's straight-alpha colour at a texture coordinate; each program reads its own planes.
vec4 samplePicture(vec2 uv);

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// Maps this fragment (a point of the item, y up) to the stored picture's texture coordinate; false when the
// point falls outside the picture.
bool pictureCoord(out vec2 uv) {
    vec2 shown = origin_size;
    if (shown.x <= 0.0 || shown.y <= 0.0) shown = vec2(textureSize(u_tex0, 0));
    vec2 origin = crop_origin;
    vec2 size = crop_size;
    if (size.x <= 0.0 || size.y <= 0.0) {
        origin = vec2(0.0);
        size = shown;
    }
    // Displayed pixels from the picture's centre, y down.
    vec2 p = origin + vec2(v_tex_coord.x, 1.0 - v_tex_coord.y) * size - 0.5 * shown;
    // Undo the clockwise display turn; the stored picture has the displayed size turned back.
    float c = cos(media_rotation);
    float s = sin(media_rotation);
    vec2 stored = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
    vec2 storedSize = abs(c) * shown + abs(s) * shown.yx;
    vec2 n = stored / storedSize + 0.5;
    uv = vec2(n.x, 1.0 - n.y);
    const float slack = 1e-4;
    return all(greaterThanEqual(n, vec2(-slack))) && all(lessThanEqual(n, vec2(1.0 + slack)));
}

// The six colour adjustments, each the identity at 0.
vec3 adjust(vec3 c) {
    // brightness: lifts or lowers every channel by the same amount
    c += brightness;
    // contrast: spreads channels away from (or towards) mid grey, by a factor from 1/2 to 2
    c = (c - 0.5) * exp2(contrast) + 0.5;
    // highlight: brightens the light parts only, more the lighter they are
    c += highlight * smoothstep(0.5, 1.0, dot(clamp(c, 0.0, 1.0), kLuma)) * (1.0 - c);
    // temperature: warmer (more red, less blue) above 0, cooler below
    c *= vec3(1.0 + 0.25 * temperature, 1.0, 1.0 - 0.25 * temperature);
    // hue: turns the colour about the grey axis by up to half a turn, red towards yellow above 0
    float a = hue * 3.14159265;
    vec3 k = vec3(0.57735027);
    c = c * cos(a) + cross(k, c) * sin(a) + k * dot(k, c) * (1.0 - cos(a));
    // saturation: from grey (-1) through the picture (0) to twice its colourfulness (1)
    c = mix(vec3(dot(c, kLuma)), c, 1.0 + saturation);
    return clamp(c, 0.0, 1.0);
}

void main() {
    vec2 uv;
    if (!pictureCoord(uv)) {
        FragColor = vec4(0.0);
        return;
    }
    vec4 colour = samplePicture(uv);
    colour.rgb = adjust(colour.rgb);
    colour.a *= 1.0 - clamp(transparency, 0.0, 1.0);
    FragColor = colour;
}

vec4 samplePicture(vec2 uv) {
    return texture(u_tex0, uv);
}
)glsl";

}  // namespace assets_glsl_test
