// Opening projects and scenes, the file list, saving and the changed mark.

#include "editor_fixture.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, OpenProjectLoadsTheMainSceneClean) {
  open("basic");
  EXPECT_EQ(s().scene_path, "scenes/main.zscene");
  EXPECT_EQ(s().current_snapshot.entities.size(), 3u);
  EXPECT_FALSE(s().scene_is_dirty());
  EXPECT_TRUE(s().app.paused);
  EXPECT_EQ(s().log_console().lines.back().text, "opened project Basic");
  // zub.project and files without an asset kind are not listed; the rest sorted by bytes.
  EXPECT_EQ(s().project_files,
            (std::vector<std::string>{"scenes/main.zscene", "scripts/notes.x", "sprites/hero.png"}));
}

TEST_F(EditorTest, MissingMainSceneOpensDirtyAndSavesPrettyJson) {
  fs::path p = open("missing_main");
  EXPECT_EQ(s().scene_path, "scenes/main.zscene");
  EXPECT_FALSE(w().entities().empty());  // the new-scene template
  EXPECT_TRUE(s().scene_is_dirty());

  ASSERT_TRUE(s().save_scene());
  EXPECT_EQ(s().status->text, "Saved scenes/main.zscene");
  EXPECT_FALSE(s().scene_is_dirty());
  std::string text = read_file(p / "scenes/main.zscene");
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n")) << text;
  EXPECT_NE(std::find(s().project_files.begin(), s().project_files.end(), "scenes/main.zscene"),
            s().project_files.end());

  ASSERT_TRUE(s().open_project(p));
  EXPECT_FALSE(s().scene_is_dirty());
}

TEST_F(EditorTest, NegativeZeroIsNoChange) {
  open("basic");
  Entity ground = *scene::find_entity_by_name(w(), "Ground");
  w().get_mut<scene::Transform>(ground)->translation = {-0.0f, 0.0f, -0.0f};
  s().sync_history(true);
  EXPECT_TRUE(s().undo_stack.empty());
  EXPECT_FALSE(s().scene_is_dirty());
}

TEST_F(EditorTest, UnreadableMainSceneIsNeverOverwritten) {
  fs::path basic = open("basic");
  ASSERT_FALSE(s().undo_stack.size());
  Entity player = *scene::find_entity_by_name(w(), "Player");
  s().selected = player;

  fs::path p = copy_project("newer");
  std::string bytes = read_file(p / "scenes/main.zscene");
  auto opened = s().open_project(p);
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().chain().find("newer than this Zub"), std::string::npos) << opened.error().chain();
  // Nothing of the previous project's scene is left behind.
  EXPECT_EQ(s().project->config.project.title, "Newer");
  EXPECT_FALSE(s().scene_path);
  EXPECT_FALSE(s().selected);
  EXPECT_TRUE(w().entities().empty());
  EXPECT_FALSE(s().scene_is_dirty());

  auto saved = s().save_scene();
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().chain(), "scenes/main.zscene could not be opened, so Zub won't overwrite it");
  EXPECT_EQ(read_file(p / "scenes/main.zscene"), bytes);
}

TEST_F(EditorTest, ProjectCheckBlocksOpeningAndKeepsThePreviousProject) {
  open("basic");
  fs::path p = copy_project("missing_main");
  std::ofstream(p / "zub.project", std::ios::app) << "\n[[requirements.torvels]]\nid = \"absent\"\nrequired = true\n";
  auto opened = s().open_project(p);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().chain().starts_with("Project Check blocked opening this project: ")) << opened.error().chain();
  EXPECT_EQ(s().project->config.project.title, "Basic");
  EXPECT_EQ(s().scene_path, "scenes/main.zscene");
}

TEST_F(EditorTest, SaveRefusals) {
  struct Case {
    bool with_project;
    bool playing;
    const char* message;
  } cases[] = {
      {false, false, "open or create a project first"},
      {true, true, "stop the game before saving"},
  };
  for (const auto& c : cases) {
    SetUp();
    if (c.with_project) open("basic");
    if (c.playing) s().start_play();
    auto saved = s().save_scene();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().chain(), c.message);
    if (c.playing) {
      EXPECT_FALSE(s().scene_is_dirty());
      EXPECT_TRUE(s().save_if_dirty());
    }
    TearDown();
  }
}

TEST_F(EditorTest, OpenSceneFailuresLeaveTheWorld) {
  struct Case {
    const char* bytes;
    const char* starts;
  } cases[] = {
      {"{ nope", "in scenes/bad.zscene: invalid scene file"},
      {"{\"version\": 2, \"entities\": []}", "in scenes/bad.zscene: scene file version 2 is newer"},
  };
  fs::path p = open("basic");
  for (const auto& c : cases) {
    write_file(p / "scenes/bad.zscene", c.bytes);
    auto opened = s().open_scene("scenes/bad.zscene");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().chain().starts_with(c.starts)) << opened.error().chain();
    EXPECT_EQ(w().entities().size(), 3u);
    EXPECT_EQ(s().scene_path, "scenes/main.zscene");
  }
  EXPECT_EQ(s().open_scene("x.zscene").error().chain().find("x.zscene") != std::string::npos, true);
  s().project.reset();
  EXPECT_EQ(s().open_scene("scenes/main.zscene").error().chain(), "no project open");
}

TEST_F(EditorTest, RefreshWaitsTwoSecondsUnlessForced) {
  fs::path p = open("basic");
  write_file(p / "sprites/a.png", "a");
  advance(std::chrono::seconds(1));
  s().refresh_project_files(false);
  EXPECT_EQ(s().project_files.size(), 3u);
  advance(std::chrono::seconds(1));
  s().refresh_project_files(false);
  EXPECT_EQ(s().project_files.size(), 4u);
  write_file(p / "sprites/b.png", "b");
  s().refresh_project_files(true);
  EXPECT_EQ(s().project_files.size(), 5u);
}

}  // namespace
}  // namespace zub::editor::testing
