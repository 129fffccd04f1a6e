// The grass field: settings, surfaces, rebuild rules and the stop rule.
#include <gtest/gtest.h>

#include "shader_fixture.hpp"
#include "zub/engine/grass.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/json/reader.hpp"
#include "zub/render/effects.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

using gamesys::scene_file::ExtraData;

// Integers outside the range are clamped, so 40 rows become 16 and 0 columns become 1. A value of
// the wrong type falls back to its default instead: 3.0 is no integer, "1" is a string, and
// 18446744073709551615 does not fit a signed 64-bit integer. Data that is no object gives no
// settings at all.
TEST(GrassSettings, DefaultsAndClamps) {
  struct Row {
    const char* json;
    std::optional<GrassSettings> expected;
  };
  const Row rows[] = {
      {"{}", GrassSettings{8, 8, 0.8, 1.0}},
      {R"({"rows": 40, "columns": 0})", GrassSettings{16, 1, 0.8, 1.0}},
      {R"({"rows": 3.0, "columns": -5})", GrassSettings{8, 1, 0.8, 1.0}},
      {R"({"rows": 18446744073709551615})", GrassSettings{8, 8, 0.8, 1.0}},
      {R"({"spacing": 0, "length": 9})", GrassSettings{8, 8, 0.1, 5.0}},
      {R"({"spacing": "1", "length": 2})", GrassSettings{8, 8, 0.8, 2.0}},
      {"true", std::nullopt},
      {"[1, 2]", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(grass_settings(*json::parse(r.json)), r.expected) << r.json;
}

// A difference of 0.00005 counts as equal and one of 0.001 does not, so rounding noise in a
// transform does not trigger a rebuild.
TEST(GrassMetric, Tolerance) {
  GrassMetric a{1, 1, 1, 0, 0, 0};
  GrassMetric near = a, far = a;
  near[0] = 1.00005f;
  far[0] = 1.001f;
  EXPECT_TRUE(metrics_equal(a, near));
  EXPECT_FALSE(metrics_equal(a, far));
  GrassSurface field{GrassSurface::Field{}};
  GrassSurface model{GrassSurface::Model{"", a, gamesys::MeshShape::Cube}};
  GrassSurface sphere{GrassSurface::Model{"", a, gamesys::MeshShape::Sphere}};
  EXPECT_TRUE(grass_surfaces_equal(field, field));
  EXPECT_FALSE(grass_surfaces_equal(field, model));
  // Both sides have the same metric, so the mesh shape alone must make them differ.
  EXPECT_FALSE(grass_surfaces_equal(model, sphere));
}

// An app with only the grass module, run over a project that has the Torvel and its files
// installed. The console resource is there so that tests can read the warnings.
struct GrassApp {
  testing::ShaderProject project;
  core::App app;
  GrassApp() {
    project.install();
    project.grass_files();
    app.world.insert_resource(project.res);
    app.world.insert_resource(core::Console{});
    shader_grass_module_build(app);
  }
  ecs::World& world() { return app.world; }
  // The settings travel as the "grass" entry of the entity's extra data. The text must be valid
  // JSON, since the parse result is dereferenced unchecked.
  ecs::Entity source(std::string_view grass = "{}", scene::Transform t = {}) {
    ecs::Entity e = scene::spawn_with_transform(app.world, "source", t);
    ExtraData extra;
    extra.values["grass"] = *json::parse(grass);
    app.world.insert(e, extra);
    return e;
  }
  void frame() { core::run_frame(app, 0.016f); }
  // Counts only children that carry a GrassController. A child that has lost its controller is not
  // reported, which the rebuild test relies on.
  std::vector<ecs::Entity> runtimes(ecs::Entity source) {
    std::vector<ecs::Entity> out;
    for (ecs::Entity c : scene::children_of(app.world, source))
      if (app.world.has<GrassController>(c)) out.push_back(c);
    return out;
  }
};

// The components on the source choose the kind of grass: none gives the field script, a Terrain
// gives TerrainGrass, and a Model gives clumps.
TEST(GrassField, FieldScriptTerrainGrassAndClumps) {
  GrassApp g;
  ecs::Entity field = g.source("{}");
  ecs::Entity ground = g.source(R"({"spacing": 2, "length": 0.5})");
  g.world().insert(ground, gamesys::terrain::Terrain{});
  ecs::Entity cube = g.source(R"({"rows": 1, "columns": 1})");
  g.world().insert(cube, gamesys::Model{});
  g.frame();

  auto f = g.runtimes(field);
  ASSERT_EQ(f.size(), 1u);
  auto script = g.world().get<gamesys::Script>(f[0]);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->path, "torvels/zub.shader/grass/GrassField.x");
  // The value types matter as well as the numbers: the counts must arrive as 64-bit integers and
  // the measures as doubles, or the maps differ.
  const std::map<std::string, gamesys::FieldValue> values = {
      {"Rows", std::int64_t{8}}, {"Columns", std::int64_t{8}}, {"Spacing", 0.8}, {"Length", 1.0}};
  EXPECT_EQ(script->values, values);
  // Lets go of the component before the world is used again.
  script = {};

  auto t = g.runtimes(ground);
  ASSERT_EQ(t.size(), 1u);
  auto tg = g.world().get<render::TerrainGrass>(t[0]);
  ASSERT_TRUE(tg);
  // The component sits on the runtime child and names the terrain entity, because the terrain
  // itself is on the parent.
  EXPECT_EQ(*tg, (render::TerrainGrass{"torvels/zub.shader/grass/grass.spv", ground, 2.0f, 0.5f}));
  tg = {};

  auto c = g.runtimes(cube);
  ASSERT_EQ(c.size(), 1u);
  // Area 6 over spacing 0.8: 10 clumps; the grid floor is 3.
  auto clumps = scene::children_of(g.world(), c[0]);
  // 6 / 0.64 = 9.375, rounded up to 10, which beats 1 x 1 x 3 = 3.
  EXPECT_EQ(clumps.size(), 10u);
  // Clumps hang under the runtime entity, so they must not carry the ordering component of scene
  // roots.
  EXPECT_FALSE(g.world().has<scene::RootOrder>(clumps[0]));
  EXPECT_EQ(scene::children_of(g.world(), clumps[0]).size(), 1u);  // the blade
}

// Entity identity is the evidence: the same runtime entity after a frame means the field was kept,
// a different one means it was rebuilt.
TEST(GrassField, RebuildsOnlyWhenSomethingChanges) {
  GrassApp g;
  ecs::Entity cube = g.source("{}");
  g.world().insert(cube, gamesys::Model{});
  g.frame();
  ecs::Entity first = g.runtimes(cube).at(0);

  // Moving and turning keep the field.
  g.world().get_mut<scene::Transform>(cube)->translation = {5, 0, 0};
  g.world().get_mut<scene::Transform>(cube)->rotation = quat_from_axis_angle({0, 1, 0}, 1);
  // Only the grass module is built in this app, so the test refreshes the global transforms itself
  // before the frame looks at them.
  scene::propagate_transforms(g.world());
  g.frame();
  EXPECT_EQ(g.runtimes(cube), std::vector<ecs::Entity>{first});

  // Scaling rebuilds it.
  g.world().get_mut<scene::Transform>(cube)->scale = {2, 1, 1};
  scene::propagate_transforms(g.world());
  g.frame();
  ASSERT_EQ(g.runtimes(cube).size(), 1u);
  EXPECT_NE(g.runtimes(cube)[0], first);
  // The old runtime entity must be despawned, or each rescale would leave another layer of grass
  // under the source.
  EXPECT_FALSE(g.world().is_alive(first));

  // A runtime entity deleted by hand comes back.
  ecs::Entity second = g.runtimes(cube)[0];
  scene::despawn_recursive(g.world(), second);
  g.frame();
  EXPECT_EQ(g.runtimes(cube).size(), 1u);

  // Without its controller the old one is left alone and a new one is built.
  ecs::Entity third = g.runtimes(cube)[0];
  g.world().remove<GrassController>(third);
  g.frame();
  EXPECT_TRUE(g.world().is_alive(third));
  // There are two runtime children now, but only the new one has a controller and is counted.
  EXPECT_EQ(g.runtimes(cube).size(), 1u);

  // "grass" that is no object removes the field.
  g.world().get_mut<ExtraData>(cube)->values["grass"] = json::Array{};
  g.frame();
  EXPECT_TRUE(g.runtimes(cube).empty());
}

TEST(GrassField, PauseRemovesAndResumeRebuilds) {
  GrassApp g;
  ecs::Entity field = g.source("{}");
  g.frame();
  ASSERT_EQ(g.runtimes(field).size(), 1u);
  g.app.paused = true;
  // The removal has to happen in a frame that is already paused, so it depends on a system that
  // keeps running during a pause.
  g.frame();
  EXPECT_TRUE(g.runtimes(field).empty());
  g.app.paused = false;
  g.frame();
  EXPECT_EQ(g.runtimes(field).size(), 1u);
}

// The empty runtime entity records that this surface was already tried. Without it the second
// frame would try again and add a second warning.
TEST(GrassField, FailedCoveringWarnsOnceAndKeepsAnEmptyRuntime) {
  GrassApp g;
  ecs::Entity flat = g.source("{}", scene::Transform{{}, {}, {1, 0, 1}});
  g.world().insert(flat, gamesys::Model{});
  g.frame();
  g.frame();
  auto r = g.runtimes(flat);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_TRUE(scene::children_of(g.world(), r[0]).empty());
  auto console = g.world().get_resource<core::Console>();
  ASSERT_EQ(console->lines.size(), 1u);
  EXPECT_EQ(console->lines[0].source, "grass");
  EXPECT_EQ(console->lines[0].level, core::console_level::warning);
  EXPECT_EQ(console->lines[0].text, "Cannot cover surface with grass: model transform has zero or invalid scale");
}

// Takes away one needed file at a time. The file goes after the module was built and the field
// still does not appear, so the files are looked for while frames run. Their absence is a normal
// state and prints nothing.
TEST(GrassField, SilentWithoutTheTorvelOrItsFiles) {
  for (const char* missing : {"torvels.lock", "torvels/zub.shader/grass/grass.spv",
                              "torvels/zub.shader/grass/GrassWind.x", "torvels/zub.shader/grass/GrassClump.zfab"}) {
    GrassApp g;
    g.project.remove(missing);
    ecs::Entity field = g.source("{}");
    g.frame();
    EXPECT_TRUE(g.runtimes(field).empty()) << missing;
    EXPECT_TRUE(g.world().get_resource<core::Console>()->lines.empty());
  }
}

}  // namespace
}  // namespace zub::engine
