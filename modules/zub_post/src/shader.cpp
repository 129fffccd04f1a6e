// The post passes as one GLSL source.
#include "zub/post/shader.hpp"

namespace zub::post {

namespace {

// The vertex stage covers the screen with one triangle: indices 0, 1 and 2 give uv (0,0), (2,0)
// and (0,2), so corners (-1,-1), (3,-1) and (-1,3). Passes that need settings per pixel call
// params_at, which starts from post.base and folds in at most 8 object volumes at the world point
// behind the pixel; sky pixels keep the base. Later volumes blend over earlier ones, so array
// order matters. A volume of weight 0.8 and blend distance 2 has influence 0.4 one unit outside
// its surface. std140 derives byte offsets from member order, so the blocks and the code filling
// them must change together.
constexpr std::string_view source = R"(#version 450
#extension GL_EXT_samplerless_texture_functions : require
//! entry vertex vs_post
//! entry fragment fs_ao
//! entry fragment fs_ao_blur
//! entry fragment fs_ao_apply
//! entry fragment fs_dof
//! entry fragment fs_fog
//! entry fragment fs_bloom_prefilter
//! entry fragment fs_bloom_down
//! entry fragment fs_bloom_up
//! entry fragment fs_final
//! entry fragment fs_image

// The sample-count rule rewrites the first name; the second line wins then.
#define texture_depth_multisampled_2d texture2DMS
#undef texture_depth_2d
#define texture_depth_2d texture2D

struct Params {
  vec4 color;
  vec4 exposure;
  vec4 glow;
  vec4 focus;
  vec4 ambient;
  vec4 image;
  vec4 fog;
  vec4 fog_extra;
};
struct Volume {
  mat4 to_local;
  vec4 shape;
  vec4 half_size;
  vec4 modes_a;
  vec4 modes_b;
  Params p;
};
layout(set = 0, binding = 0, std140) uniform PostBlock {
  mat4 view_proj;
  mat4 inv_view_proj;
  vec4 camera_pos;
  vec4 camera_fwd;
  vec4 screen;
  vec4 info;
  Params base;
  Volume objects[8];
  vec4 light_dir;
  vec4 light_color;
  mat4 shadow_view_proj;
  vec4 light_shadow;
} post;
layout(set = 0, binding = 1, std140) uniform PassBlock {
  vec4 dst;
  vec4 a;
} pass_info;
layout(set = 0, binding = 2) uniform sampler samp;
layout(set = 0, binding = 3) uniform texture2D tex_a;
layout(set = 0, binding = 4) uniform texture2D tex_b;
layout(set = 0, binding = 5) uniform texture_depth_multisampled_2d depth_tex;
layout(set = 0, binding = 6) uniform texture2D shadow_tex;

const vec3 LUMA = vec3(0.2126, 0.7152, 0.0722);

#ifdef ZUB_STAGE_VERTEX
void main() {
  vec2 uv = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
  gl_Position = vec4(uv * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef ZUB_STAGE_FRAGMENT
layout(location = 0) out vec4 out_color;

vec2 frag_uv() { return gl_FragCoord.xy * pass_info.dst.zw; }
vec4 sample_a(vec2 uv) { return textureLod(sampler2D(tex_a, samp), uv, 0.0); }
vec4 sample_b(vec2 uv) { return textureLod(sampler2D(tex_b, samp), uv, 0.0); }

float depth_at(vec2 uv) {
  ivec2 size = ivec2(post.screen.xy);
  ivec2 p = clamp(ivec2(uv * post.screen.xy), ivec2(0), size - 1);
  return texelFetch(depth_tex, p, 0).r;
}
bool is_sky(float depth) { return depth >= 0.999999; }
vec3 world_at(vec2 uv, float depth) {
  vec2 ndc = uv * 2.0 - 1.0;
  if (post.info.z > 0.5) ndc.y = -ndc.y;
  vec4 h = post.inv_view_proj * vec4(ndc, depth, 1.0);
  return h.xyz / h.w;
}
vec2 uv_of_ndc(vec2 ndc) {
  if (post.info.z > 0.5) ndc.y = -ndc.y;
  return ndc * 0.5 + 0.5;
}
float view_depth(vec3 p) { return dot(p - post.camera_pos.xyz, post.camera_fwd.xyz); }
float smooth01(float x) {
  float t = clamp(x, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

float volume_influence(Volume v, vec3 p) {
  vec3 q = (v.to_local * vec4(p, 1.0)).xyz;
  float d;
  if (v.shape.x < 0.5) d = length(max(abs(q) - v.half_size.xyz, vec3(0.0)));
  else d = max(length(q) - v.shape.w, 0.0);
  float w = clamp(v.shape.z, 0.0, 1.0);
  if (d <= 0.0) return w;
  if (v.shape.y <= 0.0) return 0.0;
  return w * smooth01(1.0 - d / v.shape.y);
}

Params apply_volume(Params s, Volume v, float t) {
  bool half_way = t >= 0.5;
  Params p = v.p;
  if (v.modes_a.x == 1.0) s.color = vec4(mix(s.color.xyz, p.color.xyz, t), 0.0);
  else if (v.modes_a.x == 2.0) s.color = vec4(mix(s.color.xyz, vec3(1.0, 1.0, 0.0), t), 0.0);
  if (v.modes_a.y == 1.0) {
    s.exposure.x = mix(s.exposure.x, p.exposure.x, t);
    if (half_way) s.exposure.y = p.exposure.y;
  } else if (v.modes_a.y == 2.0) {
    s.exposure.x = s.exposure.x * (1.0 - t);
    if (half_way) s.exposure.y = 0.0;
  }
  if (v.modes_a.z == 1.0) s.glow = vec4(mix(s.glow.xyz, p.glow.xyz, t), 0.0);
  else if (v.modes_a.z == 2.0) s.glow.y = s.glow.y * (1.0 - t);
  if (v.modes_a.w == 1.0) s.focus = vec4(mix(s.focus.xyz, p.focus.xyz, t), 0.0);
  else if (v.modes_a.w == 2.0) s.focus.z = s.focus.z * (1.0 - t);
  if (v.modes_b.x == 1.0) s.ambient.xy = mix(s.ambient.xy, p.ambient.xy, t);
  else if (v.modes_b.x == 2.0) s.ambient.y = s.ambient.y * (1.0 - t);
  if (v.modes_b.y == 1.0) s.image = vec4(mix(s.image.xy, p.image.xy, t), 0.0, 0.0);
  else if (v.modes_b.y == 2.0) s.image = vec4(s.image.xy * (1.0 - t), 0.0, 0.0);
  if (v.modes_b.z == 1.0) {
    s.fog = mix(s.fog, p.fog, t);
    s.fog_extra = mix(s.fog_extra, p.fog_extra, t);
  } else if (v.modes_b.z == 2.0) {
    s.fog.x = s.fog.x * (1.0 - t);
    s.fog_extra.x = s.fog_extra.x * (1.0 - t);
  }
  return s;
}

Params params_at(vec2 uv) {
  Params s = post.base;
  uint count = min(uint(post.info.x), 8u);
  if (count == 0u) return s;
  float depth = depth_at(uv);
  if (is_sky(depth)) return s;
  vec3 p = world_at(uv, depth);
  for (uint i = 0u; i < count; ++i) {
    float t = volume_influence(post.objects[i], p);
    if (t > 0.0) s = apply_volume(s, post.objects[i], t);
  }
  return s;
}

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

float shadow_at(vec3 p, float strength) {
  if (post.light_shadow.x < 0.5) return 1.0;
  vec4 clip = post.shadow_view_proj * vec4(p, 1.0);
  if (clip.w <= 0.0) return 1.0;
  vec2 uv = (clip.xy / clip.w) * 0.5 + 0.5;
  if (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0) return 1.0;
  ivec2 size = textureSize(shadow_tex, 0);
  ivec2 centre = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
  float z = clip.z / clip.w;
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      ivec2 at = clamp(centre + ivec2(x, y), ivec2(0), size - 1);
      if (z <= texelFetch(shadow_tex, at, 0).r + 0.002) lit += 1.0;
    }
  float visibility = pow(lit / 9.0, max(post.light_shadow.w, 0.001));
  return max(1.0 - (1.0 - visibility) * strength, 0.0);
}

#ifdef ZUB_ENTRY_fs_fog
void main() {
  vec2 uv = frag_uv();
  vec4 a = sample_a(uv);
  Params s = params_at(uv);
  float density = max(s.fog.x, 0.0);
  if (density <= 0.00001) { out_color = a; return; }
  float depth = depth_at(uv);
  float max_distance = max(s.fog_extra.y, 0.0);
  vec3 end = is_sky(depth) ? post.camera_pos.xyz + post.camera_fwd.xyz * max_distance : world_at(uv, depth);
  vec3 ray = end - post.camera_pos.xyz;
  float dist = min(length(ray), max_distance);
  if (dist <= 0.0) { out_color = a; return; }
  int n = int(clamp(s.fog_extra.z, 1.0, 32.0));
  float step_length = dist / float(n);
  float T = 1.0;
  vec3 L = vec3(0.0);
  float c = max(dot(-normalize(post.light_dir.xyz), normalize(ray)), 0.0);
  float phase = 0.2 + 1.2 * c * max(s.fog_extra.x, 0.0);
  for (int i = 0; i < n; ++i) {
    vec3 point = post.camera_pos.xyz + ray * ((float(i) + 0.5) / float(n));
    float shadow = shadow_at(point, s.fog_extra.w);
    float amount = 1.0 - exp(-density * step_length);
    L += T * amount * s.fog.yzw * post.light_color.rgb * phase * shadow;
    T *= 1.0 - amount;
  }
  out_color = vec4(a.rgb * T + L, a.a);
}
#endif

#ifdef ZUB_ENTRY_fs_ao
void main() {
  vec2 uv = frag_uv();
  float depth = depth_at(uv);
  if (is_sky(depth)) { out_color = vec4(1.0); return; }
  Params s = params_at(uv);
  float radius = max(s.ambient.x, 0.01);
  if (s.ambient.y <= 0.001) { out_color = vec4(1.0); return; }
  vec3 p = world_at(uv, depth);
  vec2 dx_uv = vec2(post.screen.z, 0.0), dy_uv = vec2(0.0, post.screen.w);
  vec3 right = world_at(uv + dx_uv, depth_at(uv + dx_uv)), left = world_at(uv - dx_uv, depth_at(uv - dx_uv));
  vec3 down = world_at(uv + dy_uv, depth_at(uv + dy_uv)), up_p = world_at(uv - dy_uv, depth_at(uv - dy_uv));
  vec3 dx = length(right - p) < length(p - left) ? right - p : p - left;
  vec3 dy = length(down - p) < length(p - up_p) ? down - p : p - up_p;
  vec3 n = normalize(cross(dy, dx));
  vec3 to_camera = post.camera_pos.w > 0.5 ? -post.camera_fwd.xyz : post.camera_pos.xyz - p;
  if (dot(n, to_camera) < 0.0) n = -n;
  vec3 up = abs(n.y) > 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
  vec3 t1 = normalize(cross(up, n));
  vec3 t2 = cross(n, t1);
  int count = max(int(post.info.y), 1);
  float spin = hash(gl_FragCoord.xy) * 6.2831853;
  float here = view_depth(p);
  float sum = 0.0;
  for (int i = 0; i < count && i < 32; ++i) {
    float f = (float(i) + 0.5) / float(count);
    float angle = float(i) * 2.3999632 + spin;
    float r = sqrt(f), h = sqrt(1.0 - f);
    vec3 dir = t1 * cos(angle) * r + t2 * sin(angle) * r + n * h;
    vec3 sp = p + dir * radius * mix(0.15, 1.0, f * f);
    vec4 clip = post.view_proj * vec4(sp, 1.0);
    vec2 suv = uv_of_ndc(clip.xy / clip.w);
    if (suv.x < 0.0 || suv.x > 1.0 || suv.y < 0.0 || suv.y > 1.0) continue;
    float sd = depth_at(suv);
    if (is_sky(sd)) continue;
    float scene = view_depth(world_at(suv, sd));
    if (scene < view_depth(sp) - 0.02 * radius) sum += smooth01(radius / max(abs(here - scene), 0.0001));
  }
  float ao = 1.0 - sum / float(count);
  out_color = vec4(ao, ao, ao, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_ao_blur
void main() {
  vec2 uv = frag_uv();
  float v = 0.0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) v += sample_a(uv + (vec2(x, y) - 1.5) * pass_info.a.xy).r;
  v /= 16.0;
  out_color = vec4(v, v, v, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_ao_apply
void main() {
  vec2 uv = frag_uv();
  vec4 a = sample_a(uv);
  Params s = params_at(uv);
  float f = pow(clamp(sample_b(uv).r, 0.0, 1.0), max(s.ambient.y, 0.0));
  out_color = vec4(a.rgb * f, a.a);
}
#endif

#ifdef ZUB_ENTRY_fs_dof
float coc_at(Params s, float z) {
  float range = max(s.focus.y, 0.01);
  float out_of_focus = clamp((abs(z - s.focus.x) - range * 0.5) / range, 0.0, 1.0);
  return clamp(s.focus.z, 0.0, 1.0) * out_of_focus * post.info.w;
}
float distance_at(vec2 uv) {
  float d = depth_at(uv);
  return is_sky(d) ? 1000000.0 : view_depth(world_at(uv, d));
}
void main() {
  vec2 uv = frag_uv();
  vec4 a = sample_a(uv);
  Params s = params_at(uv);
  float radius = coc_at(s, distance_at(uv));
  if (radius < 0.5) { out_color = a; return; }
  vec3 sum = a.rgb;
  float total = 1.0;
  for (int i = 0; i < 24; ++i) {
    float f = (float(i) + 0.5) / 24.0;
    float angle = float(i) * 2.3999632;
    float r = sqrt(f) * radius;
    vec2 tap = uv + vec2(cos(angle), sin(angle)) * r * post.screen.zw;
    float w = clamp(coc_at(s, distance_at(tap)) - r + 1.0, 0.0, 1.0);
    sum += sample_a(tap).rgb * w;
    total += w;
  }
  out_color = vec4(sum / total, a.a);
}
#endif

#ifdef ZUB_ENTRY_fs_bloom_prefilter
void main() {
  vec2 uv = frag_uv();
  vec2 t = pass_info.a.xy;
  vec3 c = (sample_a(uv + vec2(-t.x, -t.y)).rgb + sample_a(uv + vec2(t.x, -t.y)).rgb +
            sample_a(uv + vec2(-t.x, t.y)).rgb + sample_a(uv + vec2(t.x, t.y)).rgb) * 0.25;
  c = min(c, vec3(64.0));
  Params s = params_at(uv);
  float threshold = max(s.glow.x, 0.0);
  float knee = threshold * 0.5 + 0.0001;
  float lum = max(c.r, max(c.g, c.b));
  float soft = clamp(lum - threshold + knee, 0.0, 2.0 * knee);
  float contribution = max(soft * soft / (4.0 * knee), lum - threshold) / max(lum, 0.0001);
  out_color = vec4(c * contribution * max(s.glow.y, 0.0), 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_bloom_down
void main() {
  vec2 uv = frag_uv();
  vec2 t = pass_info.a.xy;
  vec3 c = 4.0 * sample_a(uv).rgb + sample_a(uv + vec2(-t.x, -t.y)).rgb + sample_a(uv + vec2(t.x, -t.y)).rgb +
           sample_a(uv + vec2(-t.x, t.y)).rgb + sample_a(uv + vec2(t.x, t.y)).rgb;
  out_color = vec4(c / 8.0, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_bloom_up
void main() {
  vec2 uv = frag_uv();
  vec2 t = pass_info.a.xy;
  vec3 filtered = 4.0 * sample_a(uv).rgb +
                  2.0 * (sample_a(uv + vec2(t.x, 0.0)).rgb + sample_a(uv - vec2(t.x, 0.0)).rgb +
                         sample_a(uv + vec2(0.0, t.y)).rgb + sample_a(uv - vec2(0.0, t.y)).rgb) +
                  sample_a(uv + vec2(-t.x, -t.y)).rgb + sample_a(uv + vec2(t.x, -t.y)).rgb +
                  sample_a(uv + vec2(-t.x, t.y)).rgb + sample_a(uv + vec2(t.x, t.y)).rgb;
  filtered /= 16.0;
  float spread = mix(0.35, 1.0, clamp(post.base.glow.z, 0.0, 1.0));
  out_color = vec4(sample_b(uv).rgb + filtered * spread, 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_final
void main() {
  vec2 uv = frag_uv();
  vec3 c = sample_a(uv).rgb;
  if (pass_info.a.z > 0.5) c += sample_b(uv).rgb * pass_info.a.w;
  Params s = params_at(uv);
  c *= exp2(s.exposure.x);
  if (s.exposure.y > 0.5) c = clamp((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14), 0.0, 1.0);
  else c = clamp(c, 0.0, 1.0);
  float T = s.color.z;
  c *= vec3(1.0 + 0.25 * T, 1.0 + 0.02 * T, 1.0 - 0.25 * T);
  vec3 g = sqrt(max(c, vec3(0.0)));
  g = (g - 0.5) * s.color.y + 0.5;
  c = max(g, vec3(0.0));
  c = c * c;
  float l = dot(c, LUMA);
  c = mix(vec3(l), c, s.color.x);
  out_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
#endif

#ifdef ZUB_ENTRY_fs_image
float luma(vec3 c) { return sqrt(dot(c, LUMA)); }
void main() {
  vec2 uv = frag_uv();
  vec2 t = post.screen.zw;
  vec3 m = sample_a(uv).rgb;
  vec3 nw = sample_a(uv + vec2(-t.x, -t.y)).rgb, ne = sample_a(uv + vec2(t.x, -t.y)).rgb;
  vec3 sw = sample_a(uv + vec2(-t.x, t.y)).rgb, se = sample_a(uv + vec2(t.x, t.y)).rgb;
  float lm = luma(m), lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se);
  float lmin = min(lm, min(min(lnw, lne), min(lsw, lse)));
  float lmax = max(lm, max(max(lnw, lne), max(lsw, lse)));
  vec2 dir = vec2(-((lnw + lne) - (lsw + lse)), (lnw + lsw) - (lne + lse));
  float reduce = max((lnw + lne + lsw + lse) * 0.25 * 0.125, 1.0 / 128.0);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0) * t;
  vec3 a = 0.5 * (sample_a(uv + dir * (1.0 / 3.0 - 0.5)).rgb + sample_a(uv + dir * (2.0 / 3.0 - 0.5)).rgb);
  vec3 b = a * 0.5 + 0.25 * (sample_a(uv - dir * 0.5).rgb + sample_a(uv + dir * 0.5).rgb);
  float lb = luma(b);
  vec3 result = (lb < lmin || lb > lmax) ? a : b;
  Params s = params_at(uv);
  vec3 c = mix(m, result, clamp(s.image.x, 0.0, 1.0));
  vec3 around = 0.25 * (sample_a(uv + vec2(t.x, 0.0)).rgb + sample_a(uv - vec2(t.x, 0.0)).rgb +
                        sample_a(uv + vec2(0.0, t.y)).rgb + sample_a(uv - vec2(0.0, t.y)).rgb);
  c += (m - around) * clamp(s.image.y, 0.0, 1.0) * 0.8;
  out_color = vec4(clamp(c, 0.0, 1.0), 1.0);
}
#endif
#endif
)";

// Edits text in place, replacing each occurrence of marker from left to right. marker must not be
// empty: an empty search matches at every position, and as each step inserts as much as it skips,
// the loop would not end. with may be empty, which deletes the marker. Both views have to point
// outside text, since replace moves or reallocates its characters. Matching is by plain characters
// with no regard to GLSL tokens, so the marker would also be changed inside a longer name or a
// comment.
void replace_all(std::string& text, std::string_view marker, std::string_view with) {
  // The search resumes just behind the inserted text, so replacements are not scanned again;
  // resuming at the old position would loop forever if with contained marker. For the names used
  // below, marker has 29 characters and with has 16: a hit at position p leaves 16 characters
  // there, the next search starts at p + 16, the first character after the old marker, and the
  // text is 13 shorter. find runs on the changed text each time, so that shift does no harm. npos
  // ends the loop, at once when marker is absent.
  for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + with.size()))
    text.replace(at, marker.size(), with);
}

}  // namespace

// Returns the text as stored, which is the multisampled form: depth_tex is declared through
// texture_depth_multisampled_2d and becomes a texture2DMS. The view points at a string literal, so
// it stays valid for the whole program and costs no copy. To compile it, one stage must be chosen
// by ZUB_STAGE_VERTEX or ZUB_STAGE_FRAGMENT, and for a fragment one ZUB_ENTRY_ name as well: each
// pass defines its own main, so two at once would clash and none would leave the stage without an
// entry point.
std::string_view post_shader_source() { return source; }

// Gives the source that fits a depth texture with sample_count samples. 0 and 1 both give the
// single-sample form; 2, 4 and 8 give the same unchanged text, because texture2DMS does not state
// a count. The choice has to agree with the texture bound at binding 5, as a shader declares an
// image either multisampled or not. depth_at needs no second version: in texelFetch(depth_tex, p,
// 0) the 0 is a mip level for texture2D and a sample index for texture2DMS, so multisampled depth
// is read from sample 0 alone, without averaging.
std::string post_shader_for(uint32_t sample_count) {
  // source is a constant view, so the replacement works on an owned copy made anew in each call,
  // and the caller may edit the result freely. The copy has #version at the very front, where GLSL
  // demands it: only comments and white space may precede it, so stage and entry defines have to
  // go below that line, yet above the first #ifdef that tests them.
  std::string text(source);
  // The marker stands twice in the source, in the first #define and in the declaration of
  // depth_tex, and both change. The define then maps texture_depth_2d to texture2DMS, which the
  // following #undef removes before the name is defined again as texture2D; without the #undef the
  // second define would be an error, since a macro may not be redefined with a different body.
  // depth_tex is then declared as texture_depth_2d and expands to texture2D. With 2 or more
  // samples the #undef and the second define touch a name nothing uses, and depth_tex stays
  // texture2DMS.
  if (sample_count < 2) replace_all(text, "texture_depth_multisampled_2d", "texture_depth_2d");
  // For 2 or more samples this equals post_shader_source() character for character. The
  // single-sample text is 26 characters shorter, 13 for each of the two replacements, but has the
  // same line breaks, so compile messages point to the same places in both forms.
  return text;
}

}  // namespace zub::post
