#include "zub/editor/ui/code_views.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>

#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {

std::string line_number_text(std::uint64_t number) {
  std::string digits = std::to_string(number);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), ' ');
  return digits;
}

void line_number_column(std::uint64_t lines) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  // The numbers stand at the code field's own line pitch and padding, each beside its line.
  ImFont* mono = font(FontFamily::monospace, 13);
  ImGui::PushFont(mono);
  const float pitch = ImGui::GetTextLineHeight();
  const float points = ImGui::GetFontSize();
  ImGui::PopFont();
  const float pad = ImGui::GetStyle().FramePadding.y;
  const ImU32 colour = role_colour(Role::muted_text);
  const float width = mono->CalcTextSizeA(points, 1e9f, 0, line_number_text(lines).c_str()).x;
  const ImVec2 at = window->DC.CursorPos;
  const ImVec2 size{width, static_cast<float>(lines) * pitch + pad * 2};
  const ImRect bb(at, {at.x + size.x, at.y + size.y});
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(bb, 0)) return;
  // Only the numbers inside the clip are drawn: a long file has hundreds of thousands.
  const ImRect clip = window->ClipRect;
  const float top = at.y + pad;
  const std::uint64_t first = clip.Min.y > top ? static_cast<std::uint64_t>((clip.Min.y - top) / pitch) : 0;
  for (std::uint64_t i = first; i < lines; ++i) {
    const float y = top + static_cast<float>(i) * pitch;
    if (y > clip.Max.y) break;
    const std::string text = line_number_text(i + 1);
    window->DrawList->AddText(mono, points, {at.x, y}, colour, text.data(), text.data() + text.size());
    log_drawn_text({text, DrawnKind::label, points, colour, {{at.x, y}, {at.x + width, y + pitch}}});
  }
}

namespace {

// The byte offset of the character at `index` as the toolkit's text fields count them.
std::size_t byte_of_character(std::string_view text, int index) {
  std::size_t at = 0;
  for (int i = 0; i < index && at < text.size(); ++i) {
    unsigned int c = 0;
    at += static_cast<std::size_t>(std::max(ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size()), 1));
  }
  return std::min(at, text.size());
}

// Paints over the multi-line field `id` just submitted: the layout into the field's own
// window, so it lies above its background and follows its scrolling, then the caret,
// which the toolkit drew in the (transparent) text colour.
void paint_over_field(ImGuiID id, std::string_view text, const CodePainter& paint) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  ImGuiWindow* field = parent->DC.ChildWindows.empty() ? nullptr : parent->DC.ChildWindows.back();
  if (!field || field->ChildId != id || !field->Active) return;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  ImGuiInputTextState* state = ImGui::GetActiveID() == id ? ImGui::GetInputTextState(id) : nullptr;
  const ImVec2 origin{field->Pos.x + pad.x - field->Scroll.x - (state ? state->ScrollX : 0),
                      field->Pos.y + pad.y - field->Scroll.y};
  ImDrawList& dl = *field->DrawList;
  dl.PushClipRect(field->InnerClipRect.Min, field->InnerClipRect.Max, true);
  paint(dl, origin, text);
  if (state) {
    ImFont* mono = font(FontFamily::monospace, 13);
    const float size = ImGui::GetFontSize();
    const std::string_view before = text.substr(0, byte_of_character(text, state->Stb.cursor));
    const std::size_t feed = before.rfind('\n');
    const std::string_view line = feed == std::string_view::npos ? before : before.substr(feed + 1);
    const float x = origin.x + mono->CalcTextSizeA(size, 1e9f, 0, line.data(), line.data() + line.size()).x;
    const float y = origin.y + static_cast<float>(std::count(before.begin(), before.end(), '\n')) *
                                   ImGui::GetTextLineHeight();
    dl.AddLine({x, y + 0.5f}, {x, y + size - 1.5f}, ImGui::GetColorU32(ImGuiCol_Text));
  }
  dl.PopClipRect();
}

bool code_area(std::uint64_t lines, std::string& text, bool editable, const CodePainter& paint) {
  ImFont* mono = font(FontFamily::monospace, 13);
  ImGui::PushFont(mono);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float line_height = ImGui::GetTextLineHeight();
  float width = std::max(ImGui::GetContentRegionAvail().x, 520.0f);
  float rows = static_cast<float>(std::max<std::uint64_t>(lines, 1));
  const ImGuiID id = ImGui::GetID("##script_code");
  ImGuiStorage* kept = ImGui::GetStateStorage();
  const ImGuiID width_key = id + 1, size_key = id + 2, data_key = id + 3, stale_key = id + 4;
  if (editable) {
    // Measured once per edit (or when the caller gives another text), not every frame.
    const bool same_text = kept->GetVoidPtr(data_key) == text.data() &&
                           kept->GetInt(size_key, -1) == static_cast<int>(text.size()) && !kept->GetBool(stale_key);
    if (!same_text) {
      kept->SetFloat(width_key,
                     mono->CalcTextSizeA(ImGui::GetFontSize(), 1e9f, 0, text.data(), text.data() + text.size()).x);
      kept->SetVoidPtr(data_key, text.data());
      kept->SetInt(size_key, static_cast<int>(text.size()));
      kept->SetBool(stale_key, false);
    }
    width = std::max(width, kept->GetFloat(width_key) + mono->GetCharAdvance('M') * 4 + pad.x * 2);
    rows += 1;
  }
  const ImVec2 size{width, rows * line_height + pad.y * 2};
  if (paint) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  const bool changed = text_input_multiline(
      "##script_code", text, size, editable ? ImGuiInputTextFlags_AllowTabInput : ImGuiInputTextFlags_ReadOnly);
  if (paint) ImGui::PopStyleColor();
  if (changed) kept->SetBool(stale_key, true);
  mark_last_item("script_editor");
  // No copy of a long text each frame unless a test reads it.
  if (drawn_text_logged()) log_drawn_text({text, DrawnKind::field, 13, 0, last_item_rect()});
  if (paint) paint_over_field(id, text, paint);
  ImGui::PopFont();
  return changed;
}

}  // namespace

bool code_field(std::uint64_t lines, std::string& text, bool editable, const CodePainter& paint) {
  line_number_column(lines);
  ImGui::SameLine();
  return code_area(lines, text, editable, paint);
}

void script_preview_code(std::uint64_t lines, std::string& text, const CodePainter& paint) {
  line_number_column(lines);
  ImGui::SameLine(0, 0);
  // A vertical separator with no spacing on either side.
  ImVec2 at = ImGui::GetCursorScreenPos();
  float height = ImGui::GetItemRectSize().y;
  ImGui::GetWindowDrawList()->AddLine(at, {at.x, at.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy({1, height});
  ImGui::SameLine(0, 0);
  code_area(lines, text, false, paint);
}

void fenced_code_block(std::string_view info, std::string_view code) {
  FrameStyle card;
  card.fill = role_colour(Role::card_fill);
  card.outline = role_colour(Role::card_outline);
  card.radii = {8, 8, 8, 8};
  card.margin = {12, 12, 12, 12};
  float inner = std::max(ImGui::GetContentRegionAvail().x - 24, 1.0f);
  begin_frame_box(card);
  std::string_view caption = trim_white_space(info);
  if (!caption.empty()) label(caption, {13, role_colour(Role::muted_text)});
  ImGui::PushFont(font(FontFamily::monospace, 13));
  std::size_t rows = std::max<std::size_t>(split_lines(code).size(), 4);
  ImVec2 size{inner, rows * ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y * 2};
  text_view_multiline("##fenced_code", code, size);
  ImGui::PopFont();
  log_drawn_text({std::string(code), DrawnKind::field, 13, 0, last_item_rect()});
  end_frame_box();
}

}  // namespace zub::editor::ui
