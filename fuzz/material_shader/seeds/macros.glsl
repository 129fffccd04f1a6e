#version 450
#define PI 3.14159265
#define SQ(x) ((x) * (x))
#define STRIPES(u, n) (0.5 + 0.5 * sin((u) * PI * (n)))
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
#if defined(PI) && 1 > 0
void main() { out_color = vec4(STRIPES(v_uv.x, 8.0), SQ(v_uv.y), 0.2, 1.0); }
#else
void main() { out_color = vec4(1.0); }
#endif
