// A slice picture in one RGBA texture with straight alpha (still images, text, RGBA video frames).
#include "slice.glsl"

vec4 samplePicture(vec2 uv) {
    return texture(u_tex0, uv);
}
