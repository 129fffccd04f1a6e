/*
 * Hands out entities as an index with a generation, keeping the per-index arrays, the free list
 * and the live count in step. Despawning raises the index's generation, so the handle made when
 * spawn reuses it differs from the old one. despawn, clear and drop_resources check every borrow
 * before removing anything, so a conflict throws with the world unchanged.
 */
#include "zub/ecs/world.hpp"

#include <algorithm>

namespace zub::ecs {

World::World() = default;
World::~World() = default;
World::World(World&&) noexcept = default;
World& World::operator=(World&&) noexcept = default;

Entity World::spawn() {
  ++live_count_;
  // The last index freed goes first, its generation already raised: after {3, 0} is despawned,
  // spawn returns {3, 1}.
  if (!free_.empty()) {
    std::uint32_t i = free_.back();
    free_.pop_back();
    alive_[i] = 1;
    return {i, generations_[i]};
  }
  auto i = std::uint32_t(generations_.size());
  generations_.push_back(0);
  alive_.push_back(1);
  return {i, 0};
}

void World::reserve_entities(std::size_t more) {
  // Freed indices are taken first; only the rest needs new room.
  if (more <= free_.size()) return;
  const std::size_t want = generations_.size() + (more - free_.size());
  // At least doubling keeps repeated small reserves from moving the array each time: with capacity
  // 100, a want of 101 reserves 200.
  if (want > generations_.capacity()) generations_.reserve(std::max(want, generations_.capacity() * 2));
  if (want > alive_.capacity()) alive_.reserve(std::max(want, alive_.capacity() * 2));
}

bool World::despawn(Entity e) {
  if (!is_alive(e)) return false;
  // Fail before anything changes, so no entity is left half despawned.
  for (ComponentStorage* s : storage_list_)
    if (s->is_borrowed()) detail::borrow_conflict(s->component_name(), s->is_borrowed_exclusively());
  for (ComponentStorage* s : storage_list_) s->remove_entity(e);
  alive_[e.index] = 0;
  ++generations_[e.index];  // unsigned: wraps to 0
  free_.push_back(e.index);
  --live_count_;
  return true;
}

std::vector<Entity> World::entities() const {
  std::vector<Entity> out;
  out.reserve(live_count_);
  for (std::uint32_t i = 0; i < alive_.size(); ++i)
    if (alive_[i]) out.push_back({i, generations_[i]});
  return out;
}

// Despawning each live entity in turn, a storage at a time.
void World::clear() {
  if (live_count_ == 0) return;
  for (ComponentStorage* s : storage_list_)
    if (s->is_borrowed()) detail::borrow_conflict(s->component_name(), s->is_borrowed_exclusively());
  const std::vector<Entity> live = entities();
  const std::span<const std::uint8_t> alive(alive_.data(), alive_.size());
  const std::span<const std::uint32_t> generations(generations_.data(), generations_.size());
  // The spans view the world's own arrays, so flags and generations change only after every
  // storage has seen the state before the clear.
  for (ComponentStorage* s : storage_list_) s->remove_live(live, alive, generations);
  for (Entity e : live) {
    alive_[e.index] = 0;
    ++generations_[e.index];  // unsigned: wraps to 0
    free_.push_back(e.index);
  }
  live_count_ = 0;
}

void World::drop_resources() {
  for (const auto& slot : resources_)
    if (slot) detail::require_unborrowed(slot->borrow_state(), "a resource");
  row_cache_.clear();
  resources_.clear();
}

}  // namespace zub::ecs
