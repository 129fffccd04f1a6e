#pragma once
// The scene upload: once per frame, before recording, the renderer's GPU copies
// of what the world names (terrain meshes, deformed meshes, models, material
// shaders, textures, the interface font atlas) are brought up to date.

#include <string>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

// Never fails: what it cannot do is logged, and for project files also written
// to the Console with the source "render".
void upload_scene(VulkanRenderer& renderer, graphics::Gfx& gfx, ecs::World& world);

// The interface font atlas of the world's UiFrame, replaced when its version changes.
void upload_ui_font_atlas(VulkanRenderer& renderer, const graphics::Gfx& gfx, const ecs::World& world);

// Everything the upload made; the renderer's tear-down calls it.
void release_upload_caches(VulkanRenderer& renderer, const graphics::Gfx& gfx);

// Parts of the upload kept in the mesh source unit.
void upload_world_meshes(VulkanRenderer& renderer, const graphics::Gfx& gfx, const ecs::World& world);
void upload_models(VulkanRenderer& renderer, const graphics::Gfx& gfx, ecs::World& world,
                   const resource::Resources& resources);
void release_world_meshes(VulkanRenderer& renderer, const graphics::Gfx& gfx);
// The texture paths the world and its models name, sorted, without repeats.
std::vector<std::string> collect_wanted_textures(const VulkanRenderer& renderer, const ecs::World& world,
                                                 const resource::Resources& resources);
// Material shader paths named by something other than a Model (grass fields).
std::vector<std::string> extra_material_paths(const ecs::World& world);

}  // namespace zub::render
