// The six templates, written to temporary folders and run in the player.

#include "zub/editor/projects/templates.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "zub/editor/templates.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor::projects {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps carriage returns as they are, which the line-end test depends on. A missing
// file reads as an empty string.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The iterator's order is unspecified, so the names are sorted. Paths are relative with forward
// slashes to match the expected lists on every platform. Folders are not listed, so an empty one
// would go unnoticed.
std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> out;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

// SetUp only picks a name and creates nothing, so the writer has to make the missing parent folder
// as well.
struct Templates : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("zub_templates_" + std::to_string(rd()) + std::to_string(rd()));
  }
  void TearDown() override { fs::remove_all(dir); }
  // The name has blanks at both ends and two in the middle, to tell trimming from collapsing.
  NewProjectRequest request(ProjectTemplate t) { return {dir / "game", "  My  Game ", 800, 600, false, t}; }
};

TEST_F(Templates, EachWritesItsFilesAndRunsInThePlayer) {
  // The file lists are compared in order, so they must be kept sorted.
  struct Case {
    ProjectTemplate t;
    std::vector<std::string> files;
  } cases[] = {
      {ProjectTemplate::starter_3d, {"main.zscene", "scripts/spinner.x", "zub.project"}},
      {ProjectTemplate::empty_3d, {"main.zscene", "zub.project"}},
      {ProjectTemplate::explorer_3d, {"main.zscene", "scripts/FreeCamera.x", "zub.project"}},
      {ProjectTemplate::diagram_starter, {"diagrams/lift.zdiagram", "main.zscene", "zub.project"}},
      {ProjectTemplate::starter_2d, {"main.zscene", "scripts/player.x", "zub.project"}},
      {ProjectTemplate::empty_2d, {"main.zscene", "zub.project"}},
  };
  for (const Case& c : cases) {
    // The writer refuses a folder that isn't empty, so the previous template has to go first.
    fs::remove_all(dir);
    auto project = write_template_project(dir / "game", request(c.t));
    ASSERT_TRUE(project) << project.error().chain();
    // Only the ends are trimmed: "  My  Game " keeps its two inner blanks.
    EXPECT_EQ(project->config.project.title, "My  Game");
    EXPECT_EQ(files_under(dir / "game"), c.files) << static_cast<int>(c.t);
    const std::string config = read(dir / "game" / "zub.project");
    EXPECT_NE(config.find("width = 800"), std::string::npos) << config;
    EXPECT_NE(config.find("height = 600"), std::string::npos);

    // Runs the project for thirty small frames. The screenshot goes beside the project folder, not
    // into it.
    platform::Command player{ZUB_PLAYER, {(dir / "game").string(), "--screenshot", (dir / "s.png").string(),
                                         "--frames", "30", "--size", "320x180"}};
    // Piped output is what lets a failure below print the player's own error text.
    player.out = player.err = platform::Stdio::pipe;
    // The deadline turns a player that hangs into a failed test instead of a blocked one.
    auto ran = platform::run(player, {.deadline = std::chrono::seconds(120)});
    ASSERT_TRUE(ran) << ran.error().chain();
    EXPECT_EQ(ran->status, 0) << static_cast<int>(c.t) << "\n" << ran->err;
  }
}

TEST_F(Templates, ScriptsKeepTheirLineEnds) {
  ASSERT_TRUE(write_template_project(dir / "game", request(ProjectTemplate::starter_2d)));
  // Compares the whole file, so any change of line ends on the way to disk would show.
  EXPECT_EQ(read(dir / "game" / "scripts/player.x"), script_template("Player"));
  fs::remove_all(dir);
  ASSERT_TRUE(write_template_project(dir / "game", request(ProjectTemplate::explorer_3d)));
  const std::string camera = read(dir / "game" / "scripts/FreeCamera.x");
  EXPECT_TRUE(camera.starts_with("# FreeCamera: fly a camera around the scene.\r\n#\r\n"));
  EXPECT_TRUE(camera.ends_with("    ]\r\n]\r\n"));
  // Between CRLF lines a blank line reads "\r\n\r\n", so two adjacent line feeds would mean that a
  // line lost its carriage return.
  EXPECT_EQ(camera.find("\n\n"), std::string::npos);
  // The spinner script uses bare line feeds, unlike the camera script. Neither may be converted to
  // the other's form.
  EXPECT_EQ(std::string(spinner_script()).find('\r'), std::string::npos);
  EXPECT_TRUE(spinner_script().ends_with("    ]\n]\n"));
}

TEST_F(Templates, TheStarterCubeAndTheLiftDiagram) {
  // The entities are reached by index below, so their order in the scene matters to this test.
  const gamesys::SceneFile scene = default_scene();
  ASSERT_EQ(scene.entities.size(), 3u);
  const auto& cube = scene.entities[2];
  EXPECT_EQ(cube.name, "Cube");
  ASSERT_TRUE(cube.model && cube.script);
  EXPECT_EQ(cube.model->mesh, gamesys::MeshShape::Cube);
  EXPECT_EQ(cube.model->color, (Vec4{0.76f, 0.66f, 1.0f, 1.0f}));
  EXPECT_EQ(cube.script->path, "scripts/spinner.x");
  EXPECT_TRUE(cube.script->values.empty());
  // A negative x with w near 1 is a slight tilt about x: twice the arcsine of 0.1255 is about 14.4
  // degrees. The squares of x and w already add up to 1, so y and z are close to zero. The
  // explorer scene's 0.1534 gives about 17.6 degrees.
  EXPECT_NEAR(scene.entities[0].transform.rotation.x, -0.1255f, 1e-4);
  EXPECT_NEAR(scene.entities[0].transform.rotation.w, 0.9921f, 1e-4);
  const Quat sun = scene.entities[1].transform.rotation;
  EXPECT_NEAR(sun.x, -0.4155f, 1e-4);
  EXPECT_NEAR(sun.y, 0.2661f, 1e-4);
  EXPECT_NEAR(sun.z, 0.1285f, 1e-4);
  EXPECT_NEAR(sun.w, 0.8602f, 1e-4);
  EXPECT_NEAR(explorer_scene().entities[0].transform.rotation.x, -0.1534f, 1e-4);

  const diagram::Graph g = lift_diagram();
  EXPECT_EQ(g.next_id, 3u);
  ASSERT_EQ(g.nodes.size(), 3u);
  EXPECT_EQ(g.links.size(), 2u);
  // The graph must come back equal after being written as JSON and read again.
  auto text = diagram::graph_to_json(g);
  ASSERT_TRUE(text);
  auto back = diagram::graph_from_json(*text);
  ASSERT_TRUE(back) << back.error().chain();
  EXPECT_EQ(*back, g);
}

// The record starts with another mesh, a texture and a script value, so anything that
// make_spinner_cube merged instead of replacing would be left over and show.
TEST(SpinnerCube, ReplacesTheModelAndTheScriptWithItsValues) {
  gamesys::EntityData record;
  record.name = "Cube";
  gamesys::Script old;
  old.path = "scripts/other.x";
  old.values["Speed"] = 3.0;
  record.script = old;
  gamesys::Model model;
  model.mesh = gamesys::MeshShape::Sphere;
  model.texture = "sprites/a.png";
  record.model = model;
  make_spinner_cube(record);
  ASSERT_TRUE(record.script);
  EXPECT_EQ(record.script->path, "scripts/spinner.x");
  EXPECT_TRUE(record.script->values.empty());
  ASSERT_TRUE(record.model);
  gamesys::Model cube;
  cube.mesh = gamesys::MeshShape::Cube;
  cube.color = {0.76f, 0.66f, 1.0f, 1.0f};
  // Comparing with a fresh model that has only mesh and colour set proves that the old texture is
  // gone.
  EXPECT_EQ(*record.model, cube);
  EXPECT_EQ(record.name, "Cube");
}

TEST_F(Templates, AFolderInUseIsRefused) {
  fs::create_directories(dir / "game");
  // A hidden file of zero bytes is enough to count as in use.
  std::ofstream(dir / "game" / ".keep") << "";
  auto refused = write_template_project(dir / "game", request(ProjectTemplate::empty_3d));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), (dir / "game").string() + " isn't empty. Pick a new folder name.");
  // The refusal has to come before anything is written into the folder.
  EXPECT_FALSE(fs::exists(dir / "game" / "zub.project"));
  fs::remove(dir / "game" / ".keep");
  EXPECT_TRUE(write_template_project(dir / "game", request(ProjectTemplate::empty_3d)));  // an empty folder is used
}

}  // namespace
}  // namespace zub::editor::projects
