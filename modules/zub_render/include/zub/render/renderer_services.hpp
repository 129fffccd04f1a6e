/*
 * Forwards each call, arguments unchanged, to one function or world look-up declared in the
 * included headers, so a change in behaviour belongs in the callee, while a changed signature
 * there has to be matched here.
 */
#pragma once
// The scene-drawing services under the names the renderer core calls them by.

#include "zub/ecs/world.hpp"
#include "zub/render/draw/batches.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/draw/frame_lights.hpp"
#include "zub/render/draw/shadow_casters.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/terrain_mesh.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

inline DrawBatches batch_draw_items(const std::vector<DrawItem>& items, bool grouping) {
  return build_draw_batches(items, grouping);
}
inline std::vector<std::string> collect_model_paths(const ecs::World& world) { return model_asset_paths(world); }
inline std::vector<std::string> collect_texture_paths(const ecs::World& world, const ModelCache* models,
                                                      const resource::Resources* resources) {
  return scene_texture_paths(world, models, resources);
}
// The result is optional: test it before reading columns and rows, since a degenerate terrain,
// matrix or spacing yields no grid.
inline std::optional<TerrainGrassGrid> grass_layout(const gamesys::terrain::Terrain& terrain, const Mat4& world,
                                                    float spacing) {
  return terrain_grass_grid(terrain, world, spacing);
}
inline PostCamera post_view_input(const SceneView& view, bool flip) { return post_camera(view, flip); }
// The outcome lands in the caller's `frame`, taken by non-const reference, so this has to run
// before that record is copied for the GPU.
inline void apply_volume_result(Frame& frame, const ecs::World& world, std::span<const VolumeChannel> channels) {
  apply_volume_channels(frame, world, channels);
}
// Keep the returned guard in a named variable while using what it refers to; a temporary one ends
// with the full expression.
inline ecs::SharedGuard<resource::Resources> world_resources(const ecs::World& world) {
  return world.get_resource<resource::Resources>();
}
inline ecs::SharedGuard<draw::Deformed> deformed_resource(const ecs::World& world) {
  return world.get_resource<draw::Deformed>();
}

}  // namespace zub::render
