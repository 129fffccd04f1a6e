#pragma once
// Model import: a plain OBJ is used where it lies in a visible project folder or
// copied into models/ under a free name; every other model (and an OBJ naming a
// material library) is converted by Blender, run headless with import.py, into a
// .zmodel folder of its own under models/. Log target zub_editor::model_import.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/platform/process.hpp"

namespace zub::preview {

inline constexpr std::string_view model_import_log_target = "zub_editor::model_import";

// True when a conversion should stop (the preview's receiver is gone, the editor
// is closing): Blender is killed and the conversion folder removed.
using CancelFn = std::function<bool()>;

// The conversion script Blender runs: source path and manifest path after "--".
std::string_view import_script();

// Every extension but "obj" (any case); an OBJ whose line starts with the word "mtllib".
Result<bool> obj_needs_blender(const std::filesystem::path& path);

// The source's stem without its leading dots, "model" when nothing remains.
Result<std::string> model_name(const std::filesystem::path& source);

// The project-relative path of the imported asset ("models/chair.obj",
// "models/robot-2/robot-2.zmodel", "props/chair.obj").
Result<std::string> import_model(const std::filesystem::path& source, const std::filesystem::path& project_root,
                                 const CancelFn& cancelled = {});

// Writes import.py into the folder, runs Blender, answers geometry.zmodel there.
Result<std::filesystem::path> import_model_with_blender(const std::filesystem::path& source,
                                                        const std::filesystem::path& folder,
                                                        const CancelFn& cancelled = {});

std::vector<std::string> blender_arguments(const std::filesystem::path& script, const std::filesystem::path& source,
                                           const std::filesystem::path& manifest);

struct ChildOutput {
  int status = 0;
  std::string out;
  std::string err;
};
// Runs the child with stdin from /dev/null, draining both pipes together (newest
// 1 MiB of each kept), killing it when `cancelled` turns true ("cancelled").
Result<ChildOutput> run_child(const platform::Command& command, const CancelFn& cancelled);

Result<void> move_converted_files(const std::filesystem::path& manifest, const std::filesystem::path& folder,
                                  const std::filesystem::path& destination, std::string_view manifest_name);

}  // namespace zub::preview
