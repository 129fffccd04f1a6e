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

// Shared by the import thread and its owner: the owner asks it to stop (a running
// conversion is killed and its folder removed) and waits for it to have left.
struct ImportControl {
  std::atomic<bool> stop = false;
  std::mutex mutex;
  std::condition_variable left;
  bool finished = false;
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
