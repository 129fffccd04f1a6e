#include "zub/editor/history.hpp"

#include <algorithm>
#include <atomic>
#include <functional>
#include <span>
#include <type_traits>
#include <optional>

#include "zub/core/thread.hpp"
#include "zub/ecs/changes_of.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamesys/scene_pieces.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {

using gamesys::EntityData;
using gamesys::SceneFile;

SharedRecords::SharedRecords(std::vector<EntityData> records, const SharedRecords* like) : size_(records.size()) {
  const std::size_t per_branch = leaf_size * branch_size;
  branches_.reserve((size_ + per_branch - 1) / per_branch);
  for (std::size_t b = 0, first = 0; first < size_; ++b, first += per_branch) {
    const HistoryBranch* old_branch = like && b < like->branches_.size() ? like->branches_[b].get() : nullptr;
    HistoryBranch branch;
    bool all_shared = old_branch != nullptr;
    for (std::size_t l = 0, start = first; l < branch_size && start < size_; ++l, start += leaf_size) {
      const std::size_t end = std::min(start + leaf_size, size_);
      const auto from = records.begin() + static_cast<std::ptrdiff_t>(start);
      const auto to = records.begin() + static_cast<std::ptrdiff_t>(end);
      const HistoryLeaf* old_leaf = old_branch && l < old_branch->size() ? (*old_branch)[l].get() : nullptr;
      if (old_leaf && old_leaf->size() == end - start && std::equal(old_leaf->begin(), old_leaf->end(), from)) {
        branch.push_back((*old_branch)[l]);
      } else {
        branch.push_back(std::make_shared<const HistoryLeaf>(std::make_move_iterator(from), std::make_move_iterator(to)));
        all_shared = false;
      }
    }
    if (all_shared && old_branch->size() == branch.size())
      branches_.push_back(like->branches_[b]);
    else
      branches_.push_back(std::make_shared<const HistoryBranch>(std::move(branch)));
  }
}

SharedRecords::SharedRecords(std::vector<HistoryLeaf> leaves) {
  branches_.reserve((leaves.size() + branch_size - 1) / branch_size);
  for (std::size_t first = 0; first < leaves.size(); first += branch_size) {
    HistoryBranch branch;
    branch.reserve(std::min(branch_size, leaves.size() - first));
    for (std::size_t l = first; l < leaves.size() && l < first + branch_size; ++l) {
      size_ += leaves[l].size();
      branch.push_back(std::make_shared<const HistoryLeaf>(std::move(leaves[l])));
    }
    branches_.push_back(std::make_shared<const HistoryBranch>(std::move(branch)));
  }
}

const EntityData& SharedRecords::operator[](std::size_t i) const {
  if (i >= size_) throw std::out_of_range("history record past the end");
  const std::size_t per_branch = leaf_size * branch_size;
  return (*(*branches_[i / per_branch])[i % per_branch / leaf_size])[i % leaf_size];
}

// The leaf to change in place: copied first, with its branch, while anything else holds them.
HistoryLeaf& SharedRecords::leaf_for_change(std::size_t b, std::size_t l) {
  if (branches_[b].use_count() > 1) branches_[b] = std::make_shared<const HistoryBranch>(*branches_[b]);
  auto& branch = const_cast<HistoryBranch&>(*branches_[b]);
  if (branch[l].use_count() > 1) branch[l] = std::make_shared<const HistoryLeaf>(*branch[l]);
  return const_cast<HistoryLeaf&>(*branch[l]);
}

void SharedRecords::set(std::size_t i, EntityData record) {
  if (i >= size_) throw std::out_of_range("history record past the end");
  const std::size_t per_branch = leaf_size * branch_size;
  leaf_for_change(i / per_branch, i % per_branch / leaf_size)[i % leaf_size] = std::move(record);
}

void SharedRecords::remake(std::span<const std::uint32_t> places, const std::function<EntityData(std::size_t)>& record_for) {
  const std::size_t per_branch = leaf_size * branch_size;
  // The leaves concerned, as runs of `places`.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < places.size();) {
    const std::size_t first = places[i] - places[i] % leaf_size;
    std::size_t end = i;
    while (end < places.size() && places[end] - places[end] % leaf_size == first) ++end;
    if (places[end - 1] >= size_) throw std::out_of_range("history record past the end");
    runs.emplace_back(i, end);
    i = end;
  }
  // Each made from its old records and the new ones, none copied to be overwritten;
  // many side by side. Nothing here changes a list until all are made.
  std::vector<std::shared_ptr<const HistoryLeaf>> made(runs.size());
  auto make = [&](std::size_t from_run, std::size_t to_run) {
    for (std::size_t g = from_run; g < to_run; ++g) {
      const auto [i, end] = runs[g];
      const std::size_t first = places[i] - places[i] % leaf_size;
      const HistoryLeaf& old = *(*branches_[first / per_branch])[first % per_branch / leaf_size];
      HistoryLeaf fresh;
      fresh.reserve(old.size());
      for (std::size_t r = 0, k = i; r < old.size(); ++r) {
        if (k < end && places[k] == first + r) fresh.push_back(record_for(k++));
        else fresh.push_back(old[r]);
      }
      made[g] = std::make_shared<const HistoryLeaf>(std::move(fresh));
    }
  };
  constexpr std::size_t runs_per_task = 32;
  if (runs.size() <= runs_per_task) {
    make(0, runs.size());
  } else {
    std::vector<std::function<void()>> tasks;
    for (std::size_t g = 0; g < runs.size(); g += runs_per_task)
      tasks.push_back([&, g] { make(g, std::min(runs.size(), g + runs_per_task)); });
    core::run_side_by_side(tasks, 3);
  }
  for (std::size_t g = 0; g < runs.size(); ++g) {
    const std::size_t first = places[runs[g].first] - places[runs[g].first] % leaf_size;
    const std::size_t b = first / per_branch;
    if (branches_[b].use_count() > 1) branches_[b] = std::make_shared<const HistoryBranch>(*branches_[b]);
    const_cast<HistoryBranch&>(*branches_[b])[first % per_branch / leaf_size] = std::move(made[g]);
  }
}

void SharedRecords::push_back(EntityData record) {
  const std::size_t per_branch = leaf_size * branch_size;
  const std::size_t b = size_ / per_branch, l = size_ % per_branch / leaf_size;
  if (b == branches_.size()) branches_.push_back(std::make_shared<const HistoryBranch>());
  if (l == branches_[b]->size()) {
    if (branches_[b].use_count() > 1) branches_[b] = std::make_shared<const HistoryBranch>(*branches_[b]);
    const_cast<HistoryBranch&>(*branches_[b]).push_back(std::make_shared<const HistoryLeaf>());
  }
  leaf_for_change(b, l).push_back(std::move(record));
  ++size_;
}

void SharedRecords::truncate(std::size_t n) {
  if (n >= size_) return;
  const std::size_t per_branch = leaf_size * branch_size;
  size_ = n;
  branches_.resize((n + per_branch - 1) / per_branch);
  if (n % per_branch == 0) return;
  const std::size_t b = n / per_branch, leaves = (n % per_branch + leaf_size - 1) / leaf_size;
  if (branches_[b]->size() > leaves) {
    if (branches_[b].use_count() > 1) branches_[b] = std::make_shared<const HistoryBranch>(*branches_[b]);
    const_cast<HistoryBranch&>(*branches_[b]).resize(leaves);
  }
  if (n % leaf_size == 0) return;
  HistoryLeaf& last = leaf_for_change(b, leaves - 1);
  last.erase(last.begin() + static_cast<std::ptrdiff_t>(n % leaf_size), last.end());
}

std::vector<EntityData> SharedRecords::to_vector() const {
  std::vector<EntityData> out;
  out.reserve(size_);
  for (const auto& branch : branches_)
    for (const auto& leaf : *branch) out.insert(out.end(), leaf->begin(), leaf->end());
  return out;
}

bool operator==(const SharedRecords& a, const SharedRecords& b) {
  if (a.size_ != b.size_) return false;
  for (std::size_t i = 0; i < a.branches_.size(); ++i) {
    if (a.branches_[i] == b.branches_[i]) continue;
    const HistoryBranch& x = *a.branches_[i];
    const HistoryBranch& y = *b.branches_[i];
    for (std::size_t l = 0; l < x.size(); ++l)
      if (x[l] != y[l] && *x[l] != *y[l]) return false;
  }
  return true;
}

HistoryScene::HistoryScene(const SceneFile& document, const HistoryScene* like)
    : version(document.version), entities(document.entities, like ? &like->entities : nullptr) {}

HistoryScene::HistoryScene(std::uint32_t version, std::vector<EntityData> records, const HistoryScene* like)
    : version(version), entities(std::move(records), like ? &like->entities : nullptr) {}

SceneFile HistoryScene::document() const { return SceneFile{version, entities.to_vector()}; }

std::vector<std::span<const EntityData>> HistoryScene::pieces() const {
  std::vector<std::span<const EntityData>> out;
  for (const auto& branch : branches())
    for (const auto& leaf : *branch) out.emplace_back(*leaf);
  return out;
}

bool operator==(const HistoryScene& a, const SceneFile& b) {
  if (a.version != b.version || a.size() != b.entities.size()) return false;
  std::size_t i = 0;
  for (const auto& branch : a.branches())
    for (const auto& leaf : *branch)
      for (const EntityData& record : *leaf)
        if (!(record == b.entities[i++])) return false;
  return true;
}

HistoryScene HistoryScene::edited(const LeafEdit& edit) const {
  HistoryScene out = *this;
  for (auto& branch : out.entities.branches()) {
    std::optional<HistoryBranch> changed;
    for (std::size_t l = 0; l < branch->size(); ++l) {
      auto leaf = edit((*branch)[l]);
      if (!leaf) continue;
      if (!changed) changed = *branch;
      (*changed)[l] = std::move(leaf);
    }
    if (changed) branch = std::make_shared<const HistoryBranch>(std::move(*changed));
  }
  return out;
}

SceneStamp scene_change_stamp(const ecs::World& world, std::uint64_t world_serial) {
  SceneStamp stamp{world_serial,
                   world.entity_count(),
                   ecs::changes_of<scene::Transform>(world),
                   ecs::changes_of<scene::Parent>(world),
                   ecs::changes_of<scene::Children>(world),
                   ecs::changes_of<scene::RootOrder>(world),
                   ecs::changes_of<scene::Name>(world),
                   ecs::changes_of<scene::Inactive>(world),
                   ecs::changes_of<gamesys::DisabledFeatures>(world),
                   ecs::changes_of<gamesys::Tags>(world),
                   ecs::changes_of<gamesys::scene_file::ExtraData>(world)};
  std::size_t at = 11;
  std::apply([&](const auto&... slot) { ((stamp[at++] = changes_of<typename std::decay_t<decltype(slot)>::Component>(world)), ...); },
             gamesys::component_slots);
  return stamp;
}

}  // namespace zub::editor

namespace zub::editor {
namespace {

using gamesys::CapturedEntity;
using Counts = SceneCapture::Counts;

template <class C>
Counts counts_of(const ecs::World& world) {
  auto storage = world.storage_ref<C>();
  if (!storage) return {};
  return {storage->changes(), storage->moves(), storage->len()};
}

// Whether a record holds what its entity's component gives, field by field; an
// answer of no only renews the record, so the NaN fields that never equal stay safe.
struct RecordFields {
  static bool same(const EntityData& r, const scene::Name* n) {
    return n ? r.name == n->value : r.name.empty();
  }
  static bool same(const EntityData& r, const scene::Inactive* i) {
    return i ? r.enabled == std::optional<bool>(false) : !r.enabled;
  }
  static bool same(const EntityData& r, const gamesys::DisabledFeatures* d) {
    return d ? r.disabled == d->names : r.disabled.empty();
  }
  static bool same(const EntityData& r, const gamesys::Tags* t) { return t ? r.tags == t->tags : r.tags.empty(); }
  static bool same(const EntityData& r, const gamesys::scene_file::ExtraData* x) {
    return x ? r.extra.values == x->values : r.extra.values.empty();
  }
  static bool same(const EntityData& r, const scene::Transform* t) {
    return r.transform == (t ? *t : scene::Transform{});
  }
};

// Every storage a record is made of, with the test of one record against it.
template <class F>
void each_record_storage(F&& f) {
  f.template operator()<scene::Name>(0, [](const EntityData& r, const scene::Name* c) { return RecordFields::same(r, c); });
  f.template operator()<scene::Inactive>(1, [](const EntityData& r, const scene::Inactive* c) { return RecordFields::same(r, c); });
  f.template operator()<gamesys::DisabledFeatures>(
      2, [](const EntityData& r, const gamesys::DisabledFeatures* c) { return RecordFields::same(r, c); });
  f.template operator()<gamesys::Tags>(3, [](const EntityData& r, const gamesys::Tags* c) { return RecordFields::same(r, c); });
  f.template operator()<gamesys::scene_file::ExtraData>(
      4, [](const EntityData& r, const gamesys::scene_file::ExtraData* c) { return RecordFields::same(r, c); });
  f.template operator()<scene::Transform>(
      5, [](const EntityData& r, const scene::Transform* c) { return RecordFields::same(r, c); });
  std::size_t at = 6;
  std::apply(
      [&](const auto&... slot) {
        ((void)[&] {
          using C = typename std::decay_t<decltype(slot)>::Component;
          const auto member = slot.member;
          f.template operator()<C>(at++, [member](const EntityData& r, const C* c) {
            return c ? r.*member == *c : !(r.*member);
          });
        }(), ...);
      },
      gamesys::component_slots);
}

constexpr std::size_t transform_counts = 5;
// Stamp entries of the storages the record order is made of, besides Transform's
// membership: the live entity count, Parent, Children and RootOrder.
constexpr std::array<std::size_t, 4> order_stamp_entries{1, 3, 4, 5};

}  // namespace

std::optional<std::uint32_t> SceneCapture::position(ecs::Entity e) const {
  if (e.index >= positions_.size()) return std::nullopt;
  const std::uint32_t p = positions_[e.index];
  // An entity that went may still have its old place noted.
  if (p >= order_.size() || order_[p].entity != e) return std::nullopt;
  return p;
}

// Takes the order over; an entity met twice (or two of one index) keeps later
// captures whole, as only a whole capture settles which record is whose.
void SceneCapture::place(std::vector<CapturedEntity> order) {
  order_ = std::move(order);
  positions_.clear();
  kept_ = true;
  for (std::uint32_t p = 0; p < order_.size(); ++p) {
    const std::uint32_t index = order_[p].entity.index;
    if (index >= positions_.size()) positions_.resize(std::max<std::size_t>(index + 1, positions_.size() * 2), UINT32_MAX);
    if (positions_[index] != UINT32_MAX) kept_ = false;
    positions_[index] = p;
  }
}

// The order from `first` on replaced by `rest`, whose entities are all different and
// none of those before it: only their places are noted again.
void SceneCapture::place_from(std::size_t first, std::span<const CapturedEntity> rest) {
  order_.resize(first);
  order_.insert(order_.end(), rest.begin(), rest.end());
  for (std::uint32_t p = std::uint32_t(first); p < order_.size(); ++p) {
    const std::uint32_t index = order_[p].entity.index;
    if (index >= positions_.size()) positions_.resize(std::max<std::size_t>(index + 1, positions_.size() * 2), UINT32_MAX);
    positions_[index] = p;
  }
}

void SceneCapture::capture_start(ecs::World& world, std::uint64_t world_serial) {
  stamp_ = scene_change_stamp(world, world_serial);
  stamped_ = true;
  serial_ = world_serial;
  each_record_storage([&]<class C>(std::size_t k, auto&&) {
    counts_[k] = counts_of<C>(world);
    // What was noted before is part of this capture; the next one reads what is noted from now on.
    if (auto storage = world.storage_ref<C>()) (void)storage->take_changes();
  });
  place(gamesys::capture_order(world, scene::root_entities(world)));
  outside_ = world.entity_count() - std::min<std::uint64_t>(world.entity_count(), order_.size());
}

std::vector<EntityData> SceneCapture::capture_records(ecs::World& world, std::uint64_t world_serial) {
  capture_start(world, world_serial);
  return gamesys::capture_records(world, order_);
}

HistoryScene SceneCapture::capture(ecs::World& world, std::uint64_t world_serial) {
  capture_start(world, world_serial);
  // Captured straight into the leaves, side by side for a large scene.
  seen_ = HistoryScene(gamesys::SCENE_FILE_VERSION,
                       SharedRecords(gamesys::capture_record_pieces(world, order_, SharedRecords::leaf_size)));
  return seen_;
}

void SceneCapture::whole(ecs::World& world, std::uint64_t world_serial, const HistoryScene& like) {
  // Leaves equal to those of `like` are taken over from it.
  seen_ = HistoryScene(gamesys::SCENE_FILE_VERSION, capture_records(world, world_serial), &like);
}

std::optional<HistoryScene> SceneCapture::changed(ecs::World& world, std::uint64_t world_serial,
                                                  const HistoryScene& baseline) {
  renew(world, world_serial, baseline);
  if (same_document(baseline, seen_)) {
    seen_ = baseline;
    return std::nullopt;
  }
  return seen_;
}

namespace {

// Whether two records hold the same values, their id and parent aside.
bool same_but_links(const EntityData& a, const EntityData& b) {
  if (!(a.name == b.name && a.transform == b.transform && a.enabled == b.enabled && a.disabled == b.disabled &&
        a.tags == b.tags && a.extra == b.extra))
    return false;
  return std::apply([&](const auto&... slot) { return ((a.*(slot.member) == b.*(slot.member)) && ...); },
                    gamesys::component_slots);
}

// How many records from `start` on, before `limit`, are `start`'s subtree: its
// descendants follow it, each under a record at `start` or later.
// `parent_of(i)` gives the parent of the record at i.
template <class ParentOf>
std::size_t subtree_size(ParentOf&& parent_of, std::size_t start, std::size_t limit) {
  std::size_t i = start + 1;
  for (; i < limit; ++i)
    if (const std::optional<std::uint32_t>& up = parent_of(i); !up || *up < start) break;
  return i - start;
}

// How many of the pairs 0, 1, 2... `same` holds for before the first it does not.
// Reading a record of a large scene costs most of its time in fetching it, so a long
// run is read in pieces on a few threads; a piece stops at its first difference, or
// once an earlier piece found one. Most runs that end early do so within the first
// records, which are read here alone.
template <class Same>
std::size_t same_run(std::size_t n, const Same& same) {
  constexpr std::size_t alone = 2048, piece = 4096;
  std::size_t i = 0;
  for (; i < n && i < alone; ++i)
    if (!same(i)) return i;
  if (i == n) return n;
  std::atomic<std::size_t> first{n};
  std::vector<std::function<void()>> pieces;
  for (std::size_t from = i; from < n; from += piece)
    pieces.push_back([&, from] {
      const std::size_t to = std::min(n, from + piece);
      for (std::size_t k = from; k < to; ++k) {
        if (k % 64 == 0 && first.load(std::memory_order_relaxed) < from) return;
        if (same(k)) continue;
        for (std::size_t seen = first.load(); k < seen && !first.compare_exchange_weak(seen, k);) {
        }
        return;
      }
    });
  core::run_side_by_side(pieces, n - i >= 2 * piece ? 3 : 0);
  return first.load();
}

// How many records at the end two documents of one length hold alike; leaves both
// share count without being read.
std::size_t common_end(const HistoryScene& a, const HistoryScene& b) {
  if (a.size() != b.size() || a.branches().size() != b.branches().size()) return 0;
  std::size_t same = 0;
  for (std::size_t br = a.branches().size(); br-- > 0;) {
    const HistoryBranch& x = *a.branches()[br];
    const HistoryBranch& y = *b.branches()[br];
    if (x.size() != y.size()) return same;
    for (std::size_t l = x.size(); l-- > 0;) {
      if (x[l] == y[l]) {
        same += x[l]->size();
        continue;
      }
      const HistoryLeaf& u = *x[l];
      const HistoryLeaf& v = *y[l];
      if (u.size() != v.size()) return same;
      for (std::size_t r = u.size(); r-- > 0; ++same)
        if (!(u[r] == v[r])) return same;
    }
  }
  return same;
}

// A document's records in order, for reading many of them by place.
std::vector<const EntityData*> records_of(const HistoryScene& doc) {
  std::vector<const EntityData*> out;
  out.reserve(doc.size());
  for (const auto& branch : doc.branches())
    for (const auto& leaf : *branch)
      for (const EntityData& record : *leaf) out.push_back(&record);
  return out;
}

// How many records from the start both documents hold alike; leaves both share count
// without being read.
std::size_t common_start(const HistoryScene& a, const HistoryScene& b) {
  std::size_t same = 0;
  for (std::size_t br = 0; br < a.branches().size() && br < b.branches().size(); ++br) {
    const HistoryBranch& x = *a.branches()[br];
    const HistoryBranch& y = *b.branches()[br];
    for (std::size_t l = 0; l < x.size() && l < y.size(); ++l) {
      if (x[l] == y[l]) {
        same += x[l]->size();
        continue;
      }
      const HistoryLeaf& u = *x[l];
      const HistoryLeaf& v = *y[l];
      for (std::size_t r = 0; r < u.size() && r < v.size(); ++r, ++same)
        if (!(u[r] == v[r])) return same;
      if (u.size() != v.size()) return same;
    }
    if (x.size() != y.size()) return same;
  }
  return same;
}

}  // namespace

bool SceneCapture::restore(ecs::World& world, std::uint64_t world_serial, const HistoryScene& baseline,
                           const HistoryScene& target, std::optional<ecs::Entity>& selected) {
  renew(world, world_serial, baseline);
  if (!kept_ || seen_.version != target.version || order_.size() != seen_.size()) return false;
  const std::uint32_t at = selected ? position(*selected).value_or(UINT32_MAX) : UINT32_MAX;
  // Many records changed in their places may be a few moved: a subtree moved before
  // others of the same shape lines them all up again.
  const std::size_t few = 256 + target.size() / 64;
  if (!restore_values(world, target, few) && !restore_links(world, world_serial, target) &&
      !restore_values(world, target, SIZE_MAX))
    return false;
  renew(world, world_serial, target);
  if (same_document(target, seen_)) seen_ = target;
  // The selection goes to the entity at its place in hierarchy order, as after a respawn.
  selected = at < order_.size() ? std::optional(order_[at].entity) : std::nullopt;
  return true;
}

// The same records in the same places under the same parents: only the entities whose
// records differ are given theirs, when they are no more than `most`.
bool SceneCapture::restore_values(ecs::World& world, const HistoryScene& target, std::size_t most) {
  if (seen_.size() != target.size()) return false;
  // Leaves both share hold the same records; the others are read side by side.
  std::vector<std::uint32_t> differ;
  const auto& have = seen_.branches();
  const auto& want = target.branches();
  std::uint32_t first = 0;
  for (std::size_t b = 0; b < have.size() && b < want.size(); ++b) {
    if (have[b] == want[b]) {
      for (const auto& leaf : *have[b]) first += static_cast<std::uint32_t>(leaf->size());
      continue;
    }
    for (std::size_t l = 0; l < have[b]->size() && l < want[b]->size(); ++l) {
      const HistoryLeaf& x = *(*have[b])[l];
      const HistoryLeaf& y = *(*want[b])[l];
      if (&x != &y)
        for (std::uint32_t r = 0; r < x.size() && r < y.size(); ++r) {
          if (x[r] == y[r]) continue;
          if (x[r].id != y[r].id || x[r].parent != y[r].parent || differ.size() == most) return false;
          differ.push_back(first + r);
        }
      first += static_cast<std::uint32_t>(x.size());
    }
  }
  std::vector<std::uint32_t> moved;
  for (std::uint32_t p : differ) {
    if (!(seen_.entity(p).transform == target.entity(p).transform)) moved.push_back(p);
    gamesys::assign_record(world, order_[p].entity, target.entity(p));
  }
  propagate_below(world, moved);
  return true;
}

// The world matrices of the records at `places` (ascending) and their subtrees, each
// subtree once; the others are as the last frame left them.
void SceneCapture::propagate_below(ecs::World& world, std::span<const std::uint32_t> places) const {
  std::vector<ecs::Entity> tops;
  std::size_t covered = 0;
  for (std::uint32_t p : places) {
    if (p < covered) continue;
    tops.push_back(order_[p].entity);
    covered = p + subtree_size([&](std::size_t i) -> const auto& { return order_[i].parent; }, p, order_.size());
  }
  if (!tops.empty()) scene::propagate_transforms_below(world, tops);
}

// Records added, removed or moved in one stretch: the records before it are the same,
// those after it hold the same values under shifted ids. The stretch is given to the
// world by spawning what it adds, despawning what it removes and linking anew the
// entities whose parent changes; every other entity keeps its handle.
bool SceneCapture::restore_links(ecs::World& world, std::uint64_t world_serial, const HistoryScene& target) {
  const std::size_t ns = seen_.size(), nt = target.size();
  // An entity that left the scene without going (its Transform taken away) may be
  // what the target holds again: only a respawn tells.
  if (world.entity_count() != ns + outside_) return false;
  const std::size_t head = common_start(seen_, target);
  const std::vector<const EntityData*> have = records_of(seen_), want = records_of(target);
  const std::ptrdiff_t shift = std::ptrdiff_t(nt) - std::ptrdiff_t(ns);
  std::size_t tail = std::min(common_end(seen_, target), std::min(ns, nt) - head);
  tail += same_run(std::min(ns, nt) - head - tail, [&, shared = tail](std::size_t k) {
    const std::size_t back = shared + k + 1;
    return want[nt - back]->id == nt - back && same_but_links(*have[ns - back], *want[nt - back]);
  });
  const std::size_t gone = ns - tail - head, come = nt - tail - head;  // the stretch in each

  // Which entity each record of the new stretch is: one of the old stretch, or none
  // for a record to spawn. A subtree moved later or earlier (a new parent) leaves the
  // records between in the same order beside it.
  std::vector<ecs::Entity> placed(come);
  std::vector<std::uint32_t> came_from(come, UINT32_MAX);  // the old place, none for a record to spawn
  std::vector<std::uint32_t> moved_to(gone, UINT32_MAX);  // by old place in the stretch
  // Ids are places in the capture order; a parent is read as a place. Read here
  // beside the values, so that each record of a long stretch is fetched once.
  auto alike = [&](std::size_t t, std::size_t s, std::size_t n) {
    return same_run(n, [&](std::size_t i) {
             return want[t + i]->id == t + i && same_but_links(*want[t + i], *have[s + i]);
           }) == n;
  };
  auto take = [&](std::size_t t, std::size_t s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      placed[t - head + i] = order_[s + i].entity;
      came_from[t - head + i] = std::uint32_t(s + i);
      moved_to[s - head + i] = std::uint32_t(t + i);
    }
  };
  // The subtree that moved may also hold other values (a move that keeps its place in
  // the world gives it another Transform): its records are compared one by one, and
  // the target places of those that differ are noted to be given their records.
  std::vector<std::uint32_t> revalued;
  auto moved_alike = [&](std::size_t t, std::size_t s, std::size_t n) {
    revalued.clear();
    for (std::size_t i = 0; i < n; ++i) {
      if (want[t + i]->id != t + i) return false;
      if (!same_but_links(*want[t + i], *have[s + i])) revalued.push_back(std::uint32_t(t + i));
    }
    return true;
  };
  bool rotated = false;
  std::size_t moved_top = SIZE_MAX;  // the target place of the subtree that moved
  if (gone == come && gone > 0) {
    auto parent_had = [&](std::size_t i) -> const auto& { return have[i]->parent; };
    auto parent_wanted = [&](std::size_t i) -> const auto& { return want[i]->parent; };
    const std::size_t first = subtree_size(parent_had, head, head + gone);
    const std::size_t last = subtree_size(parent_wanted, head, head + come);
    if (alike(head, head + first, gone - first) && moved_alike(head + gone - first, head, first)) {
      take(head, head + first, gone - first);
      take(head + gone - first, head, first);
      moved_top = head + gone - first;
      rotated = true;
    } else if (alike(head + last, head, gone - last) && moved_alike(head, head + gone - last, last)) {
      take(head, head + gone - last, last);
      take(head + last, head, gone - last);
      moved_top = head;
      rotated = true;
    }
  }
  if (!rotated) revalued.clear();
  // Anything else in the stretch is spawned anew, while that is a small part of the scene.
  if (!rotated && gone + come > 1024 + std::max(ns, nt) / 4) return false;
  if (!rotated)
    for (std::size_t t = head; t < head + come; ++t)
      if (want[t]->id != t) return false;

  // The entity of a target record once the stretch is placed, and the target place of
  // an entity of the world (none for one that goes).
  auto entity_at = [&](std::size_t t) {
    return t < head ? order_[t].entity
                    : t >= head + come ? order_[std::size_t(std::ptrdiff_t(t) - shift)].entity : placed[t - head];
  };
  auto target_place = [&](ecs::Entity e) -> std::optional<std::size_t> {
    const auto p = position(e);
    if (!p) return std::nullopt;
    if (*p < head) return *p;
    if (*p >= head + gone) return std::size_t(std::ptrdiff_t(*p) + shift);
    if (moved_to[*p - head] == UINT32_MAX) return std::nullopt;
    return moved_to[*p - head];
  };
  // From here on the world changes: what goes is despawned, what comes spawned.
  for (std::size_t s = 0; s < gone; ++s)
    if (moved_to[s] == UINT32_MAX) world.despawn(order_[head + s].entity);
  for (std::size_t t = 0; t < come; ++t)
    if (came_from[t] == UINT32_MAX) {
      placed[t] = world.spawn();
      gamesys::assign_record(world, placed[t], *want[head + t]);
    }

  // The records whose entity gets another parent (or comes), by target place; the
  // parents whose lists of children change (also that of the subtree that moved, as
  // its place among the others may change); whether the roots change.
  std::vector<char> relinked(nt, 0);
  // The target's parents from the stretch on, read once; before it they are the
  // capture's, and so are those of records both documents share (the capture's order
  // holds them without a fetch of the record).
  std::vector<std::optional<std::uint32_t>> up_of(nt - head);
  for (std::size_t t = head; t < nt; ++t) {
    const std::size_t s = std::size_t(std::ptrdiff_t(t) - shift);
    up_of[t - head] = t >= head + come && want[t] == have[s] ? order_[s].parent : want[t]->parent;
  }
  auto parent_at = [&](std::size_t t) -> const std::optional<std::uint32_t>& {
    return t < head ? order_[t].parent : up_of[t - head];
  };
  std::vector<ecs::Entity> parents;
  bool roots_change = false;
  auto parent_was = [&](std::size_t s) -> std::optional<ecs::Entity> {
    if (const auto& up = order_[s].parent) return order_[*up].entity;
    return std::nullopt;
  };
  auto note_parent = [&](std::optional<ecs::Entity> up) {
    if (up) parents.push_back(*up);
    else roots_change = true;
  };
  for (std::size_t s = head; s < head + gone; ++s)
    if (moved_to[s - head] == UINT32_MAX) note_parent(parent_was(s));
  for (std::size_t t = head; t < nt; ++t) {
    const auto& up = parent_at(t);
    const std::optional<ecs::Entity> will = up ? std::optional(entity_at(*up)) : std::nullopt;
    const bool in_stretch = t < head + come;
    if (in_stretch && came_from[t - head] == UINT32_MAX) {
      relinked[t] = 1;
      note_parent(will);
      continue;
    }
    const std::optional<ecs::Entity> was =
        parent_was(in_stretch ? came_from[t - head] : std::size_t(std::ptrdiff_t(t) - shift));
    if (was != will) relinked[t] = 1;
    if (was != will || t == moved_top) {
      note_parent(was);
      note_parent(will);
    }
  }
  std::sort(parents.begin(), parents.end());
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());

  // The new lists: the children that keep their parent, at their target places, and
  // those that come to it.
  std::vector<std::vector<std::pair<std::size_t, ecs::Entity>>> lists(parents.size());
  auto list_of = [&](ecs::Entity up) {
    return &lists[std::size_t(std::lower_bound(parents.begin(), parents.end(), up) - parents.begin())];
  };
  for (std::size_t i = 0; i < parents.size(); ++i)
    if (auto children = world.get<scene::Children>(parents[i]))
      for (ecs::Entity c : children->entities)
        if (auto t = target_place(c); t && !relinked[*t]) lists[i].emplace_back(*t, c);
  std::vector<std::pair<std::size_t, ecs::Entity>> roots;
  if (roots_change)
    for (std::size_t s = 0; s < ns; ++s)
      if (!order_[s].parent)
        if (auto t = target_place(order_[s].entity); t && !relinked[*t]) roots.emplace_back(*t, order_[s].entity);

  for (std::size_t t = head; t < nt; ++t) {
    if (!relinked[t]) continue;
    const ecs::Entity e = entity_at(t);
    const auto& up = want[t]->parent;
    if (!up) {
      roots.emplace_back(t, e);
      if (world.has<scene::Parent>(e)) world.remove<scene::Parent>(e);
      continue;
    }
    if (world.has<scene::RootOrder>(e)) world.remove<scene::RootOrder>(e);
    world.insert(e, scene::Parent{entity_at(*up)});
    list_of(entity_at(*up))->emplace_back(t, e);
  }
  for (std::size_t i = 0; i < parents.size(); ++i) {
    if (!world.is_alive(parents[i])) continue;
    std::sort(lists[i].begin(), lists[i].end());
    std::vector<ecs::Entity> list;
    list.reserve(lists[i].size());
    for (const auto& [t, c] : lists[i]) list.push_back(c);
    bool same = false;
    if (auto now = world.get<scene::Children>(parents[i])) same = now->entities == list;
    if (same) continue;
    if (list.empty()) world.remove<scene::Children>(parents[i]);
    else world.insert(parents[i], scene::Children{std::move(list)});
  }
  // Roots numbered in the target's order, as spawning numbers them.
  std::sort(roots.begin(), roots.end());
  for (std::uint32_t r = 0; r < roots.size(); ++r) {
    bool same = false;
    if (auto order = world.get<scene::RootOrder>(roots[r].second)) same = order->value == r;
    if (!same) world.insert(roots[r].second, scene::RootOrder{r});
  }

  // The capture now describes the target, in its order; the records of the entities
  // changed here are read again against it by the next renewal. Before the stretch
  // the order stays.
  std::vector<gamesys::CapturedEntity> order(nt - head);
  for (std::size_t t = head; t < nt; ++t) order[t - head] = {entity_at(t), std::uint32_t(t), parent_at(t)};
  seen_ = target;
  place_from(head, order);
  // The moved records that hold other values are given theirs, now that each stands
  // where the target has it.
  for (std::uint32_t t : revalued) gamesys::assign_record(world, entity_at(t), *want[t]);
  // What comes, gets another parent or another value has new world matrices, with all
  // below it.
  std::vector<std::uint32_t> moved;
  for (std::size_t t = head, r = 0; t < nt; ++t) {
    while (r < revalued.size() && revalued[r] < t) ++r;
    if (relinked[t] || (r < revalued.size() && revalued[r] == t)) moved.push_back(std::uint32_t(t));
  }
  propagate_below(world, moved);
  const SceneStamp stamp = scene_change_stamp(world, world_serial);
  for (std::size_t k : order_stamp_entries) stamp_[k] = stamp[k];
  const Counts transforms = counts_of<scene::Transform>(world);
  counts_[transform_counts].moves = transforms.moves;
  counts_[transform_counts].len = transforms.len;
  return true;
}

void SceneCapture::renew(ecs::World& world, std::uint64_t world_serial, const HistoryScene& like) {
  const SceneStamp stamp = scene_change_stamp(world, world_serial);
  if (stamped_ && stamp == stamp_) return;
  if (!kept_ || world_serial != serial_) return whole(world, world_serial, like);

  const SceneStamp before = stamp_;
  stamp_ = stamp;
  const Counts transforms = counts_of<scene::Transform>(world);
  bool reorder = transforms.moves != counts_[transform_counts].moves || transforms.len != counts_[transform_counts].len;
  for (std::size_t k : order_stamp_entries) reorder = reorder || stamp[k] != before[k];

  // Records to read again from the world: of entities new to the order, or whose
  // values a changed storage holds differently.
  std::vector<char> marked;
  std::vector<std::uint32_t> dirty;
  auto mark = [&](std::uint32_t p) {
    if (marked[p]) return;
    marked[p] = 1;
    dirty.push_back(p);
  };
  // Records the new order moved (or gave another parent), ascending, with the place
  // each held: unless its values changed too, the record is the one it had there with
  // its new id and parent, and nothing of it is read again.
  constexpr std::uint32_t none = UINT32_MAX;
  std::vector<std::uint32_t> shifted, from;
  auto source = [&](std::uint32_t p) { return from.empty() ? p : from[p]; };
  if (reorder) {
    std::vector<CapturedEntity> order = gamesys::capture_order(world, scene::root_entities(world));
    marked.assign(order.size(), 0);
    for (std::uint32_t p = 0; p < order.size(); ++p) {
      if (p < order_.size() && order[p] == order_[p]) continue;
      if (from.empty()) {
        from.resize(order.size());
        for (std::uint32_t k = 0; k < from.size(); ++k) from[k] = k;
      }
      // Read against the order as it was: `place` below replaces it.
      const std::optional<std::uint32_t> was = position(order[p].entity);
      from[p] = was && *was < seen_.size() ? *was : none;
      if (from[p] == none) mark(p);
      else shifted.push_back(p);
    }
    if (order != order_) place(std::move(order));
    if (!kept_) return whole(world, world_serial, like);
  } else {
    marked.assign(order_.size(), 0);
  }

  // Records that a changed storage holds differently: those of the entities its change
  // record lists, or, without a whole record, every record read against the storage.
  // Each is read against the record it had, where the order moved it.
  each_record_storage([&]<class C>(std::size_t k, auto&& same) {
    const Counts now = counts_of<C>(world);
    const Counts then = counts_[k];
    if (now == then) return;
    counts_[k] = now;
    auto storage = world.storage_ref<C>();
    const ecs::ChangeRecord changes = storage ? storage->take_changes() : ecs::ChangeRecord{};
    auto check = [&](ecs::Entity e) {
      auto p = position(e);
      if (!p || marked[*p]) return;
      const std::uint32_t src = source(*p);
      if (src < seen_.size() && !same(seen_.entity(src), storage->get(e))) mark(*p);
    };
    if (storage && now.changes >= then.changes) {
      if (changes.complete()) {
        for (ecs::Entity e : changes.handles) check(e);
        return;
      }
      // Made since the last capture: all it holds is new.
      if (!changes.kept && then == Counts{}) {
        for (ecs::Entity e : storage->dense()) check(e);
        return;
      }
    }
    for (std::uint32_t p = 0; p < order_.size(); ++p) {
      const std::uint32_t src = source(p);
      if (!marked[p] && src < seen_.size() && !same(seen_.entity(src), storage ? storage->get(order_[p].entity) : nullptr))
        mark(p);
    }
  });

  std::erase_if(shifted, [&](std::uint32_t p) { return marked[p] != 0; });
  if (dirty.empty() && shifted.empty() && order_.size() == seen_.size()) return;
  std::sort(dirty.begin(), dirty.end());
  std::vector<CapturedEntity> entries;
  entries.reserve(dirty.size());
  for (std::uint32_t p : dirty) entries.push_back(order_[p]);
  std::vector<EntityData> captured = gamesys::capture_records(world, entries);

  // Both kinds in place order; `captured` none for a moved record.
  std::vector<std::uint32_t> places, captured_at;
  places.reserve(dirty.size() + shifted.size());
  captured_at.reserve(dirty.size() + shifted.size());
  for (std::size_t a = 0, b = 0; a < dirty.size() || b < shifted.size();) {
    const bool take_dirty = b == shifted.size() || (a < dirty.size() && dirty[a] < shifted[b]);
    places.push_back(take_dirty ? dirty[a] : shifted[b]);
    captured_at.push_back(take_dirty ? std::uint32_t(a++) : (++b, none));
  }
  bool same = shifted.empty() && order_.size() == seen_.size();
  for (std::size_t i = 0; same && i < dirty.size(); ++i) same = same_record(captured[i], seen_.entity(dirty[i]));
  if (same) return;

  // What the moved records are copied from, kept whole while seen_ changes.
  const HistoryScene was = seen_;
  auto record_for = [&](std::size_t k) {
    if (captured_at[k] != none) return std::move(captured[captured_at[k]]);
    const std::uint32_t p = places[k];
    EntityData record = was.entity(from[p]);
    record.id = order_[p].id;
    record.parent = order_[p].parent;
    return record;
  };
  seen_.entities.truncate(order_.size());
  const std::size_t kept = std::size_t(std::lower_bound(places.begin(), places.end(), seen_.size()) - places.begin());
  seen_.entities.remake(std::span(places).first(kept), record_for);
  for (std::size_t k = kept; k < places.size(); ++k) seen_.entities.push_back(record_for(k));
}

}  // namespace zub::editor
