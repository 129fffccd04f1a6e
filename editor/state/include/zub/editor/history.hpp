#pragma once
// The undo history's form of a captured scene, and the stamp that tells a settled
// frame whether the world can have changed since the last capture.
//
// A step holds its records in leaves of 64, the leaves in branches of 64. Building a
// step next to the one before it takes over every leaf and branch whose records are
// unchanged, so a one-field edit of a large scene costs one leaf and one branch.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/gamesys/scene_file.hpp"

namespace zub::editor {

using HistoryLeaf = std::vector<gamesys::EntityData>;
using HistoryBranch = std::vector<std::shared_ptr<const HistoryLeaf>>;

class HistoryScene {
 public:
  static constexpr std::size_t leaf_size = 64;
  static constexpr std::size_t branch_size = 64;

  HistoryScene() = default;
  // `like`: a neighbouring step whose unchanged leaves and branches are shared.
  explicit HistoryScene(const gamesys::SceneFile& document, const HistoryScene* like = nullptr);

  gamesys::SceneFile document() const;
  std::size_t size() const { return size_; }
  const gamesys::EntityData& entity(std::size_t i) const;
  // The step with each leaf replaced by what `edit` gives for it; a leaf it gives
  // null for stays shared.
  using LeafEdit = std::function<std::shared_ptr<const HistoryLeaf>(const std::shared_ptr<const HistoryLeaf>&)>;
  HistoryScene edited(const LeafEdit& edit) const;
  // The leaves and branches, for telling what two steps share.
  const std::vector<std::shared_ptr<const HistoryBranch>>& branches() const { return branches_; }

 private:
  std::uint32_t version_ = gamesys::SCENE_FILE_VERSION;
  std::size_t size_ = 0;
  std::vector<std::shared_ptr<const HistoryBranch>> branches_;
};

// The change counts of every storage a scene capture reads, the number of live
// entities and the world's serial. While the stamp stays the same, a capture would
// give the same document as the last one.
inline constexpr std::size_t scene_stamp_size = std::tuple_size_v<decltype(gamesys::component_slots)> + 11;
using SceneStamp = std::array<std::uint64_t, scene_stamp_size>;
SceneStamp scene_change_stamp(const ecs::World& world, std::uint64_t world_serial);

}  // namespace zub::editor
