// The "diagram" module and the by-id entry points of evaluation and actions.

#include <fmt/format.h>

#include "exec/compiled.hpp"

namespace zub::diagram {

// The runtime resource goes in before the system is registered, so run_diagrams has a
// DiagramRuntime to work on from its first run.
void diagram_setup(core::App& app) {
  app.world.insert_resource(DiagramRuntime{});
  core::add_system(app, core::Stage::Update, "run_diagrams", run_diagrams, true);
}

core::Module diagram_module() { return core::Module{"diagram", {"gamesys", "gamedata"}, diagram_setup}; }

// Swaps the runtime for an empty one, which drops the instances it held. A world that has no
// runtime stays without one, so a call there adds nothing.
void reset_diagram_runtime(ecs::World& world) {
  if (world.has_resource<DiagramRuntime>()) world.insert_resource(DiagramRuntime{});
}

namespace {

// Turns a node id into its position in the compiled node list of one instance, or nullopt for an
// unknown id. Precondition: inst is a valid index into rt.instances and that instance has a
// compiled graph, since neither is checked here.
std::optional<std::uint32_t> index_of(const DiagramRuntime& rt, std::size_t inst, std::uint32_t node) {
  const auto& g = *rt.instances[inst].compiled;
  auto it = g.index_of.find(node);
  if (it == g.index_of.end()) return std::nullopt;
  return it->second;
}

}  // namespace

Outcome evaluate_pin(DiagramRuntime& rt, ecs::World& world, const gamedata::GameData& data, std::size_t inst,
                     std::uint32_t node, std::string_view pin, int depth) {
  auto ni = index_of(rt, inst, node);
  if (!ni) return std::unexpected("missing node");
  Frame f{rt, world, data, 0};
  return eval_named(f, inst, *ni, pin, depth);
}

std::expected<ecs::Entity, std::string> resolve_target(DiagramRuntime& rt, ecs::World& world,
                                                       const gamedata::GameData& data, std::size_t inst,
                                                       std::uint32_t node, int depth) {
  auto ni = index_of(rt, inst, node);
  if (!ni) return std::unexpected("missing node");
  Frame f{rt, world, data, 0};
  return target_of(f, inst, *ni, depth);
}

// Runs one node found by id and returns the ids of the output pins that act named, in the order
// act gave them.
std::expected<std::vector<std::string>, std::string> run_action(DiagramRuntime& rt, ecs::World& world,
                                                                const gamedata::GameData& data, std::size_t inst,
                                                                std::uint32_t node) {
  auto ni = index_of(rt, inst, node);
  if (!ni) return std::unexpected("missing node");
  Frame f{rt, world, data, 0};
  auto outputs = act(f, inst, *ni);
  if (!outputs) return std::unexpected(std::move(outputs.error()));
  // Looked up after act has returned, so no reference into rt.instances is held while the action
  // runs. The numbers in outputs are positions in this node's output pins.
  const CompiledNode& cn = rt.instances[inst].compiled->nodes[*ni];
  std::vector<std::string> ids;
  for (int o : *outputs) ids.push_back(cn.pins.outputs[o].id);
  return ids;
}

}  // namespace zub::diagram
