// The store's hot paths: spawning with components, walking a two-component query,
// and transform propagation through a large hierarchy.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace {

using zub::ecs::Entity;
using zub::ecs::World;

struct Position {
  static constexpr std::string_view type_name = "zub_bench::Position";
  float x = 0, y = 0, z = 0;
};
struct Velocity {
  static constexpr std::string_view type_name = "zub_bench::Velocity";
  float x = 1, y = 0, z = 0;
};

void spawn_two_components(benchmark::State& state) {
  const auto n = std::size_t(state.range(0));
  for (auto _ : state) {
    World w;
    for (std::size_t i = 0; i < n; ++i) {
      Entity e = w.spawn();
      w.insert(e, Position{float(i), 0, 0});
      w.insert(e, Velocity{});
    }
    benchmark::DoNotOptimize(w.entity_count());
  }
  state.SetItemsProcessed(std::int64_t(state.iterations()) * std::int64_t(n));
}
BENCHMARK(spawn_two_components)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The floor under spawning: the arrays a two-component store must end up with (the
// entities and both value arrays), sized up front and filled with no checks.
std::size_t fill_plain(std::size_t n) {
  std::vector<Entity> entities;
  std::vector<Position> positions;
  std::vector<Velocity> velocities;
  entities.reserve(n);
  positions.reserve(n);
  velocities.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    entities.push_back({std::uint32_t(i), 0});
    positions.push_back(Position{float(i), 0, 0});
    velocities.push_back(Velocity{});
  }
  benchmark::DoNotOptimize(entities.data());
  benchmark::DoNotOptimize(positions.data());
  benchmark::DoNotOptimize(velocities.data());
  return entities.size();
}

std::size_t fill_world(std::size_t n) {
  World w;
  for (std::size_t i = 0; i < n; ++i) {
    Entity e = w.spawn();
    w.insert(e, Position{float(i), 0, 0});
    w.insert(e, Velocity{});
  }
  return w.entity_count();
}

// spawn + two inserts against the floor, in turns within one run so that both see the
// same machine; "spawn/floor" is the ratio of their times.
void spawn_against_floor(benchmark::State& state) {
  const auto n = std::size_t(state.range(0));
  using clock = std::chrono::steady_clock;
  clock::duration spawn_time{}, floor_time{};
  std::size_t made = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    made += fill_world(n);
    auto t1 = clock::now();
    made += fill_plain(n);
    auto t2 = clock::now();
    spawn_time += t1 - t0;
    floor_time += t2 - t1;
  }
  benchmark::DoNotOptimize(made);
  state.counters["spawn/floor"] = double(spawn_time.count()) / double(floor_time.count());
  state.counters["floor_ms"] = std::chrono::duration<double, std::milli>(floor_time).count() / double(state.iterations());
}
BENCHMARK(spawn_against_floor)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

World moving_world(std::size_t n) {
  World w;
  for (std::size_t i = 0; i < n; ++i) {
    Entity e = w.spawn();
    w.insert(e, Position{});
    if (i % 2 == 0) w.insert(e, Velocity{});  // half of them move
  }
  return w;
}

// The snapshot form systems use: query2, then a guard per component.
void query2_get_per_entity(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  std::size_t visited = 0;
  for (auto _ : state) {
    for (Entity e : w.query2<Position, Velocity>()) {
      auto p = w.get_mut<Position>(e);
      auto v = w.get<Velocity>(e);
      p->x += v->x;
      ++visited;
    }
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(std::int64_t(visited));
}
BENCHMARK(query2_get_per_entity)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same work through a walking query: storages borrowed once, no snapshot.
void query2_each(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  std::size_t visited = 0;
  for (auto _ : state) {
    w.each<Position, const Velocity>([&](Entity, Position& p, const Velocity& v) {
      p.x += v.x;
      ++visited;
    });
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(std::int64_t(visited));
}
BENCHMARK(query2_each)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same work through two storage guards and a dense walk.
void storage_walk_two_components(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  std::size_t visited = 0;
  for (auto _ : state) {
    auto vel = w.storage_ref<Velocity>();
    auto pos = w.storage_mut<Position>();
    auto ents = vel->dense();
    auto vals = vel->values();
    for (std::size_t i = 0; i < ents.size(); ++i)
      if (Position* p = pos->get_mut(ents[i])) {
        p->x += vals[i].x;
        ++visited;
      }
  }
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(std::int64_t(visited));
}
BENCHMARK(storage_walk_two_components)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The walking query against the direct walk, taken in turns within one run so that
// both see the same machine; "each/walk" is the ratio of their times.
void query2_each_against_walk(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  using clock = std::chrono::steady_clock;
  clock::duration each_time{}, walk_time{};
  std::size_t visited = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    w.each<Position, const Velocity>([&](Entity, Position& p, const Velocity& v) {
      p.x += v.x;
      ++visited;
    });
    auto t1 = clock::now();
    {
      auto vel = w.storage_ref<Velocity>();
      auto pos = w.storage_mut<Position>();
      auto ents = vel->dense();
      auto vals = vel->values();
      for (std::size_t i = 0; i < ents.size(); ++i)
        if (Position* p = pos->get_mut(ents[i])) {
          p->x += vals[i].x;
          ++visited;
        }
    }
    auto t2 = clock::now();
    each_time += t1 - t0;
    walk_time += t2 - t1;
  }
  benchmark::DoNotOptimize(visited);
  state.counters["each/walk"] = double(each_time.count()) / double(walk_time.count());
}
BENCHMARK(query2_each_against_walk)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The snapshot form against the walking query, in turns within one run;
// "snapshot/each" is the ratio of their times.
void query2_get_against_each(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  using clock = std::chrono::steady_clock;
  clock::duration snapshot_time{}, each_time{};
  std::size_t visited = 0;
  for (auto _ : state) {
    auto t0 = clock::now();
    for (Entity e : w.query2<Position, Velocity>()) {
      auto p = w.get_mut<Position>(e);
      auto v = w.get<Velocity>(e);
      p->x += v->x;
      ++visited;
    }
    auto t1 = clock::now();
    w.each<Position, const Velocity>([&](Entity, Position& p, const Velocity& v) {
      p.x += v.x;
      ++visited;
    });
    auto t2 = clock::now();
    snapshot_time += t1 - t0;
    each_time += t2 - t1;
  }
  benchmark::DoNotOptimize(visited);
  state.counters["snapshot/each"] = double(snapshot_time.count()) / double(each_time.count());
}
BENCHMARK(query2_get_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// 100k entities: 100 roots, each a tree of fan-out 10 down to the leaves.
World hierarchy_world(std::size_t n) {
  World w;
  std::vector<Entity> all;
  all.reserve(n);
  const std::size_t roots = 100;
  for (std::size_t i = 0; i < n; ++i) {
    zub::scene::Transform t;
    t.translation = {1, 0, 0};
    t.rotation = zub::quat_from_axis_angle({0, 1, 0}, 0.01f);
    Entity e = zub::scene::spawn_with_transform(w, "node", t);
    if (i >= roots) zub::scene::set_parent(w, e, all[(i - roots) / 10], zub::scene::append_position);
    all.push_back(e);
  }
  return w;
}

void propagate_transforms_100k(benchmark::State& state) {
  World w = hierarchy_world(std::size_t(state.range(0)));
  for (auto _ : state) zub::scene::propagate_transforms(w);
  state.SetItemsProcessed(std::int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(propagate_transforms_100k)->Arg(100'000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
