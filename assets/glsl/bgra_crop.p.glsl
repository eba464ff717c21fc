// A slice picture in one texture of premultiplied B, G, R, A bytes (rendered Lottie frames). The engine
// blends straight alpha, so the colour is divided by alpha again.
#include "slice.glsl"

vec4 samplePicture(vec2 uv) {
    vec4 t = texture(u_tex0, uv);
    vec4 c = vec4(t.b, t.g, t.r, t.a);
    if (c.a > 0.0) c.rgb = min(c.rgb / c.a, vec3(1.0));
    return c;
}
