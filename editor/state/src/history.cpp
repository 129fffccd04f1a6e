#include "zub/editor/history.hpp"

#include <algorithm>
#include <span>
#include <type_traits>
#include <optional>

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
  if (p == UINT32_MAX || order_[p].entity != e) return std::nullopt;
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

bool SceneCapture::restore(ecs::World& world, std::uint64_t world_serial, const HistoryScene& baseline,
                           const HistoryScene& target) {
  renew(world, world_serial, baseline);
  if (!kept_ || seen_.version != target.version || order_.size() != seen_.size()) return false;
  // The same records in the same places, one entity more or less at the end (a new
  // entity, and taking it back), or neither.
  const std::size_t common = std::min(seen_.size(), target.size());
  if (std::max(seen_.size(), target.size()) - common > 1) return false;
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
          if (x[r].id != y[r].id || x[r].parent != y[r].parent) return false;
          differ.push_back(first + r);
        }
      first += static_cast<std::uint32_t>(x.size());
    }
  }
  if (target.size() != seen_.size() && !differ.empty()) return false;
  if (target.size() > common) {
    // The new record's entity goes last: under a parent only if that parent's
    // subtree reaches the end, as a root after every other.
    const EntityData& added = target.entity(common);
    if (added.id != common || (added.parent && *added.parent >= common)) return false;
    if (added.parent) {
      std::optional<std::uint32_t> up = common ? std::optional(std::uint32_t(common - 1)) : std::nullopt;
      while (up && *up != *added.parent) up = seen_.entity(*up).parent;
      if (!up) return false;
    }
    const ecs::Entity e = world.spawn();
    gamesys::assign_record(world, e, added);
    if (added.parent) scene::append_child_unchecked(world, e, order_[*added.parent].entity);
  } else if (seen_.size() > common) {
    // Last in the order, so nothing below it.
    scene::despawn_recursive(world, order_.back().entity);
  }
  bool moved = target.size() != seen_.size();
  for (std::uint32_t p : differ) {
    moved = moved || !(seen_.entity(p).transform == target.entity(p).transform);
    gamesys::assign_record(world, order_[p].entity, target.entity(p));
  }
  if (moved) scene::propagate_transforms(world);
  renew(world, world_serial, target);
  if (same_document(target, seen_)) seen_ = target;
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

  std::vector<char> marked;
  std::vector<std::uint32_t> dirty;
  auto mark = [&](std::uint32_t p) {
    if (marked[p]) return;
    marked[p] = 1;
    dirty.push_back(p);
  };
  if (reorder) {
    std::vector<CapturedEntity> order = gamesys::capture_order(world, scene::root_entities(world));
    marked.assign(order.size(), 0);
    for (std::uint32_t p = 0; p < order.size(); ++p)
      if (p >= order_.size() || order[p] != order_[p]) mark(p);
    if (order != order_) place(std::move(order));
    if (!kept_) return whole(world, world_serial, like);
  } else {
    marked.assign(order_.size(), 0);
  }

  // Records that a changed storage holds differently: those of the entities its change
  // record lists, or, without a whole record, every record read against the storage.
  const std::size_t known = std::min(order_.size(), seen_.size());
  each_record_storage([&]<class C>(std::size_t k, auto&& same) {
    const Counts now = counts_of<C>(world);
    const Counts then = counts_[k];
    if (now == then) return;
    counts_[k] = now;
    auto storage = world.storage_ref<C>();
    const ecs::ChangeRecord changes = storage ? storage->take_changes() : ecs::ChangeRecord{};
    auto check = [&](ecs::Entity e) {
      auto p = position(e);
      if (p && *p < known && !marked[*p] && !same(seen_.entity(*p), storage->get(e))) mark(*p);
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
    for (std::uint32_t p = 0; p < known; ++p)
      if (!marked[p] && !same(seen_.entity(p), storage ? storage->get(order_[p].entity) : nullptr)) mark(p);
  });

  if (dirty.empty() && order_.size() == seen_.size()) return;
  std::sort(dirty.begin(), dirty.end());
  std::vector<CapturedEntity> entries;
  entries.reserve(dirty.size());
  for (std::uint32_t p : dirty) entries.push_back(order_[p]);
  std::vector<EntityData> records = gamesys::capture_records(world, entries);

  bool same = order_.size() == seen_.size();
  for (std::size_t i = 0; same && i < dirty.size(); ++i) same = same_record(records[i], seen_.entity(dirty[i]));
  if (same) return;
  seen_.entities.truncate(order_.size());
  for (std::size_t i = 0; i < dirty.size(); ++i) {
    if (dirty[i] < seen_.size()) seen_.entities.set(dirty[i], std::move(records[i]));
    else seen_.entities.push_back(std::move(records[i]));
  }
}

}  // namespace zub::editor
