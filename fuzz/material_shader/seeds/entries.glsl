#version 450
//! entry fragment fs_main
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(v_uv, 0.0, 1.0); }
