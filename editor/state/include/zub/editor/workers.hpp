#pragma once
// Background work of the editor: the model-import worker and the one-shot threads.
// Workers never touch the editor state; records travel over channels.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/core/thread.hpp"
#include "zub/editor/channel.hpp"
#include "zub/preview/worker.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor {

// Where an imported model goes once it arrives.
struct NotPlaced {
  friend bool operator==(const NotPlaced&, const NotPlaced&) = default;
};
struct PlaceInUnsavedScene {
  friend bool operator==(const PlaceInUnsavedScene&, const PlaceInUnsavedScene&) = default;
};
using PlaceTarget = std::variant<NotPlaced, PlaceInUnsavedScene, std::string>;

struct ModelImportJob {
  std::filesystem::path source;
  std::filesystem::path project_root;  // canonical
  PlaceTarget place_target;
};

struct ModelImportResult {
  std::filesystem::path project_root;
  PlaceTarget place_target;
  Result<std::string> outcome;  // the imported model's name
};

// (source, canonical project folder) -> the imported model's name.
using ImportModelFn = std::function<Result<std::string>(const std::filesystem::path&, const std::filesystem::path&)>;

// Body of the import thread: one job after another until the jobs close or a
// result cannot be delivered.
void import_worker(Receiver<ModelImportJob> jobs, Sender<ModelImportResult> results, const ImportModelFn& import);

// A worker thread's end, told to its owner: a Leaving guard in the thread's body marks
// it as the body ends (also by an exception, so after the body's own clean-up), and the
// owner looks or waits with a time-out.
class ThreadEnd {
 public:
  struct Leaving {
    ThreadEnd& end;
    ~Leaving() { end.mark(); }
  };
  bool finished() const;
  // True when the thread ended by then.
  bool wait_until(std::chrono::steady_clock::time_point deadline) const;
  bool wait_for(std::chrono::milliseconds timeout) const {
    return wait_until(std::chrono::steady_clock::now() + timeout);
  }

 private:
  void mark();
  mutable std::mutex mutex_;
  mutable std::condition_variable left_;
  bool finished_ = false;
};

// Shared by the import thread and its owner: the owner asks it to stop (a running
// conversion is killed and its folder removed) and waits for it to have left.
struct ImportControl {
  std::atomic<bool> stop = false;
  ThreadEnd end;
  // Sets `stop` and waits at most `timeout` for the thread to end; true when it did.
  bool stop_and_wait(std::chrono::milliseconds timeout);
};

struct ModelImportChannels {
  Sender<ModelImportJob> jobs;
  Receiver<ModelImportResult> results;
  std::shared_ptr<ImportControl> control;
};
Result<ModelImportChannels> spawn_model_import_worker(ImportModelFn import,
                                                      std::shared_ptr<ImportControl> control = nullptr);

// Detached named threads and the one-shot preview threads live below the editor.
using core::spawn_named_thread;
using preview::AssetPreviewJob;
using preview::BuildPreviewFn;
using preview::preview_worker;
using preview::spawn_asset_preview_worker;

}  // namespace zub::editor
