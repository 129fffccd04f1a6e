/*
 * Starts, switches and ends the one playback held in CinematicsState, and registers the systems
 * that work on it. start_cinematic records the cameras' active flags and the current view, stores
 * the playback and lets start_shot activate the first shot's camera. Both finish_cinematic and
 * cinematics_stop undo this through put_cameras_back. In a frame, cinematics_restore comes first,
 * run_cinematics in PostUpdate and cinematics_stop last, where ran_this_frame tells it whether the
 * main system ran.
 */
#include "zub/cinematics/module.hpp"

#include <algorithm>
#include <any>
#include <cmath>

#include <fmt/format.h>

#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/path/path.hpp"
#include "zub/resource/resources.hpp"
#include "zub/resource/torvel_lock.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::cinematics {

namespace {

// Only A to Z are folded: "Intro" matches "INTRO", while bytes outside ASCII have to be identical.
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Keeps the angle strictly between 0 and 180, where a perspective projection is defined: 0 becomes
// 1 and 200 becomes 179.
float clamp_fov(float f) { return std::clamp(f, 1.0f, 179.0f); }

// Sorted by index, then generation, so the order does not depend on how the world stores its
// cameras. The list is a copy, and callers may change components while walking it.
std::vector<Entity> camera_entities(const World& world) {
  std::vector<Entity> cams = world.entities_with<gamesys::Camera>();
  std::sort(cams.begin(), cams.end(), [](Entity a, Entity b) {
    return a.index != b.index ? a.index < b.index : a.generation < b.generation;
  });
  return cams;
}

void clear_overlay(World& world) {
  if (auto o = world.get_resource_mut<gamesys::CinematicOverlay>()) *o = gamesys::CinematicOverlay{};
}

Quat normalized(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as !(n > 0) so that NaN is caught together with zero; dividing by either would spoil
  // the pose.
  if (!(n > 0) || !std::isfinite(n)) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}

}  // namespace

bool cinematics_enabled(std::string_view lock_text) {
  return resource::lock_enables_torvel(lock_text, "zub.cinematics");
}

// Does its work once, until cinematics_stop sets the state back to Unchecked. Without Resources or
// a readable torvels.lock, cinematics count as off.
void check_enabled_once(World& world, CinematicsState& state) {
  if (state.enabled_state != EnabledState::Unchecked) return;
  bool on = false;
  if (auto res = world.get_resource<resource::Resources>()) {
    if (auto text = resource::read_resource_text(*res, "torvels.lock")) on = cinematics_enabled(*text);
  }
  // Stored before the early return, so an Off answer is not looked up again on each call.
  state.enabled_state = on ? EnabledState::On : EnabledState::Off;
  if (auto control = world.get_resource_mut<gamesys::CinematicControl>()) control->available = on;
  if (!on) return;
  // Path-following shot cameras wait for their shot.
  for (const DirectorEntry& d : collect_directors(world))
    for (Entity shot : select_shots(world, scene::collect_subtree(world, d.entity), d.entity))
      if (auto path = world.get_mut<gamesys::physics::PathFollow>(shot)) path->playing = false;
}

// Builds the pose from the entity's own Transform and its parent's GlobalTransform, so a Transform
// written a moment ago already counts. The entity's own GlobalTransform is used only when it has
// no Transform. Scale is left out of the result.
std::pair<Vec3, Quat> world_pose(const World& world, Entity entity) {
  Mat4 m;
  if (auto t = world.get<scene::Transform>(entity)) {
    m = scene::transform_matrix(*t);
    if (auto parent = world.get<scene::Parent>(entity))
      if (auto g = world.get<scene::GlobalTransform>(parent->entity)) m = g->matrix * m;
  } else if (auto g = world.get<scene::GlobalTransform>(entity)) {
    m = g->matrix;
  }
  scene::Transform decomposed = scene::transform_from_matrix(m);
  return {translation_of(m), normalized(decomposed.rotation)};
}

void emit_diagram_event(World& world, std::string_view name, std::string_view value) {
  auto events = world.get_resource_mut<gamesys::DiagramEvents>();
  if (!events) return;
  events->events.push_back(gamesys::DiagramEvent{std::string(name), gamedata::Value{std::string(value)}, std::nullopt});
}

void report_cinematics_warning(World& world, std::string_view text) {
  auto console = world.get_resource_mut<core::Console>();
  if (!console) return;
  // The Console writes the line to the log as well.
  core::push_line(*console, "cinematics", core::console_level::warning, std::string(text));
}

// The index must be below shots.size(). Used for the first shot as well as for each change of
// shot.
void start_shot(World& world, CinematicPlayback& pb, std::uint64_t index) {
  // Taken before shot_index moves on and before any transform is reset. Going from shot 1 to shot
  // 2 without a current_pose, this is the pose of shot 1's camera.
  std::optional<std::pair<Vec3, Quat>> from = pb.current_pose;
  if (!from && pb.shot_index < pb.shots.size()) from = world_pose(world, pb.shots[pb.shot_index].entity);
  // Shot 0 keeps the starting pose already in the playback, which start_cinematic took from the
  // camera active before it.
  if (index != 0) {
    pb.has_from_pose = from.has_value();
    if (from) {
      pb.from_translation = from->first;
      pb.from_rotation = from->second;
    }
    pb.from_fov = pb.current_fov;
  }
  pb.shot_index = index;
  pb.shot_time = 0;
  const ShotEntry& shot = pb.shots[index];
  // A shot may have been moved while it played earlier, so it begins from its saved transform
  // again.
  if (auto t = world.get_mut<scene::Transform>(shot.entity)) *t = shot.saved_transform;
  if (shot.follows_path) {
    // Dropped before playing is set, so that no progress from an earlier showing carries over.
    world.remove<path::PathState>(shot.entity);
    if (auto p = world.get_mut<gamesys::physics::PathFollow>(shot.entity)) p->playing = true;
  }
  for (Entity cam : camera_entities(world))
    if (auto c = world.get_mut<gamesys::Camera>(cam)) c->active = cam == shot.entity;
}

// Returns nothing on success. A running playback is ended first, even if the new name then turns
// out to be unknown, so the flags and poses recorded below are not those of the old cinematic.
std::optional<std::string> start_cinematic(World& world, CinematicsState& state, std::string_view requested) {
  if (state.playback) finish_cinematic(world, state, false);
  std::vector<DirectorEntry> directors = collect_directors(world);
  // If several directors share a name, the first one collected is played.
  auto found = std::find_if(directors.begin(), directors.end(),
                            [&](const DirectorEntry& d) { return equal_ascii_nocase(d.name, requested); });
  if (found == directors.end()) return fmt::format("no cinematic named \"{}\" in this scene", requested);
  std::vector<Entity> shots = select_shots(world, scene::collect_subtree(world, found->entity), found->entity);
  std::vector<ShotEntry> entries = build_shot_entries(world, shots);
  if (entries.empty())
    return fmt::format("the cinematic \"{}\" has no shots: put cameras with a Cinematic Shot inside it", requested);

  CinematicPlayback pb;
  // Has to come before start_shot, which overwrites the active flag of every camera.
  for (Entity cam : camera_entities(world)) pb.camera_states.emplace_back(cam, world.get<gamesys::Camera>(cam)->active);
  if (std::optional<Entity> active = gamesys::find_active_camera(world)) {
    pb.has_from_pose = true;
    std::tie(pb.from_translation, pb.from_rotation) = world_pose(world, *active);
    // Only a perspective camera supplies a field of view; with another projection both values stay
    // empty.
    if (auto c = world.get<gamesys::Camera>(*active))
      if (auto p = std::get_if<gamesys::Perspective>(&c->projection)) pb.current_fov = pb.from_fov = p->fov_y;
  }
  pb.name = found->name;
  pb.fade_in = found->fade_in;
  pb.fade_out = found->fade_out;
  pb.play_on_start = found->play_on_start;
  pb.letterbox = found->letterbox;
  pb.skippable = found->skippable;
  pb.loop = found->loop;
  pb.shots = std::move(entries);
  pb.director = found->entity;
  // Stored first, so that start_shot changes the playback that stays in the state and not a local
  // copy.
  state.playback = std::move(pb);
  start_shot(world, *state.playback, 0);
  emit_diagram_event(world, "CinematicStarted", requested);
  return std::nullopt;
}

namespace {

// The shots' cameras as they were before the cinematic, their paths stopped, and
// every camera's active flag as it was.
void put_cameras_back(World& world, const CinematicPlayback& pb) {
  for (const ShotEntry& shot : pb.shots) {
    // A shot's camera may have been removed from the scene while the cinematic played.
    if (!world.is_alive(shot.entity)) continue;
    if (auto t = world.get_mut<scene::Transform>(shot.entity)) *t = shot.saved_transform;
    if (shot.has_fov)
      if (auto c = world.get_mut<gamesys::Camera>(shot.entity))
        if (auto p = std::get_if<gamesys::Perspective>(&c->projection)) p->fov_y = clamp_fov(shot.fov);
    if (auto p = world.get_mut<gamesys::physics::PathFollow>(shot.entity)) p->playing = false;
    world.remove<path::PathState>(shot.entity);
  }
  for (const auto& [cam, active] : pb.camera_states)
    if (auto c = world.get_mut<gamesys::Camera>(cam)) c->active = active;
}

}  // namespace

// Does nothing without a playback. A graceful end keeps the playback for its fade-out; any other
// end drops it and clears the overlay at once.
void finish_cinematic(World& world, CinematicsState& state, bool graceful) {
  if (!state.playback) return;
  CinematicPlayback pb = std::move(*state.playback);
  state.playback.reset();
  // Otherwise cinematics_restore would write this older transform over the camera just put back
  // while the fade-out is still running.
  pb.base_slot.reset();
  put_cameras_back(world, pb);
  // Sent as the cameras return, so with a fade_out of 0.6 listeners hear of the end before the
  // fade, not after it.
  emit_diagram_event(world, "CinematicFinished", pb.name);
  if (graceful && pb.fade_out > 0) {
    pb.finishing = true;
    pb.fade_out_time = 0;
    state.playback = std::move(pb);
    return;
  }
  clear_overlay(world);
}

void cinematics_restore(World& world) {
  auto state = world.take_resource<CinematicsState>();
  if (!state) return;
  check_enabled_once(world, *state);
  // base_slot pairs an entity with the transform it is to get back before the frame's later stages
  // run.
  if (state->playback && state->playback->base_slot) {
    const auto& [entity, transform] = *state->playback->base_slot;
    if (auto t = world.get_mut<scene::Transform>(entity)) *t = transform;
  }
}

void cinematics_stop(World& world) {
  auto state = world.take_resource<CinematicsState>();
  if (!state) return;
  bool ran = state->ran_this_frame;
  // Cleared every frame, so the flag speaks only for the frame that set it.
  state->ran_this_frame = false;
  if (ran || state->enabled_state == EnabledState::Unchecked) return;
  // A frame without the main system: the app is paused (or play stopped). Put the
  // cameras back before dropping the playback, so the paused view and the next
  // run start from the authored cameras rather than the shot's.
  if (state->playback && !state->playback->finishing) put_cameras_back(world, *state->playback);
  state->playback.reset();
  state->auto_start_done = false;
  // Makes the next check_enabled_once read the lock file again and hold the shots' path followers
  // again.
  state->enabled_state = EnabledState::Unchecked;
  clear_overlay(world);
  if (auto control = world.get_resource_mut<gamesys::CinematicControl>()) *control = gamesys::CinematicControl{};
}

void cinematics_module_build(core::App& app) {
  // The systems take this resource and return at once when it is absent.
  app.world.insert_resource(CinematicsState{});
  core::add_system(app, core::Stage::PostUpdate, "cinematics", run_cinematics, true);
  core::add_system(app, core::Stage::PreUpdate, "cinematics_restore", cinematics_restore, true);
  // Registered with false where the other two have true: this system must also run in frames
  // without run_cinematics, as noticing those frames is its task.
  core::add_system(app, core::Stage::Last, "cinematics_stop", cinematics_stop, false);
}

core::Module cinematics_module() { return core::Module{"cinematics", {"gamesys"}, cinematics_module_build}; }

}  // namespace zub::cinematics
