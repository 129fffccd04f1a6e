#version 450
// A grass field's blades: dark at the root, light at the tip.
layout(location = 2) in vec2 v_uv;
layout(location = 0) out vec4 out_color;
const vec3 root = vec3(0.05, 0.22, 0.04);
const vec3 tip = vec3(0.45, 0.75, 0.20);
void main() {
  float edge = 1.0 - smoothstep(0.35, 0.5, abs(v_uv.x - 0.5));
  if (edge < 0.1) discard;
  out_color = vec4(mix(tip, root, v_uv.y), 1.0);
}
