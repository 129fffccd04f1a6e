// The store's hot paths: spawning with components, walking a two-component query,
// and transform propagation through a large hierarchy.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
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

// Runs `first` and `second` in turns within one run, so that both see the same
// machine, and hands back the ratio of their total times (first over second).
template <class First, class Second>
double ratio_in_turns(benchmark::State& state, First&& first, Second&& second,
                      std::chrono::steady_clock::duration* second_total = nullptr) {
  using clock = std::chrono::steady_clock;
  clock::duration first_time{}, second_time{};
  for (auto _ : state) {
    auto t0 = clock::now();
    first();
    auto t1 = clock::now();
    second();
    auto t2 = clock::now();
    first_time += t1 - t0;
    second_time += t2 - t1;
  }
  if (second_total) *second_total = second_time;
  return double(first_time.count()) / double(second_time.count());
}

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

// spawn + two inserts against the floor; "spawn/floor" is the ratio of their times.
void spawn_against_floor(benchmark::State& state) {
  const auto n = std::size_t(state.range(0));
  std::size_t made = 0;
  std::chrono::steady_clock::duration floor_time{};
  state.counters["spawn/floor"] = ratio_in_turns(
      state, [&] { made += fill_world(n); }, [&] { made += fill_plain(n); }, &floor_time);
  benchmark::DoNotOptimize(made);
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

// The same work four ways over the moving half of the world.
// The snapshot form systems use: query_rows, then a guard per component.
void snapshot_pass(World& w, std::size_t& visited) {
  for (auto row : w.query_rows<Position, Velocity>()) {
    auto p = row.get_mut<Position>();
    auto v = row.get<Velocity>();
    p->x += v->x;
    ++visited;
  }
}
// The older snapshot: query2's entity list, each component looked up again.
void entity_list_pass(World& w, std::size_t& visited) {
  for (Entity e : w.query2<Position, Velocity>()) {
    auto p = w.get_mut<Position>(e);
    auto v = w.get<Velocity>(e);
    p->x += v->x;
    ++visited;
  }
}
// A walking query: storages borrowed once, no snapshot.
void each_pass(World& w, std::size_t& visited) {
  w.each<Position, const Velocity>([&](Entity, Position& p, const Velocity& v) {
    p.x += v.x;
    ++visited;
  });
}
// Two storage guards and a dense walk.
void walk_pass(World& w, std::size_t& visited) {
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

// The least work query2 + get asks for, on the storages' arrays with no World between:
// the walk that makes the handle list, then two look-ups per listed entity.
void list_floor_pass(World& w, std::size_t& visited) {
  constexpr std::uint32_t none = zub::ecs::SparseSet<Position>::empty_slot;
  auto vel = w.storage_ref<Velocity>();
  auto pos = w.storage_mut<Position>();
  std::vector<Entity> list;
  list.reserve(vel->len());
  for (Entity e : vel->dense())
    if (pos->contains(e)) list.push_back(e);
  auto slot = [&](std::span<const std::uint32_t> sparse, std::span<const Entity> dense, Entity e) {
    std::uint32_t p = e.index < sparse.size() ? sparse[e.index] : none;
    return p != none && dense[p] == e ? p : none;
  };
  auto pos_values = pos->values();
  auto vel_values = vel->values();
  for (Entity e : list) {
    std::uint32_t a = slot(pos->sparse(), pos->dense(), e);
    std::uint32_t b = slot(vel->sparse(), vel->dense(), e);
    if (a == none || b == none) continue;
    pos_values[a].x += vel_values[b].x;
    ++visited;
  }
}

template <void (*Pass)(World&, std::size_t&)>
void two_components(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  std::size_t visited = 0;
  for (auto _ : state) Pass(w, visited);
  benchmark::DoNotOptimize(visited);
  state.SetItemsProcessed(std::int64_t(visited));
}
void query2_get_per_entity(benchmark::State& state) { two_components<entity_list_pass>(state); }
void query_rows_get_per_entity(benchmark::State& state) { two_components<snapshot_pass>(state); }
void query2_each(benchmark::State& state) { two_components<each_pass>(state); }
void storage_walk_two_components(benchmark::State& state) { two_components<walk_pass>(state); }
BENCHMARK(query2_get_per_entity)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(query_rows_get_per_entity)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(query2_each)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(storage_walk_two_components)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Two of the ways against each other, in turns: "each/walk" and "snapshot/each" are
// the ratios of their times (the snapshot's rows serve again from the second pass on).
void query2_each_against_walk(benchmark::State& state) {
  World w = moving_world(std::size_t(state.range(0)));
  std::size_t visited = 0;
  state.counters["each/walk"] =
      ratio_in_turns(state, [&] { each_pass(w, visited); }, [&] { walk_pass(w, visited); });
  benchmark::DoNotOptimize(visited);
}
BENCHMARK(query2_each_against_walk)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The moving world after churn: every third mover lost its Velocity and got it back,
// so the storage's dense order is no longer handle order and each snapshot must put
// its entities in order.
World churned_world(std::size_t n) {
  World w = moving_world(n);
  for (std::uint32_t i = 0; i < n; i += 6) {
    w.remove<Velocity>(Entity{i, 0});
    w.insert(Entity{i, 0}, Velocity{});
  }
  return w;
}

// A snapshot pass against the walk, in turns; `counter` names their ratio.
template <void (*Pass)(World&, std::size_t&), World (*Make)(std::size_t) = moving_world>
void against_each(benchmark::State& state, const char* counter) {
  World w = Make(std::size_t(state.range(0)));
  std::size_t visited = 0;
  state.counters[counter] = ratio_in_turns(state, [&] { Pass(w, visited); }, [&] { each_pass(w, visited); });
  benchmark::DoNotOptimize(visited);
}
void query2_get_against_each(benchmark::State& state) { against_each<snapshot_pass>(state, "snapshot/each"); }
BENCHMARK(query2_get_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The same when the last snapshot cannot serve again as it is: a Velocity comes or
// goes on the last entity before every pass.
template <World (*Make)(std::size_t), void (*Pass)(World&, std::size_t&) = snapshot_pass>
void fresh_against_each(benchmark::State& state, const char* counter) {
  World w = Make(std::size_t(state.range(0)));
  const Entity last{std::uint32_t(state.range(0) - 1), 0};
  std::size_t visited = 0;
  bool has = false;
  state.counters[counter] = ratio_in_turns(
      state,
      [&] {
        if (has) w.remove<Velocity>(last);
        else w.insert(last, Velocity{});
        has = !has;
        Pass(w, visited);
      },
      [&] { each_pass(w, visited); });
  benchmark::DoNotOptimize(visited);
}
void query_rows_fresh_against_each(benchmark::State& state) { fresh_against_each<moving_world>(state, "fresh/each"); }
BENCHMARK(query_rows_fresh_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// The first rows of a query, made with the pass that uses them, against the walk on
// the same world, in turns: "first/each" is the ratio of their medians, "build_ms"
// the time the rows take to make. Each round
// has a world of its own (made untimed), whose query was never asked.
void query_rows_first_against_each(benchmark::State& state) {
  const std::size_t n = std::size_t(state.range(0));
  using clock = std::chrono::steady_clock;
  std::vector<double> firsts, eachs, builds;
  std::size_t visited = 0;
  for (auto _ : state) {
    state.PauseTiming();
    World w = moving_world(n);
    each_pass(w, visited);  // both passes find the world's arrays as warm
    state.ResumeTiming();
    auto t0 = clock::now();
    {
      auto rows = w.query_rows<Position, Velocity>();  // made here, served again to the pass
      benchmark::DoNotOptimize(rows.size());
    }
    auto tq = clock::now();
    builds.push_back(std::chrono::duration<double, std::milli>(tq - t0).count());
    snapshot_pass(w, visited);
    auto t1 = clock::now();
    each_pass(w, visited);
    auto t2 = clock::now();
    firsts.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    eachs.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
    state.PauseTiming();
    {
      World gone = std::move(w);  // freed untimed
    }
    state.ResumeTiming();
  }
  auto median = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  const double first = median(firsts), each = median(eachs);
  state.counters["first_ms"] = first;
  state.counters["build_ms"] = median(builds);
  state.counters["each_ms"] = each;
  state.counters["first/each"] = first / each;
  benchmark::DoNotOptimize(visited);
}
BENCHMARK(query_rows_first_against_each)->Arg(1'000'000)->Iterations(15)->Unit(benchmark::kMillisecond);

// The older entity-list snapshot against the walk: "list/each", and with the change
// before every pass: "list fresh/each".
void query2_list_against_each(benchmark::State& state) { against_each<entity_list_pass>(state, "list/each"); }
BENCHMARK(query2_list_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void query2_list_fresh_against_each(benchmark::State& state) {
  fresh_against_each<moving_world, entity_list_pass>(state, "list fresh/each");
}
BENCHMARK(query2_list_fresh_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// That least work against the walk, fresh every pass as query2's list is: "list floor/each".
void query2_list_floor_against_each(benchmark::State& state) {
  fresh_against_each<moving_world, list_floor_pass>(state, "list floor/each");
}
BENCHMARK(query2_list_floor_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// All after churn: "churned list/each", "churned fresh/each", "churned list fresh/each".
void query2_churned_list_against_each(benchmark::State& state) {
  against_each<entity_list_pass, churned_world>(state, "churned list/each");
}
BENCHMARK(query2_churned_list_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void query_rows_churned_fresh_against_each(benchmark::State& state) {
  fresh_against_each<churned_world>(state, "churned fresh/each");
}
BENCHMARK(query_rows_churned_fresh_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void query2_churned_list_fresh_against_each(benchmark::State& state) {
  fresh_against_each<churned_world, entity_list_pass>(state, "churned list fresh/each");
}
BENCHMARK(query2_churned_list_fresh_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// Churn spread across the world: a Velocity goes from every k-th mover, `count` of them
// in all, and comes back on the next call.
struct SpreadChurn {
  std::size_t n, count, step;
  bool removed = false;
  SpreadChurn(std::size_t n, std::size_t count)
      : n(n), count(count), step(std::max<std::size_t>(2, (n / count) & ~std::size_t{1})) {}  // movers are the even ones
  void operator()(World& w) {
    for (std::size_t i = 0, done = 0; i < n && done < count; i += step, ++done) {
      const Entity e{std::uint32_t(i), 0};
      if (removed) w.insert(e, Velocity{});
      else w.remove<Velocity>(e);
    }
    removed = !removed;
  }
};

// The rows' pass and each's, in turns, each after a churn. With `one_world` both
// churn and walk the same world, so between two passes of the rows range(1)
// Velocities go and come back, and the kept rows' positions change all over. Else
// they have a like world each: between two passes of the rows range(1) of their
// entities go, or come back, all over.
void spread_against_each(benchmark::State& state, bool one_world, const char* counter) {
  const std::size_t n = std::size_t(state.range(0));
  World rows_world = moving_world(n), own_world = one_world ? World() : moving_world(n);
  World& each_world = one_world ? rows_world : own_world;
  SpreadChurn rows_churn(n, std::size_t(state.range(1))), own_churn = rows_churn;
  SpreadChurn& each_churn = one_world ? rows_churn : own_churn;
  std::size_t visited = 0;
  state.counters[counter] = ratio_in_turns(
      state,
      [&] {
        rows_churn(rows_world);
        snapshot_pass(rows_world, visited);
      },
      [&] {
        each_churn(each_world);
        each_pass(each_world, visited);
      });
  benchmark::DoNotOptimize(visited);
}
void query_rows_spread_churn_against_each(benchmark::State& state) {
  spread_against_each(state, true, "spread churn/each");
}
void query_rows_spread_change_against_each(benchmark::State& state) {
  spread_against_each(state, false, "spread change/each");
}
// A world of 1M entities, whose arrays are far past the caches, and one of 100k,
// whose arrays fit, at the same share of changes.
void spread_sizes(benchmark::internal::Benchmark* b) {
  for (std::int64_t churned : {5, 500, 5'000, 50'000}) b->Args({1'000'000, churned});
  b->Args({100'000, 5'000});
  b->Unit(benchmark::kMillisecond);
}
BENCHMARK(query_rows_spread_churn_against_each)->Apply(spread_sizes);
BENCHMARK(query_rows_spread_change_against_each)->Apply(spread_sizes);

// Component types that give no name of their own: the store names them from the
// compiler's text, which must cost nothing per borrow: "unnamed snapshot/each".
struct UnnamedPosition {
  float x = 0, y = 0, z = 0;
};
struct UnnamedVelocity {
  float x = 1, y = 0, z = 0;
};
void query_rows_unnamed_against_each(benchmark::State& state) {
  World w;
  for (std::int64_t i = 0; i < state.range(0); ++i) {
    Entity e = w.spawn();
    w.insert(e, UnnamedPosition{});
    if (i % 2 == 0) w.insert(e, UnnamedVelocity{});
  }
  std::size_t visited = 0;
  state.counters["unnamed snapshot/each"] = ratio_in_turns(
      state,
      [&] {
        for (auto row : w.query_rows<UnnamedPosition, UnnamedVelocity>()) {
          row.get_mut<UnnamedPosition>()->x += row.get<UnnamedVelocity>()->x;
          ++visited;
        }
      },
      [&] {
        w.each<UnnamedPosition, const UnnamedVelocity>([&](Entity, UnnamedPosition& p, const UnnamedVelocity& v) {
          p.x += v.x;
          ++visited;
        });
      });
  benchmark::DoNotOptimize(visited);
}
BENCHMARK(query_rows_unnamed_against_each)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// What kept rows cost the rest of the store: the same three operations on two like
// worlds, one of which keeps the rows of a Position/Velocity query, in turns within one
// run: "kept/none". `remove` takes a Tag no kept row lists from every entity (and puts
// it back untimed), `despawn` takes every other entity, `each` walks the movers.
struct Tag {
  static constexpr std::string_view type_name = "zub_bench::Tag";
  int n = 0;
};
World tagged_world(std::size_t n, bool keep_rows) {
  World w = moving_world(n);
  for (std::uint32_t i = 0; i < n; ++i) w.insert(Entity{i, 0}, Tag{});
  if (keep_rows) (void)w.query_rows<Position, Velocity>();
  return w;
}
template <class Op>
void kept_rows_against_none(benchmark::State& state, Op op) {
  const std::size_t n = std::size_t(state.range(0));
  using clock = std::chrono::steady_clock;
  clock::duration kept{}, none{};
  bool kept_first = true;  // the order changes every round, so neither gains by going first
  for (auto _ : state) {
    state.PauseTiming();
    World a = tagged_world(n, true), b = tagged_world(n, false);
    state.ResumeTiming();
    World& first = kept_first ? a : b;
    World& second = kept_first ? b : a;
    auto t0 = clock::now();
    op(first);
    auto t1 = clock::now();
    op(second);
    auto t2 = clock::now();
    (kept_first ? kept : none) += t1 - t0;
    (kept_first ? none : kept) += t2 - t1;
    kept_first = !kept_first;
  }
  state.counters["kept/none"] = double(kept.count()) / double(none.count());
}
void remove_unlisted_kept_against_none(benchmark::State& state) {
  kept_rows_against_none(state, [](World& w) {
    const auto n = std::uint32_t(w.entity_count());
    for (std::uint32_t i = 0; i < n; ++i) w.remove<Tag>(Entity{i, 0});
  });
}
void despawn_kept_against_none(benchmark::State& state) {
  kept_rows_against_none(state, [](World& w) {
    const auto n = std::uint32_t(w.entity_count());
    for (std::uint32_t i = 0; i < n; i += 2) w.despawn(Entity{i, 0});
  });
}
void each_kept_against_none(benchmark::State& state) {
  kept_rows_against_none(state, [](World& w) {
    std::size_t visited = 0;
    for (int pass = 0; pass < 10; ++pass) each_pass(w, visited);
    benchmark::DoNotOptimize(visited);
  });
}
BENCHMARK(remove_unlisted_kept_against_none)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(despawn_kept_against_none)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(8);
BENCHMARK(each_kept_against_none)->Arg(1'000'000)->Unit(benchmark::kMillisecond)->Iterations(8);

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
