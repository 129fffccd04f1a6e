#pragma once
// Wireframe outlines of colliders: boxes by their edges, spheres by three circles,
// cylinders and capsules by two rings, four side lines and (capsules) the end caps.

#include <imgui.h>

#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport/view_input.hpp"
#include "zub/gamesys/components/physics.hpp"

namespace zub::editor::viewport {

// The world polylines of a collider on an object with that world matrix. Sizes scale
// by the absolute scale of the matrix; the rotation comes from the matrix too.
std::vector<std::vector<Vec3>> collider_outline(const gamesys::physics::Collider& collider, const Mat4& world);

// The selected object's outline, and every other's while `show_colliders` is on.
void draw_collider_outlines(ImDrawList& painter, const EditorState& state, const ViewContext& view,
                            bool light_viewport);

}  // namespace zub::editor::viewport
