#pragma once
// Background work of the editor: the model-import worker and the one-shot threads.
// Workers never touch the editor state; records travel over channels.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"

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

struct ModelImportChannels {
  Sender<ModelImportJob> jobs;
  Receiver<ModelImportResult> results;
};
Result<ModelImportChannels> spawn_model_import_worker(ImportModelFn import);

// Starts a detached thread with that name; the error of the thread start otherwise.
Result<void> spawn_named_thread(std::string name, std::function<void()> body);

}  // namespace zub::editor
