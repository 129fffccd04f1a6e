#version 450
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { float s = v_uv.x;
for (int i = 0; i < int(v_uv.x * 100.0); i++) { s += sin(s); }
out_color = vec4(fract(s), 0.0, 0.0, 1.0); }
