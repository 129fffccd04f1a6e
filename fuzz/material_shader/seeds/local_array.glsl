#version 450
#extension GL_EXT_control_flow_attributes : require
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
struct S { vec4 a[40]; vec4 b[40]; };
void main() { S s; s.a[int(v_uv.x)] = vec4(1.0); float big[100000]; big[int(v_uv.y)] = 1.0; out_color = s.b[1] + vec4(big[2]); }
