#include "graphics/opengl/glsl_src.h"

// Each source has three variants chosen by the language version: 3.00 and later (explicit locations),
// 1.50 (plain in/out, blocks in std140 layout, the output FragColor) and older (attributes, varyings,
// plain uniforms, gl_FragColor). The engine links every program with a_pos at 0, a_tex_coord at 1 and
// FragColor at 0, so the 1.50 variant needs no layout locations.

namespace {

const char kVertex[] = R"(
#if __VERSION__ >= 300
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_tex_coord;
out vec2 v_tex_coord;
#elif __VERSION__ >= 150
in vec3 a_pos;
in vec2 a_tex_coord;
out vec2 v_tex_coord;
#else
attribute vec3 a_pos;
attribute vec2 a_tex_coord;
varying vec2 v_tex_coord;
#endif
#if __VERSION__ >= 140
layout(std140) uniform mvp {
    mat4 model;
    mat4 view;
    mat4 projection;
};
#else
uniform mat4 model;
uniform mat4 view;
uniform mat4 projection;
#endif
void main() {
    gl_Position = projection * view * model * vec4(a_pos, 1.0);
    v_tex_coord = a_tex_coord;
}
)";

// Shared head of every fragment source: precision, the output, the input and the sampler.
#define FRAGMENT_HEAD                              \
    "\n#if defined(GL_ES) || __VERSION__ >= 130\n" \
    "precision mediump float;\n"                   \
    "#endif\n"                                     \
    "#if __VERSION__ >= 300\n"                     \
    "layout(location = 0) out vec4 FragColor;\n"   \
    "in vec2 v_tex_coord;\n"                       \
    "#define SAMPLE(s, c) texture(s, c)\n"         \
    "#elif __VERSION__ >= 150\n"                   \
    "out vec4 FragColor;\n"                        \
    "in vec2 v_tex_coord;\n"                       \
    "#define SAMPLE(s, c) texture(s, c)\n"         \
    "#else\n"                                      \
    "varying vec2 v_tex_coord;\n"                  \
    "#define FragColor gl_FragColor\n"             \
    "#define SAMPLE(s, c) texture2D(s, c)\n"       \
    "#endif\n"                                     \
    "uniform sampler2D u_tex0;\n"

// A block u_buf0 with the given members, or the same members as plain uniforms before blocks existed.
#define BLOCK(members, uniforms)                \
    "#if __VERSION__ >= 140\n"                  \
    "layout(std140) uniform u_buf0 {\n" members \
    "};\n"                                      \
    "#else\n" uniforms "#endif\n"

const char kRgba[] = FRAGMENT_HEAD R"(
void main() {
    FragColor = SAMPLE(u_tex0, v_tex_coord);
}
)";

const char kToBgra[] = FRAGMENT_HEAD R"(
void main() {
    vec4 c = SAMPLE(u_tex0, v_tex_coord);
    FragColor = vec4(c.b, c.g, c.r, c.a);
}
)";

const char kToY[] = FRAGMENT_HEAD BLOCK("    vec4 color_vec;\n", "uniform vec4 color_vec;\n") R"(
void main() {
    vec3 rgb = SAMPLE(u_tex0, v_tex_coord).rgb;
    float y = dot(color_vec.xyz, rgb) + color_vec.w;
    FragColor = vec4(y, 0.0, 0.0, 0.0);
}
)";

const char kToUv[] = FRAGMENT_HEAD BLOCK("    vec4 color_vec_u;\n    vec4 color_vec_v;\n",
                                         "uniform vec4 color_vec_u;\nuniform vec4 color_vec_v;\n") R"(
void main() {
    vec3 rgb = SAMPLE(u_tex0, v_tex_coord).rgb;
    float u = dot(color_vec_u.xyz, rgb) + color_vec_u.w;
    float v = dot(color_vec_v.xyz, rgb) + color_vec_v.w;
#ifdef MACOSX
    FragColor = vec4(u, v, 0.0, 0.0);
#else
    FragColor = vec4(u, v, u, v);
#endif
}
)";

const char kToU[] = FRAGMENT_HEAD BLOCK("    vec4 color_vec_u;\n", "uniform vec4 color_vec_u;\n") R"(
void main() {
    vec3 rgb = SAMPLE(u_tex0, v_tex_coord).rgb;
    float u = dot(color_vec_u.xyz, rgb) + color_vec_u.w;
    FragColor = vec4(u, 0.0, 0.0, 0.0);
}
)";

const char kToV[] = FRAGMENT_HEAD BLOCK("    vec4 color_vec_v;\n", "uniform vec4 color_vec_v;\n") R"(
void main() {
    vec3 rgb = SAMPLE(u_tex0, v_tex_coord).rgb;
    float v = dot(color_vec_v.xyz, rgb) + color_vec_v.w;
    FragColor = vec4(v, 0.0, 0.0, 0.0);
}
)";

#undef BLOCK
#undef FRAGMENT_HEAD

}  // namespace

const char* glsl_src[kGlslSrcRows * 3] = {
    "rgba",  kVertex, kRgba, "to_bgra", kVertex, kToBgra, "to_y", kVertex, kToY,
    "to_uv", kVertex, kToUv, "to_u",    kVertex, kToU,    "to_v", kVertex, kToV,
};
