#pragma once
// Mouse navigation of the editor camera (wheel zoom, orbit, pan), the gesture
// decision between them, the 3D/2D switch, and the rules of a selecting click.

#include <cstdint>
#include <optional>

#include "zub/core/math.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::viewport {

inline constexpr float pitch_limit = 1.54f;
inline constexpr float orbit_per_point = 0.008f;

// The distance (3D) or view height (2D) factor of a wheel step of s points.
float scroll_zoom_factor(float scroll_points);
// One wheel step on the camera with the user's wheel settings; true when it moved.
bool apply_scroll_zoom(EditorCamera& camera, const Gestures& gestures, float scroll_points);

enum class NavigationAction : std::uint8_t { none, orbit, pan };

// What the buttons and modifiers of this frame's drag say.
struct NavigationInput {
  bool pan_held = false;            // the `pan` button is held
  bool dragged_by_pan = false;      // the view is dragged by the `pan` button
  bool dragged_by_alternate_pan = false;
  bool orbit_held = false;
  bool alternate_orbit = false;     // the `alternate_orbit` modifier is held
  bool tool_active = false;         // a sculpt stroke or the canvas ran without taking the pointer
  bool is_2d = false;
};
NavigationAction navigation_action(const NavigationInput& in);

// Orbit by a pointer movement in points: yaw −= dx × 0.008, pitch += dy × 0.008 (clamped).
void orbit_camera(EditorCamera& camera, Vec2 delta);
// Pan by a pointer movement in points over a view of that height.
void pan_camera(EditorCamera& camera, Vec2 delta, float view_height);

// The 2D view height on entering 2D from a 3D distance.
float height_2d_for_distance(float distance);
// The dimension button: flips 2D, setting the view height when it turns on.
void toggle_2d(EditorCamera& camera);

// Whether a release of the `select` button picks, gives the game the keyboard, or
// does nothing.
enum class ClickOutcome : std::uint8_t { ignore, capture_game_input, pick };
struct ClickInput {
  bool select_click = false;  // a release of the `select` button completed a click
  bool placement_pending = false;
  bool gizmo_took = false;
  bool sculpt_ran = false;
  bool playing = false;
};
ClickOutcome click_outcome(const ClickInput& in);

// The sculpt stroke runs: a tool chosen, not playing, the live selection has a Terrain.
bool sculpt_applies(const EditorState& state);

// The pick's answer: a rig volume first, then the ray's entity, then in rig mode the
// current rig owner.
std::optional<Entity> pick_answer(std::optional<Entity> rig_volume, std::optional<Entity> hit, bool rig_mode,
                                  std::optional<Entity> rig_owner);

}  // namespace zub::editor::viewport
