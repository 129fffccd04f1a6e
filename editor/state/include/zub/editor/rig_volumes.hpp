#pragma once
// Adding rig volumes from the editor: the Rig mode panel's "+ Volume" menu.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/rig.hpp"

namespace zub::editor {

// The base name when no entity of the rig's subtree bears it, else base_2, base_3, ...
std::string unique_rig_volume_name(const World& world, Entity rig, std::string_view base);

// The box of the rig's model mesh as the rig library has loaded it; none while it is
// not loaded or without a Model.
std::optional<std::array<Vec3, 2>> rig_model_bounds(const World& world, Entity rig);

// Adds a volume to the rig and selects it. It goes under the selected volume of this
// rig (0.15 above it), else under the rig itself at the centre of its model mesh's
// bounds (the origin while those are unknown).
Entity add_rig_volume(EditorState& state, Entity rig, const gamesys::rig::RigShape& shape, std::string_view base_name);

}  // namespace zub::editor
