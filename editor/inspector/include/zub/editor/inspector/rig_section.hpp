#pragma once
// The Rig section (volumes, deform options, the clip played on start, saved poses), the
// hand-over inside the Rig volume section, and the rig's two pick lists: the start
// clip and a volume's follow target.
//
//   inspector_bodies().rig_section = rig_section;  // the panel passes the header's switch

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/rig.hpp"

namespace zub::editor::inspector {

// --- pick lists (inside an open drop-down) ---
// "None" (the empty text), then one entry per clip; a click writes its name into the
// slot and sets `changed` (never cleared here).
void start_clip_entries(std::string& start_clip, std::span<const gamesys::rig::RigClip> clips, bool& changed);
// The volumes of the rig root's subtree, depth first, without the root and the excluded.
std::vector<Entity> follow_target_candidates(const World& world, Entity rig_root, std::span<const Entity> excluded);
// "None", then the candidates by display name; a click asks for a new target, which
// the caller applies ("None" while a target is set asks for the rig root).
void follow_target_entries(std::optional<Entity> current, std::optional<Entity>& requested, Entity rig_root,
                           std::span<const Entity> excluded, const World& world);

// A slider over 0 to 1 filling the row, with a suffix after the number and a hover
// text (none when empty); the value is written only when the hand changed it.
bool rig_slider(float& value, std::string_view suffix, std::string_view hover, std::string_view id);

// --- the Rig section ---
// What the body edits and asks for in one frame.
struct RigSectionState {
  gamesys::rig::Rig& rig;  // deform options, start clip, clips, poses
  std::string& pose_name;
  std::size_t volume_count = 0;
  bool hide_edit_button = false;
  // Requests, set by a click.
  bool edit_in_rig_mode = false;
  bool humanoid_preset = false;
  bool start_clip_changed = false;
  std::optional<std::size_t> apply_pose;
  bool save_pose = false;
};
void rig_section_body(RigSectionState& section);
// The framed section on the rig owner: body, write-back, the header's removal, requests.
void rig_section(EditorState& state, Entity owner, bool& disabled, bool& keep);

// The Rig volume section's body: the volume's shape fields, what it is connected to,
// and the mirror and Rig mode buttons.
struct RigVolumeSectionState {
  gamesys::rig::RigVolume& volume;
  bool changed = false;
  // Read by the connection rows; none of them without a world.
  const World* world = nullptr;
  Entity entity;
  std::optional<Entity> owner;  // the rig owner, when one is found
  bool rig_mode = false;
  bool show_follow = false;  // Rig mode on, an owner found, the panel's flag clear
  // Requests, set by a click.
  std::optional<Entity> follow;  // a new parent: a volume, or the owner for "None"
  bool mirror = false;
  bool enter_rig_mode = false;
};
void rig_volume_section_body(RigVolumeSectionState& section);
void rig_volume_section(EditorState& state, Entity volume, bool pose_mode);

}  // namespace zub::editor::inspector
