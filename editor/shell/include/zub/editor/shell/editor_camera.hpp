#pragma once
// The editor camera's view of the scene viewport.

#include <optional>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/render/scene_view.hpp"

namespace zub::editor {

// The editor camera's scene view with the viewport's display switches, at its aspect (width / height).
render::SceneView editor_viewport_scene_view(const EditorState& state, float aspect);

}  // namespace zub::editor
