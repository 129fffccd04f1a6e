// Blending post volumes into settings, and the shape of a volume.
#include "zub/post/settings.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "zub/core/matrix.hpp"

namespace zub::post {

using gamesys::post::Override;
using gamesys::post::VolumeShape;

// Works out how strongly each post volume acts at a point and folds its effects into one set of
// values. VolumeEntry::make() reduces a world matrix to an unscaled local frame and half extents,
// from which influence() measures distance and size() gives the volume used for ordering. Entries
// have to be sorted with applied_before() before Settings::apply() runs over them, because each
// call starts from the values the last one left.
uint32_t ao_samples(AoQuality quality) {
  switch (quality) {
    case AoQuality::Low: return 8;
    case AoQuality::High: return 32;
    default: return 16;
  }
}

namespace {
float blend(float a, float b, float t) { return a + (b - a) * t; }
}  // namespace

// Each effect group follows its own mode: On pulls towards the volume's values, Off towards
// neutral, and any other mode leaves the group as earlier volumes set it.
void Settings::apply(const PostEffects& e, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  // Written as a negation so that a NaN influence, which clamp lets through, also returns before
  // it can spread into the settings.
  if (!(t > 0)) return;
  // Enum values cannot be mixed, so tonemap and ambient quality switch over at half influence.
  const bool half = t >= 0.5f;
  switch (e.color.mode) {
    case Override::On:
      saturation = blend(saturation, e.color.saturation, t);
      contrast = blend(contrast, e.color.contrast, t);
      temperature = blend(temperature, e.color.temperature, t);
      break;
    case Override::Off:
      saturation = blend(saturation, 1, t);
      contrast = blend(contrast, 1, t);
      temperature = blend(temperature, 0, t);
      break;
    default: break;
  }
  switch (e.exposure.mode) {
    case Override::On:
      ev = blend(ev, e.exposure.ev, t);
      if (half) tonemap = e.exposure.tonemap;
      break;
    case Override::Off:
      ev = blend(ev, 0, t);
      if (half) tonemap = Tonemap::None;
      break;
    default: break;
  }
  switch (e.glow.mode) {
    case Override::On:
      glow_threshold = blend(glow_threshold, e.glow.threshold, t);
      glow_intensity = blend(glow_intensity, e.glow.intensity, t);
      glow_radius = blend(glow_radius, e.glow.radius, t);
      break;
    // Off fades only the intensity; threshold and radius keep their values for a later volume that
    // turns glow on again.
    case Override::Off: glow_intensity = blend(glow_intensity, 0, t); break;
    default: break;
  }
  switch (e.focus.mode) {
    case Override::On:
      focus_distance = blend(focus_distance, e.focus.distance, t);
      focus_range = blend(focus_range, e.focus.range, t);
      focus_strength = blend(focus_strength, e.focus.strength, t);
      break;
    case Override::Off: focus_strength = blend(focus_strength, 0, t); break;
    default: break;
  }
  switch (e.ambient.mode) {
    case Override::On:
      ambient_radius = blend(ambient_radius, e.ambient.radius, t);
      ambient_strength = blend(ambient_strength, e.ambient.strength, t);
      if (half) ambient_quality = e.ambient.quality;
      break;
    case Override::Off: ambient_strength = blend(ambient_strength, 0, t); break;
    default: break;
  }
  switch (e.image.mode) {
    case Override::On:
      // The switch is blended as 0 or 1, so a volume at influence 0.25 over an fxaa of 0 gives
      // 0.25.
      fxaa = blend(fxaa, e.image.fxaa ? 1.0f : 0.0f, t);
      sharpen = blend(sharpen, e.image.sharpen, t);
      break;
    case Override::Off:
      fxaa = blend(fxaa, 0, t);
      sharpen = blend(sharpen, 0, t);
      break;
    default: break;
  }
  switch (e.fog.mode) {
    case Override::On:
      fog_density = blend(fog_density, e.fog.density, t);
      fog_tint = {blend(fog_tint.x, e.fog.tint.x, t), blend(fog_tint.y, e.fog.tint.y, t),
                  blend(fog_tint.z, e.fog.tint.z, t)};
      fog_scattering = blend(fog_scattering, e.fog.scattering, t);
      // Limits are applied to the volume's value before blending, so an out-of-range number cannot
      // pull the result beyond them.
      fog_max_distance = blend(fog_max_distance, std::max(e.fog.max_distance, 0.0f), t);
      fog_shadow_samples = blend(fog_shadow_samples, float(e.fog.shadow_samples), t);
      fog_shadow_strength = blend(fog_shadow_strength, std::clamp(e.fog.shadow_strength, 0.0f, 8.0f), t);
      fog_shadow_density = blend(fog_shadow_density, std::clamp(e.fog.shadow_density, 0.0f, 8.0f), t);
      break;
    case Override::Off:
      fog_density = blend(fog_density, 0, t);
      fog_scattering = blend(fog_scattering, 0, t);
      break;
    default: break;
  }
}

// Splits the matrix into axis lengths and a frame without scale. Because to_local carries no
// scale, distances measured in it are world lengths, as blend_distance needs.
VolumeEntry VolumeEntry::make(const PostVolume& volume, const Mat4& world, uint64_t position) {
  VolumeEntry e;
  e.volume = volume;
  e.world = world;
  e.position = position;
  // In double precision: the squares of an axis longer than about 1.8e19 overflow a
  // float, which would leave the shape with an infinite scale and no rotation.
  double cols[3][3];
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) cols[c][r] = world.m[4 * c + r];
  // A negative determinant means the matrix mirrors. Giving one axis a negative length moves the
  // mirroring into the scale, so the frame is left without it.
  const double det = cols[0][0] * (cols[1][1] * cols[2][2] - cols[1][2] * cols[2][1]) -
                     cols[1][0] * (cols[0][1] * cols[2][2] - cols[0][2] * cols[2][1]) +
                     cols[2][0] * (cols[0][1] * cols[1][2] - cols[0][2] * cols[1][1]);
  double scale_d[3];
  for (int c = 0; c < 3; ++c)
    scale_d[c] = std::sqrt(cols[c][0] * cols[c][0] + cols[c][1] * cols[c][1] + cols[c][2] * cols[c][2]);
  if (det < 0) scale_d[0] = -scale_d[0];
  Vec3 scale{static_cast<float>(scale_d[0]), static_cast<float>(scale_d[1]), static_cast<float>(scale_d[2])};
  Mat4 rt;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) rt.m[4 * c + r] = static_cast<float>(cols[c][r] / scale_d[c]);
  rt.m[12] = world.m[12], rt.m[13] = world.m[13], rt.m[14] = world.m[14];
  e.to_local = general_inverse(rt);
  // The shape is one unit wide before scaling, so half an axis length is its half extent: a scale
  // of 4, 2, 2 gives 2, 1, 1. The sign from mirroring is dropped here.
  e.half = {std::fabs(scale.x) / 2, std::fabs(scale.y) / 2, std::fabs(scale.z) / 2};
  e.radius = std::max({e.half.x, e.half.y, e.half.z});
  return e;
}

float VolumeEntry::size() const {
  switch (volume.shape) {
    case VolumeShape::Box: return 8 * half.x * half.y * half.z;
    // 4.18879 is 4/3 of pi, for the volume of a sphere.
    case VolumeShape::Sphere: return 4.18879f * radius * radius * radius;
    default: return std::numeric_limits<float>::infinity();
  }
}

float influence(const VolumeEntry& entry, Vec3 p) {
  const Vec4 q4 = transform4(entry.to_local, {p.x, p.y, p.z, 1});
  const Vec3 q{q4.x, q4.y, q4.z};
  // Stays 0 for a Global volume, which therefore acts with its full weight everywhere.
  float d = 0;
  if (entry.volume.shape == VolumeShape::Box) {
    // How far the point overshoots the box on each axis, 0 where it is within. For half extents 2,
    // 1, 1 and a local point 5, 5, 0 this is 3, 4, 0, a distance of 5.
    Vec3 out{std::max(std::fabs(q.x) - entry.half.x, 0.0f), std::max(std::fabs(q.y) - entry.half.y, 0.0f),
             std::max(std::fabs(q.z) - entry.half.z, 0.0f)};
    d = length(out);
  } else if (entry.volume.shape == VolumeShape::Sphere) {
    d = std::max(length(q) - entry.radius, 0.0f);
  }
  const float w = std::clamp(entry.volume.weight, 0.0f, 1.0f);
  // Tested before the blend distance, so a volume with a hard edge still acts in full inside; the
  // next line then keeps the division from meeting zero.
  if (d <= 0) return w;
  if (entry.volume.blend_distance <= 0) return 0;
  const float x = std::clamp(1 - d / entry.volume.blend_distance, 0.0f, 1.0f);
  // A smooth fade with no kink at either end: at distance 1 of a blend distance of 4, x is 0.75
  // and the factor 0.84375.
  return w * x * x * (3 - 2 * x);
}

namespace {
// Maps a float to an integer that sorts the same way, by flipping all bits but the sign of
// negative numbers. NaN gets a fixed place too, so the sort always has a consistent order.
int32_t total_order_key(float f) {
  int32_t bits = std::bit_cast<int32_t>(f);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}
}  // namespace

bool applied_before(const VolumeEntry& a, const VolumeEntry& b) {
  const bool ga = a.volume.shape == VolumeShape::Global, gb = b.volume.shape == VolumeShape::Global;
  if (ga != gb) return ga;
  if (a.volume.priority != b.volume.priority) return a.volume.priority < b.volume.priority;
  const int32_t sa = total_order_key(a.size()), sb = total_order_key(b.size());
  // Larger volumes go first, so a smaller one inside them is blended later and has the last word.
  if (sa != sb) return sa > sb;
  return a.position < b.position;
}

}  // namespace zub::post
