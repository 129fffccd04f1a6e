// The player's body against blocks, mining times and placing from the hot bar.
#include <gtest/gtest.h>

#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/voxel/player.hpp"

using namespace zub;
using namespace zub::voxel;

namespace {

struct Floor {
  ecs::World store;
  VoxelWorld world;
  VoxelPlayer player;
  Floor() {
    static auto plan = std::make_shared<const WorldPlan>(plan_world(1, 56, 0, 240));
    world = start_voxel_world(plan, 2, {}, 1);
    for (int x = -1; x <= 1; ++x)
      for (int y = -1; y <= 1; ++y)
        for (int z = -1; z <= 1; ++z) insert_chunk(world, {x, y, z}, nullptr);
    for (int x = -8; x < 8; ++x)
      for (int z = -8; z < 8; ++z) set_block(world, {x, 0, z}, block::Basalt);  // floor top at y = 1
    store.insert_resource(input::Input{});
    Entity camera = scene::spawn_with_transform(store, "Camera", {});
    player = make_voxel_player(store, camera, {}, {0.5f, 3, 0.5f});
  }
  void run(int frames, float dt = 1.0f / 60) {
    for (int i = 0; i < frames; ++i) {
      update_voxel_player(player, store, world, dt, -100);
      input::input_end_frame_state(*store.resource_mut<input::Input>());
    }
  }
};

}  // namespace

TEST(VoxelPlayer, LandsOnTheFloorAndWalksIntoWalls) {
  Floor f;
  f.run(120);
  EXPECT_TRUE(f.player.grounded);
  EXPECT_NEAR(f.player.position.y, 1.001f, 1e-3f);
  EXPECT_EQ(f.player.velocity.y, 0.0f);
  // A wall two blocks high at z = -3 stops walking forward (-z).
  for (int x = -2; x <= 2; ++x)
    for (int y = 1; y <= 2; ++y) set_block(f.world, {x, y, -3}, block::Basalt);
  input::input_key_down(*f.store.resource_mut<input::Input>(), "w");
  f.run(120);
  EXPECT_NEAR(f.player.position.z, -2.0f + 0.3f + 0.001f, 1e-3f);
  // The camera sits at the eye.
  EXPECT_NEAR(f.store.get<scene::Transform>(f.player.camera)->translation.y, f.player.position.y + 1.62f, 1e-4f);
}

TEST(VoxelPlayer, MiningTakesTheBlocksTimeAndPlacingFillsTheFace) {
  Floor f;
  f.run(60);
  f.player.pitch = -1.55f;  // straight down at the floor block under the feet
  auto& in = *f.store.resource_mut<input::Input>();
  in.cursor_locked = true;
  input::input_key_down(in, "mouseleft");
  // Basalt takes 0.7 s; a 0.05 s frame limit makes that 14 frames.
  f.run(13, 0.05f);
  EXPECT_EQ(block_at(f.world, {0, 0, 0}).second, block::Basalt);
  ASSERT_TRUE(f.player.mining_target);
  f.run(1, 0.05f);
  EXPECT_EQ(block_at(f.world, {0, 0, 0}).second, block::Vacuum);
  EXPECT_EQ(f.player.debris.size(), 8u);
  input::input_key_up(*f.store.resource_mut<input::Input>(), "mouseleft");
  f.run(90);  // the player drops into the hole; debris lives at most 1.1 s
  EXPECT_TRUE(f.player.debris.empty());

  // Placing on a side face: look along +x at a pillar; the block goes in front of it.
  Floor g;
  g.run(60);
  set_block(g.world, {3, 1, 0}, block::Basalt);
  g.player.yaw = -1.5707964f;  // facing +x
  g.player.pitch = -0.3f;
  auto& gin = *g.store.resource_mut<input::Input>();
  gin.cursor_locked = true;
  input::input_key_down(gin, "5");
  input::input_key_down(gin, "mouseright");
  g.run(1);
  EXPECT_EQ(g.player.selected_slot, 4u);
  EXPECT_EQ(block_at(g.world, {2, 1, 0}).second, block::DarkHull);
}

TEST(VoxelPlayer, HudHangsUnderTheCameraAndIsRebuiltWhenGone) {
  Floor f;
  f.run(1);
  ASSERT_TRUE(f.player.hud);
  EXPECT_EQ(scene::children_of(f.store, f.player.camera).size(), 22u);  // the highlight stays a root
  EXPECT_FALSE(f.store.get<scene::Parent>(f.player.hud->highlight));
  Entity held = f.player.hud->held;
  scene::despawn_recursive(f.store, held);
  f.run(1);
  EXPECT_TRUE(f.store.is_alive(f.player.hud->held));
  EXPECT_EQ(scene::children_of(f.store, f.player.camera).size(), 22u);  // rebuilt once, not doubled
  drop_player_entities(f.player, f.store);
  EXPECT_EQ(scene::children_of(f.store, f.player.camera).size(), 0u);
}
