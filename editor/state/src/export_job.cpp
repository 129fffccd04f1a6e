/*
 * Runs an export on its own thread and brings its result back through a channel. start_export_job
 * starts it and poll_export_result must be called repeatedly to collect the outcome, which ends up
 * in last_export.
 */
#include "zub/editor/export_job.hpp"

#include <memory>

#include "zub/editor/state.hpp"

namespace zub::editor {

void export_worker(Sender<Result<std::filesystem::path>> outcome, const ExportOptions& options,
                   const ExportGameFn& export_game) {
  outcome.send(export_game(options));
}

Result<void> EditorState::start_export_job(ExportOptions options, ExportGameFn export_game) {
  if (export_job) return fail("An export is already in progress");
  auto [tx, rx] = make_channel<Result<std::filesystem::path>>();
  auto sender = std::make_shared<Sender<Result<std::filesystem::path>>>(std::move(tx));
  auto started = spawn_named_thread("zub-export", [sender, options, export_game = std::move(export_game)]() mutable {
    // Owned by this frame, so the channel closes when the body ends, also by an exception.
    Sender<Result<std::filesystem::path>> outcome = std::move(*sender);
    sender.reset();
    export_worker(std::move(outcome), options, export_game);
  });
  if (!started) return std::unexpected(started.error());
  // Set only once the thread has started, so a failed start leaves no job to block the next one.
  export_job = ExportJob{std::move(rx), std::move(options)};
  return {};
}

// Returns true only while the export is still running; false means no job, or one that has just
// ended.
bool EditorState::poll_export_result() {
  if (!export_job) return false;
  std::optional<Result<std::filesystem::path>> outcome;
  RecvStatus status = export_job->outcome.try_recv(outcome);
  if (status == RecvStatus::empty) return true;
  // Taken out before the reset destroys the job, because the success record needs them.
  ExportOptions options = std::move(export_job->options);
  export_job.reset();
  // The channel closed with no result: the worker ended before sending one.
  if (status == RecvStatus::closed || !outcome) {
    last_export = ExportFailed{"The export stopped unexpectedly"};
    return false;
  }
  if (!*outcome) {
    std::string line = outcome->error().chain();
    log_console().push(core::console_level::error, "export", line);
    last_export = ExportFailed{std::move(line)};
    return false;
  }
  set_status(fmt::format("Exported for {} to {}", options.target.id, outcome->value().string()));
  last_export = ExportSucceeded{std::move(outcome->value()), std::move(options)};
  return false;
}

}  // namespace zub::editor
