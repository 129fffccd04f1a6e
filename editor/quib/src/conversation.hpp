#pragma once
// The conversation side of the assistant panel (inside the library): the turns of
// the current mode with their code blocks and Diagram cards, and the chat input row.

#include <imgui.h>

#include <optional>

#include "zub/editor/quib_panel.hpp"
#include "zub/editor/state.hpp"
#include "zub/quib/records.hpp"

namespace zub::editor::quib {

struct ConversationFaces {
  std::optional<ImTextureID> mood;
  std::optional<ImTextureID> dig;
};

void conversation_view(EditorState& state, QuibPanel& panel, const ::zub::quib::ModeInfo& mode,
                       const ConversationFaces& faces);
// The input and the row under it; true when a send was asked for this frame.
bool chat_input_row(QuibPanel& panel);

}  // namespace zub::editor::quib
