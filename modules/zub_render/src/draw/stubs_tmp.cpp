// Placeholder bodies, replaced piece by piece.
#include "zub/render/draw/billboards.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/draw/frame_lights.hpp"
#include "zub/render/draw/shadow_casters.hpp"
#include "zub/render/terrain_mesh.hpp"
#include <cmath>

namespace zub::render {
// Converts sRGB colour to linear light and answers the other draw calls with neutral values,
// without reading their arguments: empty lists, value-initialised structs, index 0 or nullopt. A
// caller thus sees an empty result, not an error. The curve works on one channel at a time:
// 0.04045 lies on the straight part and gives about 0.0031, 0.5 lies on the power part and gives
// about 0.214. Negative input takes the straight part, so pow gets no negative base.
float srgb_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
// Each channel goes through the float overload on its own; no channel affects another.
Vec3 srgb_to_linear(Vec3 c) { return {srgb_to_linear(c.x), srgb_to_linear(c.y), srgb_to_linear(c.z)}; }
// Index 0 is in range for callers that first turn away models without frames, as shown_frame does.
std::size_t model_frame_index(const gamesys::Model&, const LoadedModel&, double) { return 0; }
DrawLists gather_draw_items(const ecs::World&, const SceneView&, const resource::Resources*, const ModelCache*) {
  return {};
}
std::vector<std::string> scene_texture_paths(const ecs::World&, const ModelCache*, const resource::Resources*) {
  return {};
}
BillboardBasis billboard_basis(const Mat4&) { return {}; }
void gather_fog_billboards(const ecs::World&, const SceneView&, std::vector<BlendEntry>&) {}
void gather_particle_billboards(const ecs::World&, const SceneView&, std::vector<BlendEntry>&) {}
std::vector<lights::SceneLight> frame_light_list(const ecs::World&) { return {}; }
std::optional<std::size_t> main_light_index(const std::vector<lights::SceneLight>&) { return std::nullopt; }
Frame frame_lights(const ecs::World&, const SceneView&) { return {}; }
void apply_volume_channels(Frame&, const ecs::World&, std::span<const VolumeChannel>) {}
ShadowCasters gather_shadow_casters(const ecs::World&, const ModelCache*, const resource::Resources*) { return {}; }
TerrainMesh terrain_mesh(const gamesys::terrain::Terrain&) { return {}; }
std::optional<TerrainGrassGrid> terrain_grass_grid(const gamesys::terrain::Terrain&, const Mat4&, float) {
  return std::nullopt;
}
std::optional<float> ray_box_distance(const Ray&, const Mat4&, Vec3) { return std::nullopt; }
std::optional<TerrainHit> terrain_entity_raycast(const ecs::World&, Entity, const gamesys::terrain::Terrain&,
                                                 const Ray&) {
  return std::nullopt;
}
std::optional<Entity> pick_entity(const ecs::World&, const Ray&) { return std::nullopt; }
}  // namespace zub::render
