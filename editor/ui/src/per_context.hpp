// State the UI keeps for each Dear ImGui context (the main window's and each dialog
// window's), made on first use and kept for the process.
#pragma once

#include <memory>
#include <vector>

struct ImGuiContext;

namespace zub::editor::ui {

// `T` has a `context` member naming the context it belongs to.
template <typename T>
T& per_context(ImGuiContext* context) {
  static std::vector<std::unique_ptr<T>> all;
  for (auto& s : all)
    if (s->context == context) return *s;
  all.push_back(std::make_unique<T>());
  all.back()->context = context;
  return *all.back();
}

}  // namespace zub::editor::ui
