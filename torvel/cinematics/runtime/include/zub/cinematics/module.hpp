#pragma once
// The built-in cinematics Torvel runtime ("zub.cinematics"): plays the directors
// and shots of the scene on its cameras and publishes the letterbox, fade and
// caption through CinematicOverlay. Outside requests come through
// CinematicControl and the diagram events "PlayCinematic" and "StopCinematic".

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/cinematics/records.hpp"
#include "zub/core/app.hpp"
#include "zub/core/error.hpp"
#include "zub/gamesys/resources.hpp"

namespace zub::cinematics {

enum class EnabledState { Unchecked, Off, On };

struct CinematicPlayback {
  bool has_from_pose = false;
  Vec3 from_translation;
  Quat from_rotation;
  std::optional<std::pair<Entity, scene::Transform>> base_slot;
  std::optional<std::pair<Vec3, Quat>> current_pose;
  std::string name;
  float fade_in = 0, fade_out = 0;
  bool play_on_start = false, letterbox = true, skippable = true, loop = false;
  std::vector<ShotEntry> shots;
  std::vector<std::pair<Entity, bool>> camera_states;
  std::optional<float> current_fov;
  std::optional<float> from_fov;
  Entity director;
  std::uint64_t shot_index = 0;
  float shot_time = 0, total_time = 0, fade_out_time = 0;
  bool finishing = false;
};

struct CinematicsState {
  static constexpr std::string_view type_name = "zub_cinematics::CinematicsState";
  std::optional<CinematicPlayback> playback;
  bool auto_start_done = false;
  bool ran_this_frame = false;
  EnabledState enabled_state = EnabledState::Unchecked;
};

// The module "cinematics" (requires "gamesys").
core::Module cinematics_module();
void cinematics_module_build(core::App& app);

// The three systems.
void run_cinematics(World& world);
void cinematics_restore(World& world);
void cinematics_stop(World& world);

bool cinematics_enabled(std::string_view lock_text);
void check_enabled_once(World& world, CinematicsState& state);
// Ok, or the warning text.
std::optional<std::string> start_cinematic(World& world, CinematicsState& state, std::string_view requested);
void finish_cinematic(World& world, CinematicsState& state, bool graceful);
void start_shot(World& world, CinematicPlayback& playback, std::uint64_t index);
std::pair<Vec3, Quat> world_pose(const World& world, Entity entity);
void emit_diagram_event(World& world, std::string_view name, std::string_view value);
void report_cinematics_warning(World& world, std::string_view text);

// Moves "PlayCinematic" (with a text value) and "StopCinematic" events into requests.
void take_event_commands(gamesys::DiagramEvents& events, std::vector<gamesys::CinematicCommand>& requests);

}  // namespace zub::cinematics
