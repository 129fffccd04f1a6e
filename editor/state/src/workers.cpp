/*
 * Runs model imports on a thread of their own, with jobs going in through one channel and results
 * coming back through another. ImportControl carries the stop request and a ThreadEnd, which lets
 * the owner wait for the thread with a time limit.
 */
#include "zub/editor/workers.hpp"

namespace zub::editor {

// Works through the jobs in turn until recv yields none or a result can no longer be sent. A
// failed import is sent back like a success and does not end the loop.
void import_worker(Receiver<ModelImportJob> jobs, Sender<ModelImportResult> results, const ImportModelFn& import) {
  while (auto job = jobs.recv()) {
    auto outcome = import(job->source, job->project_root).with_context([&] {
      return fmt::format("importing {}", job->source.string());
    });
    // The job's fields are moved out here, after the import and its error text have used them.
    if (!results.send(ModelImportResult{std::move(job->project_root), std::move(job->place_target), std::move(outcome)}))
      return;
  }
}

void ThreadEnd::mark() {
  // The flag changes under the mutex, so a waiter cannot miss the notification between its check
  // and its sleep.
  std::lock_guard lock(mutex_);
  finished_ = true;
  left_.notify_all();
}

bool ThreadEnd::finished() const {
  std::lock_guard lock(mutex_);
  return finished_;
}

bool ThreadEnd::wait_until(std::chrono::steady_clock::time_point deadline) const {
  std::unique_lock lock(mutex_);
  // The predicate covers spurious wake-ups and a thread that finished before the wait began; false
  // means the deadline passed first.
  return left_.wait_until(lock, deadline, [this] { return finished_; });
}

bool ImportControl::stop_and_wait(std::chrono::milliseconds timeout) {
  // The request has to come before the wait, or the wait could use up its timeout on a thread that
  // was never told to stop.
  stop = true;
  return end.wait_for(timeout);
}

Result<ModelImportChannels> spawn_model_import_worker(ImportModelFn import, std::shared_ptr<ImportControl> control) {
  // The control in use is returned with the channels, so a caller who passed none can still stop
  // the worker.
  if (!control) control = std::make_shared<ImportControl>();
  auto [job_tx, job_rx] = make_channel<ModelImportJob>();
  auto [result_tx, result_rx] = make_channel<ModelImportResult>();
  auto shared_jobs = std::make_shared<Receiver<ModelImportJob>>(std::move(job_rx));
  auto shared_results = std::make_shared<Sender<ModelImportResult>>(std::move(result_tx));
  auto started = spawn_named_thread("zub-model-import", [shared_jobs, shared_results, control,
                                                          import = std::move(import)]() mutable {
    // Told last, once a running conversion has been cleaned up, also after an exception.
    ThreadEnd::Leaving leaving{control->end};
    // Owned by this frame, so both ends close when the body ends, also by an exception.
    Receiver<ModelImportJob> jobs = std::move(*shared_jobs);
    Sender<ModelImportResult> results = std::move(*shared_results);
    shared_jobs.reset();
    shared_results.reset();
    import_worker(std::move(jobs), std::move(results), import);
  });
  if (!started) return std::unexpected(started.error());
  return ModelImportChannels{std::move(job_tx), std::move(result_rx), std::move(control)};
}

}  // namespace zub::editor
