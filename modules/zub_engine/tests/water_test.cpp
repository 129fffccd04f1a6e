// The water effect: settings from "water" data, the Torvel gate and the stop rule.
#include <gtest/gtest.h>

#include "shader_fixture.hpp"
#include "zub/engine/water.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/json/reader.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::engine {
namespace {

using gamesys::scene_file::ExtraData;

// Spawns an entity with a transform and the given "water" data. The text must be valid JSON, as
// the parse result is dereferenced unchecked.
ecs::Entity with_water(ecs::World& w, std::string_view json_text) {
  ecs::Entity e = scene::spawn_with_transform(w, "lake", {});
  ExtraData extra;
  extra.values["water"] = *json::parse(json_text);
  w.insert(e, extra);
  return e;
}

// Numbers outside the range are clamped, such as width 5000 to 1000 and opacity -1 to 0, while a
// value of the wrong type keeps the default. A colour needs '#' and six hex digits in either case:
// "#FF8000" gives 0x80 = 128, so green is 128 / 255. "ff8000a" has the right length but no '#', so
// it is ignored.
TEST(WaterSettings, DefaultsClampsAndColours) {
  struct Row {
    const char* json;
    std::optional<render::Water> expected;
  };
  render::Water d;
  // Starts from the defaults and changes only the named fields, so a row also proves that the
  // other fields were left alone.
  auto with = [&](auto change) {
    render::Water w = d;
    change(w);
    return w;
  };
  const Row rows[] = {
      {"{}", d},
      {"true", std::nullopt},
      {"\"x\"", std::nullopt},
      {"[1]", std::nullopt},
      {R"({"width": 0})", with([](auto& w) { w.width = 0.1f; })},
      {R"({"width": 5000})", with([](auto& w) { w.width = 1000; })},
      {R"({"width": "5"})", d},
      {R"({"opacity": -1, "wave_speed": 9})", with([](auto& w) { w.opacity = 0; w.wave_speed = 5; })},
      {R"({"depth": 3, "shore_width": 25, "shore_strength": 0.5, "wave_height": 1})",
       with([](auto& w) { w.depth = 3; w.shore_width = 20; w.shore_strength = 0.5f; w.wave_height = 1; })},
      {R"({"shore_color": "#FF8000"})", with([](auto& w) { w.shore_color = {1, 128 / 255.0f, 0}; })},
      {R"({"shore_color": "#ff8000"})", with([](auto& w) { w.shore_color = {1, 128 / 255.0f, 0}; })},
      {R"({"shore_color": "#f80"})", d},
      {R"({"shore_color": "ff8000a"})", d},
      {R"({"shore_color": "#ff80zz"})", d},
      {R"({"shore_color": 3})", d},
  };
  for (const Row& r : rows) {
    ecs::World w;
    EXPECT_EQ(water_settings(w, with_water(w, r.json)), r.expected) << r.json;
  }
  ecs::World w;
  // An entity without "water" data has no settings, unlike one with an empty object, which gets
  // the defaults.
  EXPECT_FALSE(water_settings(w, scene::spawn_with_transform(w, "bare", {})));
}

// Unlike the grass app, this one does not install the Torvel, so each test chooses whether the
// gate can open.
struct WaterApp {
  testing::ShaderProject project;
  core::App app;
  WaterApp() {
    app.world.insert_resource(project.res);
    shader_water_module_build(app);
  }
  bool has(ecs::Entity e) { return app.world.has<render::Water>(e); }
};

// Follows several entities through the same frames: each differs in one condition, so a wrong
// result points to that condition.
TEST(WaterEffect, FollowsTheTorvelActivityAndPause) {
  WaterApp a;
  a.project.install();
  ecs::World& w = a.app.world;
  ecs::Entity lake = with_water(w, "{}");
  ecs::Entity parent = scene::spawn_with_transform(w, "parent", {});
  ecs::Entity pond = with_water(w, R"({"width": 2})");
  scene::set_parent(w, pond, parent, scene::append_position);
  ecs::Entity off = with_water(w, "{}");
  // The feature name is written in capitals and still turns the effect off.
  w.insert(off, gamesys::DisabledFeatures{{"WATER"}});
  // This entity has valid data but no transform, so it must not become a water surface.
  ecs::Entity no_transform = w.spawn();
  ExtraData extra;
  extra.values["water"] = json::Object{};
  w.insert(no_transform, extra);

  core::run_frame(a.app, 0.016f);
  EXPECT_TRUE(a.has(lake));
  EXPECT_TRUE(a.has(pond));
  EXPECT_FALSE(a.has(off));
  EXPECT_FALSE(a.has(no_transform));

  // The pond stays active itself and loses its water through the inactive parent. The lake loses
  // its water in the same frame because its data is no longer an object.
  w.insert(parent, scene::Inactive{});
  w.get_mut<ExtraData>(lake)->values["water"] = true;
  core::run_frame(a.app, 0.016f);
  EXPECT_FALSE(a.has(pond));
  EXPECT_FALSE(a.has(lake));
  w.remove<scene::Inactive>(parent);
  core::run_frame(a.app, 0.016f);
  // The pond's own data was not touched, so the water returns as soon as the parent is active.
  EXPECT_TRUE(a.has(pond));

  // A paused frame removes every surface; resuming asks the gate again.
  a.app.paused = true;
  core::run_frame(a.app, 0.016f);
  EXPECT_FALSE(a.has(pond));
  // The lock file disappears during the pause, so an answer remembered from before it would
  // wrongly bring the water back.
  a.project.remove("torvels.lock");
  a.app.paused = false;
  core::run_frame(a.app, 0.016f);
  EXPECT_FALSE(a.has(pond));
  a.project.install();
  // A paused frame goes between the install and the check, since the gate is asked again on
  // resuming.
  a.app.paused = true;
  core::run_frame(a.app, 0.016f);
  a.app.paused = false;
  core::run_frame(a.app, 0.016f);
  EXPECT_TRUE(a.has(pond));
}

TEST(WaterEffect, NothingWithoutTheTorvel) {
  WaterApp a;
  ecs::Entity lake = with_water(a.app.world, "{}");
  core::run_frame(a.app, 0.016f);
  EXPECT_FALSE(a.has(lake));
  // The refusal is stored in the module's state, and that is checked as well as the absent water.
  EXPECT_EQ(a.app.world.get_resource<WaterState>()->torvel_enabled, false);
}

}  // namespace
}  // namespace zub::engine
