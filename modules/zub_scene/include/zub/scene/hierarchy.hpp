#pragma once
// Operations on the scene tree. They are the only writers of Parent and Children.
// Each borrows a storage only for one store call: calling them while holding a guard
// on a hierarchy storage is a borrow conflict.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/scene/components.hpp"

namespace zub::scene {

using ecs::World;

// Position that appends at the end of a child list.
inline constexpr std::uint64_t append_position = UINT64_MAX;

// A new root with Name, Transform and the matching GlobalTransform.
Entity spawn_with_transform(World& world, std::string_view name, const Transform& transform);
// Links child under parent at min(position, count of the other children). False, and
// nothing changed, when parent is child or one of its descendants.
bool set_parent(World& world, Entity child, Entity parent, std::uint64_t position);
// Links child at the end of parent's children without walking the ancestors for a
// loop: for callers that have ruled out loops for a whole batch of links at once.
void append_child_unchecked(World& world, Entity child, Entity parent);
// Unlinks the entity from its parent; no-op without Parent.
void remove_parent(World& world, Entity entity);
// A copy of the entity's children; empty when none.
std::vector<Entity> children_of(const World& world, Entity entity);
// The entity, then its descendants depth-first pre-order, children in list order.
std::vector<Entity> collect_subtree(const World& world, Entity root);
// The same for each of `roots` in turn, appended to `out`, with where each one's subtree
// starts in `out` appended to `starts` when given: one walk with one stack for them all,
// where a subtree each would allocate two lists.
void collect_subtrees_into(const World& world, std::span<const Entity> roots, std::vector<Entity>& out,
                           std::vector<std::size_t>* starts = nullptr);
// Unlinks a live entity and despawns it with its whole subtree.
void despawn_recursive(World& world, Entity entity);
// The first entity in Name storage order whose name equals text byte for byte.
std::optional<Entity> find_entity_by_name(const World& world, std::string_view text);
// Sets the entity's Transform so that its world matrix becomes world_matrix (under the
// parent's stored GlobalTransform). No-op without Transform.
void set_world_matrix(World& world, Entity entity, const Mat4& world_matrix);
// False when the entity or an ancestor holds Inactive.
bool is_active_in_hierarchy(const World& world, Entity entity);
// The same, read from the storages themselves (null: none), which takes no borrow: for
// reads on several threads while the storages are borrowed on the world's.
bool is_active_in_hierarchy(const ecs::SparseSet<Parent>* parents, const ecs::SparseSet<Inactive>* inactive,
                            Entity entity);

std::optional<Entity> world_get_parent(const World& world, Entity entity);
bool world_has_inactive(const World& world, Entity entity);
ecs::SharedGuard<Children> world_get_children(const World& world, Entity entity);

// Roots (Transform, no Parent) by ascending RootOrder (missing counts as the largest
// value), ties by handle.
std::vector<Entity> root_entities(const World& world);
// Recomputes GlobalTransform of every entity reachable from the roots.
void propagate_transforms(World& world);
// What propagate_transforms gives one entity and its ancestors, without the rest of the
// world: their GlobalTransforms written as it writes them, and the entity's world
// matrix; none when the walk from the roots does not reach it (then nothing changes).
std::optional<Mat4> propagate_transforms_above(World& world, Entity entity);
// The same for the given entities and everything below them, each under its parent's
// GlobalTransform as stored: what propagate_transforms gives them while the rest of
// the world's matrices are up to date. An entity whose parent has none is left alone.
void propagate_transforms_below(World& world, std::span<const Entity> entities);

}  // namespace zub::scene
