#include "zub/scene/hierarchy.hpp"

#include <algorithm>
#include <array>
#include <cstdint>

#include "zub/ecs/changes_of.hpp"
#include "zub/scene/transform.hpp"

namespace zub::scene {

Entity spawn_with_transform(World& world, std::string_view name, const Transform& transform) {
  Entity e = world.spawn();
  world.insert(e, Name{std::string(name)});
  world.insert(e, transform);
  world.insert(e, GlobalTransform{transform_matrix(transform)});
  return e;
}

std::optional<Entity> world_get_parent(const World& world, Entity entity) {
  if (auto p = world.get<Parent>(entity)) return p->entity;
  return std::nullopt;
}

bool world_has_inactive(const World& world, Entity entity) { return world.has<Inactive>(entity); }

ecs::SharedGuard<Children> world_get_children(const World& world, Entity entity) { return world.get<Children>(entity); }

bool set_parent(World& world, Entity child, Entity parent, std::uint64_t position) {
  // Refuse a link that would close a loop: walk up from the new parent.
  if (parent == child) return false;
  for (std::optional<Entity> a = world_get_parent(world, parent); a; a = world_get_parent(world, *a))
    if (*a == child) return false;

  remove_parent(world, child);
  world.insert(child, Parent{parent});
  if (!world.has<Children>(parent)) world.insert(parent, Children{});
  auto children = world.get_mut<Children>(parent);
  auto& list = children->entities;
  std::size_t at = std::size_t(std::min<std::uint64_t>(position, list.size()));
  list.insert(list.begin() + std::ptrdiff_t(at), child);
  return true;
}

void append_child_unchecked(World& world, Entity child, Entity parent) {
  remove_parent(world, child);
  world.insert(child, Parent{parent});
  if (auto children = world.get_mut<Children>(parent)) {
    children->entities.push_back(child);
    return;
  }
  world.insert(parent, Children{{child}});
}

void remove_parent(World& world, Entity entity) {
  std::optional<Parent> old = world.remove<Parent>(entity);
  if (!old) return;
  bool now_empty = false;
  if (auto children = world.get_mut<Children>(old->entity)) {
    std::erase(children->entities, entity);
    now_empty = children->entities.empty();
  }
  if (now_empty) world.remove<Children>(old->entity);
}

std::vector<Entity> children_of(const World& world, Entity entity) {
  if (auto children = world.get<Children>(entity)) return children->entities;
  return {};
}

std::vector<Entity> collect_subtree(const World& world, Entity root) {
  std::vector<Entity> out;
  collect_subtrees_into(world, std::span(&root, 1), out);
  return out;
}

void collect_subtrees_into(const World& world, std::span<const Entity> roots, std::vector<Entity>& out,
                           std::vector<std::size_t>* starts) {
  std::vector<Entity> stack;
  auto children = world.storage_ref<Children>();
  for (Entity root : roots) {
    if (starts) starts->push_back(out.size());
    stack.push_back(root);
    while (!stack.empty()) {
      Entity e = stack.back();
      stack.pop_back();
      out.push_back(e);
      if (!children) continue;
      if (const Children* c = children->get(e)) stack.insert(stack.end(), c->entities.rbegin(), c->entities.rend());
    }
  }
}

void despawn_recursive(World& world, Entity entity) {
  if (!world.is_alive(entity)) return;
  remove_parent(world, entity);
  for (Entity e : collect_subtree(world, entity)) world.despawn(e);
}

std::optional<Entity> find_entity_by_name(const World& world, std::string_view text) {
  auto names = world.storage_ref<Name>();
  if (!names) return std::nullopt;
  auto dense = names->dense();
  auto values = names->values();
  for (std::size_t i = 0; i < dense.size(); ++i)
    if (values[i].value == text) return dense[i];
  return std::nullopt;
}

void set_world_matrix(World& world, Entity entity, const Mat4& world_matrix) {
  Mat4 parent_matrix;
  if (auto parent = world_get_parent(world, entity))
    if (auto global = world.get<GlobalTransform>(*parent)) parent_matrix = global->matrix;
  auto transform = world.get_mut<Transform>(entity);
  if (!transform) return;
  Mat4 inverse;
  if (mat4_inverse(parent_matrix, inverse)) {
    *transform = transform_from_matrix(inverse * world_matrix);
    return;
  }
  // A parent with a zero scale has no inverse: keep the offset, drop rotation and scale.
  Transform local;
  local.translation = translation_of(world_matrix) - translation_of(parent_matrix);
  if (!zub::is_finite(local.translation)) local.translation = {0, 0, 0};
  *transform = local;
}

bool is_active_in_hierarchy(const World& world, Entity entity) {
  // Nothing inactive: every entity is active, and its parents need no walk (which takes
  // two storage look-ups a level, for each scripted entity each frame). Storages the
  // walk reads that are borrowed for writing are still walked, so the conflict is met
  // as before.
  const auto* inactive = world.storage<Inactive>();
  if (!inactive || (inactive->state() >= 0 && inactive->value_unchecked().len() == 0)) {
    const auto* parents = world.storage<Parent>();
    if (!parents || parents->state() >= 0) return true;
  }
  for (std::optional<Entity> e = entity; e; e = world_get_parent(world, *e))
    if (world.has<Inactive>(*e)) return false;
  return true;
}

bool is_active_in_hierarchy(const ecs::SparseSet<Parent>* parents, const ecs::SparseSet<Inactive>* inactive,
                            Entity entity) {
  for (std::optional<Entity> e = entity; e;) {
    if (inactive && inactive->contains(*e)) return false;
    const Parent* p = parents ? parents->get(*e) : nullptr;
    e = p ? std::optional<Entity>(p->entity) : std::nullopt;
  }
  return true;
}

std::vector<Entity> root_entities(const World& world) {
  std::vector<Entity> roots = world.query<Transform>();
  {
    auto parents = world.storage_ref<Parent>();
    if (parents) std::erase_if(roots, [&](Entity e) { return parents->contains(e); });
  }
  auto orders = world.storage_ref<RootOrder>();
  if (!orders) return roots;  // every key is the largest value: handle order stays
  auto key = [&](Entity e) {
    const RootOrder* o = orders->get(e);
    return o ? o->value : UINT32_MAX;
  };
  std::stable_sort(roots.begin(), roots.end(), [&](Entity a, Entity b) { return key(a) < key(b); });
  return roots;
}

namespace {

struct TransformItem {
  Entity entity;
  Mat4 parent;
};

// Gives each entity on the stack, and everything below it, its world matrix under the
// matrix it comes with.
void propagate_from(World& world, std::vector<TransformItem> stack) {
  // Entities reached for the first time get their GlobalTransform after the walk, in
  // visiting order, once the storage guards are gone.
  std::vector<std::pair<Entity, Mat4>> missing;
  {
    auto transforms = world.storage_ref<Transform>();
    auto children = world.storage_ref<Children>();
    auto globals = world.storage_mut_or_create<GlobalTransform>();
    while (!stack.empty()) {
      TransformItem item = stack.back();
      stack.pop_back();
      const Transform* t = transforms->get(item.entity);
      if (!t) continue;
      Mat4 matrix = item.parent * transform_matrix(*t);
      // Written only when it moved, so a still world leaves the storage's change count alone.
      if (const GlobalTransform* g = globals->get(item.entity)) {
        if (!(g->matrix == matrix)) globals->get_mut(item.entity)->matrix = matrix;
      } else {
        missing.emplace_back(item.entity, matrix);
      }
      if (!children) continue;
      if (const Children* c = children->get(item.entity))
        for (Entity child : c->entities) stack.push_back({child, matrix});
    }
  }
  for (auto& [e, matrix] : missing) world.insert(e, GlobalTransform{matrix});
}

}  // namespace

namespace {

// The change counts of what a walk from the roots reads and writes, as they stood
// after the last walk. While they stand so, a walk would write nothing: a still world
// is not walked every frame.
using PropagationCounts = std::array<std::uint64_t, 6>;
struct PropagatedCounts {
  PropagationCounts counts{};
};

PropagationCounts propagation_counts(const World& world) {
  return {ecs::changes_of<Transform>(world), ecs::changes_of<Parent>(world),      ecs::changes_of<Children>(world),
          ecs::changes_of<RootOrder>(world), ecs::changes_of<GlobalTransform>(world), world.entity_count()};
}

}  // namespace

void propagate_transforms(World& world) {
  if (auto last = world.get_resource<PropagatedCounts>(); last && last->counts == propagation_counts(world)) return;
  std::vector<Entity> roots = root_entities(world);
  if (!roots.empty()) {
    std::vector<TransformItem> stack;
    stack.reserve(roots.size());
    for (Entity r : roots) stack.push_back({r, Mat4::identity()});
    propagate_from(world, std::move(stack));
  }
  world.insert_resource(PropagatedCounts{propagation_counts(world)});
}

std::optional<Mat4> propagate_transforms_above(World& world, Entity entity) {
  // The chain up to its root, each held in its parent's list of children as the walk
  // from the roots finds it; a chain that loops or breaks is not reached.
  std::vector<Entity> chain;
  for (std::optional<Entity> e = entity; e; e = world_get_parent(world, *e)) {
    if (!world.is_alive(*e) || !world.has<Transform>(*e) || chain.size() > world.entity_count()) return std::nullopt;
    if (!chain.empty()) {
      auto children = world.get<Children>(*e);
      if (!children || std::find(children->entities.begin(), children->entities.end(), chain.back()) ==
                           children->entities.end())
        return std::nullopt;
    }
    chain.push_back(*e);
  }
  Mat4 matrix = Mat4::identity();
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    matrix = matrix * transform_matrix(*world.get<Transform>(*it));
    // Written only when it moved, as the whole walk writes it.
    std::optional<bool> moved;
    if (auto g = world.get<GlobalTransform>(*it)) moved = !(g->matrix == matrix);
    if (!moved) world.insert(*it, GlobalTransform{matrix});
    else if (*moved) world.get_mut<GlobalTransform>(*it)->matrix = matrix;
  }
  return matrix;
}

void propagate_transforms_below(World& world, std::span<const Entity> entities) {
  std::vector<TransformItem> stack;
  stack.reserve(entities.size());
  for (Entity e : entities) {
    if (!world.is_alive(e)) continue;
    Mat4 up = Mat4::identity();
    if (auto parent = world_get_parent(world, e)) {
      auto global = world.get<GlobalTransform>(*parent);
      if (!global) continue;  // a parent the walk from the roots does not reach
      up = global->matrix;
    }
    stack.push_back({e, up});
  }
  propagate_from(world, std::move(stack));
}

}  // namespace zub::scene
