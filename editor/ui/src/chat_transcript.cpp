/*
 * Draws chat messages in two layouts: framed bubbles whose width, side and colours depend on who
 * speaks, and plain rows with the avatar at the left. The caller's callback draws the message
 * content in both, inside an ImGui group.
 */
#include "zub/editor/ui/chat_transcript.hpp"

#include <imgui_internal.h>

#include <algorithm>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {

namespace {

FrameStyle bubble_style(bool user) {
  FrameStyle f;
  const ImU32 accent = role_colour(Role::accent);
  if (user) {
    f.fill = faded(accent, 0.22f);
    f.outline = faded(accent, 0.35f);
    // The tight corner, 6 against 18, changes places between the two styles.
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

}  // namespace

float bubble_width_limit(bool user, float available) {
  // At 1000 available, a user bubble gets 780 and another 920; the floor of 200 can exceed a
  // narrow panel.
  return std::max(available * (user ? 0.78f : 0.92f), 200.0f);
}

void chat_bubble(bool user, std::optional<ImTextureID> avatar, const std::function<void()>& body) {
  if (!user && avatar) {
    FrameStyle pill;
    pill.fill = faded(role_colour(Role::accent), 0.14f);
    pill.radii = {10, 10, 10, 10};
    pill.margin = {2, 2, 2, 2};
    begin_frame_box(pill);
    ImGui::Image(*avatar, {32, 32});
    end_frame_box();
    vspace(4);
  }
  float available = ImGui::GetContentRegionAvail().x;
  float limit = bubble_width_limit(user, available);
  if (user) {
    // Against the right edge: the bubble's outer width is its content plus the margins.
    float outer = limit + 32;
    // The 32 in `outer` must match the side margins of `bubble_style`. With 1000 available the
    // indent is 1000 - 812 = 188; below 232 it stays 0.
    float x = ImGui::GetCursorPosX() + std::max(available - outer, 0.0f);
    ImGui::SetCursorPosX(x);
  }
  begin_frame_box(bubble_style(user));
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + limit);
  ImGui::BeginGroup();
  ImGui::PushItemWidth(limit);
  // The body wraps inside the limit: a child area would clip shadows, so the width is pushed.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  float saved = window->WorkRect.Max.x;
  // Only ever narrows the work area, and is undone after the body so later items in this window
  // keep their full width.
  window->WorkRect.Max.x = std::min(saved, window->DC.CursorPos.x + limit);
  if (body) body();
  window->WorkRect.Max.x = saved;
  ImGui::PopItemWidth();
  ImGui::EndGroup();
  // The content keeps the full limit width even for a short text.
  ImGui::Dummy({limit, 0});
  ImGui::PopTextWrapPos();
  end_frame_box();
}

void chat_message_row(std::optional<ImTextureID> avatar, const std::function<void()>& body) {
  if (avatar) {
    ImGui::Image(*avatar, {40, 40});
    ImGui::SameLine();
  }
  // The group holds the body's later lines beside the avatar instead of returning to the left
  // edge.
  ImGui::BeginGroup();
  if (body) body();
  ImGui::EndGroup();
}

void chat_code_text(std::string_view prepared) {
  label(prepared, {12, role_colour(Role::primary_text), FontFamily::monospace, 0});
}

}  // namespace zub::editor::ui
