#pragma once
// Rig mode: the Scene View state in which a model's rig is built from volumes and
// posed. Its rules, what it tells the rig library each frame and what it draws:
//
//   auto before = rig_fit_snapshot(state);          // before the editor UI
//   ... the UI ...
//   update_rig_preview(state, before, any_button_held);
//
// Every step that needs the rig owner does nothing when none is found.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/viewport_geometry.hpp"
#include "zub/render/scene_view.hpp"

struct ImDrawList;

namespace zub::editor::rig_tools {

// The first entity with a Model and a Rig on the way up from a live selection that is
// a model or a rig volume.
std::optional<Entity> selected_rig_owner(const EditorState& state);
// The live selection when it has a Model and no Rig yet.
std::optional<Entity> selected_model(const EditorState& state);

// The one entry rule of every Rig mode switch: refused while playing and without an
// owner or a model in the selection. Entering leaves the canvas, the sculpt tool and
// auto-rotate. True when Rig mode is on afterwards.
bool enter_rig_mode(EditorState& state);
// "toggle_rig" and the Rig mode action: leaves, or enters by the rule above.
void toggle_rig_mode(EditorState& state);
// The `--rig` start option's view: "fit", "weights", "animate", anything else Pose.
void set_rig_view(RigEditorState& rig, std::string_view view);

// "Humanoid preset": 27 volumes fitted to the model's bounds, taken as the rest pose.
// False, with the status line saying so, while the model's mesh is not loaded.
bool add_humanoid_rig(EditorState& state, Entity model);

// The owner and each volume's local transform, subtree order.
struct RigFitSnapshot {
  Entity owner;
  std::vector<std::pair<Entity, scene::Transform>> volumes;
  friend bool operator==(const RigFitSnapshot&, const RigFitSnapshot&) = default;
};
// While fitting with an owner found: its snapshot; else none.
std::optional<RigFitSnapshot> rig_fit_snapshot(const EditorState& state);
// Writes the rig library's RigPreview when it changed, and takes the rest pose once a
// Fit edit is released.
void update_rig_preview(EditorState& state, const std::optional<RigFitSnapshot>& before, bool button_held);

// The volumes as overlay shapes of one view (and the owner among its ghosted models).
void push_rig_volume_shapes(const EditorState& state, render::SceneView& view);

// The skeleton over the Scene View: bones then joints, in screen points.
struct RigSkeleton {
  std::vector<std::pair<Vec2, Vec2>> bones;
  struct Joint {
    Vec2 at;
    bool selected;
  };
  std::vector<Joint> joints;  // sphere volumes only
};
RigSkeleton rig_skeleton(const EditorState& state, const Mat4& view_projection, const ScreenRect& view);
void paint_rig_skeleton(const EditorState& state, const Mat4& view_projection, const ScreenRect& view,
                        ImDrawList* painter);

// The nearest volume the ray meets (sphere-traced, 96 steps); a ray starting inside
// one hits it at distance 0.
std::optional<Entity> pick_rig_volume(const EditorState& state, Vec3 origin, Vec3 direction);

}  // namespace zub::editor::rig_tools
