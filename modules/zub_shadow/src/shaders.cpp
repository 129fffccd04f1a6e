// The two stored programs of the stencil shadow volumes.
#include <string_view>

namespace zub::shadow {

namespace {

// Builds shadow volume geometry on the GPU with two compute entry points that share the Jobs, Args
// and Alloc buffers. The order is count, allocate, write. With bit 0 of the mode clear, reserve()
// just adds to args[4c], the vertex count of draw command c, and returns ~0u. cs_allocate turns
// that count into a base and a capacity, resets the count to zero and stores the base as the first
// vertex. With bit 0 set, the same extrusion reserves again and fills the vertices. Both extrusion
// passes must see the same jobs, or the counted capacity no longer fits.
constexpr std::string_view extrusion = R"(#version 450
//! entry compute cs_extrude
//! entry compute cs_allocate
layout(local_size_x = 64) in;

const uint FLAG_TWO_SIDED = 1u;
const uint FLAG_CAPS = 2u;
const uint FLAG_DEBUG_SILHOUETTE = 4u;
const uint FLAG_DEBUG_FRONT = 8u;
const uint FLAG_DEBUG_BACK = 16u;
const uint FLAG_DEBUG_EXTRUSION = 32u;
const uint NO_FACE = 0xFFFFFFFFu;
const uint MODE_COUNT = 0u;
const uint MODE_EDGES = 2u;  // with a mode: the dispatch covers only its jobs' edge invocations
// From this bit of the mode on: every flag some job of the dispatch has, and RUN_FINITE
// when one of them extrudes from a positional light or by a finite length. A path no
// job takes is branched over as a whole; a software device otherwise runs all of it.
const uint RUN_SHIFT = 8u;
const uint RUN_FINITE = 64u;

struct Job {
  mat4 model;
  vec4 light;
  vec4 params;
  uvec4 counts;
  uvec4 target;
};

layout(set = 0, binding = 0, std430) readonly buffer Jobs { Job jobs[]; };
layout(set = 0, binding = 1, std430) buffer OutVertices { vec4 out_vertices[]; };
layout(set = 0, binding = 2, std430) buffer Args { uint args[]; };
layout(set = 0, binding = 3, std430) buffer DebugVertices { vec4 debug_vertices[]; };
layout(set = 0, binding = 4, std430) buffer Alloc { uint alloc[]; };

layout(push_constant) uniform Push {
  uint job;
  uint debug_lines_command;
  uint debug_triangles_command;
  uint debug_capacity;
  uint mode;
  uint count;             // cs_extrude: invocations of each job (triangles + edges)
  uint first_invocation;  // cs_extrude: where this dispatch starts in the first job's invocations
  uint jobs_left;         // cs_extrude: jobs of the run from the first one on
} pc;

#ifdef ZUB_ENTRY_cs_extrude
layout(set = 1, binding = 0, std430) readonly buffer VertexData { float vertex_data[]; };
layout(set = 1, binding = 1, std430) readonly buffer Triangles { uint triangles[]; };
layout(set = 1, binding = 2, std430) readonly buffer Edges { uvec4 edges[]; };

Job J;

vec3 world_of(uint v) {
  uint at = v * J.counts.x;
  if (at + 2u >= uint(vertex_data.length())) return vec3(0.0);
  return (J.model * vec4(vertex_data[at], vertex_data[at + 1u], vertex_data[at + 2u], 1.0)).xyz;
}
vec3 to_light(vec3 p) { return J.light.w > 0.5 ? J.light.xyz - p : -J.light.xyz; }
vec3 away(vec3 p) {
  vec3 d = -to_light(p);
  float len = length(d);
  return len > 0.0 ? d / len : vec3(0.0);
}
vec4 near_point(vec3 p) { return vec4(p + away(p) * J.params.y, 1.0); }
vec4 far_point(vec3 p) {
  if (J.params.x <= 0.0) return vec4(away(p), 0.0);
  return vec4(p + away(p) * (J.params.x + J.params.y), 1.0);
}
bool directional_infinite() { return J.light.w < 0.5 && J.params.x <= 0.0; }
bool run_has(uint flags) { return ((pc.mode >> RUN_SHIFT) & flags) != 0u; }

// A failed reservation gives ~0u; in count mode nothing is ever written.
uint reserve(uint n) {
  uint c = J.target.z;
  uint a = atomicAdd(args[4u * c], n);
  if ((pc.mode & 1u) == MODE_COUNT) return ~0u;
  if (a + n > alloc[4u + 4u * c]) {
    atomicAdd(args[4u * c], 0u - n);
    return ~0u;
  }
  uint at = alloc[4u + 4u * c + 1u] + a;
  if (at + n > uint(out_vertices.length())) return ~0u;
  return at;
}
uint reserve_debug(uint d, uint n) {
  if ((pc.mode & 1u) == MODE_COUNT) return ~0u;
  uint a = atomicAdd(args[4u * d], n);
  if (a + n > pc.debug_capacity) {
    atomicAdd(args[4u * d], 0u - n);
    return ~0u;
  }
  uint at = args[4u * d + 2u] + a;
  if (2u * (at + n) > uint(debug_vertices.length())) return ~0u;
  return at;
}
void debug_vertex(uint i, vec3 p, vec4 color) {
  debug_vertices[2u * i] = vec4(p, 1.0);
  debug_vertices[2u * i + 1u] = color;
}
void debug_line(vec3 a, vec3 b, vec4 color) {
  uint at = reserve_debug(pc.debug_lines_command, 2u);
  if (at == ~0u) return;
  debug_vertex(at, a, color);
  debug_vertex(at + 1u, b, color);
}
void side_to_infinity(vec3 a, vec3 b) {
  uint at = reserve(3u);
  if (at == ~0u) return;
  out_vertices[at] = near_point(a); out_vertices[at + 1u] = vec4(away(a), 0.0); out_vertices[at + 2u] = near_point(b);
}
void side(vec3 a, vec3 b) {
  // The same for every invocation of the dispatch, so a branch, not a mask.
  if (!run_has(RUN_FINITE)) {
    side_to_infinity(a, b);
    return;
  }
  if (directional_infinite()) {
    side_to_infinity(a, b);
    return;
  }
  vec4 na = near_point(a), nb = near_point(b), fa = far_point(a), fb = far_point(b);
  uint at = reserve(6u);
  if (at == ~0u) return;
  out_vertices[at] = na; out_vertices[at + 1u] = fa; out_vertices[at + 2u] = fb;
  out_vertices[at + 3u] = na; out_vertices[at + 4u] = fb; out_vertices[at + 5u] = nb;
}
void silhouette(vec3 a, vec3 b, bool twice) {
  side(a, b);
  if (run_has(FLAG_TWO_SIDED)) {
    if (twice) side(a, b);
  }
  if (!run_has(FLAG_DEBUG_SILHOUETTE | FLAG_DEBUG_EXTRUSION)) return;
  uint flags = J.counts.w;
  if ((flags & FLAG_DEBUG_SILHOUETTE) != 0u) debug_line(a, b, vec4(1.0, 0.85, 0.2, 1.0));
  if ((flags & FLAG_DEBUG_EXTRUSION) != 0u) {
    debug_line(a, a + away(a) * J.params.z, vec4(0.45, 0.75, 1.0, 0.8));
    debug_line(b, b + away(b) * J.params.z, vec4(0.45, 0.75, 1.0, 0.8));
  }
}
bool face_lit(uint f, out vec3 a, out vec3 b, out vec3 c) {
  a = world_of(triangles[3u * f]);
  b = world_of(triangles[3u * f + 1u]);
  c = world_of(triangles[3u * f + 2u]);
  vec3 n = cross(b - a, c - a);
  return dot(n, to_light((a + b + c) * (1.0 / 3.0))) > 0.0;
}
bool lit(uint f) {
  vec3 a, b, c;
  return face_lit(f, a, b, c);
}

// A face's debug triangle and its caps (a back face too when the caster is two-sided).
void face(uint i, uint flags) {
  vec3 a, b, c;
  bool is_lit = face_lit(i, a, b, c);
  bool want = is_lit ? (flags & FLAG_DEBUG_FRONT) != 0u : (flags & FLAG_DEBUG_BACK) != 0u;
  if (want) {
    uint at = reserve_debug(pc.debug_triangles_command, 3u);
    if (at != ~0u) {
      vec4 color = is_lit ? vec4(1.0, 0.7, 0.25, 0.45) : vec4(0.35, 0.45, 1.0, 0.45);
      debug_vertex(at, a, color); debug_vertex(at + 1u, b, color); debug_vertex(at + 2u, c, color);
    }
  }
  if (!is_lit) {
    if ((flags & FLAG_TWO_SIDED) == 0u) return;
    vec3 t = b; b = c; c = t;
  }
  if ((flags & FLAG_CAPS) == 0u) return;
  if (directional_infinite()) {
    uint at = reserve(3u);
    if (at == ~0u) return;
    out_vertices[at] = near_point(a); out_vertices[at + 1u] = near_point(b); out_vertices[at + 2u] = near_point(c);
  } else {
    uint at = reserve(6u);
    if (at == ~0u) return;
    out_vertices[at] = near_point(a); out_vertices[at + 1u] = near_point(b); out_vertices[at + 2u] = near_point(c);
    out_vertices[at + 3u] = far_point(a); out_vertices[at + 4u] = far_point(c); out_vertices[at + 5u] = far_point(b);
  }
}

// One dispatch extrudes a run of jobs over the same geometry, their invocations end to end.
void main() {
  uint flat_index = pc.first_invocation + gl_GlobalInvocationID.x;
  uint row = flat_index / pc.count;
  if (row >= pc.jobs_left) return;
  uint i = flat_index - row * pc.count;
  uvec4 counts = jobs[pc.job + row].counts;
  uint T = counts.y, E = counts.z, flags = counts.w;
  if ((pc.mode & MODE_EDGES) != 0u) i += T;
  // A face only writes caps or debug triangles: without them its invocation has nothing to do.
  if (i < T && (flags & (FLAG_CAPS | FLAG_DEBUG_FRONT | FLAG_DEBUG_BACK)) == 0u) return;
  J = jobs[pc.job + row];
  if ((pc.mode & MODE_EDGES) == 0u) {
    if (i < T) {
      face(i, flags);
      return;
    }
  }
  uint j = i - T;
  if (j >= E) return;
  uvec4 e = edges[j];
  vec3 s0 = world_of(e.x), s1 = world_of(e.y);
  bool l0 = lit(e.z);
  bool has1 = e.w != NO_FACE;
  bool l1 = has1 ? lit(e.w) : false;
  // One call of the extrusion for whichever edge this is, so that it is compiled once.
  bool drawn = false, twice = false;
  vec3 a = s0, b = s1;
  bool one_sided = true;
  if (run_has(FLAG_TWO_SIDED)) {
    if ((flags & FLAG_TWO_SIDED) != 0u) {
      one_sided = false;
      if (!l0) a = s1, b = s0;
      drawn = !has1 || l0 != l1;
      twice = has1;
    }
  }
  if (one_sided) {
    if (!has1) {
      drawn = l0;
    } else if (l0 && !l1) {
      drawn = true;
    } else if (l1 && !l0) {
      drawn = true;
      a = s1, b = s0;
    }
  }
  if (drawn) silhouette(a, b, twice);
}
#endif

#ifdef ZUB_ENTRY_cs_allocate
void main() {
  uint i = gl_GlobalInvocationID.x;
  if (i >= pc.count) return;
  uint c = jobs[pc.job + i].target.z;
  uint n = args[4u * c];
  uint base = 0u, capacity = 0u;
  if (n > 0u) {
    uint t = atomicAdd(alloc[0], n);
    if (t + n <= alloc[1]) {
      base = t;
      capacity = n;
    } else {
      atomicAdd(alloc[2], 1u);
    }
  }
  alloc[4u + 4u * c] = capacity;
  alloc[4u + 4u * c + 1u] = base;
  alloc[4u + 4u * c + 2u] = n;
  args[4u * c] = 0u;
  args[4u * c + 2u] = base;
}
#endif
)";

// Holds the graphics stages: the stencil volumes, the full-screen mask pass and the debug views.
// Each "//! entry" line names a stage whose main sits in the block guarded by the matching
// ZUB_ENTRY_ macro, and the host picks stages by these names, so a rename must reach all three
// places. The push block is 64 + 16 = 80 bytes and must match the range in the pipeline layout.
// Positions are passed through as vec4 because the extrusion stores points at infinity with w = 0,
// and forcing w to 1 would pull them back to finite places.
constexpr std::string_view volume = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
//! entry vertex vs_volume
//! entry vertex vs_full
//! entry fragment fs_mask
//! entry vertex vs_debug
//! entry fragment fs_debug
//! entry vertex vs_debug_volume
//! entry fragment fs_debug_volume
//! entry fragment fs_debug_stencil

layout(push_constant) uniform Push {
  mat4 view_proj;
  vec4 color;
} pc;

#ifdef ZUB_ENTRY_vs_volume
layout(location = 0) in vec4 position;
void main() { gl_Position = pc.view_proj * position; }
#endif

#ifdef ZUB_ENTRY_vs_full
void main() {
  float u = float((gl_VertexIndex << 1) & 2);
  float v = float(gl_VertexIndex & 2);
  gl_Position = vec4(2.0 * u - 1.0, 2.0 * v - 1.0, 0.5, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_mask
layout(location = 0) out vec4 out_color;
void main() { out_color = pc.color; }
#endif

#ifdef ZUB_ENTRY_vs_debug
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 color;
layout(location = 0) out vec4 v_color;
void main() {
  gl_Position = pc.view_proj * position;
  v_color = color;
}
#endif

#ifdef ZUB_ENTRY_fs_debug
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() { out_color = v_color; }
#endif

#ifdef ZUB_ENTRY_vs_debug_volume
layout(location = 0) in vec4 position;
layout(location = 0) out vec4 v_color;
void main() {
  gl_Position = pc.view_proj * position;
  v_color = pc.color;
}
#endif

#ifdef ZUB_ENTRY_fs_debug_volume
layout(location = 0) in vec4 v_color;
layout(location = 0) out vec4 out_color;
void main() {
  vec3 tint = gl_FrontFacing ? vec3(1.0, 0.55, 0.3) : vec3(0.3, 0.55, 1.0);
  out_color = vec4((v_color.rgb + tint) * 0.5, v_color.a);
}
#endif

#ifdef ZUB_ENTRY_fs_debug_stencil
layout(set = 0, binding = 0) uniform texture2D shadow_mask;
layout(location = 0) out vec4 out_color;
void main() {
  ivec2 size = textureSize(shadow_mask, 0);
  ivec2 p = clamp(ivec2(gl_FragCoord.xy), ivec2(0), size - 1);
  float shadow = 1.0 - dot(texelFetch(shadow_mask, p, 0), pc.color);
  out_color = vec4(1.0, 0.15, 0.25, shadow * 0.55);
}
#endif
)";

}  // namespace

// The view points into a string literal, so it stays valid for the whole run and nobody has to
// free it. GLSL wants #version ahead of other code, which is why the literal opens with it
// directly after the parenthesis.
std::string_view extrusion_shader_source() { return extrusion; }
// One source serves several pipelines, which differ in the entry names they ask for.
std::string_view volume_shader_source() { return volume; }

}  // namespace zub::shadow
