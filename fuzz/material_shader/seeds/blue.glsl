#version 450
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(0.0, 0.0, 1.0, 1.0); }
