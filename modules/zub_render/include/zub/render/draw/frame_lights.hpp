#pragma once
// The 880-byte Frame uniform block of one view: matrices, camera, main light,
// eight extra lights, sky and shadow switches.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/lights/lights.hpp"
#include "zub/render/records.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::render {

// The scene's lights (empty without a Light storage).
std::vector<lights::SceneLight> frame_light_list(const ecs::World& world);

// The first shadow-casting directional light with some colour, else the first
// directional light, else nothing.
std::optional<std::size_t> main_light_index(const std::vector<lights::SceneLight>& lights);

Frame frame_lights(const ecs::World& world, const SceneView& view);

// What the built-in shader's shade() can reach under a frame's uniforms: a shadow
// lookup (a shadow map, the volume mask or a ray query that any light reads), and the
// extra lights' loop past its first test. Where one is false its work gives exactly
// what leaving it out gives (visibility 1, no term).
struct ShadeNeeds {
  bool shadows = true;
  bool extra_lights = true;
  friend auto operator<=>(const ShadeNeeds&, const ShadeNeeds&) = default;
};
ShadeNeeds shade_needs(const Frame& frame);

// The mask channel the shadow-volume plan gave a light.
struct VolumeChannel {
  Entity entity;
  std::uint32_t channel = 0;
};

// Writes the volume mask fields of a Frame made by frame_lights for the same world.
void apply_volume_channels(Frame& frame, const ecs::World& world, std::span<const VolumeChannel> channels);

}  // namespace zub::render
