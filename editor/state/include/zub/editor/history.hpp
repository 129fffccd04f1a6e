#pragma once
// The undo history's form of a captured scene, and what a settled frame keeps of the
// last capture so that the next one reads only what changed.
//
// A step holds its records in leaves of 64, the leaves in branches of 64, shared with
// the steps next to it: copying a step costs a pointer per branch, and a one-field
// edit of a large scene costs one leaf and one branch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/gamesys/scene_file.hpp"

namespace zub::editor {

using HistoryLeaf = std::vector<gamesys::EntityData>;
using HistoryBranch = std::vector<std::shared_ptr<const HistoryLeaf>>;

// A list of records kept in shared leaves. A change copies only the leaf and branch it
// falls in, and only while another list still shares them.
class SharedRecords {
 public:
  static constexpr std::size_t leaf_size = 64;
  static constexpr std::size_t branch_size = 64;

  SharedRecords() = default;
  // `like`: records whose leaves are taken over where they hold the same records.
  explicit SharedRecords(std::vector<gamesys::EntityData> records, const SharedRecords* like = nullptr);
  // Records already cut into leaves of leaf_size, the last of which may hold fewer.
  explicit SharedRecords(std::vector<HistoryLeaf> leaves);

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Checked: an index past the end throws std::out_of_range.
  const gamesys::EntityData& operator[](std::size_t i) const;
  void set(std::size_t i, gamesys::EntityData record);
  // set for each of `places` (ascending, each below size()), `record_for(k)` giving the
  // record for places[k]: each leaf concerned is made anew, a large number of them side
  // by side, so `record_for` must be safe to call from several threads at once.
  void remake(std::span<const std::uint32_t> places, const std::function<gamesys::EntityData(std::size_t)>& record_for);
  void push_back(gamesys::EntityData record);
  template <class... A>
  void emplace_back(A&&... args) {
    push_back(gamesys::EntityData(std::forward<A>(args)...));
  }
  // Keeps the first n records.
  void truncate(std::size_t n);
  std::vector<gamesys::EntityData> to_vector() const;
  // Whether both lists are the same leaves, so equal without reading a record.
  bool shares_all(const SharedRecords& other) const { return size_ == other.size_ && branches_ == other.branches_; }

  const std::vector<std::shared_ptr<const HistoryBranch>>& branches() const { return branches_; }
  std::vector<std::shared_ptr<const HistoryBranch>>& branches() { return branches_; }

  friend bool operator==(const SharedRecords& a, const SharedRecords& b);

 private:
  HistoryLeaf& leaf_for_change(std::size_t branch, std::size_t leaf);

  std::size_t size_ = 0;
  std::vector<std::shared_ptr<const HistoryBranch>> branches_;
};

struct HistoryScene {
  std::uint32_t version = gamesys::SCENE_FILE_VERSION;
  SharedRecords entities;

  HistoryScene() = default;
  // `like`: a neighbouring step whose unchanged leaves and branches are shared.
  explicit HistoryScene(const gamesys::SceneFile& document, const HistoryScene* like = nullptr);
  HistoryScene(std::uint32_t version, std::vector<gamesys::EntityData> records, const HistoryScene* like = nullptr);
  HistoryScene(std::uint32_t version, SharedRecords records) : version(version), entities(std::move(records)) {}

  gamesys::SceneFile document() const;
  operator gamesys::SceneFile() const { return document(); }
  std::size_t size() const { return entities.size(); }
  const gamesys::EntityData& entity(std::size_t i) const { return entities[i]; }
  // The step with each leaf replaced by what `edit` gives for it; a leaf it gives
  // null for stays shared.
  using LeafEdit = std::function<std::shared_ptr<const HistoryLeaf>(const std::shared_ptr<const HistoryLeaf>&)>;
  HistoryScene edited(const LeafEdit& edit) const;
  // The leaves and branches, for telling what two steps share.
  const std::vector<std::shared_ptr<const HistoryBranch>>& branches() const { return entities.branches(); }

  // The records leaf by leaf, in order.
  std::vector<std::span<const gamesys::EntityData>> pieces() const;

  friend bool operator==(const HistoryScene&, const HistoryScene&) = default;
  friend bool operator==(const HistoryScene& a, const gamesys::SceneFile& b);
};

// The change counts of every storage a scene capture reads, the number of live
// entities and the world's serial. While the stamp stays the same, a capture would
// give the same document as the last one.
inline constexpr std::size_t scene_stamp_size = std::tuple_size_v<decltype(gamesys::component_slots)> + 11;
using SceneStamp = std::array<std::uint64_t, scene_stamp_size>;
SceneStamp scene_change_stamp(const ecs::World& world, std::uint64_t world_serial);

// The last capture of the world: which entity each record was made of, where each
// entity stands, the counts of the storages it read and the document they describe.
// A later capture reads again only the records of the entities that a changed
// storage's change record lists (the capture is that record's one reader), and the
// order only when a storage the order is made of changed.
class SceneCapture {
 public:
  // The whole world captured afresh; the capture is kept.
  HistoryScene capture(ecs::World& world, std::uint64_t world_serial);
  // The world's document when it differs from `baseline` (as same_document tells),
  // sharing every leaf of `baseline` that holds no change; none when nothing changed.
  // `baseline` is the document the world was last captured as, or any other: the
  // capture is renewed from what changed since it was taken, then compared with it.
  std::optional<HistoryScene> changed(ecs::World& world, std::uint64_t world_serial, const HistoryScene& baseline);
  // Brings the world to `target` by changing only the entities it concerns, when the
  // world's document (renewed as `changed` renews it against `baseline`) differs from
  // it in the values of records that keep their places and parents (an edit of
  // components), or in one stretch of records added, removed or moved (a new or
  // deleted entity with its subtree, a new parent); the capture is then `target`.
  // Every other entity keeps its handle. `selected` goes to the entity at its place in
  // hierarchy order, or none past the end. False, with the world and `selected` as
  // they were, for any other difference.
  bool restore(ecs::World& world, std::uint64_t world_serial, const HistoryScene& baseline, const HistoryScene& target,
               std::optional<ecs::Entity>& selected);
  // Forgets the capture: the next one reads the whole world.
  void reset() { *this = SceneCapture{}; }

  // Counts of one storage: removals move components, appends lengthen the storage.
  struct Counts {
    std::uint64_t changes = 0, moves = 0, len = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };
  static constexpr std::size_t tracked_storages = std::tuple_size_v<decltype(gamesys::component_slots)> + 6;

 private:
  // Stamps, counts and order of a whole capture; capture_records adds its records.
  void capture_start(ecs::World& world, std::uint64_t world_serial);
  std::vector<gamesys::EntityData> capture_records(ecs::World& world, std::uint64_t world_serial);
  // Brings seen_ up to the world: only what changed when the capture is kept, else
  // whole, taking over the leaves of `like` that hold the same records.
  void renew(ecs::World& world, std::uint64_t world_serial, const HistoryScene& like);
  void whole(ecs::World& world, std::uint64_t world_serial, const HistoryScene& like);
  bool restore_values(ecs::World& world, const HistoryScene& target, std::size_t most);
  bool restore_links(ecs::World& world, std::uint64_t world_serial, const HistoryScene& target);
  void propagate_below(ecs::World& world, std::span<const std::uint32_t> places) const;
  void place(std::vector<gamesys::CapturedEntity> order);
  void place_from(std::size_t first, std::span<const gamesys::CapturedEntity> rest);
  std::optional<std::uint32_t> position(ecs::Entity e) const;

  bool kept_ = false;      // order_ and positions_ describe seen_
  bool stamped_ = false;   // stamp_ holds the counts of the last capture
  std::uint64_t serial_ = 0;
  std::uint64_t outside_ = 0;  // live entities outside the scene at the last whole capture
  SceneStamp stamp_{};
  std::array<Counts, tracked_storages> counts_{};
  std::vector<gamesys::CapturedEntity> order_;
  std::vector<std::uint32_t> positions_;  // by entity index
  HistoryScene seen_;
};

}  // namespace zub::editor
