#pragma once
// The rig timeline: the Animation strip of Rig mode, where clips of the rig being
// edited are made, scrubbed, previewed and keyed from the volumes' current pose. The
// shell calls the panel every frame while it is shown:
//
//   rig_timeline_panel(ui, state, state.rig_editor, owner);
//
// The rules are plain functions so that they are tested without drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/editor/state.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/gamesys/components/rig.hpp"

namespace zub::editor::rig_tools {

// A digest of every volume's local translation, rotation and scale (SipHash-1-3 with
// zero keys over their bit patterns, subtree order), compared for equality only.
std::uint64_t rig_pose_fingerprint(const ecs::World& world, ecs::Entity owner);
// SipHash-1-3 with both keys zero.
std::uint64_t siphash13(std::span<const std::uint8_t> bytes);

// The length a clamp or division may use: below 0.001, negative, NaN or infinite
// lengths count as 0.001 (a length read from a file is kept as it is).
float usable_clip_length(float length);
// Time clamped to [0, length] with that length.
float clamp_clip_time(float t, float length);

// One preview frame: at most 0.1 s forward; a looping clip wraps, another stops at its
// end and turns the preview off.
float preview_advance(float t, float dt, float length, bool looping, bool& previewing);
// "Previous key": the greatest key time below t - 0.001, else 0, clamped.
float previous_key_time(std::span<const float> keys, float t, float length);
// "Next key": the smallest key time above t + 0.001, else the length, clamped.
float next_key_time(std::span<const float> keys, float t, float length);

// The track area's horizontal mapping and scrubbing: a pointer within 6 points of a key
// snaps to the first such key.
float timeline_x(float t, float left, float width, float length);
float scrub_time(float pointer_x, float left, float width, float length, std::span<const float> keys);

struct RulerTick {
  float time;
  bool major;  // even-numbered: long, with a label
};
// Every 0.25 s up to 8 s, else every 1 s, from 0 while t <= length + 0.0001; where
// that would put ticks closer than min_tick_gap points over `span` points (the track
// area's width between its margins), a step of 2, 5, 10 ... times as long.
inline constexpr float min_tick_gap = 4.0f;
std::vector<RulerTick> ruler_ticks(float length, float span);

// The trimmed name "+" would add, or none while it is empty or taken.
std::optional<std::string> new_clip_name_to_add(const gamesys::rig::Rig& rig, std::string_view typed);
// Removes every key within 0.001 s of t, then the tracks left without keys.
void delete_keys_at(gamesys::rig::RigClip& clip, float t);
// "01.250 / 02.000"
std::string timeline_time_label(float t, float length);

// Steps 1 to 5 of a frame: rig change, clip selection, preview and auto-key. True when
// another frame is wanted (the preview runs).
bool rig_timeline_step(ecs::World& world, RigEditorState& timeline, ecs::Entity owner, float dt, bool pointer_held);

// The panel: clip bar, transport row and track area, after the step above.
void rig_timeline_panel(ui::UiContext& ui, EditorState& state, RigEditorState& timeline, ecs::Entity owner);

}  // namespace zub::editor::rig_tools
