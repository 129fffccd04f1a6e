#include "zub/editor/shell/settings.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "zub/platform/platform.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

namespace {

std::string_view trim_space(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// A file that is missing, not a regular file or too large counts as absent.
std::optional<std::string> read_settings_bytes(const std::optional<fs::path>& folder, std::string_view name) {
  if (!folder) return std::nullopt;
  auto text = read_bounded_file(*folder / name, settings_file_limit);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// As above, and text that is not UTF-8 counts as absent too.
std::optional<std::string> read_settings_text(const std::optional<fs::path>& folder, std::string_view name) {
  auto text = read_settings_bytes(folder, name);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

}  // namespace

std::optional<fs::path> settings_folder() { return platform::settings_dir(); }

// is_project_folder lives with the Hook jobs, which the shell links (one definition).

bool read_theme_setting(const std::optional<fs::path>& folder) {
  auto text = read_settings_text(folder, "theme.txt");
  return text && trim_space(*text) == "light";
}

void save_theme_setting(bool light, const std::optional<fs::path>& folder) {
  if (folder) (void)write_settings_file(*folder, "theme.txt", light ? "light" : "dark");
}

std::vector<fs::path> project_folders_from_lines(std::string_view text) {
  std::vector<fs::path> out;
  if (text.empty()) return out;
  while (true) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // An empty line would name the working folder, which was never a recent project.
    // A line that is not UTF-8 was not written by us (the writer leaves such names
    // out); it is skipped alone so the other folders survive the next rewrite.
    if (!line.empty() && is_valid_utf8(line)) {
      fs::path path{std::string(line)};
      if (is_project_folder(path)) out.push_back(std::move(path));
    }
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::vector<fs::path> read_recent_projects(const std::optional<fs::path>& folder) {
  // Judged line by line: one bad line must not cost the others.
  auto text = read_settings_bytes(folder, "recent.txt");
  if (!text) return {};
  return project_folders_from_lines(*text);
}

void remember_recent_project(std::vector<fs::path>& list, const fs::path& project,
                             const std::optional<fs::path>& folder) {
  std::error_code ec;
  fs::path resolved = fs::canonical(project, ec);
  if (ec) resolved = project;
  // recent.txt holds one path a line: a name with a line break cannot be written there.
  if (resolved.native().find_first_of("\r\n") != std::string::npos) return;
  std::erase(list, resolved);
  list.insert(list.begin(), resolved);
  if (list.size() > recent_projects_limit) list.resize(recent_projects_limit);
  if (!folder) return;
  // The file is read back as UTF-8 text: a folder named otherwise stays in this run's
  // list only, rather than making the whole file unreadable.
  std::string text;
  for (const fs::path& entry : list) {
    if (!is_valid_utf8(entry.native())) continue;
    if (!text.empty()) text += '\n';
    text += entry.native();
  }
  (void)write_settings_file(*folder, "recent.txt", text);
}

fs::path default_projects_folder() {
  fs::path profile = platform::user_profile().value_or(fs::path());
  fs::path documents = profile / "Documents";
  if (auto xdg = platform::env("XDG_DOCUMENTS_DIR"); xdg && !xdg->empty()) documents = fs::path(*xdg);
  std::error_code ec;
  if (fs::is_directory(documents, ec)) return documents / "Zub Projects";
  return profile / "Zub Projects";
}

Result<void> write_settings_file(const fs::path& folder, std::string_view name, std::string_view text) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail("creating {}: {}", folder.string(), ec.message());
  fs::path target = folder / name;
  if (auto ok = platform::replace_file(target, text); !ok)
    return fail("writing {}: {}", target.string(), ok.error().message());
  return {};
}

}  // namespace zub::editor
