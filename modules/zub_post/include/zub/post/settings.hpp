#pragma once
// The post effect values that hold at a point, blended from post volumes.

#include <cstdint>

#include "zub/core/math.hpp"
#include "zub/gamesys/components/post.hpp"

namespace zub::post {

using gamesys::post::AoQuality;
using gamesys::post::PostEffects;
using gamesys::post::PostVolume;
using gamesys::post::Tonemap;

uint32_t ao_samples(AoQuality quality);  // 8, 16, 32

struct Settings {
  float saturation = 1.0f, contrast = 1.0f, temperature = 0.0f;
  float ev = 0.0f;
  float glow_threshold = 1.0f, glow_intensity = 0.0f, glow_radius = 0.6f;
  float focus_distance = 10.0f, focus_range = 4.0f, focus_strength = 0.0f;
  float ambient_radius = 0.6f, ambient_strength = 0.0f;
  float fxaa = 0.0f, sharpen = 0.0f;
  float fog_density = 0.0f;
  Vec3 fog_tint{1.0f, 1.0f, 1.0f};
  float fog_scattering = 0.0f, fog_max_distance = 100.0f, fog_shadow_samples = 12.0f, fog_shadow_strength = 1.0f,
        fog_shadow_density = 1.0f;
  AoQuality ambient_quality = AoQuality::Medium;
  Tonemap tonemap = Tonemap::None;

  // Blends one volume's effects in with influence t (clamped to 0..1).
  void apply(const PostEffects& effects, float t);
  friend bool operator==(const Settings&, const Settings&) = default;
};

// A gathered volume with the parts of its world matrix the blending needs.
struct VolumeEntry {
  PostVolume volume;
  Mat4 world;
  uint64_t position = UINT64_MAX;  // in the hierarchy listing
  Mat4 to_local;                   // inverse of rotation and translation
  Vec3 half;                       // half extents
  float radius = 0;                // sphere radius: largest half extent

  static VolumeEntry make(const PostVolume& volume, const Mat4& world, uint64_t position);
  float size() const;  // for ordering; +infinity for Global
};

// 0..1 at a world point.
float influence(const VolumeEntry& entry, Vec3 point);

// Global first, then priority ascending, then larger first, then hierarchy position.
bool applied_before(const VolumeEntry& a, const VolumeEntry& b);

}  // namespace zub::post
