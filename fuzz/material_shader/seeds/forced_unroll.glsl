#version 450
#extension GL_EXT_control_flow_attributes : require
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { float s = v_uv.y;
[[unroll]] for (int i = 0; i < 20; i++) [[unroll]] for (int j = 0; j < 20; j++) [[unroll]] for (int k = 0; k < 20; k++) { s += sin(s * v_uv.x); }
out_color = vec4(s); }
