#pragma once
// The hand-over resources of the game-systems module. Modules never call each other
// inside a frame: they leave work in these queues and read answers from them. A
// module that finds one of them missing treats its facility as switched off.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/scenes.hpp"

namespace zub::gamesys {

// What an event carries or a script call passes: the value type that scripts,
// diagrams and game data share. Empty means "no value".
using DiagramValueSlot = std::optional<gamedata::Value>;

// --- sound ---

struct PlayEntitySound {
  ecs::Entity entity;
};
struct StopEntitySound {
  ecs::Entity entity;
};
struct PlaySoundFile {
  std::string path;
  bool spatial = false;
  Vec3 position;                 // world space
  std::array<float, 2> range{};  // near and far distance
  float volume = 1.0f;
  float pitch = 1.0f;
};
struct StopAllSounds {};

using SoundCommand = std::variant<PlayEntitySound, StopEntitySound, PlaySoundFile, StopAllSounds>;

struct SoundCommands {
  static constexpr std::string_view type_name = "zub_gamesys::SoundCommands";
  std::vector<SoundCommand> commands;  // arrival order
};

// Entities whose audio source sounds now; replaced as a whole by the audio system.
struct PlayingSounds {
  static constexpr std::string_view type_name = "zub_gamesys::PlayingSounds";
  std::unordered_set<ecs::Entity> entities;
};

// --- diagrams and script calls ---

struct DiagramEvent {
  std::string name;
  DiagramValueSlot value;
  std::optional<ecs::Entity> sender;
  // Set by the diagram runtime on a cinematic request it handed to its diagrams and
  // left in the queue for the cinematics runtime, which runs later in the frame.
  bool diagrams_seen = false;
  // Set by the cinematics runtime on a request it took before the diagrams saw it (one
  // emitted after they ran, as from LateUpdate): left for the diagrams of the next
  // frame, which do not hand it back.
  bool cinematics_taken = false;
};

struct DiagramEvents {
  static constexpr std::string_view type_name = "zub_gamesys::DiagramEvents";
  std::vector<DiagramEvent> events;  // arrival order
};

struct ScriptCallRequest {
  std::string function;
  std::vector<DiagramValueSlot> arguments;
  std::uint64_t call_id = 0;
  ecs::Entity target;
};

struct ScriptCallFailed {
  std::string message;
};
struct ScriptCallDone {
  DiagramValueSlot value;  // empty: the function returned nothing
};

struct ScriptCallResult {
  std::uint64_t call_id = 0;
  std::variant<ScriptCallFailed, ScriptCallDone> outcome;
};

struct ScriptCalls {
  static constexpr std::string_view type_name = "zub_gamesys::ScriptCalls";
  std::vector<ScriptCallRequest> requests;
  std::vector<ScriptCallResult> results;
};

// --- debug drawing ---

struct DebugLine {
  Vec3 from;
  Vec3 to;
  Vec4 color;        // red, green, blue, alpha
  double until = 0;  // Time's elapsed seconds after which the line disappears
};

struct DebugLines {
  static constexpr std::string_view type_name = "zub_gamesys::DebugLines";
  std::vector<DebugLine> lines;  // oldest first
};

// --- interface documents ---

struct InterfaceOverrides {
  static constexpr std::string_view type_name = "zub_gamesys::InterfaceOverrides";
  // element id -> (property, value) pairs; one pair per property, newest last
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> properties;
  std::map<std::string, bool> visibility;

  void set_property(const std::string& element, std::string property, std::string value);
};

// --- cinematics ---

struct PlayCinematic {
  std::string name;
};
struct StopCinematic {};
struct SkipShot {};
using CinematicCommand = std::variant<PlayCinematic, StopCinematic, SkipShot>;

struct CinematicControl {
  static constexpr std::string_view type_name = "zub_gamesys::CinematicControl";
  std::vector<CinematicCommand> commands;
  std::optional<std::string> current;
  std::uint64_t shot = 0;
  float time = 0.0f;
  bool available = false;
};

struct CinematicOverlay {
  static constexpr std::string_view type_name = "zub_gamesys::CinematicOverlay";
  std::string caption;
  float letterbox = 0.0f;  // 0..1, how far the bars are in
  float fade = 0.0f;       // 0..1, opacity of the black cover
};

// --- systems of the module ---

// Empties SceneEvents.
void clear_scene_events(ecs::World& world);
// Drops debug lines whose time is up.
void debug_draw_expire(ecs::World& world);
// Advances the animation clock of every model that has one.
void animation_clocks(ecs::World& world);

}  // namespace zub::gamesys
