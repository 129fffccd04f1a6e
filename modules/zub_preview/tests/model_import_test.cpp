// Model import with a stub conversion tool (ZUB_BLENDER), never the real Blender.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "preview_dump.hpp"
#include "test_files.hpp"
#include "zub/preview/model_import.hpp"
#include "zub/preview/previewers.hpp"

namespace zub::preview::testing {
namespace {

namespace fs = std::filesystem;

// One face and no mtllib line, so the import copies such a file without calling the tool.
constexpr std::string_view triangle_obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
const fs::path stub = fs::path(ZUB_TEST_DATA) / "stub_blender.sh";

// The paths below the folder, sorted because directory iteration has no fixed order. With the
// error code a missing folder gives an empty list instead of an exception, so a test can check for
// leftovers whether or not the folder was ever made.
std::vector<std::string> listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(folder, ec))
    names.push_back(fs::relative(e.path(), folder).generic_string());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a fresh folder with a project and a place outside it. The environment belongs to
// the whole process, so SetUp points at the stub again and clears STUB_MODE, which several tests
// leave set.
class ModelImport : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fresh_test_folder("zub_import");
    fs::create_directories(base_ / "project");
    fs::create_directories(base_ / "outside");
    // Canonical, so that paths built from it go through no links; the test for use in place
    // depends on that.
    project_ = fs::canonical(base_ / "project");
    ::setenv("ZUB_BLENDER", stub.c_str(), 1);
    ::unsetenv("STUB_MODE");
  }
  void TearDown() override { fs::remove_all(base_); }
  // Writes a source file outside the project and returns its path; without explicit bytes it is
  // the plain triangle.
  fs::path outside(std::string_view name, std::string_view bytes = triangle_obj) {
    write_file(base_ / "outside" / name, bytes);
    return base_ / "outside" / name;
  }
  Result<std::string> import(const fs::path& source) { return import_model(source, project_); }
  fs::path base_, project_;
};

TEST_F(ModelImport, ConvertedModelsGetFoldersOfTheirOwn) {
  fs::path robot = outside("robot.fbx", "not read by the stub");
  EXPECT_EQ(import(robot), "models/robot/robot.zmodel");
  // A second import of the same source neither reuses nor overwrites the first: the number goes
  // into both the folder's and the model's name.
  EXPECT_EQ(import(robot), "models/robot-2/robot-2.zmodel");
  EXPECT_EQ(listing(project_ / "models"),
            (std::vector<std::string>{"robot", "robot-2", "robot-2/frame-0-0.mesh", "robot-2/robot-2.zmodel",
                                      "robot-2/texture-0.ztex", "robot/frame-0-0.mesh", "robot/robot.zmodel",
                                      "robot/texture-0.ztex"}));
  // The converted folder previews like any model asset.
  EXPECT_EQ(preview_dump(build_asset_preview({project_, nullptr}, "models/robot/robot.zmodel")), "Model 1 of 1");
}

// Each import of the same file makes one more copy, numbered from 2, and leaves the earlier ones
// alone.
TEST_F(ModelImport, PlainObjFilesAreCopiedUnderFreeNames) {
  fs::path chair = outside("chair.obj");
  EXPECT_EQ(import(chair), "models/chair.obj");
  EXPECT_EQ(import(chair), "models/chair-2.obj");
  EXPECT_EQ(import(chair), "models/chair-3.obj");
  EXPECT_EQ(listing(project_ / "models"), (std::vector<std::string>{"chair-2.obj", "chair-3.obj", "chair.obj"}));
}

TEST_F(ModelImport, ObjInsideTheProjectIsUsedInPlaceUnlessHiddenOrBuilt) {
  for (const char* folder : {"props", "build", ".cache", "target"}) write_file(project_ / folder / "chair.obj", triangle_obj);
  EXPECT_EQ(import(project_ / "props/chair.obj"), "props/chair.obj");
  // The import in place made no copy, so this first copied chair still finds the plain name free;
  // the following ones count up because each copy stays in models.
  EXPECT_EQ(import(project_ / "build/chair.obj"), "models/chair.obj");
  EXPECT_EQ(import(project_ / ".cache/chair.obj"), "models/chair-2.obj");
  EXPECT_EQ(import(project_ / "target/chair.obj"), "models/chair-3.obj");
  // Through a link the path is not the canonical one: copied.
  fs::create_directory_symlink(project_ / "props", project_ / "linked");
  EXPECT_EQ(import(project_ / "linked/chair.obj"), "models/chair-4.obj");
}

// The keyword counts only as the first word of a line: blanks before it are allowed, but text
// before it or a longer word such as mtllibx is not.
TEST_F(ModelImport, MaterialLibrariesNeedTheTool) {
  struct Case {
    const char* text;
    bool tool;
  } cases[] = {{"mtllib chair.mtl\nv 0 0 0\n", true},
               {"  \tmtllib chair.mtl\n", true},
               {"v 0 0 0 # mtllib later in a line\n", false},
               {"mtllibx chair.mtl\n", false},
               {"v 1 2 3\r\nmtllib", true},  // the last line without its end
               {"v caf\xc3\xa9\nmtllib a.mtl\n", true}};
  for (const auto& c : cases) {
    fs::path file = outside("Chair.OBJ", c.text);
    EXPECT_EQ(obj_needs_blender(file), c.tool) << c.text;
  }
  EXPECT_EQ(obj_needs_blender(base_ / "outside/a.glb"), true);  // not even opened
  auto broken = obj_needs_blender(outside("bad.obj", "v 0 0 0\n\xff\n"));
  // A line that cannot be read as text is an error of its own, not a yes or no.
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().chain(), fmt::format("reading {}: a line is not valid UTF-8", (base_ / "outside/bad.obj").string()));
  // A character split between two 8192-byte pieces is still one character.
  EXPECT_EQ(obj_needs_blender(outside("long.obj", std::string(8191, 'v') + "\xc3\xa9\nmtllib m.mtl\n")), true);
  EXPECT_EQ(import(outside("lamp.obj", "mtllib lamp.mtl\n")), "models/lamp/lamp.zmodel");
}

// Only the last extension is cut and leading dots go, so chair.v2.fbx keeps its inner dot; where
// nothing is left, as with "...obj", the name is "model".
TEST_F(ModelImport, ModelNames) {
  struct Case {
    const char* file;
    const char* name;
  } cases[] = {{".hidden.obj", "hidden"}, {"...obj", "model"}, {"chair.v2.fbx", "chair.v2"}};
  for (const auto& c : cases) EXPECT_EQ(model_name(c.file), c.name) << c.file;
  EXPECT_EQ(model_name("a/\xff.obj").error().chain(), "Model name must be valid UTF-8");
}

// Goes through a tool that writes no result, a tool that cannot start, a file in the place of the
// models folder, and a models folder that leads out of the project. Each step sets up its own
// state of models, so their order matters.
TEST_F(ModelImport, FailuresLeaveNothingBehind) {
  fs::path robot = outside("robot.fbx", "x");
  ::setenv("STUB_MODE", "no_manifest", 1);
  EXPECT_EQ(import(robot).error().chain(),
            fmt::format("Could not import {}. RuntimeError: The file contains no importable mesh geometry", robot.string()));
  EXPECT_TRUE(listing(project_ / "models").empty());

  ::unsetenv("STUB_MODE");
  ::setenv("ZUB_BLENDER", "/nonexistent", 1);
  auto missing = import(robot);
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().chain().starts_with("starting Blender at /nonexistent: ")) << missing.error().chain();
  EXPECT_TRUE(listing(project_ / "models").empty());

  // This remove throws on a folder that is not empty, so it would also show anything a failed
  // import left there.
  fs::remove(project_ / "models");
  write_file(project_ / "models", "a file");
  auto file = import(outside("chair.obj"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().chain(), fmt::format("creating {}: File exists", (project_ / "models").string()));

  fs::remove(project_ / "models");
  fs::create_directories(base_ / "elsewhere");
  // The link itself lies inside the project, but its target does not. The import must refuse
  // before it writes, which the empty listing of the target confirms.
  fs::create_directory_symlink(base_ / "elsewhere", project_ / "models");
  EXPECT_EQ(import(outside("chair.obj")).error().chain(),
            fmt::format("The models folder must stay inside the project: {} leads to {}, outside {}",
                        (project_ / "models").string(), fs::canonical(base_ / "elsewhere").string(),
                        fs::canonical(project_).string()));
  EXPECT_TRUE(listing(base_ / "elsewhere").empty());
}

// A pipe holds a limited amount, and a tool that writes more blocks until somebody reads. The
// import therefore has to drain the error stream while it waits, or both would wait for each
// other.
TEST_F(ModelImport, AToolThatFillsItsErrorStreamStillFinishes) {
  ::setenv("STUB_MODE", "flood", 1);
  EXPECT_EQ(import(outside("robot.fbx", "x")), "models/robot/robot.zmodel");
}

TEST_F(ModelImport, ACancelledConversionIsKilledAndRemoved) {
  ::setenv("STUB_MODE", "sleep", 1);
  fs::path pid_file = base_ / "stub.pid";
  ::setenv("STUB_PID_FILE", pid_file.c_str(), 1);
  std::atomic<bool> cancel = false;
  // Cancels once the stub has written its process id, so the cancellation meets a running tool.
  // After about five seconds it cancels anyway, so a stub that never starts cannot hang the test.
  std::thread later([&] {
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel = true;
  });
  auto started = std::chrono::steady_clock::now();
  auto result = import_model(outside("robot.fbx", "x"), project_, [&] { return cancel.load(); });
  // Joined before the assertions: ASSERT_FALSE returns from the test when it fails, and destroying
  // a thread that is still joinable ends the whole process.
  later.join();
  // The wait for the process id takes up to about five seconds, which leaves about five for the
  // kill and the cleanup.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_FALSE(result);
  EXPECT_FALSE(pid_file_alive(pid_file));
  EXPECT_TRUE(listing(project_ / "models").empty());
  ::unsetenv("STUB_PID_FILE");
}

// A preview whose receiver is gone (another asset opened) stops its conversion.
TEST_F(ModelImport, AnAbandonedPreviewKillsItsConversion) {
  ::setenv("STUB_MODE", "sleep", 1);
  fs::path pid_file = base_ / "stub.pid";
  ::setenv("STUB_PID_FILE", pid_file.c_str(), 1);
  write_file(project_ / "models/robot.fbx", "x");
  {
    // The preview lives just in this block, and leaving it drops the receiver. The check inside
    // shows that the tool was running until then, so its end afterwards can be put down to the
    // drop.
    AssetPreview preview = spawn_asset_preview_worker({project_, nullptr}, "models/robot.fbx");
    for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(pid_file_alive(pid_file));
  }
  bool gone = false;
  // The worker notices the lost receiver in its own time, so the process is polled for about five
  // seconds instead of checked once.
  for (int i = 0; i < 500 && !gone; ++i) {
    gone = !pid_file_alive(pid_file);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(gone);
  ::unsetenv("STUB_PID_FILE");
}

// The conversion needs somewhere to write, but a mere preview must not add to the project:
// afterwards the models folder still holds the source file alone.
TEST_F(ModelImport, ConvertedPreviewUsesATemporaryFolder) {
  write_file(project_ / "models/robot.stl", "x");
  AssetPreview preview = spawn_asset_preview_worker({project_, nullptr}, "models/robot.stl");
  // Polls until the worker has nothing more to deliver, for about five seconds at most; a preview
  // that is still loading then fails the check for model content.
  for (int i = 0; i < 500 && poll_asset_preview(preview); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto* model = std::get_if<ModelContent>(&preview.content);
  // The streamed message is evaluated only when the assertion fails, so the content is not moved
  // away from under the model pointer used below.
  ASSERT_TRUE(model) << preview_dump(std::move(preview.content));
  EXPECT_EQ(model->total_triangles, 1u);
  EXPECT_EQ(listing(project_ / "models"), (std::vector<std::string>{"robot.stl"}));
}

// Blender's interpreter is Python: the script must at least compile.
TEST(BlenderCommand, TheConversionScriptIsValidPython) {
  // Compiling does not run the script, so the modules it imports need not be installed. The text
  // goes in through standard input, which needs no file and no quoting.
  platform::Command check{.program = "python3", .args = {"-c", "import sys; compile(sys.stdin.read(), 'import.py', 'exec')"}};
  check.in = platform::Stdio::pipe;
  check.out = platform::Stdio::pipe;
  check.err = platform::Stdio::pipe;
  auto ran = platform::run(check, {.input = std::string(import_script()), .deadline = std::chrono::seconds(30)});
  // A run that gives no result at all skips the test; a syntax error does give one, with a nonzero
  // status and Python's message in err.
  if (!ran) GTEST_SKIP() << "no python3: " << ran.error().chain();
  EXPECT_EQ(ran->status, 0) << ran->err;
}

// Blender acts on its arguments in the order given, so the settings stand before the script they
// apply to. What follows the bare "--" is left for the script: first the source, then the file to
// write.
TEST(BlenderCommand, ArgumentsInOrder) {
  EXPECT_EQ(blender_arguments("/t/import.py", "/in/a.fbx", "/t/geometry.zmodel"),
            (std::vector<std::string>{"--background", "--factory-startup", "--disable-autoexec", "--python-exit-code",
                                      "1", "--python", "/t/import.py", "--", "/in/a.fbx", "/t/geometry.zmodel"}));
}

}  // namespace
}  // namespace zub::preview::testing
