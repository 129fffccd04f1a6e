// Grass clumps over model surfaces: counts, sizes, placement and refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "shader_fixture.hpp"
#include "zub/engine/grass_surface.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

// Holds a source entity with the model and, as its child, the runtime entity that receives the
// clumps. Members are destroyed in reverse order, so the world goes before the project deletes its
// folder.
struct Covering {
  testing::ShaderProject project;
  ecs::World world;
  ecs::Entity source, runtime;
  // The clump prefab has to be on disk before cover() runs, so the files are written first. A test
  // passes its own prefab text to provoke a refusal.
  explicit Covering(gamesys::Model model, scene::Transform t = {},
                    std::string_view prefab = testing::ShaderProject::kClump) {
    project.grass_files(prefab);
    world.insert_resource(project.res);
    source = scene::spawn_with_transform(world, "source", t);
    world.insert(source, std::move(model));
    runtime = scene::spawn_with_transform(world, "Grass (runtime)", {});
    scene::set_parent(world, runtime, source, scene::append_position);
  }
  Result<void> cover(GrassSettings s = {}) { return cover_model_surface(world, source, runtime, s); }
  std::vector<ecs::Entity> clumps() { return scene::children_of(world, runtime); }
};

TEST(GrassSurface, UnitCubeCountSizeAndFirstClump) {
  Covering c{gamesys::Model{}};
  ASSERT_TRUE(c.cover());
  auto clumps = c.clumps();
  ASSERT_EQ(clumps.size(), 192u);  // max(ceil(6 / 0.64), 8 x 8 x 3)
  auto t = c.world.get<scene::Transform>(clumps[0]);
  ASSERT_TRUE(t);
  // 6 is the surface area of the unit cube, giving sqrt(0.09375) / 0.8, about 0.383. The 0.015625
  // stays the same in the next test, where the grid is 1 x 1, so it does not follow from rows and
  // columns.
  float f = std::sqrt(6 * 0.015625f) / 0.8f;
  EXPECT_NEAR(t->scale.x, f, 1e-5f);
  EXPECT_NEAR(t->scale.y, f, 1e-5f);  // length 1
  // Clump 0: h2 = 0.5, h3 = 1/3, h5 = 0.2 on the cube's first triangle (front face).
  Vec3 a{-0.5f, -0.5f, 0.5f}, b{0.5f, -0.5f, 0.5f}, cc{0.5f, 0.5f, 0.5f};
  // The square root spreads points evenly over the triangle; a plain 0.5 would crowd them towards
  // corner a. The weights here are about 0.293, 0.471 and 0.236 and sum to 1, so p is near (0.207,
  // -0.264, 0.5).
  float r = std::sqrt(0.5f);
  Vec3 p = a * (1 - r) + b * (r * (2.0f / 3)) + cc * (r / 3);
  EXPECT_NEAR(t->translation.x, p.x, 1e-5f);
  EXPECT_NEAR(t->translation.y, p.y, 1e-5f);
  EXPECT_NEAR(t->translation.z, p.z, 1e-5f);
  // It stands along the face normal +Z.
  Vec3 up = rotate(t->rotation, {0, 1, 0});
  EXPECT_NEAR(up.z, 1, 1e-5f);
  t = {};

  Covering capped{gamesys::Model{}};
  ASSERT_TRUE(capped.cover({16, 16, 0.8, 1}));
  // The grid alone would ask for 16 x 16 x 3 = 768 clumps, so 256 is the upper limit.
  EXPECT_EQ(capped.clumps().size(), 256u);
}

// Clumps are children of a stretched source, so their local scale has to cancel the parent's.
// Sizes are therefore measured after the source's world matrix, not read from the local transform.
TEST(GrassSurface, ScaledSourceKeepsWorldSize) {
  Covering c{gamesys::Model{}, scene::Transform{{}, {}, {1, 2, 1}}};
  ASSERT_TRUE(c.cover({1, 1, 0.8, 2.0}));
  auto clumps = c.clumps();
  ASSERT_FALSE(clumps.empty());
  const Mat4& world = c.world.get<scene::GlobalTransform>(c.source)->matrix;
  auto t = c.world.get<scene::Transform>(clumps[0]);
  // Gives sqrt(0.15625) / 0.8, about 0.494, so the cap of 1 is not reached. Only the height is
  // multiplied by the length setting of 2.
  float f = std::min(std::sqrt(10.0f * 0.015625f) / 0.8f, 1.0f);  // area 2 + 4 x 2 = 10
  Vec3 world_x = transform_vector(world, rotate(t->rotation, {t->scale.x, 0, 0}));
  Vec3 world_y = transform_vector(world, rotate(t->rotation, {0, t->scale.y, 0}));
  EXPECT_NEAR(length(world_x), f, 1e-4f);
  EXPECT_NEAR(length(world_y), f * 2.0f, 1e-4f);
}

// Each row breaks one thing and leaves the rest valid, so the message names the cause under test.
TEST(GrassSurface, Refusals) {
  struct Row {
    gamesys::Model model;
    scene::Transform transform;
    std::string prefab;
    std::string message;
  };
  gamesys::Model missing_obj;
  missing_obj.mesh_asset = "none.obj";
  gamesys::Model dot_name;
  dot_name.mesh_asset = "models/.zmodel";  // no extension: read as OBJ text
  std::string two_roots = R"({"version": 1, "entities": [{"id": 0}, {"id": 1}]})";
  // The largest 32-bit unsigned value, which leaves no higher id to hand out.
  std::string huge_id = R"({"version": 1, "entities": [{"id": 4294967295}]})";
  std::string clump(testing::ShaderProject::kClump);
  const Row rows[] = {
      {gamesys::Model{}, scene::Transform{{}, {}, {1, 0, 1}}, clump, "model transform has zero or invalid scale"},
      {gamesys::Model{}, {}, two_roots, "grass clump needs exactly one root"},
      {gamesys::Model{}, {}, R"({"version": 1, "entities": []})", "grass clump needs exactly one root"},
      {gamesys::Model{}, {}, huge_id, "grass clump id overflow"},
      {missing_obj, {}, clump, "reading none.obj"},
      {dot_name, {}, clump, "reading models/.zmodel"},
  };
  for (const Row& r : rows) {
    Covering c{r.model, r.transform, r.prefab};
    auto done = c.cover();
    ASSERT_FALSE(done) << r.message;
    // Only the start of the error chain is compared, because a failed read may add further detail
    // after the file name.
    EXPECT_EQ(done.error().chain().substr(0, r.message.size()), r.message) << done.error().chain();
    // A refusal must not leave some of the clumps behind.
    EXPECT_TRUE(c.clumps().empty());
  }
  testing::ShaderProject p;
  ecs::World w;
  ecs::Entity e = w.spawn();
  // The world lacks both resources and a model here, so this also fixes the order of the checks:
  // resources first.
  EXPECT_EQ(cover_model_surface(w, e, e, {}).error().chain(), "no project resources");
  w.insert_resource(p.res);
  EXPECT_EQ(cover_model_surface(w, e, e, {}).error().chain(), "no model");
}

TEST(GrassSurface, ModelAssetsInAnyCaseAndTheirFrames) {
  gamesys::Model m;
  m.mesh_asset = "models/M.ZMODEL";
  Covering c{m};
  // 24 floats of 4 bytes make 96. The string gets its length up front because the raw floats
  // contain zero bytes, which would end a C string early.
  std::string part(96, '\0');
  const float tri[24] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  std::memcpy(part.data(), tri, 96);
  // The model lists this part as "a.mesh", so part names are resolved beside the model file and
  // not from the project root.
  c.project.write("models/a.mesh", part);
  c.project.write("models/M.ZMODEL",
                  R"({"materials": [{"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]}],)"
                  R"( "frames": [[null], ["a.mesh"]], "clips": [{"name": "Walk", "fps": 10, "first": 1, "count": 1}],)"
                  R"( "bounds": [[0, 0, 0], [1, 1, 0]]})");
  ASSERT_TRUE(c.cover());  // clip Walk without a clock: its first frame, 1
  // The small triangle needs few clumps by area, so the grid minimum of 8 x 8 x 3 decides.
  EXPECT_EQ(c.clumps().size(), 192u);

  c.world.get_mut<gamesys::Model>(c.source)->animation_enabled = false;  // frame 0 has no parts
  auto none = c.cover();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().chain(), "model has no usable surface triangles");
}

// Index 9 lies past the three vertices, so its whole triangle is dropped, and the last two indices
// do not fill a triangle. Vertices 0 and 2 share a position, yet that flat triangle is kept: area
// is not checked here.
TEST(SurfaceTriangles, SkipsBadAndTrailingIndices) {
  std::vector<render::ModelVertex> v(3);
  v[1].position[0] = 1;
  auto t = surface_triangles(v, std::vector<std::uint32_t>{0, 1, 2, 0, 1, 9, 2, 1});
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0][1], (Vec3{1, 0, 0}));
}

}  // namespace
}  // namespace zub::engine
