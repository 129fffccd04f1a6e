#version 450
#define SQ(x) ((x) * (x))
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(SQ(v_uv.x))))))))))))))))))))))))))))))); }
