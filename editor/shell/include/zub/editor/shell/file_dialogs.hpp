#pragma once
// Native file dialogs and links. SDL 2.26 has no dialogs of its own: the editor
// runs `zenity` with an argument vector when it is installed; without it the
// caller falls back to a path typed into the editor. Tests use a scripted fake.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor {

struct FileFilter {
  std::string name;                     // "Publisher key"
  std::vector<std::string> extensions;  // without the dot: {"zubkey"}
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // False when no native dialog can be shown (the caller then asks in the editor).
  virtual bool available() const = 0;
  // None when the user cancelled. Each call blocks the UI thread. The folder dialog
  // opens in `start` when that is given (not empty).
  virtual std::optional<std::filesystem::path> pick_folder(std::string_view title,
                                                           const std::filesystem::path& start) = 0;
  virtual std::optional<std::filesystem::path> pick_file(std::string_view title, const std::vector<FileFilter>& filters) = 0;
  virtual std::vector<std::filesystem::path> pick_files(std::string_view title, const std::vector<FileFilter>& filters) = 0;
};

// zenity when it is on the search path; else available() is false.
std::shared_ptr<FileDialogs> system_file_dialogs();

// The zenity arguments for one dialog (after the program name); a start folder is
// given as a file name ending in "/", which zenity opens as that folder.
std::vector<std::string> zenity_arguments(std::string_view mode, std::string_view title,
                                          const std::vector<FileFilter>& filters,
                                          const std::filesystem::path& start = {});

// Opens an http or https address with xdg-open; anything else is refused.
Result<void> open_link(std::string_view url);
bool link_allowed(std::string_view url);

// Runs a program with an argument vector (no shell) and returns what it wrote to
// standard output, or none when it failed or ended with a non-zero status.
std::optional<std::string> run_program(const std::string& program, const std::vector<std::string>& args);
// The full path of a program on PATH.
std::optional<std::filesystem::path> find_on_path(std::string_view program);

}  // namespace zub::editor
