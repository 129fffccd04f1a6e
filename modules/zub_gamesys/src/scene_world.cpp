// Conversions between a scene document and the entities of the world: spawning,
// capturing, duplicating a subtree and despawning a scene's entities.

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "scene_records.hpp"
#include "zub/core/thread.hpp"
#include "zub/platform/platform.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scene_pieces.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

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

// A record's value for the world: moved out of a document that is given away,
// copied from one that is only read.
template <class Document, class V>
decltype(auto) take(V& v) {
  if constexpr (std::is_const_v<Document>) return static_cast<const V&>(v);
  else return std::move(v);
}

template <class Document, class C>
void insert_component(ecs::World& world, ecs::Entity e, C& c) {
  if constexpr (std::is_same_v<std::remove_const_t<C>, terrain::Terrain>) world.insert(e, normalized(take<Document>(c)));
  else world.insert(e, std::remove_const_t<C>(take<Document>(c)));
}

constexpr std::uint32_t no_parent = UINT32_MAX;

// The record index of every record's parent (no_parent for none), checking what
// check_scene_links promises. `links` hands out each record's id and parent.
template <class Links>
Result<std::vector<std::uint32_t>> parent_indices(const Links& links) {
  const std::size_t n = links.size();
  std::uint32_t largest = 0;
  for (std::size_t i = 0; i < n; ++i) largest = std::max(largest, links.id(i));
  // Ids are mostly 0, 1, 2, ... (captures number them so): then a table by id does
  // what a hash map would, faster.
  const bool by_table = largest < 4 * n + 64;
  std::vector<std::uint32_t> table;
  std::unordered_map<std::uint32_t, std::uint32_t> map;
  if (by_table) table.assign(std::size_t(largest) + 1, no_parent);
  else map.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t id = links.id(i);
    const bool fresh = by_table ? (table[id] == no_parent ? (table[id] = std::uint32_t(i), true) : false)
                                : map.emplace(id, static_cast<std::uint32_t>(i)).second;
    if (!fresh) return fail("duplicate entity id {} in scene", id);
  }
  auto index_of = [&](std::uint32_t id) -> std::uint32_t {
    if (by_table) return id < table.size() ? table[id] : no_parent;
    auto it = map.find(id);
    return it == map.end() ? no_parent : it->second;
  };
  std::vector<std::uint32_t> parents(n, no_parent);
  for (std::size_t i = 0; i < n; ++i) {
    const std::optional<std::uint32_t> parent = links.parent(i);
    if (!parent) continue;
    const std::uint32_t at = index_of(*parent);
    if (at == no_parent) return fail("entity {} has unknown parent {}", links.id(i), *parent);
    parents[i] = at;
  }
  return parents;
}

// The links of a document's records, and of a staged scene's.
struct DocumentLinks {
  const SceneFile& file;
  std::size_t size() const { return file.entities.size(); }
  std::uint32_t id(std::size_t i) const { return file.entities[i].id; }
  std::optional<std::uint32_t> parent(std::size_t i) const { return file.entities[i].parent; }
};
struct StagedLinks {
  const StagedScene& scene;
  std::size_t size() const { return scene.ids.size(); }
  std::uint32_t id(std::size_t i) const { return scene.ids[i]; }
  std::optional<std::uint32_t> parent(std::size_t i) const { return scene.parents[i]; }
};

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
  auto parents = parent_indices(DocumentLinks{file});
  if (!parents) return std::unexpected(std::move(parents.error()));
  return {};
}

namespace {

// Room for the whole document in every storage it fills, so that a large scene
// moves each storage's arrays at most once instead of at every doubling.
void reserve_storages(ecs::World& world, const SceneFile& file) {
  const std::size_t n = file.entities.size();
  world.reserve_entities(n);
  world.reserve<scene::Name>(n);
  world.reserve<scene::Transform>(n);
  world.reserve<scene::GlobalTransform>(n);
  // Counted in one pass over the records, every slot at once.
  constexpr std::size_t slots = std::tuple_size_v<std::remove_cvref_t<decltype(component_slots)>>;
  std::array<std::size_t, slots> counts{};
  for (const EntityData& record : file.entities)
    std::apply(
        [&](const auto&... slot) {
          std::size_t i = 0;
          ((counts[i++] += bool(record.*(slot.member))), ...);
        },
        component_slots);
  std::apply(
      [&](const auto&... slot) {
        std::size_t i = 0;
        auto reserve_slot = [&](const auto& s, std::size_t count) {
          using C = typename std::remove_cvref_t<decltype(s)>::Component;
          if (count) world.reserve<C>(count);
        };
        (reserve_slot(slot, counts[i++]), ...);
      },
      component_slots);
}

// One record's entity with its components, the record's values moved out of a
// document that is given away, copied from one that is only read. Every type it
// inserts is one of for_each_record_type's.
template <class Record>
ecs::Entity spawn_record(ecs::World& world, Record& record) {
  using Document = std::conditional_t<std::is_const_v<Record>, const SceneFile, SceneFile>;
  ecs::Entity e = world.spawn();
  world.insert(e, scene::Name{std::string(take<Document>(record.name))});
  world.insert(e, record.transform);
  world.insert(e, scene::GlobalTransform{scene::transform_matrix(record.transform)});
  std::apply(
      [&](const auto&... slot) {
        ((record.*(slot.member) ? insert_component<Document>(world, e, *(record.*(slot.member))) : void()), ...);
      },
      component_slots);
  if (!record.tags.empty()) world.insert(e, Tags{take<Document>(record.tags)});
  if (record.enabled == false) world.insert(e, scene::Inactive{});
  if (!record.disabled.empty()) world.insert(e, DisabledFeatures{take<Document>(record.disabled)});
  if (!record.extra.values.empty()) world.insert(e, scene_file::ExtraData(take<Document>(record.extra)));
  return e;
}

// Gives `e` the value `want` unless it holds an equal one already, so that a value
// left as it was counts as no change of its storage.
template <class C>
void assign_component(ecs::World& world, ecs::Entity e, C want) {
  {
    auto have = world.get<C>(e);
    if (have && *have == want) return;
  }
  world.insert(e, std::move(want));
}

template <class C>
void remove_component(ecs::World& world, ecs::Entity e) {
  if (world.has<C>(e)) world.remove<C>(e);
}

// Calls f.template operator()<C>() for every component type a record can give an
// entity, in the order spawning first inserts them.
template <class F>
void for_each_record_type(F&& f) {
  f.template operator()<scene::Name>();
  f.template operator()<scene::Transform>();
  f.template operator()<scene::GlobalTransform>();
  std::apply(
      [&](const auto&... slot) {
        (f.template operator()<typename std::remove_cvref_t<decltype(slot)>::Component>(), ...);
      },
      component_slots);
  f.template operator()<Tags>();
  f.template operator()<scene::Inactive>();
  f.template operator()<DisabledFeatures>();
  f.template operator()<scene_file::ExtraData>();
}

// Links the spawned entities (entry i made from record i) by their records' parents
// and propagates transforms; new roots are numbered from root_base on.
void link_spawned(ecs::World& world, std::span<const ecs::Entity> created, std::span<const std::uint32_t> parents,
                  std::uint32_t root_base) {
  const std::vector<std::uint8_t> refused = loop_closing_links(parents);
  // Each parent's child list gets its full length at its first child, and the link
  // storages room for every link, so linking moves no list while it grows.
  std::vector<std::uint32_t> child_counts(created.size(), 0);
  std::size_t root_count = 0, linked = 0, parent_count = 0;
  for (std::size_t i = 0; i < created.size(); ++i) {
    const std::uint32_t parent = parents[i];
    if (parent == no_parent) {
      ++root_count;
    } else if (!refused[i]) {
      ++linked;
      if (child_counts[parent]++ == 0) ++parent_count;
    }
  }
  if (root_count) world.reserve<scene::RootOrder>(root_count);
  if (linked) world.reserve<scene::Parent>(linked);
  if (parent_count) world.reserve<scene::Children>(parent_count);

  // Loops are known already, so each link is made without walking the ancestors.
  std::uint32_t roots = 0;
  std::vector<std::uint8_t> has_children(created.size(), 0);
  for (std::size_t i = 0; i < created.size(); ++i) {
    const std::uint32_t parent = parents[i];
    if (parent == no_parent) {
      world.insert(created[i], scene::RootOrder{root_base + roots++});
    } else if (!refused[i] && has_children[parent]) {
      scene::append_child_unchecked(world, created[i], created[parent]);
    } else if (!refused[i]) {
      // The first child of a new entity: what append_child_unchecked does, with the list's room.
      has_children[parent] = 1;
      scene::Children children;
      children.entities.reserve(child_counts[parent]);
      children.entities.push_back(created[i]);
      world.insert(created[i], scene::Parent{created[parent]});
      world.insert(created[parent], std::move(children));
    }
    // A link that would close a loop is left out: the entity stays a root without
    // a root order.
  }

  scene::propagate_transforms(world);
}

// Spawning for a document that is only read (const) or given away (its values moved).
template <class Document>
Result<std::vector<ecs::Entity>> spawn_document(ecs::World& world, Document& file) {
  // Checked first, so that a broken document leaves no half-built scene behind.
  auto parents = parent_indices(DocumentLinks{file});
  if (!parents) return std::unexpected(std::move(parents.error()));

  const auto root_base = static_cast<std::uint32_t>(scene::root_entities(world).size());
  std::vector<ecs::Entity> created;
  created.reserve(file.entities.size());
  reserve_storages(world, file);
  for (auto& record : file.entities) created.push_back(spawn_record(world, record));
  link_spawned(world, created, *parents, root_base);
  return created;
}

// The given entities' subtrees one after another, and where each starts.
struct Subtrees {
  std::vector<ecs::Entity> entities;
  std::vector<std::size_t> starts;
};

Subtrees collect_subtrees(const ecs::World& world, std::span<const ecs::Entity> entities) {
  Subtrees subtrees;
  subtrees.starts.reserve(entities.size());
  scene::collect_subtrees_into(world, entities, subtrees.entities, &subtrees.starts);
  return subtrees;
}

// Calls f(entity, id, parent id) for the given entities and their subtrees in
// capture order: ids count from 0 over the whole capture; a parent id names the
// record of the parent when that was met earlier in the capture.
template <class F>
void for_each_captured(const ecs::World& world, const Subtrees& subtrees, F&& f) {
  // Ids by entity index; the generation tells a stale entry apart. A later entry for
  // the same entity replaces an earlier one.
  struct Slot {
    std::uint32_t generation = 0;
    std::uint32_t id = UINT32_MAX;
  };
  std::vector<Slot> ids;
  auto parents = world.storage_ref<scene::Parent>();
  std::size_t next_start = 0;
  for (std::uint32_t id = 0; id < subtrees.entities.size(); ++id) {
    const ecs::Entity e = subtrees.entities[id];
    // The first entry of a subtree is one of the given entities: its parent is not captured.
    bool given = false;
    while (next_start < subtrees.starts.size() && subtrees.starts[next_start] == id) given = true, ++next_start;
    if (e.index >= ids.size()) ids.resize(std::max<std::size_t>(e.index + 1, ids.size() * 2));
    ids[e.index] = {e.generation, id};
    std::optional<std::uint32_t> parent_id;
    if (!given && parents) {
      if (const scene::Parent* p = parents->get(e)) {
        ecs::Entity pe = p->entity;
        if (pe.index < ids.size() && ids[pe.index].id != UINT32_MAX && ids[pe.index].generation == pe.generation)
          parent_id = ids[pe.index].id;
      }
    }
    f(e, id, parent_id);
  }
}

}  // namespace

void assign_record(ecs::World& world, ecs::Entity e, const EntityData& record) {
  assign_component(world, e, scene::Name{record.name});
  assign_component(world, e, record.transform);
  std::apply(
      [&](const auto&... slot) {
        ((void)[&] {
          using C = typename std::remove_cvref_t<decltype(slot)>::Component;
          if (const auto& value = record.*(slot.member); !value) remove_component<C>(world, e);
          else if constexpr (std::is_same_v<C, terrain::Terrain>) assign_component(world, e, normalized(*value));
          else assign_component(world, e, C(*value));
        }(), ...);
      },
      component_slots);
  if (record.tags.empty()) remove_component<Tags>(world, e);
  else assign_component(world, e, Tags{record.tags});
  if (record.enabled == false) assign_component(world, e, scene::Inactive{});
  else remove_component<scene::Inactive>(world, e);
  if (record.disabled.empty()) remove_component<DisabledFeatures>(world, e);
  else assign_component(world, e, DisabledFeatures{record.disabled});
  if (record.extra.values.empty()) remove_component<scene_file::ExtraData>(world, e);
  else assign_component(world, e, scene_file::ExtraData(record.extra));
}

Result<std::vector<ecs::Entity>> spawn_scene(ecs::World& world, const SceneFile& file) {
  return spawn_document(world, file);
}

Result<std::vector<ecs::Entity>> spawn_scene(ecs::World& world, SceneFile&& file) {
  return spawn_document(world, file);
}

namespace detail {

ecs::Entity spawn_staged_record(ecs::World& staging, EntityData& record) { return spawn_record(staging, record); }

void reserve_staged(ecs::World& staging, double factor) {
  for_each_record_type([&]<class C>() {
    const auto* cell = staging.storage<C>();
    if (!cell) return;
    const std::size_t len = cell->value_unchecked().len();
    const auto want = static_cast<std::size_t>(static_cast<double>(len) * factor);
    if (want > len) staging.reserve<C>(want - len);
  });
}

}  // namespace detail

namespace {

using core::run_side_by_side;

// Scenes from this many entities on are placed on several threads.
constexpr std::size_t side_by_side_from = 2048;

}  // namespace

Result<void> check_scene_links(const StagedScene& scene) {
  auto parents = parent_indices(StagedLinks{scene});
  if (!parents) return std::unexpected(std::move(parents.error()));
  return {};
}

Result<std::vector<ecs::Entity>> place_scene(ecs::World& world, StagedScene&& scene) {
  auto parents = parent_indices(StagedLinks{scene});
  if (!parents) return std::unexpected(std::move(parents.error()));

  const auto root_base = static_cast<std::uint32_t>(scene::root_entities(world).size());
  const std::size_t n = scene.size();
  std::vector<ecs::Entity> created;
  created.reserve(n);
  world.reserve_entities(n);
  // The storages spawning always makes, even for no records.
  world.reserve<scene::Name>(0);
  world.reserve<scene::Transform>(0);
  world.reserve<scene::GlobalTransform>(0);
  // The handles spawning one by one would have given.
  for (std::size_t i = 0; i < n; ++i) created.push_back(world.spawn());
  // Each staging world's handles here, in order.
  std::vector<std::span<const ecs::Entity>> handles;
  for (std::size_t offset = 0; const ecs::World& staging : scene.worlds) {
    handles.push_back(std::span(created).subspan(offset, staging.entity_count()));
    offset += staging.entity_count();
  }
  // A single staging world's arrays are taken over whole. Several are moved in side by
  // side: the value arrays' fresh pages are faulted in by several threads, then one task
  // per component type the scene brings makes its storage's room (each touches only its
  // own storage here and in the staging worlds), then one task per type and staging
  // world moves that world's share into its place.
  const std::size_t helpers = n >= side_by_side_from ? 4 : 0;
  std::vector<std::function<void()>> faults, rooms;
  std::deque<std::function<void(std::size_t)>> moves;  // kept in place as it grows
  for_each_record_type([&]<class C>() {
    std::size_t total = 0;
    for (const ecs::World& staging : scene.worlds)
      if (const auto* cell = staging.storage<C>()) total += cell->value_unchecked().len();
    if (!total) return;
    // Every storage is made here, in this order, before any task runs.
    world.reserve<C>(scene.worlds.size() > 1 ? total : 0);
    if (scene.worlds.size() == 1) {
      rooms.push_back([&world, &scene, &handles] { world.append_storage<C>(scene.worlds[0], handles[0]); });
      return;
    }
    const std::span<std::byte> room = world.storage<C>()->value_unchecked().value_room();
    constexpr std::size_t chunk = std::size_t{4} << 20;
    for (std::size_t at = 0; at < room.size(); at += chunk)
      faults.push_back([piece = room.subspan(at, std::min(chunk, room.size() - at))] { platform::fault_in_pages(piece.data(), piece.size()); });
    auto& move = moves.emplace_back();
    rooms.push_back([&world, &scene, &handles, &move] {
      move = [room = world.room_for_storages<C>(scene.worlds, handles)](std::size_t k) { room.move(k); };
    });
  });
  run_side_by_side(faults, helpers);
  run_side_by_side(rooms, helpers);
  std::vector<std::function<void()>> pieces;
  for (const auto& move : moves)
    for (std::size_t k = 0; k < scene.worlds.size(); ++k) pieces.push_back([&move, k] { move(k); });
  run_side_by_side(pieces, helpers);
  scene.worlds.clear();
  link_spawned(world, created, *parents, root_base);
  return created;
}

std::vector<CapturedEntity> capture_order(const ecs::World& world, std::span<const ecs::Entity> entities) {
  const Subtrees subtrees = collect_subtrees(world, entities);
  std::vector<CapturedEntity> out;
  out.reserve(subtrees.entities.size());
  for_each_captured(world, subtrees, [&](ecs::Entity e, std::uint32_t id, std::optional<std::uint32_t> parent) {
    out.push_back({e, id, parent});
  });
  return out;
}

namespace {

void capture_into(const detail::WorldStorages& storages, std::span<const CapturedEntity> entries,
                  std::vector<EntityData>& out) {
  out.reserve(out.size() + entries.size());
  for (const CapturedEntity& entry : entries) {
    const detail::WorldRecord view{storages, entry.entity, entry.id, entry.parent};
    EntityData& record = out.emplace_back();
    record.id = entry.id;
    record.parent = entry.parent;
    record.name = view.name();
    record.enabled = view.enabled();
    if (auto* d = view.disabled()) record.disabled = *d;
    if (auto* t = view.transform()) record.transform = *t;
    std::apply(
        [&](const auto&... slot) {
          ((void)[&] {
            if (const auto* c = view.component(slot)) record.*(slot.member) = *c;
          }(), ...);
        },
        component_slots);
    if (auto* t = view.tags()) record.tags = *t;
    if (auto* x = view.extra()) record.extra.values = *x;
  }
}

}  // namespace

std::vector<EntityData> capture_records(ecs::World& world, std::span<const CapturedEntity> entries) {
  std::vector<EntityData> out;
  capture_into(detail::WorldStorages(world), entries, out);
  return out;
}

std::vector<std::vector<EntityData>> capture_record_pieces(ecs::World& world, std::span<const CapturedEntity> entries,
                                                           std::size_t piece_size) {
  piece_size = std::max<std::size_t>(piece_size, 1);
  std::vector<std::vector<EntityData>> pieces((entries.size() + piece_size - 1) / piece_size);
  // The borrows are taken here, once: the threads below only read through them.
  const detail::WorldStorages storages(world);
  // Tasks of about side_by_side_from records, whole pieces each.
  const std::size_t per_task = std::max<std::size_t>(1, side_by_side_from / piece_size);
  std::vector<std::function<void()>> tasks;
  for (std::size_t first = 0; first < pieces.size(); first += per_task) {
    tasks.push_back([&, first] {
      const std::size_t last = std::min(pieces.size(), first + per_task);
      for (std::size_t p = first; p < last; ++p) {
        const std::size_t start = p * piece_size;
        capture_into(storages, entries.subspan(start, std::min(piece_size, entries.size() - start)), pieces[p]);
      }
    });
  }
  run_side_by_side(tasks, entries.size() >= side_by_side_from ? 4 : 0);
  return pieces;
}

std::vector<EntityData> capture_scene(ecs::World& world, std::span<const ecs::Entity> entities) {
  return capture_records(world, capture_order(world, entities));
}

Result<std::string> capture_world_text(ecs::World& world) {
  const std::vector<ecs::Entity> roots = scene::root_entities(world);
  const detail::WorldStorages storages(world);
  const std::size_t count = storages.transforms ? storages.transforms->len() : 0;
  return detail::write_document(SCENE_FILE_VERSION, count * detail::record_size_hint, [&](json::Writer& w) {
    Result<void> result{};
    for_each_captured(world, collect_subtrees(world, roots), [&](ecs::Entity e, std::uint32_t id, std::optional<std::uint32_t> parent) {
      if (!result) return;
      const detail::WorldRecord view{storages, e, id, parent};
      if (!detail::write_entity(w, view)) result = std::unexpected(detail::unwritable(w, view));
    });
    return result;
  });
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
