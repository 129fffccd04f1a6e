// Cinematic requests in an app with scripts, diagrams and the cinematics runtime: a
// request a script makes after the diagrams ran plays at once and reaches the
// diagrams in the next frame.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "zub/cinematics/module.hpp"
#include "zub/core/app.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/json/reader.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"
#include "zub/script/module.hpp"

using namespace zub;

namespace {

namespace fs = std::filesystem;

// Replaces all extra data of the entity, so it suits a single key only. Bad JSON throws through
// value() and fails the test.
void set_extra(ecs::World& w, ecs::Entity e, std::string key, std::string_view text) {
  gamesys::scene_file::ExtraData extra;
  extra.values.insert_or_assign(std::move(key), json::parse(text).value());
  w.insert(e, extra);
}

TEST(CinematicRequests, OneFromLateUpdatePlaysAndReachesTheDiagramsNextFrame) {
  // The process id keeps test programs running at the same time out of each other's folder.
  fs::path root = fs::temp_directory_path() / ("zub_cinematics_diagrams_" + std::to_string(::getpid()));
  fs::create_directories(root);
  std::ofstream(root / "torvels.lock") << "[[torvel]]\nid = \"zub.cinematics\"\n";
  // The script emits the request in every LateUpdate, with the director's exact name as its text.
  std::ofstream(root / "late.zx") << "TAKE Diagram\n"
                                     "CREATE Late[ CREATE LateUpdate(FLOAT dt)[ Diagram.Emit(\"PlayCinematic\", \"Intro\") ] ]\n";
  // When the event arrives, node 1 triggers node 2, which hides the entity that carries the
  // diagram. Visibility thus records whether the diagram has seen the request.
  diagram::Graph watch{
      .nodes = {diagram::Node{1, diagram::kind::OnCustomEvent{"PlayCinematic", std::nullopt}, {}, {}, diagram::SelfObject{}},
                diagram::Node{2, diagram::kind::SetVisible{}, {}, {{"visible", diagram::Value{false}}}, diagram::SelfObject{}}},
      .links = {{{1, "then"}, {2, "exec"}}}};
  std::ofstream(root / "watch.zdiagram") << diagram::graph_to_json(watch).value();

  core::App app;
  core::add_module(app, scene::scene_module());
  gamesys::gamesys_module_build(app);
  script::script_module_build(app);
  app.world.insert_resource(gamedata::GameData{});
  diagram::diagram_setup(app);
  cinematics::cinematics_module_build(app);  // after the scripts: LateUpdate runs before it
  // The scripts and the lock file are looked up under this folder, so it has to be set before the
  // first frame.
  app.world.insert_resource(resource::Resources{root, nullptr});

  ecs::World& w = app.world;
  ecs::Entity main_camera = scene::spawn_with_transform(w, "Main", scene::Transform{});
  w.insert(main_camera, gamesys::Camera{});
  ecs::Entity director = scene::spawn_with_transform(w, "Director", scene::Transform{});
  // Without fades the camera switch alone shows what happened.
  set_extra(w, director, "cinematic", R"({"name": "Intro", "fade_in": 0, "fade_out": 0})");
  ecs::Entity shot = scene::spawn_with_transform(w, "Shot", scene::Transform{});
  gamesys::Camera off;
  off.active = false;
  w.insert(shot, off);
  // Far longer than the two frames of 0.1 s, so the shot cannot run out during the test.
  set_extra(w, shot, "cinematic_shot", R"({"duration": 5})");
  scene::set_parent(w, shot, director, scene::append_position);
  ecs::Entity watcher = scene::spawn_with_transform(w, "watcher", scene::Transform{});
  w.insert(watcher, gamesys::bridge::Diagram{"watch.zdiagram"});
  // Gives the diagram's SetVisible something to act on; a new Model is visible.
  w.insert(watcher, gamesys::Model{});
  ecs::Entity late = scene::spawn_with_transform(w, "late", scene::Transform{});
  w.insert(late, gamesys::Script{"late.zx", {}});

  core::run_frame(app, 0.1f);  // the script starts; its first LateUpdate asks for the cinematic
  // A failing system pauses the app, which would make the checks below misleading, so the test
  // stops here.
  ASSERT_FALSE(app.paused) << "a system failed";
  EXPECT_TRUE(w.get<gamesys::Camera>(shot)->active);  // taken in the same frame
  // Still visible: the diagrams had already run when the script made its request.
  EXPECT_TRUE(w.get<gamesys::Model>(watcher)->visible);
  // The marked event is still queued, and the diagrams get it in this frame.
  core::run_frame(app, 0.1f);
  ASSERT_FALSE(app.paused) << "a system failed";
  EXPECT_FALSE(w.get<gamesys::Model>(watcher)->visible);  // the diagram saw the request
  EXPECT_TRUE(w.get<gamesys::Camera>(shot)->active);

  // Cleanup must not fail the test, so the error is received and ignored.
  std::error_code ec;
  fs::remove_all(root, ec);
}

}  // namespace
