// The vertex program every registered program shares: the media core places its unit quad through the
// mvp block and hands the quad's texture coordinate on (t = 0 on the lower edge).
in vec3 a_pos;
in vec2 a_tex_coord;
out vec2 v_tex_coord;

layout(std140) uniform mvp {
    mat4 model;
    mat4 view;
    mat4 projection;
};

void main() {
    gl_Position = projection * view * model * vec4(a_pos, 1.0);
    v_tex_coord = a_tex_coord;
}
