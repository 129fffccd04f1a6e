// The outcome of an export thread, as the editor reports it.

#include <future>
#include <stdexcept>

#include "editor_fixture.hpp"

namespace zub::editor::testing {
namespace {

// Polls until the export has ended (the thread is detached, so only its channel tells).
void wait_for_end(EditorState& state) {
  // A true poll means the export is still running. The loop gives up after 2000 sleeps of at least
  // 1 ms, about two seconds, and doesn't report that itself, so callers must check the outcome
  // afterwards.
  for (int i = 0; i < 2000 && state.poll_export_result(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(EditorTest, ExportRunsUntilItsOutcomeArrives) {
  std::promise<void> go;
  // A shared future can be copied, which keeps the lambda that captures it copyable too; a plain
  // `std::future` would make it move-only.
  auto released = go.get_future().share();
  ExportOptions options;
  options.target = HookEntry{.id = "linux", .name = "Linux"};
  // The job blocks on `released`, so the checks up to `go.set_value()` run while the export is
  // certain to be unfinished.
  ASSERT_TRUE(s().start_export_job(options, [released](const ExportOptions&) -> Result<std::filesystem::path> {
    released.wait();
    return std::filesystem::path("/out/game");
  }));
  auto lines = s().log_console().lines.size();
  EXPECT_TRUE(s().poll_export_result());
  EXPECT_TRUE(s().poll_export_result());
  EXPECT_FALSE(s().status || s().last_export);
  // The refused start passes an empty function: the export already running is reason enough for
  // the refusal.
  EXPECT_EQ(s().start_export_job(options, {}).error().chain(), "An export is already in progress");
  go.set_value();
  wait_for_end(s());
  EXPECT_FALSE(s().export_job);
  EXPECT_EQ(s().status->text, "Exported for linux to /out/game");
  auto* done = std::get_if<ExportSucceeded>(&*s().last_export);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->path, "/out/game");
  EXPECT_EQ(done->options.target.id, "linux");
  EXPECT_EQ(s().log_console().lines.size(), lines);
  EXPECT_FALSE(s().poll_export_result());
}

// A returned error is reported by its whole chain and adds one console line. A thrown exception
// gets a fixed text without its own "boom", and adds no console line. Neither sets the status.
TEST_F(EditorTest, ExportFailures) {
  struct Case {
    const char* what;
    ExportGameFn run;
    std::string report;
    bool console_line;
  } cases[] = {
      {"error", [](const ExportOptions&) -> Result<std::filesystem::path> {
         return std::unexpected(Error("no player for linux").context("exporting"));
       },
       "exporting: no player for linux", true},
      {"panic", [](const ExportOptions&) -> Result<std::filesystem::path> { throw std::runtime_error("boom"); },
       "The export stopped unexpectedly", false},
  };
  for (const auto& c : cases) {
    // Counted afresh for each row, because the line logged by the first row is still in the
    // console when the second starts.
    auto lines = s().log_console().lines.size();
    // The second row can start only if the failed first export has given up its place as the
    // running job.
    ASSERT_TRUE(s().start_export_job(ExportOptions{}, c.run)) << c.what;
    wait_for_end(s());
    auto* failed = std::get_if<ExportFailed>(&*s().last_export);
    ASSERT_TRUE(failed) << c.what;
    EXPECT_EQ(failed->message, c.report) << c.what;
    EXPECT_FALSE(s().status) << c.what;
    ASSERT_EQ(s().log_console().lines.size(), lines + (c.console_line ? 1 : 0)) << c.what;
    if (c.console_line) {
      EXPECT_EQ(s().log_console().lines.back().source, "export");
      EXPECT_EQ(s().log_console().lines.back().text, c.report);
      EXPECT_EQ(s().log_console().lines.back().level, core::console_level::error);
    }
  }
}

}  // namespace
}  // namespace zub::editor::testing
