#pragma once
// The diagram runtime: the state kept between frames and the `run_diagrams` system,
// which loads, validates and runs the diagram of every active object.
//
// A loaded graph is compiled once: node ids, the wire into each input, the wires
// out of each execution output and every pin address become indices, so a frame
// never searches node or link lists. The per-instance records (node and wire
// times, pin values, event values) are arrays over those indices; the accessors
// below answer them by id for the editor.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/core/error.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/ecs/world.hpp"

namespace zub::diagram {

struct CompiledGraph;

inline constexpr std::uint32_t node_budget_per_frame = 10000;

struct LoadedDiagram {
  std::shared_ptr<const Graph> graph;  // empty when the file could not be read
  std::shared_ptr<const CompiledGraph> compiled;
  bool runnable = false;
};

enum class WaitKind : std::uint8_t { Delay, Move, ScriptCall };

struct PendingWait {
  WaitKind kind = WaitKind::Delay;
  ecs::Entity owner;
  std::uint32_t node = 0;
  double due = 0;  // Delay
  // Move
  bool through_physics = false;
  Vec3 start;
  Vec3 destination;
  ecs::Entity target;
  double start_time = 0;
  double duration = 0;
  std::uint64_t call_id = 0;  // ScriptCall
};

// The last value seen on one pin, kept small because every evaluation writes one:
// numbers and entities inline, texts, transforms and rows in the instance's
// `pin_overflow` list.
struct PinRecord {
  static constexpr std::uint32_t no_overflow = 0xFFFFFFFFu;
  std::int8_t kind = -1;  // a ValueKind, -1 before the first value
  bool has_entity = false;
  std::uint32_t overflow = no_overflow;
  union {
    bool b;
    std::int64_t i;
    double d;
    Vec2 v2;
    Vec3 v3;
    Vec4 v4;
    std::uint64_t entity;
  } u{};
};

struct DiagramInstance {
  std::string graph_path;
  std::optional<std::pair<std::uint32_t, std::string>> last_error;  // node id, message
  std::shared_ptr<const Graph> diagram;
  std::shared_ptr<const CompiledGraph> compiled;
  std::unordered_map<std::string, Value> object_variables;
  ecs::Entity owner;
  bool started = false;

  // Indexed by the compiled graph: node index, link index, pin slot.
  std::vector<double> node_times;  // NaN: never ran
  std::vector<double> pin_times;   // NaN: never went along
  std::vector<PinRecord> pin_values;
  std::vector<Value> pin_overflow;
  std::vector<std::optional<Value>> event_values;
  std::vector<double> timer_due;  // NaN: not seen yet
};

struct DiagramRuntime {
  static constexpr std::string_view type_name = "zub_diagram::DiagramRuntime";
  std::vector<DiagramInstance> instances;  // hierarchy order after each frame's first phase
  std::vector<PendingWait> waits;
  std::unordered_map<std::string, Value> scene_variables;
  std::unordered_map<std::string, LoadedDiagram> loaded;
  std::unordered_map<std::string, std::vector<DiagramIssue>> problems;
  std::uint64_t call_counter = 0;
  double now = 0;
  std::uint32_t node_budget = node_budget_per_frame;
};

// --- the module

void diagram_setup(core::App& app);
// The module value: name "diagram", requires "gamesys" and then "gamedata".
core::Module diagram_module();
void reset_diagram_runtime(ecs::World& world);
void run_diagrams(ecs::World& world);

// --- what the editor reads of an instance, by id

std::optional<double> node_time(const DiagramInstance& instance, std::uint32_t node);
std::optional<double> pin_time(const DiagramInstance& instance, const Link& link);
std::optional<Value> pin_value(const DiagramInstance& instance, const PinRef& pin);
const Value* event_value(const DiagramInstance& instance, const PinRef& pin);
const DiagramInstance* find_instance(const DiagramRuntime& runtime, ecs::Entity owner);

// --- helpers shared with the editor and the script host

// "Root/Child/Object": the Name of each object from the top-most ancestor down
// ("object" for one without a Name).
std::string object_path_label(const ecs::World& world, ecs::Entity entity);
// The object's Name, or "object".
std::string object_label(const ecs::World& world, ecs::Entity entity);
// Scale (the first negated for a mirroring matrix), rotation and translation.
struct Decomposed {
  Vec3 scale;
  Quat rotation;
  Vec3 translation;
};
Decomposed rotation_from_matrix(const Mat4& m);
Quat quat_mul(Quat a, Quat b);

// --- evaluation and actions, by id, for callers outside a frame's flow. They work on
// the instance at `instance` in the runtime; errors are the user-facing messages.

using Outcome = std::expected<Value, std::string>;
Outcome evaluate_pin(DiagramRuntime& runtime, ecs::World& world, const gamedata::GameData& data, std::size_t instance,
                     std::uint32_t node, std::string_view pin, int depth = 0);
std::expected<ecs::Entity, std::string> resolve_target(DiagramRuntime& runtime, ecs::World& world,
                                                       const gamedata::GameData& data, std::size_t instance,
                                                       std::uint32_t node, int depth = 0);
std::expected<std::vector<std::string>, std::string> run_action(DiagramRuntime& runtime, ecs::World& world,
                                                                const gamedata::GameData& data, std::size_t instance,
                                                                std::uint32_t node);
std::optional<Value> get_variable(const DiagramRuntime& runtime, std::size_t instance, std::string_view name);
void set_variable(DiagramRuntime& runtime, std::size_t instance, std::string_view name, Value value);
// Moves the object so that its world position becomes `point`.
void set_world_position(ecs::World& world, ecs::Entity object, Vec3 point);

}  // namespace zub::diagram
