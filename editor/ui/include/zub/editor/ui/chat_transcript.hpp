#pragma once
// The assistant's chat transcript: one column of bubbles per mode, user bubbles
// against the right edge and assistant bubbles against the left, and the welcome
// bubble of an empty conversation. Message bodies are shown as wrapped text until
// the assistant panel brings its own.

#include <imgui.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zub::editor::ui {

struct ChatMessage {
  std::string content;
  bool from_assistant = true;
};

struct ChatModeInfo {
  std::string greeting;
  std::vector<std::string> example_prompts;
};

// The part of the assistant panel's state the transcript reads.
struct ChatView {
  std::string mode;
  std::unordered_map<std::string, std::vector<ChatMessage>> transcripts;
  bool persona = false;
  ChatModeInfo mode_info;
  std::optional<ImTextureID> avatar;  // only while the persona is on
};

// The bubble's content width limit: 0.78 (user) or 0.92 (assistant) of the width
// available, never under 200 points.
float bubble_width_limit(bool user, float available);
// The greeting of an empty conversation.
std::string_view chat_greeting(const ChatView& view);

void chat_transcript(const ChatView& view);
void chat_bubble(bool user, std::optional<ImTextureID> avatar, const ChatMessage& message, std::size_t index,
                 std::size_t last_index);
void welcome_bubble(const ChatView& view);
void chat_code_text(std::string_view prepared);

}  // namespace zub::editor::ui
