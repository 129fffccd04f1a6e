#pragma once
// A value a panel keeps from frame to frame in the bound context's memory (a cache of
// what it drew), made on first use.

#include <memory>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/memory.hpp"

namespace zub::editor::ui {

// Without a bound context (never so in the editor) one value serves the program.
template <class T>
T& kept_value(ImGuiID id) {
  if (UiContext* ctx = current_ui()) {
    auto kept = ctx->memory.read<std::shared_ptr<T>>(id);
    if (!kept) ctx->memory.store(id, *(kept = std::make_shared<T>()));
    return **kept;
  }
  static T without_context;
  return without_context;
}

}  // namespace zub::editor::ui
