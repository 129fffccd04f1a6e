// Small queries over entity and file lists that panels run on the editor world.

#include <algorithm>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/all.hpp"

namespace zub::editor {

// A model decides alone: a plane is left out even if it also has a sprite, and other meshes are
// kept. Sprites count only for entities without a model. Either storage may be missing.
std::vector<Entity> frame_filter(const World& world, const std::vector<Entity>& entities) {
  std::vector<Entity> out;
  // Borrowed once: a scene may hold hundreds of thousands of entities.
  auto models = world.storage_ref<gamesys::Model>();
  auto sprites = world.storage_ref<gamesys::Sprite>();
  for (Entity e : entities) {
    const gamesys::Model* model = models ? models->get(e) : nullptr;
    if (model ? model->mesh != gamesys::MeshShape::Plane : sprites && sprites->contains(e)) out.push_back(e);
  }
  return out;
}

// The list is taken by value and filtered in place, so a caller can move its vector in and avoid a
// copy.
std::vector<std::string> keep_asset_files(std::vector<std::string> paths) {
  std::erase_if(paths, [](const std::string& p) { return !asset_kind_label(p); });
  return paths;
}

namespace {
// Null means either no extra data or no such key. The pointer leads into the component, so it must
// not be kept across changes to the world.
const json::Value* extra_value(const World& world, Entity e, std::string_view key) {
  auto extra = world.get<gamesys::scene_file::ExtraData>(e);
  if (!extra) return nullptr;
  auto it = extra->values.find(key);
  return it == extra->values.end() ? nullptr : &it->second;
}
}  // namespace

// The key's presence counts, whatever its value. Counting goes on from start: with start 2 and
// three shots, one of them skip, the result is 4.
std::uint64_t count_cinematic_shots(const World& world, const std::vector<Entity>& entities, Entity skip,
                                    std::uint64_t start) {
  for (Entity e : entities)
    if (e != skip && extra_value(world, e, "cinematic_shot")) ++start;
  return start;
}

// Entities without a group are dropped, and an empty list of groups selects none.
std::vector<Entity> filter_by_stitch_groups(const World& world, const std::vector<Entity>& entities,
                                            const std::vector<std::string>& groups) {
  std::vector<Entity> out;
  for (Entity e : entities) {
    auto group = terrain_stitch_group_of(world, e);
    if (group && std::find(groups.begin(), groups.end(), *group) != groups.end()) out.push_back(e);
  }
  return out;
}

// An entity without a group is unequal to every name, even an empty one. The skipped entity lets a
// caller ask whether others use the group.
bool stitch_group_in_use(const World& world, const std::vector<Entity>& entities, Entity skip, std::string_view group) {
  return std::any_of(entities.begin(), entities.end(), [&](Entity e) {
    return e != skip && terrain_stitch_group_of(world, e) == group;
  });
}

// First means first in the given list, so the caller's order decides.
std::optional<Entity> first_rig_volume(const World& world, const std::vector<Entity>& entities) {
  for (Entity e : entities)
    if (world.has<gamesys::rig::RigVolume>(e)) return e;
  return std::nullopt;
}

// Order and repeats follow names. Both lists are searched linearly for each name, which suits
// short lists.
std::vector<std::string> names_in_both(const std::vector<std::string>& names, const std::vector<std::string>& first,
                                       const std::vector<std::string>& second) {
  std::vector<std::string> out;
  for (const auto& n : names)
    if (std::find(first.begin(), first.end(), n) != first.end() &&
        std::find(second.begin(), second.end(), n) != second.end())
      out.push_back(n);
  return out;
}

}  // namespace zub::editor
