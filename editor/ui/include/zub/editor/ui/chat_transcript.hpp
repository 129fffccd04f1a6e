#pragma once
// The assistant's chat bubbles: user bubbles against the right edge, assistant
// bubbles (and the greeting) against the left with the mood face above them, and a
// row with a picture beside its body. The assistant panel fills them.

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace zub::editor::ui {

// The bubble's content width limit: 0.78 (user) or 0.92 (assistant) of the width
// available, never under 200 points.
float bubble_width_limit(bool user, float available);

// One bubble holding what `body` draws, at most the limit wide (and as wide as it).
void chat_bubble(bool user, std::optional<ImTextureID> avatar, const std::function<void()>& body);
// The picture at 40 x 40 points, then the body in a group beside it.
void chat_message_row(std::optional<ImTextureID> avatar, const std::function<void()>& body);
void chat_code_text(std::string_view prepared);

}  // namespace zub::editor::ui
