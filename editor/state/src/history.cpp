#include "zub/editor/history.hpp"

#include <algorithm>
#include <optional>

#include "zub/ecs/changes_of.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor {

using gamesys::EntityData;
using gamesys::SceneFile;

HistoryScene::HistoryScene(const SceneFile& document, const HistoryScene* like)
    : version_(document.version), size_(document.entities.size()) {
  const auto& records = document.entities;
  const std::size_t per_branch = leaf_size * branch_size;
  branches_.reserve((size_ + per_branch - 1) / per_branch);
  for (std::size_t b = 0, first = 0; first < size_; ++b, first += per_branch) {
    const HistoryBranch* old_branch = like && b < like->branches_.size() ? like->branches_[b].get() : nullptr;
    HistoryBranch branch;
    bool all_shared = old_branch != nullptr;
    for (std::size_t l = 0, start = first; l < branch_size && start < size_; ++l, start += leaf_size) {
      const std::size_t end = std::min(start + leaf_size, size_);
      const HistoryLeaf* old_leaf = old_branch && l < old_branch->size() ? (*old_branch)[l].get() : nullptr;
      if (old_leaf && old_leaf->size() == end - start &&
          std::equal(old_leaf->begin(), old_leaf->end(), records.begin() + static_cast<std::ptrdiff_t>(start))) {
        branch.push_back((*old_branch)[l]);
      } else {
        branch.push_back(std::make_shared<const HistoryLeaf>(records.begin() + static_cast<std::ptrdiff_t>(start),
                                                             records.begin() + static_cast<std::ptrdiff_t>(end)));
        all_shared = false;
      }
    }
    if (all_shared && old_branch->size() == branch.size())
      branches_.push_back(like->branches_[b]);
    else
      branches_.push_back(std::make_shared<const HistoryBranch>(std::move(branch)));
  }
}

SceneFile HistoryScene::document() const {
  SceneFile out;
  out.version = version_;
  out.entities.reserve(size_);
  for (const auto& branch : branches_)
    for (const auto& leaf : *branch) out.entities.insert(out.entities.end(), leaf->begin(), leaf->end());
  return out;
}

HistoryScene HistoryScene::edited(const LeafEdit& edit) const {
  HistoryScene out = *this;
  for (auto& branch : out.branches_) {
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

const EntityData& HistoryScene::entity(std::size_t i) const {
  const std::size_t per_branch = leaf_size * branch_size;
  return (*(*branches_.at(i / per_branch)).at(i % per_branch / leaf_size)).at(i % leaf_size);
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
