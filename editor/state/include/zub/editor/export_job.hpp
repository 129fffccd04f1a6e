#pragma once
// The editor's side of an export: the options it runs with, the export thread and
// the report the export window shows once the thread has ended.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "zub/core/error.hpp"
#include "zub/editor/channel.hpp"

namespace zub::editor {

struct ExportSettings {
  std::string target = "windows";  // the target Hook's name
  std::uint8_t protection = 0;     // 0 standard, 1 signed, 2 signed and encrypted
};

struct ExportOptions {
  Result<std::filesystem::path> player = std::filesystem::path{};  // the player lookup's outcome, kept as found
  std::filesystem::path editor_folder;
  std::filesystem::path project_folder;
  std::string game_title;
  std::filesystem::path output_folder;
  std::optional<std::filesystem::path> key_file;
  ExportSettings settings;
};

// Runs one whole export on the calling thread: the produced folder, or the error.
using ExportGameFn = std::function<Result<std::filesystem::path>(const ExportOptions&)>;

struct ExportJob {
  Receiver<Result<std::filesystem::path>> outcome;
  ExportOptions options;
};

struct ExportSucceeded {
  std::filesystem::path path;
  ExportOptions options;
};
struct ExportFailed {
  std::string message;
};
using ExportReport = std::variant<ExportSucceeded, ExportFailed>;

// Body of the export thread: one export, its outcome sent once.
void export_worker(Sender<Result<std::filesystem::path>> outcome, const ExportOptions& options,
                   const ExportGameFn& export_game);

}  // namespace zub::editor
