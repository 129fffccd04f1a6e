/*
 * Checks the sky's parsing and sun functions with tables, then runs the whole module frame by
 * frame. SkyApp builds an app over a test project folder, whose torvels.lock decides whether the
 * sky works, and run() advances it by a given delta. The module tests spawn entities and lights,
 * run frames and compare the SkyFrame and SkyState left in the world. The last test calls the
 * systems on a bare world to see which resource they ask for first.
 */
#include "zub/sky/sky.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "zub/core/app.hpp"
#include "zub/ecs/fatal.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/json/reader.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/sky/module.hpp"

namespace zub::sky {
namespace {

using gamesys::scene_file::ExtraData;

// Bad JSON fails the test but still returns a default value, so the caller's remaining checks run.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? *v : json::Value{};
}

void expect_near(Vec3 a, Vec3 b, float eps, std::string_view what = "") {
  EXPECT_NEAR(a.x, b.x, eps) << what;
  EXPECT_NEAR(a.y, b.y, eps) << what;
  EXPECT_NEAR(a.z, b.z, eps) << what;
}

TEST(SkyColor, ColourTexts) {
  // The first row reads as 0x14 = 20, 0x34 = 52 and 0x6e = 110. Exact comparison works because
  // sky_color divides the same bytes by the same 255.0f. A minus sign is no hexadecimal digit and
  // gives black, while one plus sign is skipped.
  const std::pair<const char*, Vec3> rows[] = {
      {"#14346e", {20 / 255.0f, 52 / 255.0f, 110 / 255.0f}},
      {"##ff0000", {1, 0, 0}},
      {"ff0000", {1, 0, 0}},
      {"+00ff00", {0, 1, 0}},
      {"-00ff00", {0, 0, 0}},
      {"red", {0, 0, 0}},
      {"#", {0, 0, 0}},
      {"", {0, 0, 0}},
      {"#+", {0, 0, 0}},
      {"#fff", {0, 15 / 255.0f, 1}},
      {"#11223344", {0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}},
      {"#1ffffffff", {0, 0, 0}},             // above 32 bits
      {"#00000000000000ff", {0, 0, 1}},    // leading zeros still fit
  };
  for (const auto& [text, expected] : rows) EXPECT_EQ(sky_color(text), expected) << text;
}

TEST(SkyRead, ObjectsArraysAndRefusals) {
  const Sky defaults;
  Sky gradient = defaults;
  gradient.mode = "gradient";
  gradient.stars = 0.9f;
  Sky from_array = defaults;
  from_array.mode = "space";
  from_array.top = "#000000";
  // read_sky keeps 3.0 as it stands; bringing the time into one day is left to sky_update.
  from_array.time_of_day = 3.0f;
  struct Row {
    const char* json;
    std::optional<Sky> expected;
  };
  // The array with five items leaves the last three fields at their defaults. Nine items are
  // refused for their count, and [5] is refused because the first place is the mode, which has to
  // be text.
  const Row rows[] = {
      {"{}", defaults},
      {R"({"mode": "gradient", "stars": 0.9, "other": [1, 2]})", gradient},
      {R"(["space", "#000000", "#9bb9e8", "#080d1b", 3])", from_array},
      {"[]", defaults},
      {R"(["a", "b", "c", "d", 1, 2, 3, 4, 5])", std::nullopt},
      {"null", std::nullopt},
      {R"("blue")", std::nullopt},
      {R"({"top": 5})", std::nullopt},
      {R"({"stars": "many"})", std::nullopt},
      {R"([5])", std::nullopt},
  };
  for (const Row& r : rows) EXPECT_EQ(read_sky(parse(r.json)), r.expected) << r.json;
}

TEST(SkyRead, StyleNumbers) {
  const std::pair<const char*, std::uint32_t> rows[] = {
      {"gradient", 1}, {"space", 2}, {"procedural", 0}, {"Gradient", 0}, {"", 0}, {"spaces", 0}};
  for (auto [mode, style] : rows) EXPECT_EQ(sky_style(mode), style) << mode;
}

TEST(SkySun, DirectionAtATimeOfDay) {
  // At time 0 the vector {1, 0, 0.25} has length 1.0308, which gives 0.970 and 0.2425. The z part
  // is the same in all rows, since the sun circles in a plane of constant z.
  const std::pair<float, Vec3> rows[] = {
      {0.0f, {0.97014254f, 0.0f, 0.24253564f}},
      {0.25f, {-4.2406278e-08f, 0.97014254f, 0.24253564f}},
      {0.35f, {-0.57023543f, 0.7848618f, 0.24253564f}},
      {0.5f, {-0.97014254f, 0.0f, 0.24253564f}},
      {0.75f, {0.0f, -0.97014254f, 0.24253564f}},
  };
  for (auto [t, expected] : rows) expect_near(sun_direction_for_time(t), expected, 2e-6f, std::to_string(t));
}

TEST(SkyLock, WhichLockFilesEnableTheSky) {
  // One enabled entry is enough, even after a disabled one with the same id. An enabled value that
  // is not a boolean counts as enabled, the id is matched by exact case, and text that does not
  // parse enables nothing.
  const std::pair<const char*, bool> rows[] = {
      {"[[torvel]]\nid = \"zub_sky\"\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = false\n[[torvel]]\nid = \"zub_sky\"\nenabled = true\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = \"no\"\n", true},
      {"[[torvel]]\nid = \"zub_sky\"\nenabled = false\n", false},
      {"[[torvel]]\nid = \"Zub_Sky\"\n", false},
      {"torvel = \"zub_sky\"\n", false},
      {"torvel = [1, \"zub_sky\"]\n", false},
      {"", false},
      {"[[torvel]\nid = ", false},
  };
  for (auto [text, expected] : rows) EXPECT_EQ(lock_enables_sky_torvel(text), expected) << text;
}

// An app with the sky module over a project folder under tests/data.
struct SkyApp {
  core::App app;
  explicit SkyApp(const char* project = "sky_on") {
    core::add_module(app, "gamesys", {}, [](core::App&) {});
    core::add_module(app, sky_module());
    resource::Resources files;
    // The lock file is read by the first sky_update, not while the module is built, so setting the
    // root here is early enough.
    files.root = std::filesystem::path(ZUB_TEST_DATA) / project;
    app.world.insert_resource(files);
  }
  ecs::World& w() { return app.world; }
  // The entity gets a transform and its settings in ExtraData, which is where sky_update looks for
  // them. Spawn order matters where several entities have readable settings.
  ecs::Entity sky_entity(std::string_view sky_json) {
    ecs::Entity e = scene::spawn_with_transform(w(), "sky", scene::Transform{});
    ExtraData extra;
    extra.values["sky"] = parse(sky_json);
    w().insert(e, std::move(extra));
    return e;
  }
  const SkyFrame& frame() { return *w().get_resource<SkyFrame>(); }
  void run(float dt = 0.25f) { core::run_frame(app, dt); }
};

TEST(SkyModule, BuildsItsResourcesAndSystems) {
  SkyApp s;
  EXPECT_EQ(s.frame(), SkyFrame{});
  // No value means undecided, which differs from false: the lock file has not been looked at
  // before the first frame.
  EXPECT_FALSE(s.w().get_resource<SkyState>()->enabled.has_value());
  const auto& post = core::stage_systems(s.app, core::Stage::PostUpdate);
  const auto& last = core::stage_systems(s.app, core::Stage::Last);
  ASSERT_EQ(post.size(), 1u);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(post[0].name, "sky_update");
  EXPECT_TRUE(post[0].pausable);
  EXPECT_EQ(last[0].name, "sky_disable");
  EXPECT_FALSE(last[0].pausable);
}

TEST(SkyModule, LockFileDecidesOnceForTheApp) {
  for (const char* project : {"sky_off", "no_such_project"}) {
    SkyApp s(project);
    s.sky_entity("{}");
    s.run();
    EXPECT_EQ(s.w().get_resource<SkyState>()->enabled, false) << project;
    // Comparing the whole frame, not just active, shows that a disabled sky writes nothing at all.
    EXPECT_EQ(s.frame(), SkyFrame{}) << project;
    // Even once the project has a lock that enables it.
    s.w().resource_mut<resource::Resources>()->root = std::filesystem::path(ZUB_TEST_DATA) / "sky_on";
    // The folder now has an enabling lock, so a second reading would switch the sky on. The stored
    // false prevents it.
    s.run();
    EXPECT_EQ(s.frame(), SkyFrame{}) << project;
  }
  SkyApp on;
  on.sky_entity("{}");
  on.run();
  EXPECT_EQ(on.w().get_resource<SkyState>()->enabled, true);
  EXPECT_TRUE(on.frame().active);
}

TEST(SkyModule, DefaultSkyWithoutLights) {
  SkyApp s;
  s.sky_entity("{}");
  s.run();
  const SkyFrame& f = s.frame();
  EXPECT_EQ(f.top, (Vec3{20 / 255.0f, 52 / 255.0f, 110 / 255.0f}));
  EXPECT_EQ(f.horizon, (Vec3{155 / 255.0f, 185 / 255.0f, 232 / 255.0f}));
  EXPECT_EQ(f.bottom, (Vec3{8 / 255.0f, 13 / 255.0f, 27 / 255.0f}));
  // With no lights the default sun sets both direction and colour. The time of day 0.35 would give
  // an x of -0.57 instead.
  expect_near(f.sun_direction, {0.44943854f, 0.7990019f, 0.39950094f}, 1e-6f);
  EXPECT_EQ(f.sun_color, (Vec3{1.05f, 1.05f, 1.05f}));
  EXPECT_FLOAT_EQ(f.stars, 0.35f);
  EXPECT_EQ(f.intensity, 1.0f);
  EXPECT_EQ(f.mode, 0u);
  EXPECT_TRUE(f.active);
}

TEST(SkyModule, StarsIntensityAndStyle) {
  struct Row {
    const char* json;
    std::uint32_t mode;
    float stars;
    float intensity;
  };
  // "Gradient" with a capital is not the gradient style, so it keeps its stars, while "gradient"
  // forces them to 0 despite the 0.9. Stars of -1 pass through unchanged; an intensity of -2
  // becomes 0.
  const Row rows[] = {
      {R"({"mode": "Gradient"})", 0, 0.35f, 1.0f},
      {R"({"mode": "gradient", "stars": 0.9})", 1, 0.0f, 1.0f},
      {R"({"mode": "space", "stars": -1})", 2, -1.0f, 1.0f},
      {R"({"intensity": -2})", 0, 0.35f, 0.0f},
      {R"({"intensity": 3})", 0, 0.35f, 3.0f},
  };
  for (const Row& r : rows) {
    // A new app per row, as the sky entity of an earlier row would otherwise be found first.
    SkyApp s;
    s.sky_entity(r.json);
    s.run();
    EXPECT_EQ(s.frame().mode, r.mode) << r.json;
    EXPECT_EQ(s.frame().stars, r.stars) << r.json;
    EXPECT_EQ(s.frame().intensity, r.intensity) << r.json;
  }
}

TEST(SkyModule, FirstQualifyingEntityWins) {
  SkyApp s;
  // These three have a "sky" value that does not read: null, a plain string and a colour of the
  // wrong type. They stay in the world for the rest of the test, so the later entities also show
  // that they are passed over.
  s.sky_entity("null");
  s.sky_entity(R"("blue")");
  s.sky_entity(R"({"top": 5})");
  s.run();
  EXPECT_FALSE(s.frame().active);  // no candidate

  ecs::Entity a = s.sky_entity(R"({"top": "#ff0000"})");
  ecs::Entity b = s.sky_entity(R"({"top": "#00ff00"})");
  (void)b;
  s.run();
  EXPECT_EQ(s.frame().top, (Vec3{1, 0, 0}));
  // The feature is switched off as "Sky" and asked for as "sky", so the match does not depend on
  // case. The search then reaches b.
  gamesys::set_feature_disabled(s.w(), a, "Sky", true);
  s.run();
  EXPECT_EQ(s.frame().top, (Vec3{0, 1, 0}));
}

// The light shines along its local -Z axis turned by rotation. Its scene colour is color times
// intensity, so {0.5, 0.5, 0.5} at intensity 2 counts as white.
ecs::Entity spawn_light(ecs::World& w, gamesys::LightKind kind, bool shadows, Vec3 color, float intensity,
                        Quat rotation) {
  ecs::Entity e = scene::spawn_with_transform(w, "light", scene::Transform{{}, rotation, {1, 1, 1}});
  gamesys::Light l;
  l.kind = kind;
  l.cast_shadows = shadows;
  l.color = color;
  l.intensity = intensity;
  w.insert(e, l);
  return e;
}

TEST(SkyModule, SunFromTheScenesLights) {
  using gamesys::LightKind;
  const Quat down = scene::quat_from_euler_degrees({-90, 0, 0});  // -Z turned to -Y
  // Picking this light would put the sun at {0, 0.707, 0.707}, clearly apart from the {0, 1, 0} of
  // the other one, so a wrong choice shows in the direction.
  const Quat tilted = scene::quat_from_euler_degrees({-45, 0, 0});
  // The sun at the default time_of_day of 0.35, which does not move because the default day_speed
  // is 0.
  const Vec3 at_035{-0.57023543f, 0.7848618f, 0.24253564f};
  struct Row {
    const char* what;
    std::vector<std::tuple<LightKind, bool, Vec3, float, Quat>> lights;
    Vec3 direction;
    Vec3 color;
  };
  // In the rows that fall back to the time of day, white is sky_update's own starting colour and
  // does not come from a light. A black light and a light of zero intensity are treated alike, as
  // both end up with a black scene colour.
  const Row rows[] = {
      {"point and spot lights only: the time of day",
       {{LightKind::Point, true, {1, 1, 1}, 1, {}}, {LightKind::Spot, true, {1, 1, 1}, 1, {}}},
       at_035,
       {1, 1, 1}},
      {"the shadow caster wins",
       {{LightKind::Directional, false, {1, 1, 1}, 1, tilted}, {LightKind::Directional, true, {0.5f, 0.5f, 0.5f}, 2, down}},
       {0, 1, 0},
       {1, 1, 1}},
      {"else the first directional",
       {{LightKind::Directional, false, {1, 0, 0}, 1, down}, {LightKind::Directional, false, {0, 1, 0}, 1, tilted}},
       {0, 1, 0},
       {1, 0, 0}},
      {"a black only light: the time of day",
       {{LightKind::Directional, true, {0, 0, 0}, 1, down}},
       at_035,
       {1, 1, 1}},
      {"zero intensity: the time of day",
       {{LightKind::Directional, true, {1, 1, 1}, 0, down}},
       at_035,
       {1, 1, 1}},
  };
  for (const Row& r : rows) {
    SkyApp s;
    s.sky_entity("{}");
    for (const auto& [kind, shadows, color, intensity, rotation] : r.lights)
      spawn_light(s.w(), kind, shadows, color, intensity, rotation);
    s.run();
    expect_near(s.frame().sun_direction, r.direction, 1e-5f, r.what);
    expect_near(s.frame().sun_color, r.color, 1e-6f, r.what);
  }
}

TEST(SkyModule, TimeOfDayAdvancesAndIsKept) {
  SkyApp s;
  // A point light so the sun follows the time of day; one day per second of game time.
  spawn_light(s.w(), gamesys::LightKind::Point, true, {1, 1, 1}, 1, {});
  ecs::Entity e = s.sky_entity(R"({"time_of_day": 0.35, "day_speed": 86400})");
  // Each frame adds 0.25 * 86400 / 86400 = 0.25 of a day: 0.35 goes to 0.6 and 0.85, then 1.10
  // wraps to 0.1, and the fourth frame is back at 0.35.
  for (float expected : {0.6f, 0.85f, 0.1f, 0.35f}) {
    s.run(0.25f);
    expect_near(s.frame().sun_direction, sun_direction_for_time(expected), 1e-5f, std::to_string(expected));
    EXPECT_NEAR(s.w().get_resource<SkyState>()->clock->time_of_day, expected, 1e-5f);
  }
  // Paused: the sky is off and the clock stands still.
  s.app.paused = true;
  s.run(0.25f);
  EXPECT_FALSE(s.frame().active);
  EXPECT_NEAR(s.w().get_resource<SkyState>()->clock->time_of_day, 0.35f, 1e-5f);
  s.app.paused = false;
  // The clock goes on from the kept 0.35 to 0.6, so the paused frame cost no time of day.
  s.run(0.25f);
  EXPECT_TRUE(s.frame().active);
  expect_near(s.frame().sun_direction, sun_direction_for_time(0.6f), 1e-5f);

  // An edit of the configured time starts again from the new value.
  s.w().get_mut<ExtraData>(e)->values["sky"] = parse(R"({"time_of_day": 0.0, "day_speed": 86400})");
  // The edited value no longer matches the one stored in the clock, so the start is 0.0 and this
  // frame's step leads to 0.25. Going on from 0.6 would have given 0.85.
  s.run(0.25f);
  expect_near(s.frame().sun_direction, sun_direction_for_time(0.25f), 1e-5f);
}

TEST(SkyModule, PausedFrameMarksTheSkyInactive) {
  SkyApp s;
  s.sky_entity("{}");
  s.run();
  EXPECT_TRUE(s.frame().active);
  s.app.paused = true;
  s.run();
  EXPECT_FALSE(s.frame().active);
  // A second paused frame shows that the sky stays off until sky_update runs again.
  s.run();
  EXPECT_FALSE(s.frame().active);
  s.app.paused = false;
  s.run();
  EXPECT_TRUE(s.frame().active);
  // A time scale of 0: written, then switched off at the end of the same frame.
  s.w().resource_mut<core::Time>()->time_scale = 0.0f;
  s.run();
  EXPECT_FALSE(s.frame().active);
}

TEST(SkyModule, MissingResourcesAreFatal) {
  ecs::World w;
  // The inner catch checks the message and throws again, so that EXPECT_THROW can still check the
  // type.
  EXPECT_THROW(
      {
        try {
          sky_update(w);
        } catch (const ecs::FatalError& e) {
          EXPECT_STREQ(e.what(), "missing resource zub_sky::SkyState");
          throw;
        }
      },
      ecs::FatalError);
  w.insert_resource(SkyState{});
  try {
    // With SkyState present but undecided, the next thing needed is Resources, to read the lock
    // file.
    sky_update(w);
    ADD_FAILURE();
  } catch (const ecs::FatalError& e) {
    EXPECT_STREQ(e.what(), "missing resource zub_resource::Resources");
  }
  try {
    // The delta is read before SkyFrame is touched, so Time is the resource named although both
    // are absent.
    sky_disable(w);
    ADD_FAILURE();
  } catch (const ecs::FatalError& e) {
    EXPECT_STREQ(e.what(), "missing resource zub_core::Time");
  }
}

}  // namespace
}  // namespace zub::sky
