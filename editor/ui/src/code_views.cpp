#include "zub/editor/ui/code_views.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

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

CodeLines code_lines(std::string_view text) {
  CodeLines out;
  out.starts.push_back(0);
  out.characters.push_back(0);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    unsigned int code = 0;
    at += static_cast<std::size_t>(std::max(ImTextCharFromUtf8(&code, text.data() + at, text.data() + text.size()), 1));
    ++characters;
    if (c == '\n' && at < text.size()) {
      out.starts.push_back(at);
      out.characters.push_back(characters);
    }
  }
  return out;
}

std::string_view CodeLines::line(std::string_view text, std::size_t index) const {
  const std::size_t begin = std::min(starts[index], text.size());
  std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
  end = std::clamp(end, begin, text.size());
  std::string_view part = text.substr(begin, end - begin);
  if (!part.empty() && part.back() == '\n') part.remove_suffix(1);
  return part;
}

namespace {

// The line indexes of the code fields shown lately, a few at most, each known by the
// generation of the text it was made from.
struct KeptLines {
  ImGuiContext* context = nullptr;
  ImGuiID id = 0;
  std::optional<std::uint64_t> generation;
  int used = 0;  // frame
  float widest = -1;  // measured when an editable field first needs it
  CodeLines lines;
};

std::vector<KeptLines>& kept_lines() {
  static std::vector<KeptLines> kept;
  return kept;
}

// The index follows the text when it is another one or was written.
void follow_text(KeptLines& kept, const DocumentText& text) {
  if (kept.generation == text.generation()) return;
  kept.lines = code_lines(text);
  kept.generation = text.generation();
  kept.widest = -1;
}

KeptLines& lines_of(ImGuiID id, const DocumentText& text) {
  std::vector<KeptLines>& kept = kept_lines();
  ImGuiContext* context = ImGui::GetCurrentContext();
  auto it = std::find_if(kept.begin(), kept.end(), [&](const KeptLines& k) { return k.context == context && k.id == id; });
  if (it == kept.end()) {
    constexpr std::size_t most = 4;
    if (kept.size() < most) it = kept.emplace(kept.end());
    else it = std::min_element(kept.begin(), kept.end(), [](const KeptLines& a, const KeptLines& b) { return a.used < b.used; });
    *it = KeptLines{context, id};
  }
  it->used = ImGui::GetFrameCount();
  follow_text(*it, text);
  return *it;
}

// Paints the lines of the text that fall between the clip's top and bottom, each at its
// row from `origin`; the widest painted.
float paint_lines(ImDrawList& dl, ImVec2 origin, std::string_view text, const CodeLines& lines, float pitch,
                  const CodePainter& paint) {
  const float top = dl.GetClipRectMin().y, bottom = dl.GetClipRectMax().y;
  const std::size_t first = top > origin.y ? static_cast<std::size_t>((top - origin.y) / pitch) : 0;
  ImFont* mono = font(FontFamily::monospace, 13);
  const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
  float widest = 0;
  for (std::size_t i = first; i < lines.count(); ++i) {
    const float y = origin.y + static_cast<float>(i) * pitch;
    if (y > bottom) break;
    const std::string_view line = lines.line(text, i);
    if (paint) {
      widest = std::max(widest, paint(dl, {origin.x, y}, line));
    } else if (!line.empty()) {
      dl.AddText(mono, 13, {origin.x, y}, plain, line.data(), line.data() + line.size());
      widest = std::max(widest, mono->CalcTextSizeA(13, 1e9f, 0, line.data(), line.data() + line.size()).x);
    }
  }
  return widest;
}

// The byte offset of the character at `index` as the toolkit's text fields count them.
std::size_t byte_of_character(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) {
    unsigned int c = 0;
    at += static_cast<std::size_t>(std::max(ImTextCharFromUtf8(&c, text.data() + at, text.data() + text.size()), 1));
  }
  return std::min(at, text.size());
}

// Paints over the multi-line field `id` just submitted: the lines into the field's own
// window, so they lie above its background and follow its scrolling, then the caret,
// which the toolkit drew in the (transparent) text colour.
void paint_over_field(ImGuiID id, std::string_view text, const CodeLines& lines, const CodePainter& paint) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  ImGuiWindow* field = parent->DC.ChildWindows.empty() ? nullptr : parent->DC.ChildWindows.back();
  if (!field || field->ChildId != id || !field->Active) return;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  ImGuiInputTextState* state = ImGui::GetActiveID() == id ? ImGui::GetInputTextState(id) : nullptr;
  const ImVec2 origin{field->Pos.x + pad.x - field->Scroll.x - (state ? state->ScrollX : 0),
                      field->Pos.y + pad.y - field->Scroll.y};
  ImDrawList& dl = *field->DrawList;
  const float pitch = ImGui::GetTextLineHeight();
  dl.PushClipRect(field->InnerClipRect.Min, field->InnerClipRect.Max, true);
  paint_lines(dl, origin, text, lines, pitch, paint);
  if (state) {
    // The caret's line from the index, then its place within that line.
    const auto cursor = static_cast<std::size_t>(std::max(state->Stb.cursor, 0));
    std::size_t row = static_cast<std::size_t>(
        std::upper_bound(lines.characters.begin(), lines.characters.end(), cursor) - lines.characters.begin() - 1);
    const std::size_t begin = std::min(lines.starts[row], text.size());
    std::string_view before = text.substr(begin, byte_of_character(text.substr(begin), cursor - lines.characters[row]));
    // Past the text's last line feed: the empty row under it.
    if (const std::size_t feed = before.rfind('\n'); feed != std::string_view::npos) {
      before.remove_prefix(feed + 1);
      ++row;
    }
    ImFont* mono = font(FontFamily::monospace, 13);
    const float size = ImGui::GetFontSize();
    const float x = origin.x + mono->CalcTextSizeA(size, 1e9f, 0, before.data(), before.data() + before.size()).x;
    const float y = origin.y + static_cast<float>(row) * pitch;
    dl.AddLine({x, y + 0.5f}, {x, y + size - 1.5f}, ImGui::GetColorU32(ImGuiCol_Text));
  }
  dl.PopClipRect();
}

// Whether the toolkit's field holds the text this frame. It walks its whole text every
// frame it holds it, so it does only while it has the focus, is being clicked into or
// keyboard navigation gives it the focus; otherwise it runs over no text (keeping its
// frame, hovering and tabbing as they are) and the visible lines are painted over it.
bool field_holds_text(ImGuiID id, const ImRect& bb) {
  const ImGuiContext& g = *ImGui::GetCurrentContext();
  if (g.ActiveId == id || g.NavActivateId == id || g.NavActivateInputId == id || g.NavNextActivateId == id)
    return true;
  const ImGuiIO& io = ImGui::GetIO();
  return (io.MouseClicked[0] || io.MouseClicked[1]) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) &&
         ImGui::IsMouseHoveringRect(bb.Min, bb.Max);
}

bool code_area(ImGuiID id, KeptLines& kept, DocumentText& document, bool editable, const CodePainter& paint) {
  const std::string& text = document.str();
  ImFont* mono = font(FontFamily::monospace, 13);
  ImGui::PushFont(mono);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float line_height = ImGui::GetTextLineHeight();
  float width = std::max(ImGui::GetContentRegionAvail().x, 520.0f);
  float rows = static_cast<float>(kept.lines.count());
  if (editable) {
    // Measured once per edit (or when the caller gives another text), not every frame.
    if (kept.widest < 0)
      kept.widest = mono->CalcTextSizeA(ImGui::GetFontSize(), 1e9f, 0, text.data(), text.data() + text.size()).x;
    width = std::max(width, kept.widest + mono->GetCharAdvance('M') * 4 + pad.x * 2);
    rows += 1;
  }
  const ImVec2 size{width, rows * line_height + pad.y * 2};
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect bb(at, {at.x + size.x, at.y + size.y});
  bool changed = false;
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  if (field_holds_text(id, bb)) {
    changed = document.change([&](std::string& s) {
      return text_input_multiline("##script_code", s, size,
                                  editable ? ImGuiInputTextFlags_AllowTabInput : ImGuiInputTextFlags_ReadOnly);
    });
  } else {
    std::string none;
    text_input_multiline("##script_code", none, size, ImGuiInputTextFlags_ReadOnly);
  }
  ImGui::PopStyleColor();
  // An edit moves the lines now: the painter and the caret read the edited text.
  if (changed) follow_text(kept, document);
  mark_last_item("script_editor");
  // No copy of a long text each frame unless a test reads it.
  if (drawn_text_logged()) {
    log_drawn_text({text, DrawnKind::field, 13, 0, last_item_rect()});
    if (paint) {
      // The coloured text as the label it stands for, over every line.
      float widest = 0;
      for (std::size_t i = 0; i < kept.lines.count(); ++i) {
        const std::string_view line = kept.lines.line(text, i);
        widest = std::max(widest, mono->CalcTextSizeA(13, 1e9f, 0, line.data(), line.data() + line.size()).x);
      }
      const ImVec2 origin{bb.Min.x + pad.x, bb.Min.y + pad.y};
      log_drawn_text({text, DrawnKind::label, 13, 0,
                      {{origin.x, origin.y},
                       {origin.x + widest, origin.y + line_height * static_cast<float>(kept.lines.count())}}});
    }
  }
  paint_over_field(id, text, kept.lines, paint);
  ImGui::PopFont();
  return changed;
}

}  // namespace

bool code_field(DocumentText& text, bool editable, const CodePainter& paint) {
  const ImGuiID id = ImGui::GetID("##script_code");  // the id the field's toolkit item gets
  KeptLines& kept = lines_of(id, text);
  line_number_column(kept.lines.count());
  ImGui::SameLine();
  return code_area(id, kept, text, editable, paint);
}

void script_preview_code(DocumentText& text, const CodePainter& paint) {
  const ImGuiID id = ImGui::GetID("##script_code");
  KeptLines& kept = lines_of(id, text);
  line_number_column(kept.lines.count());
  ImGui::SameLine(0, 0);
  // A vertical separator with no spacing on either side.
  ImVec2 at = ImGui::GetCursorScreenPos();
  float height = ImGui::GetItemRectSize().y;
  ImGui::GetWindowDrawList()->AddLine(at, {at.x, at.y + height}, ImGui::GetColorU32(ImGuiCol_Separator));
  ImGui::Dummy({1, height});
  ImGui::SameLine(0, 0);
  code_area(id, kept, text, false, paint);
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
