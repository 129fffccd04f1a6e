// One frame that brings 2000 other players' objects: each becomes a copy of the
// local Hero (a small subtree) in the middle of a loaded scene of 200 and of 10,000
// other roots.

#include <benchmark/benchmark.h>

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

using namespace zub;
using namespace zub::multiplayer;
namespace rt = zub::realtime;

namespace {

constexpr std::uint32_t kCopies = 2000;

void BM_RemoteCopiesInOneFrame(benchmark::State& state) {
  const auto others = std::size_t(state.range(0));
  std::vector<rt::ServerRecord> frame;
  for (std::uint32_t i = 0; i < kCopies; ++i) {
    rt::TransformUpdate t;
    t.position = Vec3{float(i), 0, 0};
    frame.push_back(rt::ObjectSpawned{1000 + i, 7 + i % 5, 0, "player:Hero", t});
  }
  for (auto _ : state) {
    state.PauseTiming();
    core::App app;
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    // Loaded as a scene is, so every root has its place in the root order.
    gamesys::SceneFile file;
    auto add = [&](std::string name, std::optional<std::uint32_t> parent) {
      gamesys::EntityData d;
      d.id = std::uint32_t(file.entities.size());
      d.name = std::move(name);
      d.parent = parent;
      file.entities.push_back(std::move(d));
    };
    for (std::size_t i = 0; i < others / 2; ++i) add("Prop", std::nullopt);
    const auto hero = std::uint32_t(file.entities.size());
    add("Hero", std::nullopt);
    for (int i = 0; i < 3; ++i) add("Part", hero);
    for (std::size_t i = others / 2; i < others; ++i) add("Prop", std::nullopt);
    if (!gamesys::spawn_scene(app.world, std::move(file))) state.SkipWithError("the scene did not load");
    MultiplayerState st;
    st.joined = true;
    st.own_client_id = 1;
    state.ResumeTiming();
    apply_sector_records(app.world, st, frame, 1.0);
    benchmark::DoNotOptimize(st.remote.size());
    state.PauseTiming();
    if (st.remote.size() != kCopies) state.SkipWithError("not every copy was made");
    state.ResumeTiming();
  }
  state.counters["copies/s"] = benchmark::Counter(double(kCopies) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RemoteCopiesInOneFrame)->Arg(200)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
