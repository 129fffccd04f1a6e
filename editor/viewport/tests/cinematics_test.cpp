// Cinematics: names, shot counts, new cinematics and shots framed like the Scene View.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/viewport/cinematics.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {
namespace {

using gamesys::scene_file::ExtraData;

// Null stands both for an entity without ExtraData and for a missing key. The pointer leads into
// the component's values, so fetch it again after the component has been replaced.
const json::Value* record(const World& w, Entity e, std::string_view key) {
  auto extra = w.get<ExtraData>(e);
  if (!extra) return nullptr;
  auto it = extra->values.find(key);
  return it == extra->values.end() ? nullptr : &it->second;
}

// The number follows from how many cinematics there already are: none gives the bare name, one
// gives the suffix 2. In the shot label only a count of 1 is singular.
TEST(CinematicNames, CountsAndNames) {
  EXPECT_EQ(next_cinematic_name(0), "Cinematic");
  EXPECT_EQ(next_cinematic_name(1), "Cinematic 2");
  EXPECT_EQ(next_cinematic_name(2), "Cinematic 3");
  EXPECT_EQ(shot_count_label(1), "1 shot");
  EXPECT_EQ(shot_count_label(0), "0 shots");
  EXPECT_EQ(shot_count_label(2), "2 shots");
}

TEST(Cinematics, NamesAfterADeletionAndTheFirstShot) {
  EditorState s = new_editor_world();
  std::vector<Entity> made;
  for (int i = 0; i < 3; ++i) made.push_back(new_cinematic(s, {}));
  std::vector<std::string> names;
  for (Entity e : made) names.push_back(cinematic_display_name(s.world(), e));
  EXPECT_EQ(names, (std::vector<std::string>{"Cinematic", "Cinematic 2", "Cinematic 3"}));
  // Two cinematics remain after this, so the count yields "Cinematic 3" again although a surviving
  // one already bears that name. Display names are therefore not unique, and code has to tell
  // cinematics apart by entity.
  s.delete_entity(made[1]);
  Entity next = new_cinematic(s, {});
  EXPECT_EQ(cinematic_display_name(s.world(), next), "Cinematic 3");
  EXPECT_EQ(s.selected, next);

  // A new cinematic holds one shot, "Shot 1", with the default transition.
  auto shots = scene::children_of(s.world(), next);
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(entity_display_name(s.world(), shots[0]), "Shot 1");
  const json::Value* first = record(s.world(), shots[0], "cinematic_shot");
  ASSERT_NE(first, nullptr);
  // For the first shot the default transition is expressed by leaving the key out, whereas the
  // shot added below stores "blend".
  EXPECT_EQ(first->find("transition"), nullptr);
  // The shot carries a camera, but an inactive one, so that adding it does not put another active
  // camera in the scene.
  EXPECT_FALSE(s.world().get<gamesys::Camera>(shots[0])->active);
  EXPECT_EQ(cinematic_shot_count(s.world(), next), 1u);

  Entity second = add_cinematic_shot(s, next, {});
  EXPECT_EQ(entity_display_name(s.world(), second), "Shot 2");
  const json::Value* rec = record(s.world(), second, "cinematic_shot");
  ASSERT_NE(rec, nullptr);
  ASSERT_NE(rec->find("transition"), nullptr);
  EXPECT_EQ(rec->find("transition")->as_string(), "blend");
  EXPECT_EQ(cinematic_shot_count(s.world(), next), 2u);
}

TEST(Cinematics, ListedByLowercaseNameWithBlankNamesFallingBack) {
  EditorState s = new_editor_world();
  Entity beta = new_cinematic(s, {});
  Entity alpha = new_cinematic(s, {});
  Entity blank = new_cinematic(s, {});
  auto set_name = [&](Entity e, std::string_view name) {
    // Works on a copy and inserts it again, which replaces the entity's component.
    ExtraData x = *s.world().get<ExtraData>(e);
    x.values["cinematic"]["name"] = json::Value(name);
    s.world().insert(e, x);
  };
  set_name(beta, "Beta");
  set_name(alpha, "alpha");
  // A name of spaces alone counts as blank, so the list has to fall back on the Name component,
  // "Intro".
  set_name(blank, "   ");
  s.world().insert(blank, scene::Name{"Intro"});
  auto list = list_cinematics(s.world());
  ASSERT_EQ(list.size(), 3u);
  // Comparing raw characters would put "Beta" first, because capitals precede small letters in
  // ASCII.
  EXPECT_EQ(list[0].second, "alpha");
  EXPECT_EQ(list[1].second, "Beta");
  EXPECT_EQ(list[2].second, "Intro");
}

// The parent is moved, turned and scaled, so the shot's local transform has to cancel all three
// for its global matrix to land on the editor camera. With an untouched parent, a version that
// copied the camera straight into the local transform would pass as well.
TEST(Cinematics, AShotUnderAMovedParentSeesWhatTheSceneViewSaw) {
  EditorState s = new_editor_world();
  Entity c = new_cinematic(s, {});
  if (auto t = s.world().get_mut<scene::Transform>(c)) {
    t->translation = {5, 2, -3};
    t->rotation = quat_from_axis_angle(normalize(Vec3{1, 1, 0}), 0.7f);
    t->scale = {2, 2, 2};
  }
  // Brings the parent's global matrix in line with the edits above before the shot is framed
  // against it.
  scene::propagate_transforms(s.world());
  s.editor_camera.target = {1, 0, 2};
  s.editor_camera.yaw = 0.9f;
  s.editor_camera.pitch = 0.3f;
  s.editor_camera.distance = 8;
  Entity shot = add_cinematic_shot(s, c, {});
  // Read without another propagate_transforms call, so add_cinematic_shot itself must leave the
  // global matrix current.
  const Mat4 m = s.world().get<scene::GlobalTransform>(shot)->matrix;
  const Vec3 eye = editor_camera_eye(s.editor_camera);
  Vec3 at = translation_of(m);
  EXPECT_NEAR(length(at - eye), 0, 1e-3);
  // A camera looks along its negative z axis, which is the third column of the matrix; normalizing
  // removes any scale left in it.
  Vec3 forward = normalize(Vec3{-m.m[8], -m.m[9], -m.m[10]});
  Vec3 wanted = normalize(s.editor_camera.target - eye);
  // The dot product of two unit vectors is 1 only if they point the same way.
  EXPECT_NEAR(dot(forward, wanted), 1, 1e-4);
}

TEST(Cinematics, TorvelDefaultsAndRequests) {
  torvel::Manifest m;
  m.torvel.id = "zub.cinematics";
  torvel::ComponentDef shot;
  shot.id = "cinematic_shot";
  torvel::NamedField duration;
  duration.key = "duration";
  duration.field.type = "number";
  duration.field.default_value = torvel::TomlValue(toml::value<double>(3.0));
  shot.fields.push_back(duration);
  m.component.push_back(shot);
  std::vector<torvel::Manifest> list{m};
  EXPECT_TRUE(cinematics_available(std::vector<std::string>{"acme.fog", "zub.cinematics"}));
  // The id must match whole and with the same case: neither a longer id with the same beginning
  // nor a capital letter is accepted.
  EXPECT_FALSE(cinematics_available(std::vector<std::string>{"zub.cinematics.extra", "Zub.cinematics"}));
  EXPECT_FALSE(cinematics_available({}));
  json::Object d = torvel_component_defaults(list, "zub.cinematics", "cinematic_shot");
  ASSERT_TRUE(d.contains("duration"));
  EXPECT_EQ(d["duration"].number(), 3.0);
  // An unknown component gives an empty object, not an error.
  EXPECT_TRUE(torvel_component_defaults(list, "zub.cinematics", "cinematic").empty());

  EditorState s = new_editor_world();
  // Without the resource the request must be dropped quietly. The single command counted at the
  // end also shows that it was not held back and queued later.
  s.world().remove_resource<gamesys::CinematicControl>();
  push_cinematic_request(s, gamesys::StopCinematic{});  // dropped without a resource
  s.world().insert_resource(gamesys::CinematicControl{});
  push_cinematic_request(s, gamesys::PlayCinematic{"Intro"});
  auto control = s.world().get_resource<gamesys::CinematicControl>();
  ASSERT_EQ(control->commands.size(), 1u);
  EXPECT_EQ(std::get<gamesys::PlayCinematic>(control->commands[0]).name, "Intro");
}

TEST(CinematicMenu, OnlyWithTheTorvelAndThenItCreates) {
  ui::testing::UiHarness h;
  EditorState& s = *h.state;
  EditorUi editor_ui = new_editor_ui({}, {});
  ui::DrawnTextLog log;
  std::vector<std::string> listed;
  auto frame = [&] {
    // Clears the log first, so that the text checks see the latest frame alone.
    log.clear();
    h.frame([&] {
      // Fixed position and size keep the menu button in place, as its rectangle from one frame is
      // reused for a later click.
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 400});
      ImGui::Begin("tabs", nullptr, ImGuiWindowFlags_NoDecoration);
      show_cinematic_menu(s, editor_ui, listed, {});
      ImGui::End();
    });
  };
  auto click = [&](Vec2 at) {
    h.click(at);
    for (int i = 0; i < 3; ++i) frame();  // a popup measures itself in its first frame
  };
  frame();
  EXPECT_FALSE(ui::ui_mark(h.ui, "cinematic_menu"));
  listed.emplace_back("zub.cinematics");  // listed without any manifest: records start empty
  frame();
  auto button = ui::ui_mark(h.ui, "cinematic_menu");
  ASSERT_TRUE(button);
  EXPECT_TRUE(log.contains("🎬 Cinematic"));
  click(button->center());
  EXPECT_TRUE(log.contains("No cinematics in this scene yet."));
  EXPECT_TRUE(log.contains("Tip: select a shot and press 5 to draw its camera move."));
  auto create = ui::ui_mark(h.ui, "cinematic_new");
  ASSERT_TRUE(create);
  // Switched on beforehand so that the check below can show that creating a cinematic returns to
  // the Scene View.
  s.game_camera = true;
  click(create->center());
  auto list = list_cinematics(s.world());
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].second, "Cinematic");
  EXPECT_FALSE(s.game_camera);
  click(button->center());
  EXPECT_TRUE(log.contains("1 shot"));
}

}  // namespace
}  // namespace zub::editor::viewport
