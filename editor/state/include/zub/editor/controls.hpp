#pragma once
// Controls: the per-user shortcuts and gestures of the editor.

namespace zub::editor {

// Filled by the controls settings; the built-in defaults until then.
struct Controls {
  friend bool operator==(const Controls&, const Controls&) = default;
};

}  // namespace zub::editor
