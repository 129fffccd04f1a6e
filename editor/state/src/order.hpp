#pragma once
// Selection kept by position in hierarchy order across a reload of the world.

#include <cstdint>
#include <optional>
#include <vector>

#include "zub/editor/state.hpp"

namespace zub::editor {

std::optional<std::uint64_t> position_of(const World& world, std::optional<Entity> entity);
std::optional<Entity> entity_at(const std::vector<Entity>& created, std::optional<std::uint64_t> position);

}  // namespace zub::editor
