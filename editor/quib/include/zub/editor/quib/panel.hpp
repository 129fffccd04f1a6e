#pragma once
// The assistant panel: each drawn frame builds the worker on the first frame, applies
// the jobs' messages, and lays out the header and one of three screens (signed out,
// approving a code, chatting). Sending, signing in and out are the operations below.
//
//   quib_panel_update(state, state.assistant);   // inside the panel's frame, every frame

#include <imgui.h>

#include <optional>
#include <string>
#include <string_view>

#include "zub/diagram/graph.hpp"
#include "zub/editor/quib_panel.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::editor::quib {

using ::zub::quib::ModeInfo;
using ::zub::quib::QuibJobMessage;

void quib_panel_update(EditorState& state, QuibPanel& panel);

// One message of a job, applied on the UI thread.
void apply_quib_message(QuibPanel& panel, QuibJobMessage message);
// Sends the input as a message of the current mode (nothing when blank or busy).
void start_quib_chat(QuibPanel& panel, EditorState& state);
// "Sign in to Zub": starts the device-code sign-in on the panel's worker.
void start_quib_sign_in(QuibPanel& panel);
// "Sign out": tells the service, forgets the token and the account.
void quib_sign_out(QuibPanel& panel);
// After an "unauthorized" answer: forgets the token and the account.
void quib_sign_out_locally(QuibPanel& panel);

// The mode whose id is `mode`, else the first.
const ModeInfo& current_quib_mode(const QuibPanel& panel);
// The mode's name in the friendly style, else its category ("Scripting", "Editor Help").
std::string mode_display_name(const ModeInfo& mode, bool friendly);
// The face of a mood ("happy" for any other), decoded once and kept in `faces`; none
// when no painter takes textures (headless).
std::optional<ImTextureID> quib_face_texture(QuibPanel& panel, std::string_view mood);
// "OnStart  →  Set Transform  →  +1 value node": the event nodes' execution chains.
std::string diagram_flow_chain(const diagram::Graph& graph, const gamedata::GameData& data);

}  // namespace zub::editor::quib
