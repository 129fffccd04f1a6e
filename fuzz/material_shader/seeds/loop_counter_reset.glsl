#version 450
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { float s = v_uv.x; int i = 0;
while (i != 20) { s += sin(s); if (s > 0.5) { i = 0; continue; } i += 2; }
out_color = vec4(fract(s), 0.0, 0.0, 1.0); }
