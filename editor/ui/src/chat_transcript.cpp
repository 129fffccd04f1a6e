#include "zub/editor/ui/chat_transcript.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

namespace {

const std::vector<ChatMessage> no_messages;

FrameStyle bubble_style(bool user) {
  FrameStyle f;
  const ImU32 accent = role_colour(Role::accent);
  if (user) {
    f.fill = faded(accent, 0.22f);
    f.outline = faded(accent, 0.35f);
    f.radii = {18, 18, 18, 6};
  } else {
    f.fill = role_colour(Role::card_fill);
    f.outline = faded(role_colour(Role::card_outline), 0.7f);
    f.radii = {18, 18, 6, 18};
  }
  f.margin = {16, 16, 10, 10};
  f.shadow = Shadow{{0, 2}, 10, 0, role_colour(Role::bubble_shadow)};
  return f;
}

// The content of one bubble, at least as wide as its limit allows the text to need.
void bubble_body(bool user, float limit, std::string_view text) {
  FrameStyle style = bubble_style(user);
  begin_frame_box(style);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + limit);
  TextSpec spec{13.5f, role_colour(Role::primary_text), FontFamily::proportional, limit};
  label(text, spec);
  // The content keeps the full limit width even for a short text.
  ImGui::Dummy({limit, 0});
  ImGui::PopTextWrapPos();
  end_frame_box();
}

}  // namespace

float bubble_width_limit(bool user, float available) {
  return std::max(available * (user ? 0.78f : 0.92f), 200.0f);
}

std::string_view chat_greeting(const ChatView& view) {
  return view.persona ? std::string_view(view.mode_info.greeting)
                      : std::string_view("Describe what you want to build or fix.");
}

void welcome_bubble(const ChatView& view) {
  float limit = bubble_width_limit(false, ImGui::GetContentRegionAvail().x);
  bubble_body(false, limit, chat_greeting(view));
}

void chat_bubble(bool user, std::optional<ImTextureID> avatar, const ChatMessage& message, std::size_t,
                 std::size_t) {
  if (!user && avatar) {
    FrameStyle pill;
    pill.fill = faded(role_colour(Role::accent), 0.14f);
    pill.radii = {10, 10, 10, 10};
    pill.margin = {2, 2, 2, 2};
    begin_frame_box(pill);
    ImGui::Image(*avatar, {32, 32});
    end_frame_box();
    ImGui::SameLine(0, 4);
  }
  float available = ImGui::GetContentRegionAvail().x;
  float limit = bubble_width_limit(user, available);
  if (user) {
    // Against the right edge: the bubble's outer width is its content plus the margins.
    float outer = limit + 32;
    float x = ImGui::GetCursorPosX() + std::max(available - outer, 0.0f);
    ImGui::SetCursorPosX(x);
  }
  bubble_body(user, limit, message.content);
}

void chat_transcript(const ChatView& view) {
  auto it = view.transcripts.find(view.mode);
  const std::vector<ChatMessage>& messages = it == view.transcripts.end() ? no_messages : it->second;
  if (messages.empty()) {
    welcome_bubble(view);
    vspace(10);
    bool first = true;
    for (const std::string& prompt : view.mode_info.example_prompts) {
      std::string text = "\xE2\x80\x9C" + prompt + "\xE2\x80\x9D";
      if (!first) {
        // Wrap onto the next line when the button would not fit.
        float w = text_size(text, {11.5f}).x + ImGui::GetStyle().FramePadding.x * 2;
        ImGui::SameLine();
        if (ImGui::GetContentRegionAvail().x < w) ImGui::NewLine();
      }
      button(text, {{11.5f}});
      first = false;
    }
    return;
  }
  const std::size_t last = messages.size() - 1;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    chat_bubble(!messages[i].from_assistant, messages[i].from_assistant ? view.avatar : std::nullopt, messages[i], i,
                last);
    ImGui::PopID();
    vspace(10);
  }
}

void chat_code_text(std::string_view prepared) {
  label(prepared, {12, role_colour(Role::primary_text), FontFamily::monospace, 0});
}

}  // namespace zub::editor::ui
