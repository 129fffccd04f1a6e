// theme.txt and recent.txt as the editor reads them from its settings folder, on
// arbitrary bytes: neither read fails; the theme is light only for the word "light"
// with white space around it; each recent folder is a whole UTF-8 line of the file (a
// carriage return before its line feed dropped) that names a project folder, and what
// remember_recent_project writes back reads back as the list it kept. "@DIR@" in the
// input stands for the harness's own folder, which holds the projects "project",
// "second" and "third", so that an input can name folders that exist.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/shell/settings.hpp"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  while (true) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

std::string_view trimmed(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zub;
  static const fs::path dir = fs::temp_directory_path() / ("zub_fuzz_settings_" + std::to_string(::getpid()));
  static const fs::path settings = dir / "Zub";
  static const fs::path project = [] {
    for (const char* name : {"project", "second", "third"}) {
      fs::create_directories(dir / name);
      std::ofstream(dir / name / "zub.project") << "[project]\ntitle = \"P\"\n";
    }
    return dir / "project";
  }();
  fs::create_directories(settings);
  std::string input(fuzz::as_text(data, size));
  const std::string placeholder = "@DIR@";
  for (std::size_t at = input.find(placeholder); at != std::string::npos;
       at = input.find(placeholder, at + dir.string().size()))
    input.replace(at, placeholder.size(), dir.string());
  const std::string_view text = input;
  for (const char* name : {"theme.txt", "recent.txt"})
    std::ofstream(settings / name, std::ios::binary | std::ios::trunc) << text;

  const bool readable = text.size() <= editor::settings_file_limit && is_valid_utf8(text);
  fuzz::check(editor::read_theme_setting(settings) == (readable && trimmed(text) == "light"),
              "the theme is light exactly for the word light", text);

  std::vector<fs::path> recent = editor::read_recent_projects(settings);
  // recent.txt is judged line by line: only its size makes the whole file unreadable.
  const bool in_size = text.size() <= editor::settings_file_limit;
  const std::vector<std::string> lines = in_size ? lines_of(text) : std::vector<std::string>{};
  fuzz::check(recent.size() <= lines.size(), "no more folders than lines");
  for (const fs::path& p : recent) {
    fuzz::check(std::find(lines.begin(), lines.end(), p.string()) != lines.end(), "a folder is a whole line",
                p.string());
    fuzz::check(editor::is_project_folder(p), "a folder holds a project", p.string());
    fuzz::check(is_valid_utf8(p.native()), "a folder is UTF-8", p.string());
  }

  editor::remember_recent_project(recent, project, settings);
  fuzz::check(!recent.empty() && recent.front() == fs::canonical(project), "the project comes first");
  fuzz::check(recent.size() <= editor::recent_projects_limit, "at most ten folders");
  fuzz::check(editor::read_recent_projects(settings) == recent, "what was written reads back as kept");
  return 0;
}
