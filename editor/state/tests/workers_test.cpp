// The preview thread and the model-import worker.

#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <stdexcept>
#include <thread>

#include "editor_fixture.hpp"
#include "zub/editor/channel.hpp"
#include "zub/editor/workers.hpp"

namespace zub::editor::testing {
namespace {

// Adds model files to drop and a way to wait for their imports; the project itself still has to be
// opened by the test.
class ImportTest : public EditorTest {
 protected:
  // The file lies outside the project folder, as a dropped file would. Its content is a mere
  // marker, since these tests replace the converter by a hook or a stub script.
  fs::path model(std::string_view name) {
    fs::path p = dir_ / "incoming" / name;
    write_file(p, "glTF");
    return p;
  }
  // Polls until no import is outstanding; the worker runs on its own thread.
  void drain() {
    // The deadline keeps a stuck worker from hanging the run. Reaching it is not reported here, so
    // the expectations after drain() have to show the failure.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (s().poll_model_imports() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
};

// The builder's result reaches the receiver as one record. A builder that throws sends none, and
// recv() then returns empty instead of blocking or passing the exception on.
TEST(PreviewWorker, OneRecordOrAClosedChannel) {
  struct Case {
    const char* what;
    BuildPreviewFn<std::string> build;
    std::optional<std::string> record;
  } cases[] = {
      {"record", [](const resource::Resources&, std::string_view path) { return "preview of " + std::string(path); },
       "preview of sprites/a.png"},
      {"panic", [](const resource::Resources&, std::string_view) -> std::string { throw std::runtime_error("x"); },
       std::nullopt},
  };
  for (const auto& c : cases) {
    auto rx = spawn_asset_preview_worker<std::string>(resource::Resources{}, "sprites/a.png", c.build);
    ASSERT_TRUE(rx) << c.what;
    EXPECT_EQ(rx->recv(), c.record) << c.what;  // none once the channel closed without a record
  }
  // A receiver that is gone first: the record is dropped quietly.
  std::promise<void> go;
  // A shared future can be copied, which lets the builder lambda hold it by value.
  auto released = go.get_future().share();
  std::promise<void> finished;
  auto done = finished.get_future();
  auto rx = spawn_asset_preview_worker<std::string>(
      resource::Resources{}, "a", [released, &finished](const resource::Resources&, std::string_view) {
        released.wait();
        // The destructor runs after the return value is built, so `done` becomes ready when the
        // builder has finished, before its record can be sent.
        struct Signal {
          std::promise<void>& p;
          ~Signal() { p.set_value(); }
        } signal{finished};
        return std::string("late");
      });
  ASSERT_TRUE(rx);
  // The receiver must go before the gate opens; otherwise the record could be sent while someone
  // still listens.
  rx->reset();
  go.set_value();
  EXPECT_EQ(done.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST_F(ImportTest, ResultsArriveInOrder) {
  open("basic");
  // The worker thread fills this list, and the test reads it after drain(), when no import is
  // outstanding.
  auto order = std::make_shared<std::vector<std::string>>();
  s().hooks.import_model = [order](const fs::path& source, const fs::path&) -> Result<std::string> {
    order->push_back(source.filename().string());
    if (source.filename() == "bad.glb") return fail("cannot convert");
    return "models/" + source.stem().string() + ".zmodel";
  };
  for (auto name : {"a.glb", "bad.glb", "c.fbx"}) ASSERT_TRUE(s().queue_model_import(model(name), false));
  // Nothing has polled yet, so all three still count as pending, however far the worker has got.
  EXPECT_EQ(s().model_imports->pending, 3u);
  EXPECT_EQ(s().status->text, "Importing c.fbx…");
  drain();
  EXPECT_EQ(*order, (std::vector<std::string>{"a.glb", "bad.glb", "c.fbx"}));
  const auto& lines = s().log_console().lines;
  ASSERT_FALSE(lines.empty());
  // The failure of bad.glb does not stop c.fbx behind it. The error stays in the log, while the
  // status line shows the later success.
  EXPECT_EQ(lines.back().text, fmt::format("importing {}: cannot convert", (dir_ / "incoming/bad.glb").string()));
  EXPECT_EQ(s().status->text, "models/c.zmodel is available under Assets → Models");

  ASSERT_TRUE(s().queue_model_import(model("d\xff.glb"), false));
  EXPECT_EQ(s().status->text, "Importing d\uFFFD.glb…");  // a name that is not UTF-8, shown
  drain();
}

TEST_F(ImportTest, ResultForAnotherProjectAppliesNothing) {
  open("basic");
  auto gate = std::make_shared<std::promise<void>>();
  // The gate holds the conversion open until the second project is loaded, so the result surely
  // arrives after the switch.
  auto opened = gate->get_future().share();
  s().hooks.import_model = [opened](const fs::path&, const fs::path&) -> Result<std::string> {
    opened.wait();
    return std::string("models/a.zmodel");
  };
  ASSERT_TRUE(s().queue_model_import(model("a.glb"), true));
  open("missing_main");  // the worker and its result channel stay with the state
  // A marker text: it survives the drain just when the late result leaves the status alone.
  s().set_status("switched");
  gate->set_value();
  drain();
  EXPECT_EQ(s().status->text, "switched");
}

TEST_F(ImportTest, StoppedWorkerRefusesJobs) {
  open("basic");
  s().hooks.import_model = [](const fs::path&, const fs::path&) -> Result<std::string> {
    throw std::runtime_error("converter crashed");
  };
  ASSERT_TRUE(s().queue_model_import(model("a.glb"), false));
  // The hook throws on the worker's thread, so the job channel closes some time after queueing.
  // Without this wait the second job could still be accepted.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (s().model_imports->jobs.connected() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto queued = s().queue_model_import(model("b.glb"), false);
  ASSERT_FALSE(queued);
  EXPECT_EQ(queued.error().chain(), "the model import worker stopped");
}

TEST_F(ImportTest, Refusals) {
  EXPECT_EQ(s().queue_model_import(model("a.glb"), false).error().chain(), "Open a project before importing a model");
  open("basic");
  EXPECT_EQ(s().queue_model_import(model("noext"), false).error().chain(), "The dropped file has no model extension");
  // For std::filesystem a leading dot starts the stem, so ".glb" has no extension at all.
  EXPECT_EQ(s().queue_model_import(model(".glb"), false).error().chain(), "The dropped file has no model extension");
  EXPECT_EQ(s().queue_model_import(model("a.blend"), false).error().chain(),
            "Zub can import OBJ, GLB, glTF, FBX, USDZ, and STL model files");
  // A plain OBJ is imported at once on this thread.
  s().hooks.import_model = [](const fs::path&, const fs::path&) -> Result<std::string> {
    return std::string("models/rock.obj");
  };
  // The upper-case extension checks that the kind of file is told without regard to case.
  fs::path obj = dir_ / "incoming/rock.OBJ";
  write_file(obj, "v 0 0 0\n");
  ASSERT_TRUE(s().queue_model_import(obj, false));
  // Neither the refusals nor the plain OBJ may have started the import worker.
  EXPECT_FALSE(s().model_imports);
  EXPECT_EQ(s().status->text, "models/rock.obj is available under Assets → Models");
}

}  // namespace
}  // namespace zub::editor::testing

namespace zub::editor::testing {
namespace {

TEST_F(ImportTest, PlacedIntoTheSceneThatAskedForIt) {
  fs::path p = open("basic");
  // The hook returns this path without writing anything, so the model to be placed must already
  // exist in the project.
  write_file(p / "models/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  s().hooks.import_model = [](const fs::path&, const fs::path&) -> Result<std::string> {
    return std::string("models/rock.obj");
  };
  auto before = w().entity_count();
  ASSERT_TRUE(s().queue_model_import(model("rock.glb"), true));
  ASSERT_TRUE(s().queue_model_import(model("other.glb"), false));
  drain();
  // Both jobs yield the same model, but the first alone asked for placement, hence one new entity.
  EXPECT_EQ(w().entity_count(), before + 1);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "rock");
}

}  // namespace
}  // namespace zub::editor::testing

namespace zub::editor::testing {
namespace {

// Leaving the editor (its state, and so its import worker, going away) kills a running
// conversion and removes the conversion folder before the state is gone.
TEST_F(ImportTest, LeavingTheEditorEndsARunningConversion) {
  fs::path p = open("basic");
  fs::path pid_file = dir_ / "stub.pid";
  ::setenv("ZUB_BLENDER", ZUB_SOURCE_DIR "/modules/zub_preview/tests/data/stub_blender.sh", 1);
  ::setenv("STUB_MODE", "sleep", 1);
  ::setenv("STUB_PID_FILE", pid_file.c_str(), 1);
  ASSERT_TRUE(s().queue_model_import(model("robot.fbx"), false));
  // Waits up to 5 s (500 × 10 ms) for the stub to record its process id, which shows that the
  // conversion is running.
  for (int i = 0; i < 500 && !fs::exists(pid_file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int pid = 0;
  std::ifstream(pid_file) >> pid;
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing; it just tells whether the process exists.
  ASSERT_EQ(::kill(pid, 0), 0);
  auto started = std::chrono::steady_clock::now();
  // Destroying the importer is the step under test. It has to end the child itself, since the stub
  // is in its sleep mode.
  s().model_imports.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  // A child that was killed but not waited for would still answer signal 0, so this also needs it
  // to be reaped.
  EXPECT_NE(::kill(pid, 0), 0);
  std::vector<fs::path> left;
  // The iterator throws when the folder is missing, so "models" must remain and be empty.
  for (const auto& e : fs::directory_iterator(p / "models")) left.push_back(e.path());
  EXPECT_TRUE(left.empty()) << left.front();
}

}  // namespace
}  // namespace zub::editor::testing
