/*
 * Holds the settings of one volume as plain values: PostVolume gives the region, its rank and its
 * weight, and nests one PostEffects, which nests one struct per effect group. Each group carries
 * its own Override beside its parameters, and each starts at Inherit. Equality is defaulted at
 * every level, so comparing two volumes descends through all the groups, and a field added to a
 * group joins the comparison by itself.
 */
#pragma once
// Post-processing volumes: seven effect groups applied inside a region or everywhere.

#include <cstdint>
#include <string_view>

#include "zub/core/math.hpp"

namespace zub::gamesys::post {

enum class VolumeShape : std::uint8_t { Box, Sphere, Global };
enum class VolumeAffect : std::uint8_t { Camera, Objects };
enum class Override : std::uint8_t { Inherit, On, Off };
enum class Tonemap : std::uint8_t { None, Filmic };
enum class AoQuality : std::uint8_t { Low, Medium, High };

struct ColorFx {
  Override mode = Override::Inherit;
  float saturation = 1.0f;
  float contrast = 1.0f;
  float temperature = 0.0f;
  // Floats are compared exactly, so a NaN in one field makes a record unequal even to its own
  // copy.
  friend bool operator==(const ColorFx&, const ColorFx&) = default;
};
struct ExposureFx {
  Override mode = Override::Inherit;
  float ev = 0.0f;
  Tonemap tonemap = Tonemap::Filmic;
  friend bool operator==(const ExposureFx&, const ExposureFx&) = default;
};
struct GlowFx {
  Override mode = Override::Inherit;
  float threshold = 1.0f;
  float intensity = 0.8f;
  float radius = 0.6f;
  friend bool operator==(const GlowFx&, const GlowFx&) = default;
};
struct FocusFx {
  Override mode = Override::Inherit;
  float distance = 10.0f;
  float range = 4.0f;
  float strength = 1.0f;
  friend bool operator==(const FocusFx&, const FocusFx&) = default;
};
struct AmbientFx {
  Override mode = Override::Inherit;
  float radius = 0.6f;
  float strength = 1.0f;
  AoQuality quality = AoQuality::Medium;
  friend bool operator==(const AmbientFx&, const AmbientFx&) = default;
};
struct ImageFx {
  Override mode = Override::Inherit;
  bool fxaa = true;
  float sharpen = 0.3f;
  friend bool operator==(const ImageFx&, const ImageFx&) = default;
};
struct FogFx {
  Override mode = Override::Inherit;
  float density = 0.0f;
  Vec3 tint{1.0f, 1.0f, 1.0f};
  float scattering = 0.0f;
  float max_distance = 100.0f;
  std::uint32_t shadow_samples = 12;
  float shadow_strength = 1.0f;
  float shadow_density = 1.0f;
  friend bool operator==(const FogFx&, const FogFx&) = default;
};

// The groups are held by value, so copying a volume copies all its settings and the copies then
// change independently.
struct PostEffects {
  ColorFx color;
  ExposureFx exposure;
  GlowFx glow;
  FocusFx focus;
  AmbientFx ambient;
  ImageFx image;
  FogFx fog;
  friend bool operator==(const PostEffects&, const PostEffects&) = default;
};

struct PostVolume {
  static constexpr std::string_view type_name = "zub_gamesys::post::PostVolume";
  VolumeShape shape = VolumeShape::Box;
  VolumeAffect affect = VolumeAffect::Camera;
  // Signed, so a volume can rank below the default: -1 loses to 0, and 0 loses to 5.
  std::int32_t priority = 0;     // higher wins where volumes overlap
  float blend_distance = 2.0f;   // fade-in distance outside the shape
  // Stored unclamped: 1.5 acts as 1 yet compares unequal to 1.
  float weight = 1.0f;           // used clamped to 0..1
  PostEffects effects;
  friend bool operator==(const PostVolume&, const PostVolume&) = default;
};

}  // namespace zub::gamesys::post
