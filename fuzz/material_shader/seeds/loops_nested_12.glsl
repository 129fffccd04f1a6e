#version 450
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
void main() { float s = v_uv.y;
for (int i11 = 0; i11 < 4; i11++) { for (int i10 = 0; i10 < 4; i10++) { for (int i9 = 0; i9 < 4; i9++) { for (int i8 = 0; i8 < 4; i8++) { for (int i7 = 0; i7 < 4; i7++) { for (int i6 = 0; i6 < 4; i6++) { for (int i5 = 0; i5 < 4; i5++) { for (int i4 = 0; i4 < 4; i4++) { for (int i3 = 0; i3 < 4; i3++) { for (int i2 = 0; i2 < 4; i2++) { for (int i1 = 0; i1 < 4; i1++) { for (int i0 = 0; i0 < 4; i0++) { s += sin(s * v_uv.x); } } } } } } } } } } } }
out_color = vec4(s, 0.0, 0.0, 1.0); }
