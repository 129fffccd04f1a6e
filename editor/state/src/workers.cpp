#include "zub/editor/workers.hpp"

#include <pthread.h>

#include <system_error>

namespace zub::editor {

void import_worker(Receiver<ModelImportJob> jobs, Sender<ModelImportResult> results, const ImportModelFn& import) {
  while (auto job = jobs.recv()) {
    auto outcome = import(job->source, job->project_root).with_context([&] {
      return fmt::format("importing {}", job->source.string());
    });
    if (!results.send(ModelImportResult{std::move(job->project_root), std::move(job->place_target), std::move(outcome)}))
      return;
  }
}

Result<void> spawn_named_thread(std::string name, std::function<void()> body) {
  try {
    std::thread thread([name, body = std::move(body)] {
      // Linux keeps 15 bytes of a thread name.
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      // A failing operation ends only its own thread; its channel ends close on the way out.
      try {
        body();
      } catch (...) {
      }
    });
    thread.detach();
  } catch (const std::system_error& e) {
    return fail("starting the {} thread: {}", name, e.what());
  }
  return {};
}

Result<ModelImportChannels> spawn_model_import_worker(ImportModelFn import) {
  auto [job_tx, job_rx] = make_channel<ModelImportJob>();
  auto [result_tx, result_rx] = make_channel<ModelImportResult>();
  auto shared_jobs = std::make_shared<Receiver<ModelImportJob>>(std::move(job_rx));
  auto shared_results = std::make_shared<Sender<ModelImportResult>>(std::move(result_tx));
  auto started = spawn_named_thread("zub-model-import", [shared_jobs, shared_results, import = std::move(import)]() mutable {
    // Owned by this frame, so both ends close when the body ends, also by an exception.
    Receiver<ModelImportJob> jobs = std::move(*shared_jobs);
    Sender<ModelImportResult> results = std::move(*shared_results);
    shared_jobs.reset();
    shared_results.reset();
    import_worker(std::move(jobs), std::move(results), import);
  });
  if (!started) return std::unexpected(started.error());
  return ModelImportChannels{std::move(job_tx), std::move(result_rx)};
}

}  // namespace zub::editor
