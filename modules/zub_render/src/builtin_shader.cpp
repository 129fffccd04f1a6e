// The built-in scene shader: every mesh, terrain, grass, water, sprite, grid,
// backdrop and depth-only draw of the renderer comes from this one text.
#include "builtin_shader.hpp"

namespace zub::render {

namespace {

// The same text serves every entry: a ZUB_ENTRY_ macro picks one main and the varyings that go
// with it, so a new stage has to join those #if lists. Frame must match the CPU record byte for
// byte: in std140 it is 64 + 4 x 16 + 64 + 8 x 64 + 64 + 7 x 16 = 880 bytes, the value of
// frame_record_size. The mesh entries pack two meanings into extra: x above 0.5 mirrors u while x
// below 0 keeps back faces, and y above 0.5 mirrors v while a negative y is an alpha cutoff, so
// -0.5 discards alpha under 0.5.
constexpr std::string_view source = R"glsl(// Colours arrive in linear space and the colour targets are sRGB formats: every colour below is linear, and the conversion to sRGB happens when a target is written.
#version 460
/* RAY_QUERY_ENABLE */

//! entry vertex vs_mesh
//! entry vertex vs_instanced
//! entry vertex vs_water
//! entry vertex vs_water_instanced
//! entry vertex vs_terrain_grass
//! entry vertex vs_terrain
//! entry vertex vs_full
//! entry vertex vs_depth_mesh
//! entry vertex vs_depth_instanced
//! entry fragment fs_mesh
//! entry fragment fs_sprite
//! entry fragment fs_water
//! entry fragment fs_grid
//! entry fragment fs_backdrop
//! entry fragment fs_terrain
//! entry fragment fs_shadow_mesh
//! entry fragment fs_shadow_terrain
//! entry fragment fs_volume_prepass
//! entry fragment fs_volume_prepass_terrain

struct ExtraLight {
  vec4 position_range;
  vec4 direction_outer;
  vec4 color_kind;
  vec4 shadow_params;
};

layout(set = 0, binding = 0, std140) uniform Frame {
  mat4 view_proj;
  vec4 camera_pos;
  vec4 light_dir;
  vec4 light_color;
  vec4 params;
  mat4 inv_view_proj;
  ExtraLight lights[8];
  mat4 shadow_view_proj;
  vec4 sky_top;
  vec4 sky_horizon;
  vec4 sky_bottom;
  vec4 sky_sun;
  vec4 ray_flags;
  vec4 volumetric_flags;
  vec4 volume;
} frame;
layout(set = 0, binding = 1) uniform texture2D shadow_depth;
/* RAY_QUERY_TLAS */

layout(set = 1, binding = 0) uniform texture2D tex;
layout(set = 1, binding = 1) uniform sampler samp;

layout(set = 2, binding = 0) uniform texture2DMS shore_depth;
layout(set = 2, binding = 1) uniform texture2D water_radiance;

layout(set = 3, binding = 0, std430) readonly buffer GrassHeights { float grass_heights[]; };

layout(push_constant, std430) uniform Push {
  mat4 model;
  vec4 color;
  vec4 extra;
  vec4 surface;
  vec4 emission;
} pc;

// Set per pipeline from what the frame's uniforms reach (shade_needs): a device may run
// every side of a branch, so work the frame's lights cannot reach is left out.
layout(constant_id = 0) const bool SHADE_SHADOWS = true;
layout(constant_id = 1) const bool SHADE_EXTRA_LIGHTS = true;

const vec3 ACCENT = vec3(0.533, 0.396, 1.0);
ivec2 shadow_pixel = ivec2(-1, -1);

// ---- stage interfaces ----

#if defined(ZUB_ENTRY_vs_mesh) || defined(ZUB_ENTRY_vs_instanced) || defined(ZUB_ENTRY_vs_terrain) || \
    defined(ZUB_ENTRY_vs_depth_mesh) || defined(ZUB_ENTRY_vs_depth_instanced)
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
#endif
#if defined(ZUB_ENTRY_vs_terrain)
layout(location = 3) in vec3 color;
#endif
#if defined(ZUB_ENTRY_vs_instanced) || defined(ZUB_ENTRY_vs_water_instanced) || defined(ZUB_ENTRY_vs_depth_instanced)
layout(location = 3) in vec4 m0;
layout(location = 4) in vec4 m1;
layout(location = 5) in vec4 m2;
layout(location = 6) in vec4 m3;
layout(location = 7) in vec4 i_color;
layout(location = 8) in vec4 i_extra;
layout(location = 9) in vec4 i_surface;
layout(location = 10) in vec4 i_emission;
#endif

#if defined(ZUB_ENTRY_vs_mesh) || defined(ZUB_ENTRY_vs_instanced) || defined(ZUB_ENTRY_vs_water) || \
    defined(ZUB_ENTRY_vs_water_instanced) || defined(ZUB_ENTRY_vs_terrain_grass)
#define VOUT out
#elif defined(ZUB_ENTRY_fs_mesh) || defined(ZUB_ENTRY_fs_sprite) || defined(ZUB_ENTRY_fs_water) || \
    defined(ZUB_ENTRY_fs_grid) || defined(ZUB_ENTRY_fs_shadow_mesh) || defined(ZUB_ENTRY_fs_volume_prepass)
#define VOUT in
#endif
#ifdef VOUT
layout(location = 0) VOUT vec3 v_world;
layout(location = 1) VOUT vec3 v_normal;
layout(location = 2) VOUT vec2 v_uv;
layout(location = 3) flat VOUT vec4 v_color;
layout(location = 4) flat VOUT vec4 v_extra;
layout(location = 5) flat VOUT vec4 v_surface;
layout(location = 6) flat VOUT vec4 v_emission;
// -1 where the model's matrix mirrors (a negative determinant turns its faces over).
layout(location = 7) flat VOUT float v_facing;
#endif

#if defined(ZUB_ENTRY_vs_terrain)
#define TOUT out
#elif defined(ZUB_ENTRY_fs_terrain) || defined(ZUB_ENTRY_fs_shadow_terrain) || \
    defined(ZUB_ENTRY_fs_volume_prepass_terrain)
// The depth-only terrain fragments read nothing, but take the terrain varyings so that
// the stage interfaces match.
#define TOUT in
#endif
#ifdef TOUT
layout(location = 0) TOUT vec3 t_world;
layout(location = 1) TOUT vec3 t_normal;
layout(location = 2) TOUT vec3 t_color;
#endif

#if defined(ZUB_ENTRY_vs_full)
#define FOUT out
#elif defined(ZUB_ENTRY_fs_backdrop)
#define FOUT in
#endif
#ifdef FOUT
layout(location = 0) FOUT vec2 f_uv;
#endif

#ifdef ZUB_STAGE_FRAGMENT
layout(location = 0) out vec4 out_color;
#endif

// ---- shared functions ----

// The shore depth is multisampled unless the renderer draws single-sampled; both
// forms are spelled out so the declaration alone decides.
#define ZUB_MS(t) t##MS
float shore_load(ZUB_MS(texture2D) t, ivec2 p) { return texelFetch(sampler2DMS(t, samp), p, 0).r; }
float shore_load(texture2D t, ivec2 p) { return texelFetch(sampler2D(t, samp), p, 0).r; }
ivec2 shore_size(ZUB_MS(texture2D) t) { return textureSize(sampler2DMS(t, samp)); }
ivec2 shore_size(texture2D t) { return textureSize(sampler2D(t, samp), 0); }

// (height, slope x, slope z) of three summed waves.
vec3 water_wave(vec2 p, float t) {
  const vec2 directions[3] = vec2[3](vec2(0.94, 0.34), vec2(0.53, 0.85), vec2(0.99, -0.14));
  const float frequencies[3] = float[3](0.49, 0.82, 1.13);
  const float speeds[3] = float[3](-0.85, -0.57, -1.06);
  const float weights[3] = float[3](0.62, 0.27, 0.11);
  vec3 r = vec3(0.0);
  for (int n = 0; n < 3; ++n) {
    float phase = dot(p, directions[n]) * frequencies[n] + t * speeds[n];
    r.x += weights[n] * sin(phase);
    r.yz += weights[n] * frequencies[n] * cos(phase) * directions[n];
  }
  return r;
}

/* VOLUME_MASK_DECL */
float volume_mask(float channel) {
  /* VOLUME_MASK_BODY */ return 1.0;
}

bool uses_volume(float channel) { return frame.volume.x > 0.5 && channel >= 0.0; }

float volume_visibility(float channel, float light_layers, float receiver_layers, float n_dot_l) {
  uint receiver = uint(max(receiver_layers, 0.0));
  uint light = uint(max(light_layers, 0.0));
  if ((receiver & light) == 0u) return 1.0;
  float shadow = 1.0 - volume_mask(channel);
  // The fade over the first 0.3 of n.l hides the saw-tooth that flat-faceted
  // volumes leave near a curved caster's own terminator.
  return 1.0 - shadow * smoothstep(0.0, 0.3, n_dot_l);
}

float ray_visibility(vec3 world, vec3 n, vec3 direction, float max_distance, float bias) {
  /* RAY_QUERY_BODY */ return 1.0;
}

float shadow_visibility(vec3 world, vec3 n, vec3 l, float light, bool cast_ray, float max_distance, float bias,
                        float strength) {
  if (cast_ray && frame.ray_flags.y > 0.5) {
    float v = ray_visibility(world, n, l, max_distance, bias);
    return max(1.0 - (1.0 - v) * strength, 0.0);
  }
  if (frame.light_dir.w != light) return 1.0;
  ivec2 size = textureSize(sampler2D(shadow_depth, samp), 0);
  // The filter compares with texels up to two apart (diagonally), over which a face turned
  // from the light climbs by the texel's size times tan(angle): the point moves out along
  // its normal by that size times sin(angle) on top of the fixed offset, so a lit face
  // stays in front of its own stored depth. A texel's size in the world is read from the
  // light's matrix at the point (1 / (size x |row 0|) per unit of w).
  mat4 m = frame.shadow_view_proj;
  float w = abs(dot(vec4(m[0][3], m[1][3], m[2][3], m[3][3]), vec4(world, 1.0)));
  float texel_size = 2.0 * w / (float(size.x) * max(length(vec3(m[0][0], m[1][0], m[2][0])), 1e-12));
  float facing = clamp(dot(n, l), 0.0, 1.0);
  float offset = 0.035 + 2.2 * texel_size * sqrt(1.0 - facing * facing);
  vec4 clip = m * vec4(world + n * offset, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec3 p = clip.xyz / clip.w;
  vec2 uv = p.xy * 0.5 + 0.5;
  if (uv.x <= 0.0 || uv.y <= 0.0 || uv.x >= 1.0 || uv.y >= 1.0 || p.z <= 0.0 || p.z >= 1.0) return 1.0;
  ivec2 texel = ivec2(uv * vec2(size));
  float map_bias = 0.00035 + 0.0005 * (1.0 - max(dot(n, l), 0.0));
  float count = 0.0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      ivec2 t = clamp(texel + ivec2(dx, dy), ivec2(0), size - 1);
      float stored = texelFetch(sampler2D(shadow_depth, samp), t, 0).r;
      if (p.z <= stored + map_bias) count += 1.0;
    }
  }
  return count / 9.0;
}

vec3 direct_light(vec3 base, vec3 n, vec3 v, vec3 l, vec4 surface) {
  float diffuse = max(dot(n, l), 0.0);
  vec3 h = (l + v) / max(length(l + v), 0.0001);
  if (surface.z > 0.5) {
    float roughness = clamp(surface.x, 0.0, 1.0);
    float metallic = clamp(surface.y, 0.0, 1.0);
    float highlight = pow(max(dot(n, h), 0.0), mix(128.0, 2.0, roughness));
    vec3 reflectance = mix(vec3(0.04), base, metallic);
    return base * (1.0 - metallic) * diffuse + highlight * reflectance;
  }
  return base * diffuse + vec3(pow(max(dot(n, h), 0.0), 64.0) * 0.4);
}

vec3 shade(vec3 base, vec3 normal, vec3 world, vec4 extra, vec4 surface, vec4 emission) {
  if (frame.params.x < 0.5 || extra.w > 0.5) return base;
  vec3 n = normalize(normal);
  vec3 l = normalize(-frame.light_dir.xyz);
  vec3 v = normalize(frame.camera_pos.xyz - world);
  vec3 ambient = mix(vec3(0.035, 0.03, 0.05), vec3(0.20, 0.17, 0.30), n.y * 0.5 + 0.5);
  vec3 rim = pow(1.0 - max(dot(n, v), 0.0), 3.0) * 0.35 * ACCENT;
  vec3 colour = base * ambient + (surface.z > 0.5 ? emission.rgb : rim);

  float visibility = 1.0;
  if (SHADE_SHADOWS)
    visibility = uses_volume(frame.volume.y)
                     ? volume_visibility(frame.volume.y, frame.volume.z, surface.w, dot(n, l))
                     : shadow_visibility(world, n, l, 1.0, frame.ray_flags.x > 0.5, 10000.0, frame.ray_flags.z,
                                         frame.ray_flags.w);
  colour += direct_light(base, n, v, l, surface) * frame.light_color.rgb * visibility;

  for (int i = 0; SHADE_EXTRA_LIGHTS && i < 8; ++i) {
    ExtraLight e = frame.lights[i];
    float kind = floor(e.color_kind.w);
    if (kind < 0.5) break;
    bool cast_ray = fract(e.color_kind.w) > 0.25;
    vec3 ray = -e.direction_outer.xyz;
    float power = 1.0;
    float max_distance = 10000.0;
    if (kind > 1.5) {
      vec3 delta = e.position_range.xyz - world;
      float dist = length(delta);
      ray = delta / max(dist, 0.0001);
      max_distance = max(dist - 0.05, 0.01);
      float f = dist / e.position_range.w;
      float q = max(1.0 - f * f, 0.0);
      power = q * q;
      if (kind > 2.5) {
        float outer = e.direction_outer.w;
        power *= smoothstep(outer, mix(outer, 1.0, 0.35), dot(-ray, e.direction_outer.xyz));
      }
    }
    float vis = 1.0;
    if (SHADE_SHADOWS)
      vis = uses_volume(e.shadow_params.z)
                ? volume_visibility(e.shadow_params.z, e.shadow_params.w, surface.w, dot(n, ray))
                : shadow_visibility(world, n, ray, float(i + 2), cast_ray, max_distance, e.shadow_params.x,
                                    e.shadow_params.y);
    colour += direct_light(base, n, v, ray, surface) * e.color_kind.rgb * power * vis;
  }
  return colour;
}

vec3 srgb_to_linear(vec3 c) { return pow(c, vec3(2.2)); }

float hash21(vec2 p) { return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453); }

// ---- vertex stages ----

#if defined(ZUB_ENTRY_vs_mesh) || defined(ZUB_ENTRY_vs_instanced)
void mesh_vertex(mat4 model, vec4 colour, vec4 extra, vec4 surface, vec4 emission) {
  vec4 w = model * vec4(pos, 1.0);
  gl_Position = frame.view_proj * w;
  v_world = w.xyz;
  v_normal = (model * vec4(normal, 0.0)).xyz;
  vec2 t = uv;
  if (extra.x > 0.5) t.x = 1.0 - t.x;
  if (extra.y > 0.5) t.y = 1.0 - t.y;
  v_uv = t;
  v_color = colour;
  v_extra = extra;
  v_surface = surface;
  v_emission = emission;
  v_facing = determinant(mat3(model)) < 0.0 ? -1.0 : 1.0;
}
#endif

#ifdef ZUB_ENTRY_vs_mesh
void main() { mesh_vertex(pc.model, pc.color, pc.extra, pc.surface, pc.emission); }
#endif

// Depth alone (no fragment stage follows): the position as mesh_vertex computes it,
// so the depth is the same, without the varyings.
#if defined(ZUB_ENTRY_vs_depth_mesh) || defined(ZUB_ENTRY_vs_depth_instanced)
void depth_vertex(mat4 model) {
  vec4 w = model * vec4(pos, 1.0);
  gl_Position = frame.view_proj * w;
}
#endif

#ifdef ZUB_ENTRY_vs_depth_mesh
void main() { depth_vertex(pc.model); }
#endif

#ifdef ZUB_ENTRY_vs_depth_instanced
void main() { depth_vertex(mat4(m0, m1, m2, m3)); }
#endif

#ifdef ZUB_ENTRY_vs_instanced
void main() { mesh_vertex(mat4(m0, m1, m2, m3), i_color, i_extra, i_surface, i_emission); }
#endif

#if defined(ZUB_ENTRY_vs_water) || defined(ZUB_ENTRY_vs_water_instanced)
// A 48 x 48 grid of cells, two triangles each, over a unit square in the object's XZ plane.
void water_vertex(uint index, mat4 model, vec4 colour, vec4 surface, vec4 emission) {
  const float corner_x[6] = float[6](0.0, 1.0, 1.0, 0.0, 1.0, 0.0);
  const float corner_z[6] = float[6](1.0, 1.0, 0.0, 1.0, 0.0, 0.0);
  uint cell = index / 6u;
  uint corner = index % 6u;
  vec2 grid_uv = (vec2(float(cell % 48u), float(cell / 48u)) + vec2(corner_x[corner], corner_z[corner])) / 48.0;
  vec3 base = (model * vec4(grid_uv.x - 0.5, 0.0, grid_uv.y - 0.5, 1.0)).xyz;
  vec3 up = normalize(model[1].xyz);
  float time = frame.params.y * surface.y;
  float height = water_wave(base.xz, time).x * surface.x;
  vec3 world = base + up * height;
  gl_Position = frame.view_proj * vec4(world, 1.0);
  v_world = world;
  v_normal = up;
  v_uv = grid_uv;
  v_color = colour;
  v_extra = vec4(up, height);
  v_surface = surface;
  v_emission = emission;
  v_facing = 1.0;
}
#endif

#ifdef ZUB_ENTRY_vs_water
void main() { water_vertex(uint(gl_VertexIndex), pc.model, pc.color, pc.surface, pc.emission); }
#endif

#ifdef ZUB_ENTRY_vs_water_instanced
void main() { water_vertex(uint(gl_VertexIndex), mat4(m0, m1, m2, m3), i_color, i_surface, i_emission); }
#endif

#ifdef ZUB_ENTRY_vs_terrain_grass
// One instance per blade; a blade is crossed cards of four segments each.
void main() {
  int columns = int(pc.extra.x);
  int rows = int(pc.extra.y);
  float size = pc.extra.z;
  int resolution = int(pc.extra.w);
  int instance = gl_InstanceIndex;
  int col = instance % columns;
  int row = instance / columns;
  float seed = float(instance);
  vec2 jitter = vec2(fract(sin(seed * 12.9898 + 1.0) * 43758.5453), fract(sin(seed * 78.233 + 2.0) * 12345.6789));

  vec2 grid = (vec2(col, row) + 0.25 + jitter * 0.5) / vec2(columns, rows);
  vec2 cell = grid * float(resolution - 1);
  int ix = min(int(cell.x), resolution - 2);
  int iz = min(int(cell.y), resolution - 2);
  float fu = cell.x - float(ix);
  float fv = cell.y - float(iz);
  float h00 = grass_heights[iz * resolution + ix];
  float h10 = grass_heights[iz * resolution + ix + 1];
  float h01 = grass_heights[(iz + 1) * resolution + ix];
  float h11 = grass_heights[(iz + 1) * resolution + ix + 1];
  float height, dx, dz;
  if (fu + fv <= 1.0) {
    height = h00 + (h10 - h00) * fu + (h01 - h00) * fv;
    dx = h10 - h00;
    dz = h01 - h00;
  } else {
    height = h11 + (h01 - h11) * (1.0 - fu) + (h10 - h11) * (1.0 - fv);
    dx = h11 - h01;
    dz = h11 - h10;
  }

  mat4 model = pc.model;
  float cell_size = size / float(resolution - 1);
  vec3 root = (model * vec4((grid.x - 0.5) * size, height, (grid.y - 0.5) * size, 1.0)).xyz;
  vec3 tangent_x = (model * vec4(cell_size, dx, 0.0, 0.0)).xyz;
  vec3 tangent_z = (model * vec4(0.0, dz, cell_size, 0.0)).xyz;
  float s = sign(dot(cross(model[0].xyz, model[1].xyz), model[2].xyz));
  vec3 up = normalize(cross(tangent_z, tangent_x) * s);
  vec3 base_right = normalize(tangent_x);
  vec3 base_forward = normalize(cross(base_right, up));

  const float corner_x[6] = float[6](-0.5, 0.5, 0.5, -0.5, 0.5, -0.5);
  const float corner_y[6] = float[6](0.0, 0.0, 1.0, 0.0, 1.0, 1.0);
  int index = gl_VertexIndex;
  int card = index / 24;
  int segment = (index % 24) / 6;
  int corner = index % 6;
  float angle = jitter.x * 6.2831853 + float(card) * 1.04719755;
  vec3 right = base_right * cos(angle) + base_forward * sin(angle);
  float y = (float(segment) + corner_y[corner]) * 0.25;

  float blade = pc.surface.x * 1.1;
  float t = frame.params.y;
  float gust = sin(t * 1.4 + dot(root.xz, vec2(1.3, 0.9)));
  float crosswind = sin(t * 1.1 + dot(root.xz, vec2(-0.6, 1.1)) + 1.2);
  float heading = t * 0.35 + 0.7 * sin(t * 0.23);
  vec3 wind = base_right * cos(heading) + base_forward * sin(heading);
  vec3 across = base_forward * cos(heading) - base_right * sin(heading);
  vec3 bend = (wind * (0.10 + 0.157 * gust) + across * (0.12 * crosswind)) * clamp(pc.surface.x, 0.1, 3.0);

  vec3 world = root + right * corner_x[corner] + (up * y + bend * y * y) * blade;
  gl_Position = frame.view_proj * vec4(world, 1.0);
  v_world = world;
  v_normal = normalize(cross(right, up + 2.0 * y * bend));
  v_uv = vec2(corner_x[corner] + 0.5, 1.0 - y);
  v_color = pc.color;
  v_extra = pc.extra;
  v_surface = pc.surface;
  v_emission = pc.emission;
  v_facing = 1.0;
}
#endif

#ifdef ZUB_ENTRY_vs_terrain
void main() {
  vec4 w = pc.model * vec4(pos, 1.0);
  gl_Position = frame.view_proj * w;
  t_world = w.xyz;
  t_normal = (pc.model * vec4(normal, 0.0)).xyz;
  t_color = color;
}
#endif

#ifdef ZUB_ENTRY_vs_full
// A full-screen triangle on the far plane.
void main() {
  f_uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
  gl_Position = vec4(f_uv * 2.0 - 1.0, 1.0, 1.0);
}
#endif

// ---- fragment stages ----

#ifdef ZUB_ENTRY_fs_mesh
void main() {
  const bool front = gl_FrontFacing != (v_facing < 0.0);
  if (!front && !(v_extra.x < 0.0)) discard;
  vec4 t = texture(sampler2D(tex, samp), v_uv) * v_color;
  if (t.a < -v_extra.y) discard;
  vec3 n = front ? v_normal : -v_normal;
  shadow_pixel = ivec2(gl_FragCoord.xy);
  vec3 c = shade(t.rgb, n, v_world, v_extra, v_surface, v_emission);
  if (v_extra.z > 0.5) {
    vec3 v = normalize(frame.camera_pos.xyz - v_world);
    float f = pow(1.0 - abs(dot(normalize(v_normal), v)), 2.0);
    c = mix(c, ACCENT, 0.2 + 0.6 * f);
  }
  out_color = vec4(c, t.a);
}
#endif

#ifdef ZUB_ENTRY_fs_sprite
void main() {
  vec4 t = texture(sampler2D(tex, samp), v_uv) * v_color;
  if (v_surface.x > 0.5) {
    float d = length(v_uv - vec2(0.5)) * 2.0;
    t.a *= 1.0 - smoothstep(0.55, 1.0, d);
  }
  if (t.a < 0.004) discard;
  vec3 c = t.rgb + v_emission.rgb;
  if (frame.volumetric_flags.x > 0.5) {
    vec3 light_ray = normalize(-frame.light_dir.xyz);
    bool cast_ray = frame.ray_flags.x > 0.5;
    float shadow;
    if (v_surface.y > 0.5) {
      float radius = length(pc.model[0].xyz) * 0.5;
      int samples = int(clamp(v_surface.z, 1.0, 16.0));
      float softness = clamp(v_surface.w, 0.0, 3.0);
      float sum = 0.0;
      for (int j = 0; j < 16; ++j) {
        if (j >= samples) break;
        float s = samples == 1 ? 0.5 : float(j) / float(samples - 1);
        float offset = (s - 0.5) * radius * 2.0 * softness;
        sum += shadow_visibility(v_world + light_ray * offset, normalize(v_normal), light_ray, 1.0, cast_ray, 10000.0,
                                 frame.ray_flags.z, frame.volumetric_flags.y);
      }
      shadow = sum / float(samples);
    } else {
      shadow = shadow_visibility(v_world, normalize(v_normal), light_ray, 1.0, cast_ray, 10000.0, frame.ray_flags.z,
                                 frame.volumetric_flags.y);
    }
    c *= shadow;
  }
  if (v_extra.z > 0.5) c = mix(c, ACCENT, 0.35);
  out_color = vec4(c, t.a);
}
#endif

#ifdef ZUB_ENTRY_fs_water
void main() {
  vec3 up = normalize(v_extra.xyz);
  vec3 base = v_world - up * v_extra.w;
  float time = frame.params.y * v_surface.y;
  vec2 slope = water_wave(base.xz, time).yz * v_surface.x;
  vec3 gradient = vec3(slope.x, 0.0, slope.y);
  vec3 normal = normalize(up - 0.65 * (gradient - up * dot(up, gradient)));
  vec3 view = normalize(frame.camera_pos.xyz - v_world);
  vec3 light = normalize(-frame.light_dir.xyz);
  float fresnel = pow(1.0 - clamp(abs(dot(normal, view)), 0.0, 1.0), 4.0);
  vec3 colour = mix(vec3(0.018, 0.16, 0.23), vec3(0.24, 0.45, 0.58), fresnel * 0.6);

  vec3 h = (light + view) / max(length(light + view), 0.0001);
  colour += frame.light_color.rgb * pow(max(dot(normal, h), 0.0), 72.0) * 0.18;

  // Two moving interference fields, so the raster path has the same motion without extra passes.
  vec2 q = base.xz * 1.7 + vec2(time * 0.23, -time * 0.17);
  float c0 = sin(dot(q, vec2(1.0, 1.37)) + sin(time * 0.8));
  float c1 = sin(dot(q.yx, vec2(1.71, 0.83)) - time * 0.6);
  float caustic = pow(clamp(0.5 + 0.5 * c0 * c1, 0.0, 1.0), 3.0);
  colour += frame.light_color.rgb * caustic * 0.06 * max(dot(normal, light), 0.0);

  ivec2 size = shore_size(shore_depth);
  ivec2 pixel = clamp(ivec2(gl_FragCoord.xy), ivec2(0), size - 1);
  if (v_emission.a > 0.5) {
    ivec2 radiance_size = textureSize(sampler2D(water_radiance, samp), 0);
    ivec2 texel = clamp(ivec2(gl_FragCoord.xy * vec2(radiance_size) / vec2(size)), ivec2(0), radiance_size - 1);
    colour = mix(colour, texelFetch(sampler2D(water_radiance, samp), texel, 0).rgb, fresnel);
  }

  float d = shore_load(shore_depth, pixel);
  if (d < 0.999999 && d >= gl_FragCoord.z && v_surface.z > 0.0 && v_surface.w > 0.0) {
    vec2 ndc = gl_FragCoord.xy / vec2(size) * 2.0 - 1.0;
    vec4 scene = frame.inv_view_proj * vec4(ndc, d, 1.0);
    // Measured along the water normal, so waves do not turn deep geometry into bands of foam.
    float depth = max(dot(v_world - scene.xyz / scene.w, up), 0.0);
    float shallow = 1.0 - smoothstep(0.0, v_surface.z, depth);
    float foam = 1.0 - smoothstep(0.0, v_surface.z * 0.20, depth);
    colour = mix(colour, vec3(0.09, 0.48, 0.43), shallow * 0.22 * v_surface.w);
    colour = mix(colour, v_emission.rgb, foam * 0.78 * v_surface.w);
  }
  float a = v_color.a;
  out_color = vec4(colour, clamp(a + fresnel * (1.0 - a) * 0.35, 0.0, 1.0));
}
#endif

#ifdef ZUB_ENTRY_fs_grid
float grid_line(vec2 p, float size) {
  vec2 c = p / size;
  vec2 d = max(fwidth(c), vec2(1e-5));
  vec2 g = abs(fract(c - 0.5) - 0.5) / d;
  return 1.0 - min(min(g.x, g.y), 1.0);
}

void main() {
  bool xy_plane = frame.params.z > 0.5;
  vec2 p = xy_plane ? v_world.xy : v_world.xz;
  float minor = grid_line(p, 1.0);
  float major = grid_line(p, 10.0);
  float fade = xy_plane ? 1.0
                        : 1.0 - smoothstep(frame.params.w * 0.25, frame.params.w,
                                           distance(v_world, frame.camera_pos.xyz));
  vec2 w = fwidth(p) * 1.5;
  float axis = max(1.0 - smoothstep(0.0, w.x, abs(p.x)), 1.0 - smoothstep(0.0, w.y, abs(p.y)));
  float alpha = max(max(minor * 0.16, major * 0.32), axis * 0.5) * fade;
  out_color = vec4(mix(vec3(0.30, 0.22, 0.55), ACCENT, axis), alpha);
}
#endif

#ifdef ZUB_ENTRY_fs_backdrop
void main() {
  vec2 uv = f_uv;
  if (frame.sky_top.w > 0.5) {
    vec4 q = frame.inv_view_proj * vec4(uv * 2.0 - 1.0, 1.0, 1.0);
    vec3 ray = normalize(q.xyz / max(q.w, 0.0001) - frame.camera_pos.xyz);
    float up = clamp(ray.y * 0.5 + 0.5, 0.0, 1.0);
    vec3 colour = mix(frame.sky_bottom.rgb, frame.sky_horizon.rgb, smoothstep(0.0, 0.48, up));
    colour = mix(colour, frame.sky_top.rgb, smoothstep(0.48, 1.0, up));
    if (frame.sky_sun.w < 1.5)
      colour += pow(max(dot(ray, normalize(frame.sky_sun.xyz)), 0.0), 900.0) * vec3(1.0, 0.82, 0.55) * 2.0;
    if (frame.sky_horizon.w > 0.0 && frame.sky_sun.w > 0.5) {
      float h = hash21(floor((uv + vec2(frame.params.y * 0.00001, 0.0)) * 900.0));
      colour += step(0.9975, h) * frame.sky_horizon.w * vec3(0.8, 0.9, 1.0);
    }
    out_color = vec4(colour * frame.sky_bottom.w, 1.0);
    return;
  }
  // The editor backdrop: an elliptical radial gradient.
  vec2 centre = vec2(0.5, 0.43);
  vec2 radii = vec2(0.5, 0.57) * 1.41421;
  float t = length((uv - centre) / radii);
  vec3 colour = mix(vec3(64.0, 52.0, 91.0) / 255.0, vec3(32.0, 27.0, 48.0) / 255.0, smoothstep(0.0, 0.5, t));
  colour = mix(colour, vec3(21.0, 20.0, 32.0) / 255.0, smoothstep(0.5, 0.89, t));
  out_color = vec4(srgb_to_linear(colour), 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_terrain
void main() {
  shadow_pixel = ivec2(gl_FragCoord.xy);
  vec3 c = shade(t_color * pc.color.rgb, t_normal, t_world, pc.extra, pc.surface, pc.emission);
  if (pc.extra.z > 0.5) c = mix(c, ACCENT, 0.12);
  out_color = vec4(c, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_shadow_mesh
void main() {
  // Only a cutoff above 0 or a negative colour alpha can discard; only then is the texel read.
  if (-v_extra.y > 0.0 || v_color.a < 0.0) {
    float alpha = texture(sampler2D(tex, samp), v_uv).a * v_color.a;
    if (alpha < -v_extra.y) discard;
  }
  out_color = vec4(0.0);
}
#endif

#if defined(ZUB_ENTRY_fs_shadow_terrain)
void main() { out_color = vec4(0.0); }
#endif

#ifdef ZUB_ENTRY_fs_volume_prepass
void main() {
  if (gl_FrontFacing == (v_facing < 0.0) && !(v_extra.x < 0.0)) discard;
  if (-v_extra.y > 0.0 || v_color.a < 0.0) {
    float alpha = texture(sampler2D(tex, samp), v_uv).a * v_color.a;
    if (alpha < -v_extra.y) discard;
  }
  out_color = vec4(1.0);
}
#endif

#if defined(ZUB_ENTRY_fs_volume_prepass_terrain)
void main() { out_color = vec4(1.0); }
#endif
)glsl";

// Unlocks rayQueryEXT and accelerationStructureEXT, which the two snippets below use. With
// "require", a compiler that lacks the extension rejects the shader, so the directive is put in
// only for renderers that trace shadow rays and not written into the source itself.
constexpr std::string_view ray_query_enable = "#extension GL_EXT_ray_query : require";
// Follows the frame uniforms at binding 0 and the shadow depth at binding 1 of set 0. The binding
// number has to agree with the frame set layout, which carries the acceleration structure only
// when the renderer's ray_query is on. ray_query_body refers to the variable by this name.
constexpr std::string_view ray_query_tlas = "layout(set = 0, binding = 2) uniform accelerationStructureEXT scene_tlas;";
// Becomes the body of ray_visibility, so it may use that function's parameters. The start moves
// out along the normal by bias and hits nearer than bias are ignored, which keeps a surface from
// shadowing itself. The loop confirms no candidates, so only geometry the traversal commits by
// itself, opaque triangles, blocks light. The result is 0 or 1, and shadow_visibility softens it
// by strength: blocked with strength 0.6 gives 1 - 1 x 0.6 = 0.4. For lights with a position,
// shade ends the ray 0.05 short of the light, so a light 3 units away is tested over 2.95.
constexpr std::string_view ray_query_body = R"(rayQueryEXT query;
  rayQueryInitializeEXT(query, scene_tlas, gl_RayFlagsNoneEXT, 0xFFu, world + n * bias, bias, direction, max_distance);
  while (rayQueryProceedEXT(query)) {}
  return rayQueryGetIntersectionTypeEXT(query, true) != gl_RayQueryCommittedIntersectionNoneEXT ? 0.0 : 1.0;)";
// Joins the shore depth (binding 0) and the water radiance (binding 1) in set 2. The mask is a
// single-sampled image whatever the sample count of the view, hence the plain texture2D.
// volume_mask_body fetches from it by this name.
constexpr std::string_view volume_mask_decl =
    "layout(set = 2, binding = 2) uniform texture2D volume_mask_texture;";
// Becomes the body of volume_mask. shadow_pixel starts at (-1, -1) and is set by fs_mesh and
// fs_terrain before they call shade; a stage that never sets it gets 1, fully lit, as does a pixel
// past the mask's edge. Texels are matched to target pixels one to one, so the mask needs the
// target's size. Channels 0, 1 and 2 read red, green and blue, anything higher alpha; uses_volume
// has already turned negative channels away. volume_visibility then fades the shadow: a mask of 0
// with n.l at 0.15 gives smoothstep 0.5, hence half the light.
constexpr std::string_view volume_mask_body = R"(ivec2 size = textureSize(sampler2D(volume_mask_texture, samp), 0);
  if (shadow_pixel.x < 0 || shadow_pixel.x >= size.x || shadow_pixel.y >= size.y) return 1.0;
  vec4 mask = texelFetch(sampler2D(volume_mask_texture, samp), shadow_pixel, 0);
  int c = int(channel);
  if (c == 0) return mask.r;
  if (c == 1) return mask.g;
  if (c == 2) return mask.b;
  return mask.a;)";

// Edits the text in place from left to right. A marker that does not occur leaves the text as it
// was and nothing is reported, so the spelling in the shader text and in the calls below has to
// stay identical, spaces included. The marker must not be empty, because an empty one is found at
// every position and the loop would not end. Neither view may point into the text, whose storage
// can move when it grows.
void replace_all(std::string& text, std::string_view marker, std::string_view with) {
  // The search goes on behind the inserted text and not at the match itself, so a replacement that
  // contains its own marker is not replaced again without end. For example, a match of the 11
  // characters "texture2DMS" at 100 becomes the 9 characters "texture2D", and the next search
  // starts at 109, the first character after it. A match at the very end leaves the search
  // starting at the text's length, where find returns npos.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size()))
    text.replace(at, marker.size(), with);
}

}  // namespace

// Hands out the text with its markers still in it: the shore depth is multisampled, and the ray
// and mask functions are the stubs that return 1. The view points at a string literal, so it stays
// valid for the whole run and costs no copy.
std::string_view builtin_shader_source() { return source; }

// Turns the one source into the text for a given renderer by filling its comment markers. There
// are four possible results, since only "one sample or not" and the ray switch matter: 4 and 8
// samples give the same text. Both arguments have to agree with what the pipelines are used with,
// the sample count with the depth image bound as shore depth and ray_query with set 0 having
// binding 2. Picking an entry is not done here; the ZUB_ENTRY_ blocks are all still in the result.
std::string specialise_builtin_shader(uint32_t sample_count, bool ray_query) {
  // Works on a copy, because the source is a constant that each later call starts from again.
  std::string text(source);
  // A single-sampled image may not be bound to a multisampled declaration, so the type of
  // shore_depth has to change with the sample count. That declaration is the one place this search
  // finds: the helper functions spell the type as ZUB_MS(texture2D), which is pasted together only
  // by the preprocessor. Written out in full there, it would be replaced too, and the two
  // overloads of shore_load and of shore_size would become duplicates that do not compile. With
  // the macro, overload resolution picks the right pair from the declaration alone.
  if (sample_count == 1) replace_all(text, "texture2DMS", "texture2D");
  // Both branches deal with the same three markers, so a new ray marker needs a line in each.
  // Compiling the query in does not yet turn it on: shadow_visibility traces only when the light
  // casts rays and frame.ray_flags.y is above 0.5, and otherwise goes on to the shadow map.
  if (ray_query) {
    // The marker stands directly under #version because GLSL wants #extension before any token
    // that is not for the preprocessor. Moved below the first struct, it would no longer be
    // accepted.
    replace_all(text, "/* RAY_QUERY_ENABLE */", ray_query_enable);
    // Lands at global scope ahead of the functions, as GLSL needs a name declared before
    // ray_visibility can use it.
    replace_all(text, "/* RAY_QUERY_TLAS */", ray_query_tlas);
    // The marker includes the stub's return statement, so the query takes the place of the whole
    // body. The comment part is what makes the match unique, since a bare "return 1.0;" also
    // occurs in volume_visibility and shadow_visibility. If the two spellings drift apart, the
    // shader still compiles and ray_visibility keeps returning 1, which shows only as ray-traced
    // shadows that are gone.
    replace_all(text, "/* RAY_QUERY_BODY */ return 1.0;", ray_query_body);
  } else {
    // Leaves an empty line, so this variant asks nothing of a compiler or device without ray
    // queries.
    replace_all(text, "/* RAY_QUERY_ENABLE */", "");
    // Set 0 then ends at binding 1, in step with a frame set layout that has no acceleration
    // structure.
    replace_all(text, "/* RAY_QUERY_TLAS */", "");
    // Keeps the stub, which calls every point lit. In this variant frame.ray_flags.y must not go
    // above 0.5: shadow_visibility would take its ray branch for lights that cast rays, compute 1
    // - (1 - 1) x strength = 1 and return before it reaches the shadow map, so those lights would
    // cast no shadow at all.
    replace_all(text, "/* RAY_QUERY_BODY */ return 1.0;", "return 1.0;");
  }
  // Done for both variants, as the mask is an ordinary texture and needs no ray support. The
  // pipeline layout of a fragment stage that calls shade therefore has to offer set 2, binding 2,
  // even in frames where frame.volume.x is 0 and the mask is never read.
  replace_all(text, "/* VOLUME_MASK_DECL */", volume_mask_decl);
  // The stub's return goes together with its marker here as well; the new body has its own return
  // of 1 for pixels the mask does not cover. Left unmatched, the function would still compile and
  // volume shadows would be missing without an error.
  replace_all(text, "/* VOLUME_MASK_BODY */ return 1.0;", volume_mask_body);
  // Line numbers in a compiler's message count lines of this text, not of the literal above. The
  // mask body is 8 lines in place of 1, so everything after volume_mask sits 7 lines lower, and
  // with ray queries the 4-line query body adds 3 more after ray_visibility, 10 in all. The other
  // replacements keep the line count.
  return text;
}

}  // namespace zub::render
