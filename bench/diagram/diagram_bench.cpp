// A frame of run_diagrams with a 1000-node diagram on 100 objects: a timer that fires
// every frame drives 90 variable updates, each computed through a chain of ten value
// nodes, so the frame runs 9000 actions and 90000 value nodes, near the node budget.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "zub/core/app.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

using namespace zub;
using namespace zub::diagram;

namespace {

Graph thousand_nodes() {
  Graph g;
  std::uint32_t id = 0;
  auto add = [&](NodeKind k, std::map<std::string, Value> inputs = {}) {
    g.nodes.push_back(Node{++id, std::move(k), {}, std::move(inputs), SelfObject{}});
    return id;
  };
  std::uint32_t timer = add(kind::OnTimer{}, {{"interval", Value{0.0}}});
  std::uint32_t previous = timer;
  std::string previous_out = "then";
  for (int step = 0; step < 90; ++step) {
    std::uint32_t value = add(kind::GetVariable{"v"});
    std::string value_out = "value";
    for (int m = 0; m < 9; ++m) {
      std::uint32_t math = add(kind::Math{MathOp::Add, NumberType::Float}, {{"b", Value{0.5}}});
      g.links.push_back({{value, value_out}, {math, "a"}});
      value = math;
      value_out = "result";
    }
    std::uint32_t set = add(kind::SetVariable{"v"});
    g.links.push_back({{value, value_out}, {set, "value"}});
    g.links.push_back({{previous, previous_out}, {set, "exec"}});
    previous = set;
  }
  while (id < 1000) add(kind::GetSelf{});
  g.variables.push_back({"v", VariableScope::Object, Value{0.0}});
  g.next_id = id;
  return g;
}

void DiagramFrame(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path root = fs::temp_directory_path() / "zub_bench_diagram";
  fs::create_directories(root);
  std::ofstream(root / "big.zdiagram", std::ios::binary | std::ios::trunc) << graph_to_json(thousand_nodes()).value();

  core::App app;
  core::add_module(app, scene::scene_module());
  gamesys::gamesys_module_build(app);
  app.world.insert_resource(gamedata::GameData{});
  app.world.insert_resource(resource::Resources{root, nullptr});
  diagram_setup(app);
  for (int i = 0; i < 100; ++i) {
    ecs::Entity e = scene::spawn_with_transform(app.world, "object", scene::Transform{});
    app.world.insert(e, gamesys::bridge::Diagram{"big.zdiagram"});
  }
  auto step = [&] {
    {
      auto time = app.world.resource_mut<core::Time>();
      time->delta = 1.0f / 60;
      time->elapsed += time->delta;
    }
    run_diagrams(app.world);
  };
  step();  // loads, validates and compiles the file once
  std::uint64_t before = app.world.resource<core::Console>()->error_count;
  for (auto _ : state) step();
  if (app.world.resource<core::Console>()->error_count != before) state.SkipWithError("the diagram reported errors");
  state.counters["nodes_per_frame"] = double(node_budget_per_frame - app.world.resource<DiagramRuntime>()->node_budget);
  fs::remove_all(root);
}
BENCHMARK(DiagramFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
