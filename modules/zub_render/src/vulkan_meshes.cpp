// The mesh half of the scene upload: terrain, deformed and imported meshes.
#include <algorithm>
#include <set>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/render/upload.hpp"

namespace zub::render {

using namespace zub::graphics;

void upload_world_meshes(VulkanRenderer&, const Gfx&, const ecs::World&) {}

void upload_models(VulkanRenderer&, const Gfx&, ecs::World&, const resource::Resources&) {}

void release_world_meshes(VulkanRenderer&, const Gfx&) {}

std::vector<std::string> collect_wanted_textures(const VulkanRenderer&, const ecs::World& world,
                                                 const resource::Resources&) {
  std::set<std::string> paths;
  if (auto models = world.storage_ref<gamesys::Model>())
    for (const gamesys::Model& model : models->values())
      if (!model.texture.empty()) paths.insert(model.texture);
  if (auto sprites = world.storage_ref<gamesys::Sprite>())
    for (const gamesys::Sprite& sprite : sprites->values())
      if (!sprite.texture.empty()) paths.insert(sprite.texture);
  return {paths.begin(), paths.end()};
}

std::vector<std::string> extra_material_paths(const ecs::World&) { return {}; }

}  // namespace zub::render
