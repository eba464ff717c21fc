// The vertex program of the slice programs (i420_bt709, rgba_crop, bgra_crop). Everything that depends only
// on the slice's constant record is worked out here, once per corner, instead of once per pixel: the crop
// and the media rotation are affine in the quad's coordinate, so the picture coordinate is interpolated as
// it stands, and the six colour adjustments fold into one affine step, the highlight and one 3 x 3 matrix.
in vec3 a_pos;
in vec2 a_tex_coord;

layout(std140) uniform mvp {
    mat4 model;
    mat4 view;
    mat4 projection;
};

// The slice's 14-float constant record byte for byte (std140: vec2 at multiples of 8). A block with no buffer
// behind it reads zeros: a zero size then means the whole picture, unadjusted.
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

uniform sampler2D u_tex0;

out vec2 v_tex_coord;    // the stored picture's texture coordinate; outside 0 .. 1 the point shows nothing
flat out float v_gain;   // brightness and contrast: c * v_gain + v_offset
flat out float v_offset;
flat out float v_highlight;
flat out mat3 v_colour;  // temperature, then hue, then saturation
flat out float v_alpha;  // what transparency leaves of the picture's alpha

const vec3 kLuma = vec3(0.2126, 0.7152, 0.0722);

// Maps a point of the item (y up, 0 .. 1) to the stored picture's texture coordinate.
vec2 pictureCoord(vec2 q) {
    vec2 shown = origin_size;
    if (shown.x <= 0.0 || shown.y <= 0.0) shown = vec2(textureSize(u_tex0, 0));
    vec2 origin = crop_origin;
    vec2 size = crop_size;
    if (size.x <= 0.0 || size.y <= 0.0) {
        origin = vec2(0.0);
        size = shown;
    }
    // Displayed pixels from the picture's centre, y down.
    vec2 p = origin + vec2(q.x, 1.0 - q.y) * size - 0.5 * shown;
    // Undo the clockwise display turn; the stored picture has the displayed size turned back.
    float c = cos(media_rotation);
    float s = sin(media_rotation);
    vec2 stored = vec2(c * p.x + s * p.y, -s * p.x + c * p.y);
    vec2 storedSize = abs(c) * shown + abs(s) * shown.yx;
    vec2 n = stored / storedSize + 0.5;
    return vec2(n.x, 1.0 - n.y);
}

void main() {
    gl_Position = projection * view * model * vec4(a_pos, 1.0);
    v_tex_coord = pictureCoord(a_tex_coord);
    // brightness lifts or lowers every channel; contrast spreads them from mid grey by 1/2 .. 2
    v_gain = exp2(contrast);
    v_offset = (brightness - 0.5) * v_gain + 0.5;
    v_highlight = highlight;
    // temperature: warmer (more red, less blue) above 0, cooler below
    mat3 warm = mat3(vec3(1.0 + 0.25 * temperature, 0.0, 0.0), vec3(0.0, 1.0, 0.0),
                     vec3(0.0, 0.0, 1.0 - 0.25 * temperature));
    // hue: turns the colour about the grey axis k by up to half a turn, red towards yellow above 0
    // (c cos a + k x c sin a + k (k . c)(1 - cos a))
    float a = hue * 3.14159265;
    vec3 k = vec3(0.57735027);
    mat3 cross_k = mat3(vec3(0.0, k.z, -k.y), vec3(-k.z, 0.0, k.x), vec3(k.y, -k.x, 0.0));
    mat3 turn = cos(a) * mat3(1.0) + sin(a) * cross_k + (1.0 - cos(a)) * outerProduct(k, k);
    // saturation: from grey (-1) through the picture (0) to twice its colourfulness (1)
    float s = 1.0 + saturation;
    mat3 saturate = s * mat3(1.0) + (1.0 - s) * outerProduct(vec3(1.0), kLuma);
    v_colour = saturate * turn * warm;
    v_alpha = 1.0 - clamp(transparency, 0.0, 1.0);
}
