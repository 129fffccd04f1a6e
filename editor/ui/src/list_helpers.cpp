/*
 * Small helpers that remove entries from lists by value, compare paths and match a single
 * shortcut. Paths are compared by their text after tidying, without asking the file system, so
 * links are not followed and a relative path never equals an absolute one.
 */
#include "zub/editor/ui/list_helpers.hpp"

namespace zub::editor::ui {
namespace {

namespace fs = std::filesystem;

// Both slashes separate, so "C:\games\demo" and "C:/games/demo" name one folder.
fs::path comparable(const fs::path& p) {
  std::string text = p.generic_string();
  for (char& c : text)
    if (c == '\\') c = '/';
  // Folds "." and ".." away: "a/./b/../demo/" becomes "a/demo/", and the step below drops the last
  // slash. A root such as "/" is left whole.
  fs::path normal = fs::path(text).lexically_normal();
  // "demo/" and "demo" name the same folder.
  if (!normal.has_filename() && normal.has_parent_path() && normal != normal.root_path()) normal = normal.parent_path();
  return normal;
}

}  // namespace

void drop_project_marker(std::vector<std::string>& files) {
  std::erase_if(files, [](const std::string& f) { return f == "zub.project"; });
}

void remove_string(std::vector<std::string>& list, std::string_view text) {
  std::erase_if(list, [&](const std::string& s) { return s == text; });
}

bool same_path(const fs::path& a, const fs::path& b) { return comparable(a) == comparable(b); }

void remove_recent_path(std::vector<fs::path>& recent, const fs::path& path) {
  // Worked out before anything is erased, so `path` may itself be an element of `recent`.
  fs::path wanted = comparable(path);
  std::erase_if(recent, [&](const fs::path& p) { return comparable(p) == wanted; });
}

void remove_link(std::vector<diagram::Link>& links, const diagram::Link& link) {
  std::erase_if(links, [&](const diagram::Link& l) { return l == link; });
}

bool consume_shortcut_presses(editor::FrameInput& input, Shortcut s, const Bindings& bindings) {
  // The controls' matcher with exactly these two bindings.
  Controls controls;
  controls.bindings[s] = bindings;
  return editor::consume_shortcut(controls, input, s);
}

}  // namespace zub::editor::ui
