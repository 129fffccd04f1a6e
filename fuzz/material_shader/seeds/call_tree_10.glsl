#version 450
#extension GL_EXT_control_flow_attributes : require
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
float f0(float x) { return sin(x); }
float f1(float x) { return f0(x) + f0(x * 0.5); }
float f2(float x) { return f1(x) + f1(x * 0.5); }
float f3(float x) { return f2(x) + f2(x * 0.5); }
float f4(float x) { return f3(x) + f3(x * 0.5); }
float f5(float x) { return f4(x) + f4(x * 0.5); }
float f6(float x) { return f5(x) + f5(x * 0.5); }
float f7(float x) { return f6(x) + f6(x * 0.5); }
float f8(float x) { return f7(x) + f7(x * 0.5); }
float f9(float x) { return f8(x) + f8(x * 0.5); }
float f10(float x) { return f9(x) + f9(x * 0.5); }
void main() { out_color = vec4(f10(v_uv.x), 0.0, 0.0, 1.0); }
