#pragma once
// Background work of the editor: the model-import worker and the one-shot threads.
// Workers never touch the editor state; records travel over channels.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"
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

struct ModelImportChannels {
  Sender<ModelImportJob> jobs;
  Receiver<ModelImportResult> results;
};
Result<ModelImportChannels> spawn_model_import_worker(ImportModelFn import);

// Starts a detached thread with that name; the error of the thread start otherwise.
Result<void> spawn_named_thread(std::string name, std::function<void()> body);

// One asset preview: moved into its thread, which sends a single record.
template <class Record>
struct AssetPreviewJob {
  Sender<Record> outcome;
  resource::Resources resources;
  std::string path;
};

template <class Record>
using BuildPreviewFn = std::function<Record(const resource::Resources&, std::string_view)>;

// Body of a preview thread: a receiver that went away meanwhile just drops the record.
template <class Record>
void preview_worker(AssetPreviewJob<Record> job, const BuildPreviewFn<Record>& build) {
  job.outcome.send(build(job.resources, job.path));
}

// Starts the "zub-asset-preview" thread; the receiving end of its capacity-1 channel.
template <class Record>
Result<Receiver<Record>> spawn_asset_preview_worker(resource::Resources resources, std::string path,
                                                    BuildPreviewFn<Record> build) {
  auto [tx, rx] = make_channel<Record>(1);
  auto job = std::make_shared<AssetPreviewJob<Record>>(
      AssetPreviewJob<Record>{std::move(tx), std::move(resources), std::move(path)});
  auto started = spawn_named_thread("zub-asset-preview", [job, build = std::move(build)]() mutable {
    // Owned by this frame, so the channel closes when the body ends, also by an exception.
    AssetPreviewJob<Record> mine = std::move(*job);
    job.reset();
    preview_worker(std::move(mine), build);
  });
  if (!started) return std::unexpected(started.error());
  return std::move(rx);
}

}  // namespace zub::editor
