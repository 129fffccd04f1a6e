// The chunk world: coordinates, edits and their neighbours, streaming through the
// workers, ray casts, and the module's configuration and lifecycle.
#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <limits>
#include <set>
#include <string>
#include <thread>

#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/json/reader.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/voxel/module.hpp"

using namespace zub;
using namespace zub::voxel;

namespace {

// Built once and shared: each voxel world takes the same pointer, and const keeps the plan fixed
// while workers read it.
std::shared_ptr<const WorldPlan> plan() {
  static auto p = std::make_shared<const WorldPlan>(plan_world(1337, 56, 8, 240));
  return p;
}

// Reads the names of this process's threads from Linux procfs; equal names collapse into one
// entry.
std::set<std::string> thread_names() {
  std::set<std::string> out;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      // Skips the "." and ".." entries, which are not thread ids.
      if (e->d_name[0] == '.') continue;
      std::ifstream f(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      // A thread that ends between the listing and this read just leaves an empty name in the set.
      std::getline(f, name);
      out.insert(name);
    }
    closedir(d);
  }
  return out;
}

}  // namespace

TEST(VoxelWorld, ChunkOfRoundsTowardsMinusInfinity) {
  // Division that rounds towards zero would put -17 in chunk -1; the right answer is -2, as chunk
  // -1 covers -16 to -1.
  const std::pair<BlockPos, ChunkCoord> rows[] = {
      {{0, 0, 0}, {0, 0, 0}}, {{-1, 15, 16}, {-1, 0, 1}}, {{-16, -17, 31}, {-1, -2, 1}}};
  for (auto [b, c] : rows) EXPECT_EQ(chunk_of(b), c);
}

TEST(VoxelWorld, EditsMarkTouchingNeighboursAndSurviveReloads) {
  ecs::World store;
  // Streaming is never updated in this test, so the chunks present are just the ones inserted by
  // hand.
  VoxelWorld vw = start_voxel_world(plan(), 2, {}, 1);
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z) insert_chunk(vw, {x, y, z}, nullptr);
  // Clearing the marks first means that those found afterwards come from the edit alone.
  for (auto& [c, e] : vw.chunks) e.dirty = e.urgent = false;
  ASSERT_TRUE(set_block(vw, {0, 15, 7}, block::Lamp));
  std::set<ChunkCoord> marked;
  for (auto& [c, e] : vw.chunks)
    if (e.dirty && e.urgent) marked.insert(c);
  // The block lies on the low x side and the high y side, with z = 7 inside. Besides its own chunk
  // that touches two side neighbours and the diagonal one, whose corner shading can depend on this
  // cell.
  EXPECT_EQ(marked, (std::set<ChunkCoord>{{0, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {-1, 1, 0}}));
  EXPECT_EQ(block_at(vw, {0, 15, 7}), (std::pair<bool, BlockKind>{true, block::Lamp}));
  // Block z = 40 is in chunk 2, and only -1 to 1 were inserted, so the edit is refused.
  EXPECT_FALSE(set_block(vw, {0, 0, 40}, block::Lamp));  // chunk not loaded
  EXPECT_EQ(block_at(vw, {0, 0, 40}).first, false);
  // The first value tells whether the cell is known. Beyond the bounds it is known to be vacuum
  // though no chunk is there, unlike the unloaded cell above.
  EXPECT_EQ(block_at(vw, {0, 100000, 0}), (std::pair<bool, BlockKind>{true, block::Vacuum}));  // outside the bounds

  // Erasing the entry drops its blocks, so the lamp can only come back from edits kept apart from
  // the chunk.
  vw.chunks.erase({0, 0, 0});
  insert_chunk(vw, {0, 0, 0}, nullptr);  // reloaded with no generated blocks
  EXPECT_EQ(block_at(vw, {0, 15, 7}).second, block::Lamp);
}

TEST(VoxelWorld, RayCastsThroughCells) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  VoxelWorld vw = start_voxel_world(plan(), 2, {}, 1);
  insert_chunk(vw, {0, 0, 0}, nullptr);
  set_block(vw, {5, 5, 5}, block::Basalt);
  struct Row {
    Vec3 origin, direction;
    float max;
    // No value means that a miss is expected; a zero normal means that the ray began inside the
    // block and entered through no face.
    std::optional<std::array<std::int32_t, 3>> normal;
  };
  // From z = 0.5 the block's face at z = 5 is 4.5 away, so a limit of 10 hits and 3 misses. The
  // normal points back towards the origin of the ray.
  const Row rows[] = {
      {{5.5f, 5.5f, 0.5f}, {0, 0, 1}, 10, std::array<std::int32_t, 3>{0, 0, -1}},
      {{5.5f, 9.5f, 5.5f}, {0, -1, 0}, 10, std::array<std::int32_t, 3>{0, 1, 0}},
      {{5.5f, 5.5f, 5.5f}, {1, 0, 0}, 10, std::array<std::int32_t, 3>{0, 0, 0}},  // starts inside
      {{5.5f, 5.5f, 0.5f}, {0, 0, 1}, 3, std::nullopt},                              // too short
      {{5.5f, 5.5f, 0.5f}, {0, 0, 0}, 10, std::nullopt},                             // no direction
      // Distances and origins a walk through the cells could not end on.
      {{5.5f, 5.5f, 0.5f}, {0, 0, 1}, inf, std::array<std::int32_t, 3>{0, 0, -1}},
      {{5.5f, 5.5f, 0.5f}, {0, 0, -1}, inf, std::nullopt},  // away from the block, out of the world
      {{5.5f, 5.5f, 0.5f}, {1, 1, 1}, 1e30f, std::nullopt},
      {{5.5f, 5.5f, 0.5f}, {0, 0, 1}, nan, std::nullopt},
      {{5.5f, 5.5f, nan}, {0, 0, 1}, 10, std::nullopt},
      {{5.5f, 5.5f, -inf}, {0, 0, 1}, inf, std::nullopt},
  };
  for (const Row& row : rows) {
    auto hit = raycast_blocks(vw, row.origin, row.direction, row.max);
    // Checked before the hit is used, so an unexpected miss ends the test instead of reading an
    // empty optional.
    ASSERT_EQ(hit.has_value(), row.normal.has_value());
    if (!hit) continue;
    EXPECT_EQ(hit->cell, (BlockPos{5, 5, 5}));
    EXPECT_EQ(hit->normal, *row.normal);
  }
}

TEST(VoxelWorld, StreamsAroundTheViewerOnNamedWorkers) {
  ecs::World store;
  Entity root = store.spawn();
  VoxelWorld vw = start_voxel_world(plan(), 2, root, 3);
  std::set<std::string> names = thread_names();
  // Three workers are numbered 0 to 2. The names are read straight after the start, so they must
  // be set by the time it returns.
  EXPECT_TRUE(names.contains("zub-voxel-0") && names.contains("zub-voxel-2"));
  // Stops once 33 chunks are in and nothing is pending; the cap of 400 frames keeps a stalled
  // worker from hanging the test.
  for (int frame = 0; frame < 400 && (vw.chunks.size() < 33 || !vw.pending.empty()); ++frame) {
    update_streaming(vw, store, {8, 8, 8});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Chunk offsets with x² + y² + z² <= 4 number 1 + 6 + 12 + 8 + 6 = 33.
  EXPECT_EQ(vw.request_list.size(), 33u);  // the radius-2 ball
  // The viewer at (8, 8, 8) stands in chunk (0, 0, 0), which has to be requested first.
  EXPECT_EQ(vw.request_list.front(), (ChunkCoord{0, 0, 0}));
  for (ChunkCoord c : vw.request_list) EXPECT_TRUE(vw.chunks.contains(c));
  // The pad chunk is meshed as soon as its neighbours are all in.
  for (int i = 0; i < 20; ++i) update_streaming(vw, store, {8, 8, 8});
  // All 26 neighbours are inside the ball, the farthest at 1 + 1 + 1 = 3 <= 4, so this chunk can
  // be meshed without loading more.
  ASSERT_TRUE(vw.chunks.at({0, 0, 0}).entity);
  Entity pad = *vw.chunks.at({0, 0, 0}).entity;
  EXPECT_EQ(store.get<scene::Name>(pad)->value, "Chunk 0 0 0");
  EXPECT_TRUE(store.resource<render::draw::Deformed>()->meshes.contains(pad));
  // The block arrays from the workers equal the ones made here.
  for (const auto& [c, e] : vw.chunks) {
    auto local = generate_chunk(*plan(), c);
    // Chunks with nothing in them are null on both sides, so presence is compared before contents.
    ASSERT_EQ(bool(local), bool(e.blocks));
    if (local) {
      EXPECT_EQ(*local, *e.blocks);
    }
  }
  release_chunks(vw, store);
  // Releasing must remove both the entity and its mesh entry, or meshes would stay behind for dead
  // entities.
  EXPECT_FALSE(store.is_alive(pad));
  EXPECT_TRUE(store.resource<render::draw::Deformed>()->meshes.empty());
}

TEST(VoxelConfig, ClampsAndDefaults) {
  struct Row {
    const char* json;
    std::uint32_t seed;
    std::int32_t view;
    float haven;
    std::optional<std::array<float, 3>> spawn;
  };
  // Numbers are clamped: seed to 0 to 4294967295, view distance to 2 to 24, and a radius of 10 is
  // raised to 16. Fractions are cut, so 9.9 gives 9. A string is not read as a number and leaves
  // the default. In spawn, entries that are not numbers are skipped, and exactly three numbers
  // must remain.
  const Row rows[] = {
      {"{}", 1337, 9, 56, std::nullopt},
      {R"({"seed": -3, "view_distance": 1, "haven_radius": 10})", 0, 2, 16, std::nullopt},
      {R"({"seed": 1e12, "view_distance": 30.5})", 4294967295u, 24, 56, std::nullopt},
      {R"({"seed": "42", "view_distance": 9.9})", 1337, 9, 56, std::nullopt},
      {R"({"spawn": [1, true, 2, 3]})", 1337, 9, 56, std::array<float, 3>{1, 2, 3}},
      {R"({"spawn": [1, 2]})", 1337, 9, 56, std::nullopt},
      {R"({"spawn": [1, 2, 3, 4]})", 1337, 9, 56, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    auto v = json::parse(row.json);
    ASSERT_TRUE(v);
    VoxelWorldConfig c = read_voxel_world_config(v->as_object());
    EXPECT_EQ(c.seed, row.seed);
    EXPECT_EQ(c.view_distance, row.view);
    EXPECT_EQ(c.haven_radius, row.haven);
    EXPECT_EQ(c.spawn, row.spawn);
  }
}

TEST(VoxelModule, BuildsRebuildsAndTearsDown) {
  ecs::World store;
  store.insert_resource(VoxelState{});
  Entity a = scene::spawn_with_transform(store, "Skip", {});
  gamesys::scene_file::ExtraData five;
  // A setting that is not an object must be passed over, so the entity after this one supplies the
  // configuration.
  five.values.insert_or_assign("voxel_world", json::Value(5));
  store.insert(a, five);
  Entity b = scene::spawn_with_transform(store, "World", {});
  gamesys::scene_file::ExtraData cfg;
  cfg.values.insert_or_assign("voxel_world", *json::parse(R"({"view_distance": 2, "asteroids": 0})"));
  store.insert(b, cfg);

  voxel_world(store);
  // A stop in the same frame as voxel_world leaves the sandbox alone; only a second stop, with no
  // call in between, tears it down.
  voxel_stop(store);
  {
    // The inner scope ends this handle before the calls below change the state.
    auto state = store.resource<VoxelState>();
    ASSERT_TRUE(state->sandbox);
    EXPECT_EQ(state->sandbox->config_entity, b);
    EXPECT_FALSE(state->sandbox->world.chunks.empty());  // preloaded
  }
  std::size_t meshes = store.resource<render::draw::Deformed>()->meshes.size();
  EXPECT_GT(meshes, 0u);
  // A frame without voxel_world (paused): everything goes.
  voxel_stop(store);
  EXPECT_FALSE(store.resource<VoxelState>()->sandbox);
  EXPECT_TRUE(store.resource<render::draw::Deformed>()->meshes.empty());
  // Changing a setting rebuilds.
  voxel_world(store);
  // Only the view distance differs, 3 instead of 2; the next call must notice that and rebuild the
  // sandbox.
  cfg.values.insert_or_assign("voxel_world", *json::parse(R"({"view_distance": 3, "asteroids": 0})"));
  store.insert(b, cfg);
  voxel_world(store);
  EXPECT_EQ(store.resource<VoxelState>()->sandbox->config.view_distance, 3);
  reset_voxel_world(store);
  EXPECT_FALSE(store.resource<VoxelState>()->sandbox);
}

TEST(SpaceBackdrop, StarsAreSeededAndTheSunFollowsTheLight) {
  // Two separate worlds built from the same seed and count, so equal stars cannot come from shared
  // state.
  ecs::World a, b;
  SpaceBackdrop one = build_space_backdrop(a, 42, 50);
  SpaceBackdrop two = build_space_backdrop(b, 42, 50);
  auto stars = scene::children_of(a, one.root);
  ASSERT_EQ(stars.size(), 56u);  // 50 stars and six bodies
  auto other = scene::children_of(b, two.root);
  for (std::size_t i = 0; i < 50; ++i) {
    // Stars are the first 50 children, in the same order in both worlds, and their transforms must
    // match exactly.
    EXPECT_EQ(*a.get<scene::Transform>(stars[i]), *b.get<scene::Transform>(other[i]));
    EXPECT_NEAR(length(a.get<scene::Transform>(stars[i])->translation), 2600.0f, 0.01f);
  }
  update_space_backdrop(one, a, {1, 2, 3});
  // The root moves to the given position, so the backdrop keeps its distance however far the
  // viewer travels.
  EXPECT_EQ(a.get<scene::Transform>(one.root)->translation, (Vec3{1, 2, 3}));
  Vec3 sun = a.get<scene::Transform>(one.sun)->translation;
  // With no light in the world a default direction is used. The sun's position is relative to the
  // root, so {1, 2, 3} does not enter it; y is about 0.768 * 2300 = 1767.
  Vec3 want = normalize(Vec3{0.4f, 0.6f, 0.3f}) * 2300.0f;
  EXPECT_NEAR(sun.x, want.x, 1e-2f);
  EXPECT_NEAR(sun.y, want.y, 1e-2f);
  // A light shining straight down puts the sun overhead.
  scene::Transform down;
  // A quarter turn of -90 degrees about x takes the forward axis -z to -y. The sun stands opposite
  // to the light's direction, at y = +2300.
  down.rotation = quat_from_axis_angle({1, 0, 0}, -1.5707964f);
  Entity light = scene::spawn_with_transform(a, "Light", down);
  a.insert(light, gamesys::Light{});
  update_space_backdrop(one, a, {});
  sun = a.get<scene::Transform>(one.sun)->translation;
  EXPECT_NEAR(sun.y, 2300.0f, 0.1f);
}
