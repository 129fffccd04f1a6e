// Conversions between a scene document and the entities of the world: spawning,
// capturing, duplicating a subtree and despawning a scene's entities.

#include <algorithm>
#include <unordered_map>

#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/components.hpp"

namespace zub::gamesys {

namespace {

// A terrain read from a file may carry any resolution and height count; the world
// only holds terrains whose heights fill their grid.
terrain::Terrain normalized(terrain::Terrain t) {
  t.resolution = std::clamp(t.resolution, terrain::min_resolution, terrain::max_resolution);
  t.heights.resize(std::size_t{t.resolution} * t.resolution, 0.0f);
  if (!(t.size >= 0.1f)) t.size = 0.1f;  // also when not a number
  return t;
}

template <class C>
void insert_copy(ecs::World& world, ecs::Entity e, const C& c) {
  if constexpr (std::is_same_v<C, terrain::Terrain>) world.insert(e, normalized(c));
  else world.insert(e, c);
}

}  // namespace

namespace {

constexpr std::uint32_t no_parent = UINT32_MAX;

// The record index of every record's parent (no_parent for none), checking what
// check_scene_links promises.
Result<std::vector<std::uint32_t>> parent_indices(const SceneFile& file) {
  std::unordered_map<std::uint32_t, std::uint32_t> index_of;
  index_of.reserve(file.entities.size());
  for (std::size_t i = 0; i < file.entities.size(); ++i)
    if (!index_of.emplace(file.entities[i].id, static_cast<std::uint32_t>(i)).second)
      return fail("duplicate entity id {} in scene", file.entities[i].id);
  std::vector<std::uint32_t> parents(file.entities.size(), no_parent);
  for (std::size_t i = 0; i < file.entities.size(); ++i) {
    const EntityData& record = file.entities[i];
    if (!record.parent) continue;
    auto it = index_of.find(*record.parent);
    if (it == index_of.end()) return fail("entity {} has unknown parent {}", record.id, *record.parent);
    parents[i] = it->second;
  }
  return parents;
}

// Which links linking in record order would refuse. Each record has at most one
// parent, so every loop is a ring, and of its links the one made last, that of the
// ring's latest record, is the one that would close it. One walk per record, each
// record entered once: linear in the number of records.
std::vector<std::uint8_t> loop_closing_links(std::span<const std::uint32_t> parents) {
  enum : std::uint8_t { unseen, on_path, done };
  std::vector<std::uint8_t> state(parents.size(), unseen);
  std::vector<std::uint8_t> refused(parents.size(), 0);
  std::vector<std::uint32_t> path;
  for (std::uint32_t start = 0; start < parents.size(); ++start) {
    path.clear();
    std::uint32_t at = start;
    while (at != no_parent && state[at] == unseen) {
      state[at] = on_path;
      path.push_back(at);
      at = parents[at];
    }
    if (at != no_parent && state[at] == on_path) {
      // The ring runs from `at` to the end of the path.
      std::uint32_t latest = at;
      for (auto it = path.rbegin(); *it != at; ++it) latest = std::max(latest, *it);
      refused[latest] = 1;
    }
    for (std::uint32_t i : path) state[i] = done;
  }
  return refused;
}

}  // namespace

Result<void> check_scene_links(const SceneFile& file) {
  auto parents = parent_indices(file);
  if (!parents) return std::unexpected(std::move(parents.error()));
  return {};
}

Result<std::vector<ecs::Entity>> spawn_scene(ecs::World& world, const SceneFile& file) {
  // Checked first, so that a broken document leaves no half-built scene behind.
  auto parents = parent_indices(file);
  if (!parents) return std::unexpected(std::move(parents.error()));
  const std::vector<std::uint8_t> refused = loop_closing_links(*parents);

  const auto root_base = static_cast<std::uint32_t>(scene::root_entities(world).size());
  std::vector<ecs::Entity> created;
  created.reserve(file.entities.size());

  for (const EntityData& record : file.entities) {
    ecs::Entity e = scene::spawn_with_transform(world, record.name, record.transform);
    std::apply(
        [&](const auto&... slot) {
          ((record.*(slot.member) ? insert_copy(world, e, *(record.*(slot.member))) : void()), ...);
        },
        component_slots);
    if (!record.tags.empty()) world.insert(e, Tags{record.tags});
    if (record.enabled == false) world.insert(e, scene::Inactive{});
    if (!record.disabled.empty()) world.insert(e, DisabledFeatures{record.disabled});
    if (!record.extra.values.empty()) world.insert(e, record.extra);
    created.push_back(e);
  }

  // Loops are known already, so each link is made without walking the ancestors.
  std::uint32_t roots = 0;
  for (std::size_t i = 0; i < file.entities.size(); ++i) {
    const std::uint32_t parent = (*parents)[i];
    if (parent == no_parent) {
      world.insert(created[i], scene::RootOrder{root_base + roots++});
    } else if (!refused[i]) {
      scene::append_child_unchecked(world, created[i], created[parent]);
    }
    // A link that would close a loop is left out: the entity stays a root without
    // a root order.
  }

  scene::propagate_transforms(world);
  return created;
}

std::vector<EntityData> capture_scene(ecs::World& world, std::span<const ecs::Entity> entities) {
  // Every subtree first, so the records are made in one go without growing the list.
  std::vector<std::vector<ecs::Entity>> subtrees;
  subtrees.reserve(entities.size());
  std::size_t total = 0;
  for (ecs::Entity given : entities) total += subtrees.emplace_back(scene::collect_subtree(world, given)).size();

  std::vector<EntityData> out;
  out.reserve(total);
  std::unordered_map<ecs::Entity, std::uint32_t> ids;
  ids.reserve(total);
  for (std::size_t s = 0; s < entities.size(); ++s) {
    const ecs::Entity given = entities[s];
    for (ecs::Entity e : subtrees[s]) {
      EntityData& record = out.emplace_back();
      record.id = static_cast<std::uint32_t>(out.size() - 1);
      ids.insert_or_assign(e, record.id);
      if (e != given) {
        if (auto p = world.get<scene::Parent>(e)) {
          auto it = ids.find(p->entity);
          if (it != ids.end()) record.parent = it->second;
        }
      }
      if (auto n = world.get<scene::Name>(e)) record.name = n->value;
      if (world.get<scene::Inactive>(e)) record.enabled = false;
      if (auto d = world.get<DisabledFeatures>(e)) record.disabled = d->names;
      if (auto t = world.get<scene::Transform>(e)) record.transform = *t;
      std::apply(
          [&](const auto&... slot) {
            ((void)[&] {
              using C = typename std::remove_cvref_t<decltype(slot)>::Component;
              if (auto c = world.get<C>(e)) record.*(slot.member) = *c;
            }(), ...);
          },
          component_slots);
      if (auto t = world.get<Tags>(e)) record.tags = t->tags;
      if (auto x = world.get<scene_file::ExtraData>(e)) record.extra = *x;
    }
  }
  return out;
}

SceneFile capture_world(ecs::World& world) {
  std::vector<ecs::Entity> roots = scene::root_entities(world);
  return SceneFile{SCENE_FILE_VERSION, capture_scene(world, roots)};
}

Result<ecs::Entity> duplicate_entity(ecs::World& world, ecs::Entity source) {
  std::optional<ecs::Entity> parent;
  if (auto p = world.get<scene::Parent>(source)) parent = p->entity;
  std::optional<std::uint32_t> source_order;
  if (auto o = world.get<scene::RootOrder>(source)) source_order = o->value;

  SceneFile copy{SCENE_FILE_VERSION, capture_scene(world, std::span(&source, 1))};
  auto spawned = spawn_scene(world, copy);
  if (!spawned) return std::unexpected(std::move(spawned.error()));
  ecs::Entity dup = spawned->front();

  if (parent) {
    std::uint64_t position = scene::append_position;
    if (auto c = world.get<scene::Children>(*parent)) {
      auto it = std::find(c->entities.begin(), c->entities.end(), source);
      if (it != c->entities.end()) position = static_cast<std::size_t>(it - c->entities.begin()) + 1;
    }
    world.remove<scene::RootOrder>(dup);
    scene::set_parent(world, dup, *parent, position);
  } else if (source_order) {
    const std::uint32_t r = *source_order;
    for (ecs::Entity root : scene::root_entities(world)) {
      if (root == dup) continue;
      if (auto o = world.get_mut<scene::RootOrder>(root); o && o->value > r) o->value += 1;
    }
    world.insert(dup, scene::RootOrder{r + 1});
  }
  return dup;
}

void despawn_scene_entity(ecs::World& world, std::span<const ecs::Entity> entities) {
  // Roots first: they take everything below them, also what was attached later.
  for (ecs::Entity e : entities)
    if (world.is_alive(e) && !world.get<scene::Parent>(e)) scene::despawn_recursive(world, e);
  // What is left was moved under an entity outside the list.
  for (ecs::Entity e : entities)
    if (world.is_alive(e)) scene::despawn_recursive(world, e);
}

}  // namespace zub::gamesys
