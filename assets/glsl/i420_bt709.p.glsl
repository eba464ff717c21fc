// A slice picture in three one-byte planes: Y (u_tex0), U (u_tex1) and V (u_tex2) at half size,
// limited range, BT.709. The engine also builds it with PAIRED_CHROMA defined, as "<name>_paired": U and V
// then come side by side in one two-byte texture on u_tex1 (one filtered read instead of two).
#include "slice.glsl"

uniform sampler2D u_tex1;
uniform sampler2D u_tex2;

vec4 samplePicture(vec2 uv) {
    float y = (texture(u_tex0, uv).r * 255.0 - 16.0) / 219.0;
#ifdef PAIRED_CHROMA
    vec2 chroma = texture(u_tex1, uv).rg;
    float u = (chroma.r * 255.0 - 128.0) / 224.0;
    float v = (chroma.g * 255.0 - 128.0) / 224.0;
#else
    float u = (texture(u_tex1, uv).r * 255.0 - 128.0) / 224.0;
    float v = (texture(u_tex2, uv).r * 255.0 - 128.0) / 224.0;
#endif
    vec3 rgb = vec3(y + 1.5748 * v, y - 0.187324 * u - 0.468124 * v, y + 1.8556 * u);
    return vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
