#pragma once
// The context text that goes with a question: the project, the scene's objects, the
// selection with its script and the newest console problems, at most 10,000 bytes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "zub/editor/state.hpp"

namespace zub::editor::quib {

inline constexpr std::size_t context_limit = 10000;
inline constexpr std::size_t context_object_lines = 60;
inline constexpr std::size_t context_script_chars = 3000;
// Asked for outside the friendly style; added after the cut, so it is never cut off.
inline constexpr std::string_view response_style_preference =
    "Response style preference: use concise, professional editor language. Avoid puppy roleplay, "
    "references to treats, and emoji.";

// Whether the friendly style is in force: no project, or its quib table says so.
bool friendly_style(const EditorState& state);

// "- Door, Collider, Rigid Body, Script scripts/door.zx" for one object.
std::string context_object_line(const World& world, Entity entity);
// None when every section is blank.
std::optional<std::string> build_assistant_context(const EditorState& state);
// The context with the style preference added when `friendly` is false.
std::optional<std::string> with_style_preference(std::optional<std::string> context, bool friendly);

}  // namespace zub::editor::quib
