// A frame of run_diagrams with a 1000-node diagram on 100 objects: a timer that fires
// every frame drives 90 variable updates, each computed through a chain of ten value
// nodes, so the frame runs 9000 actions and 90000 value nodes, near the node budget.
// Also the load of one long diagram (validation and the runtime's first frame), and a
// frame of many objects whose diagram never fires.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "exec/compiled.hpp"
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

// An event that never fires, then a chain of actions each triggered by the one before.
Graph action_chain(std::uint32_t count) {
  Graph g;
  g.nodes.push_back(Node{1, kind::OnCustomEvent{"Never", std::nullopt}, {}, {}, SelfObject{}});
  for (std::uint32_t id = 2; id <= count; ++id) {
    g.nodes.push_back(Node{id, kind::SetVisible{}, {}, {}, SelfObject{}});
    g.links.push_back({{id - 1, "then"}, {id, "exec"}});
  }
  g.next_id = count;
  return g;
}

namespace fs = std::filesystem;

struct Project {
  fs::path root = fs::temp_directory_path() / ("zub_bench_diagram_" + std::to_string(::getpid()));
  core::App app;

  Project() {
    fs::create_directories(root);
    core::add_module(app, scene::scene_module());
    gamesys::gamesys_module_build(app);
    app.world.insert_resource(gamedata::GameData{});
    app.world.insert_resource(resource::Resources{root, nullptr});
    diagram_setup(app);
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  void write(const std::string& name, const Graph& g) {
    std::ofstream(root / name, std::ios::binary | std::ios::trunc) << graph_to_json(g).value();
  }
  void spawn(int count, const std::string& diagram) {
    for (int i = 0; i < count; ++i) {
      ecs::Entity e = scene::spawn_with_transform(app.world, "object", scene::Transform{});
      app.world.insert(e, gamesys::bridge::Diagram{diagram});
    }
  }
  void step() {
    {
      auto time = app.world.resource_mut<core::Time>();
      time->delta = 1.0f / 60;
      time->elapsed += time->delta;
    }
    run_diagrams(app.world);
  }
};

void ValidateChain(benchmark::State& state) {
  Graph g = action_chain(std::uint32_t(state.range(0)));
  gamedata::GameData data;
  for (auto _ : state) benchmark::DoNotOptimize(validate_graph(g, data));
}
BENCHMARK(ValidateChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// What the runtime does with a graph it read: validate it, then compile it.
void ValidateAndCompileChain(benchmark::State& state) {
  Graph g = action_chain(std::uint32_t(state.range(0)));
  gamedata::GameData data;
  for (auto _ : state) {
    benchmark::DoNotOptimize(validate_graph(g, data));
    CompiledGraph c = compile_graph(g, data);
    benchmark::DoNotOptimize(c.slot_count);
    state.PauseTiming();  // the compiled graph's release is not part of the load
    c = CompiledGraph{};
    state.ResumeTiming();
  }
}
BENCHMARK(ValidateAndCompileChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reading the file's text into a graph: the part of a load that is not validation or
// compilation.
void ParseChain(benchmark::State& state) {
  std::string text = graph_to_json(action_chain(std::uint32_t(state.range(0)))).value();
  for (auto _ : state) benchmark::DoNotOptimize(graph_from_json(text));
}
BENCHMARK(ParseChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// The runtime's first frame with the file: read, parse, validate and compile it.
void LoadChain(benchmark::State& state) {
  Project p;
  p.write("chain.zdiagram", action_chain(std::uint32_t(state.range(0))));
  p.spawn(1, "chain.zdiagram");
  for (auto _ : state) {
    state.PauseTiming();
    reset_diagram_runtime(p.app.world);  // drops the last load's runtime outside the timing
    state.ResumeTiming();
    p.step();
  }
  if (p.app.world.resource<core::Console>()->error_count != 0) state.SkipWithError("the diagram reported errors");
}
BENCHMARK(LoadChain)->Arg(100000)->Unit(benchmark::kMillisecond);

// Objects whose diagram never fires: the frame is the matching of objects to instances.
void ManyObjectsFrame(benchmark::State& state) {
  Project p;
  p.write("idle.zdiagram", action_chain(3));
  p.spawn(int(state.range(0)), "idle.zdiagram");
  p.step();
  for (auto _ : state) p.step();
  if (p.app.world.resource<DiagramRuntime>()->instances.size() != std::size_t(state.range(0)))
    state.SkipWithError("an object has no instance");
}
BENCHMARK(ManyObjectsFrame)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void DiagramFrame(benchmark::State& state) {
  Project p;
  p.write("big.zdiagram", thousand_nodes());
  core::App& app = p.app;
  p.spawn(100, "big.zdiagram");
  auto step = [&] { p.step(); };
  step();  // loads, validates and compiles the file once
  std::uint64_t before = app.world.resource<core::Console>()->error_count;
  for (auto _ : state) step();
  if (app.world.resource<core::Console>()->error_count != before) state.SkipWithError("the diagram reported errors");
  state.counters["nodes_per_frame"] = double(node_budget_per_frame - app.world.resource<DiagramRuntime>()->node_budget);
}
BENCHMARK(DiagramFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
