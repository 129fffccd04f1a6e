// Opening projects and scenes, the file list, saving and the changed mark.
#include <sys/stat.h>

#include <functional>
#include <thread>

#include "editor_fixture.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// A freshly opened scene must count as unchanged, which needs the loaded world to give the same
// document as the one taken as saved.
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

// A missing main scene is no error: the project opens with a template in its place. It counts as
// changed because no file holds it yet.
TEST_F(EditorTest, MissingMainSceneOpensDirtyAndSavesPrettyJson) {
  fs::path p = open("missing_main");
  EXPECT_EQ(s().scene_path, "scenes/main.zscene");
  EXPECT_FALSE(w().entities().empty());  // the new-scene template
  EXPECT_TRUE(s().scene_is_dirty());

  ASSERT_TRUE(s().save_scene());
  EXPECT_EQ(s().status->text, "Saved scenes/main.zscene");
  EXPECT_FALSE(s().scene_is_dirty());
  std::string text = read_file(p / "scenes/main.zscene");
  // Pins the two-space indent and version as the first key, so that saved scenes stay readable and
  // give small differences under version control.
  EXPECT_TRUE(text.starts_with("{\n  \"version\": 1,\n")) << text;
  // The save has to put the new file on the list itself, as no refresh is called here.
  EXPECT_NE(std::find(s().project_files.begin(), s().project_files.end(), "scenes/main.zscene"),
            s().project_files.end());

  // Reading the saved file back must give a clean scene, so writing and loading lose nothing that
  // the comparison sees.
  ASSERT_TRUE(s().open_project(p));
  EXPECT_FALSE(s().scene_is_dirty());
}

TEST_F(EditorTest, NegativeZeroIsNoChange) {
  open("basic");
  Entity ground = *scene::find_entity_by_name(w(), "Ground");
  // -0.0f equals 0.0f when compared as a number, but its bits and its printed text differ.
  // Comparing either of those would report a change that the user never made.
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
  // Kept before opening, to be compared with the file after the refused save.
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
  // With no scene_path set, the save still names the file it refuses to touch, so the path of the
  // failed scene must be remembered elsewhere.
  EXPECT_EQ(saved.error().chain(), "scenes/main.zscene could not be opened, so Zub won't overwrite it");
  EXPECT_EQ(read_file(p / "scenes/main.zscene"), bytes);
}

// A main scene that is no regular file is named and never replaced by a save.
TEST_F(EditorTest, MainSceneThatIsNoFileIsRefusedAndKept) {
  const struct {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type;
  } cases[] = {
      {"pipe", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0); }, fs::file_type::fifo},
      {"folder", [](const fs::path& f) { fs::create_directories(f / "inside"); }, fs::file_type::directory},
      {"link to a pipe",
       [](const fs::path& f) {
         // The link target "pipe" is relative and is resolved from the folder of the link, which
         // is why the pipe is made there.
         ASSERT_EQ(::mkfifo((f.parent_path() / "pipe").c_str(), 0644), 0);
         fs::create_symlink("pipe", f);
       },
       fs::file_type::symlink},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = copy_project("basic");
    // The regular file has to go first, because mkfifo and create_symlink fail when the path
    // exists.
    fs::remove(p / "scenes/main.zscene");
    c.make(p / "scenes/main.zscene");
    // The type has to be checked before the file is opened for reading: opening a pipe that has no
    // writer would normally block and hang the editor.
    auto opened = s().open_project(p);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().chain(), "opening the main scene: scenes/main.zscene is not a regular file");
    auto saved = s().save_scene();
    EXPECT_FALSE(saved);
    // symlink_status looks at the link itself. Following it would report the pipe and could not
    // show whether the link was kept.
    EXPECT_EQ(fs::symlink_status(p / "scenes/main.zscene").type(), c.type);
    fs::remove_all(p);
  }
}

TEST_F(EditorTest, ProjectCheckBlocksOpeningAndKeepsThePreviousProject) {
  open("basic");
  fs::path p = copy_project("missing_main");
  // The stream is a temporary and closes at the end of this statement, so the addition is on disk
  // before the project is opened.
  std::ofstream(p / "zub.project", std::ios::app) << "\n[[requirements.torvels]]\nid = \"absent\"\nrequired = true\n";
  auto opened = s().open_project(p);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().chain().starts_with("Project Check blocked opening this project: ")) << opened.error().chain();
  // The check runs before anything is switched over, so the earlier project and its scene path
  // remain.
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
    // Starts the fixture afresh, so that neither a project nor play mode carries over between
    // cases.
    SetUp();
    if (c.with_project) open("basic");
    if (c.playing) start_play(s(), ui_);
    auto saved = s().save_scene();
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().chain(), c.message);
    if (c.playing) {
      EXPECT_FALSE(s().scene_is_dirty());
      // save_if_dirty succeeds where save_scene refuses: during play the scene does not count as
      // changed, so there is nothing to write.
      EXPECT_TRUE(s().save_if_dirty());
    }
    TearDown();
  }
}

// A scene has to be read and checked in full before the world is touched. The last two cases also
// have broken JSON or an unknown parent, yet report the encoding, so the UTF-8 check comes before
// the parser.
TEST_F(EditorTest, OpenSceneFailuresLeaveTheWorld) {
  struct Case {
    const char* bytes;
    const char* starts;
  } cases[] = {
      {"{ nope", "in scenes/bad.zscene: invalid scene file"},
      {"{\"version\": 2, \"entities\": []}", "in scenes/bad.zscene: scene file version 2 is newer"},
      // Documents that parse but cannot be spawned.
      {R"({"version":1,"entities":[{"id":1,"name":"a"},{"id":1,"name":"b","parent":1}]})",
       "in scenes/bad.zscene: duplicate entity id 1 in scene"},
      {R"({"version":1,"entities":[{"id":1,"name":"a","parent":7}]})",
       "in scenes/bad.zscene: entity 1 has unknown parent 7"},
      // Bytes that are not UTF-8 are told as such, whatever else is wrong.
      {"{\"version\":1,\"entities\":[{\"id\":1,\"name\":\"caf\xe9\"}]}",
       "reading scenes/bad.zscene: stream did not contain valid UTF-8"},
      {"{ nope \xff", "reading scenes/bad.zscene: stream did not contain valid UTF-8"},
      {"{\"version\":1,\"entities\":[{\"id\":1,\"name\":\"a\",\"parent\":7}]} \xc3",
       "reading scenes/bad.zscene: stream did not contain valid UTF-8"},
  };
  fs::path p = open("basic");
  // An edit in the history, so that snapshots, history and the changed mark all count.
  Entity player = *scene::find_entity_by_name(w(), "Player");
  w().get_mut<scene::Transform>(player)->translation.x = 4;
  s().sync_history(true);
  ASSERT_EQ(s().undo_stack.size(), 1u);
  const std::vector<Entity> entities = w().entities();
  // Copies, not references, since they are compared with the state's own snapshots after each
  // failed load.
  const SceneFile current = s().current_snapshot, saved = s().saved_snapshot;
  for (const auto& c : cases) {
    write_file(p / "scenes/bad.zscene", c.bytes);
    auto opened = read_scene("scenes/bad.zscene");
    ASSERT_FALSE(opened);
    EXPECT_TRUE(opened.error().chain().starts_with(c.starts)) << opened.error().chain();
    // The same entity handles in the same order, so the world was not cleared and rebuilt.
    EXPECT_EQ(w().entities(), entities);
    EXPECT_EQ(s().scene_path, "scenes/main.zscene");
    EXPECT_TRUE(same_document(s().current_snapshot, current));
    EXPECT_TRUE(same_document(s().saved_snapshot, saved));
    EXPECT_EQ(s().undo_stack.size(), 1u);
    s().sync_history(true);  // the next settled frame sees no change
    EXPECT_EQ(s().undo_stack.size(), 1u);
  }
  EXPECT_EQ(read_scene("x.zscene").error().chain().find("x.zscene") != std::string::npos, true);
  s().project.reset();
  EXPECT_EQ(read_scene("scenes/main.zscene").error().chain(), "no project open");
}

// Each of the two entities names the other as parent. Unlike an unknown parent, this does not fail
// the load: b becomes a root, a can stay below it, and the console tells the user.
TEST_F(EditorTest, ParentLoopIsBrokenWithAConsoleLine) {
  fs::path p = open("basic");
  write_file(p / "scenes/loop.zscene",
             R"({"version":1,"entities":[{"id":1,"name":"a","parent":2},{"id":2,"name":"b","parent":1}]})");
  ASSERT_TRUE(read_scene("scenes/loop.zscene"));
  EXPECT_EQ(s().current_snapshot.entities.size(), 2u);
  const core::ConsoleLine& line = s().log_console().lines.back();
  EXPECT_EQ(line.level, core::console_level::warning);
  EXPECT_EQ(line.text, "in scenes/loop.zscene: the parents of b (entity 2) loop back to it, so it was made a root");
}

TEST_F(EditorTest, MainSceneOutsideTheProjectIsRefused) {
  open("basic");
  // Three ways out of the project folder: an absolute path, a climb to the parent folder, and a
  // drive letter, which is refused even on systems where it would be an ordinary name.
  for (const char* main : {"/abs/main.zscene", "../main.zscene", "C:/main.zscene"}) {
    fs::path p = copy_project("missing_main");
    write_file(p / "zub.project", fmt::format("[project]\ntitle = \"Out\"\nmain_scene = \"{}\"\n", main));
    auto opened = s().open_project(p);
    ASSERT_FALSE(opened) << main;
    EXPECT_EQ(opened.error().chain(),
              fmt::format("main_scene in zub.project: resource path `{}` must stay inside the project", main));
    EXPECT_EQ(s().project->config.project.title, "Basic");  // nothing changed
    EXPECT_EQ(s().scene_path, "scenes/main.zscene");
    // Dropping the leading slash would have turned the path into a folder inside the project, so
    // the absence of "abs" is checked.
    EXPECT_FALSE(fs::exists(p / "abs"));
    fs::remove_all(p);
  }
}

// Watched, a new file is in the next refresh; without a watch, a listing off this thread
// is started at most every 2 s unless forced.
TEST_F(EditorTest, RefreshSeesNewFilesAtOnceOrWithoutAWatchEveryTwoSeconds) {
  fs::path p = open("basic");
  ASSERT_TRUE(s().file_watch && s().file_watch->watching());
  write_file(p / "sprites/a.png", "a");
  s().refresh_project_files(false);
  // The three files of the basic project and the new one.
  EXPECT_EQ(s().project_files.size(), 4u);

  s().file_watch->stop_watching();
  write_file(p / "sprites/b.png", "b");
  // Moves the editor's clock and takes no real time; the sleeps below give a listing thread real
  // time to work.
  advance(std::chrono::seconds(1));
  s().refresh_project_files(false);
  // If a listing had wrongly been started after one second, it could finish during this wait and
  // the next refresh would pick it up. The count must stay at 4 although b.png exists.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  s().refresh_project_files(false);
  EXPECT_EQ(s().project_files.size(), 4u);
  // Now two seconds have passed on the editor's clock, so this refresh may start a listing.
  advance(std::chrono::seconds(1));
  s().refresh_project_files(false);
  // The result comes from another thread, so later refreshes have to collect it. The loop ends
  // when the count changes, or after 1000 waits of 5 ms, about five seconds.
  for (int i = 0; i < 1000 && s().project_files.size() == 4u; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    s().refresh_project_files(false);
  }
  EXPECT_EQ(s().project_files.size(), 5u);
  write_file(p / "sprites/c.png", "c");
  // A forced refresh ignores the interval, and its result is there on return without polling.
  s().refresh_project_files(true);
  EXPECT_EQ(s().project_files.size(), 6u);
}

}  // namespace
}  // namespace zub::editor::testing
