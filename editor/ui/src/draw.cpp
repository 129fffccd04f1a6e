/*
 * Draws the editor's text, buttons, rows, shadows and framed boxes into the toolkit's windows, and
 * records what was drawn. The hand-painted items measure their text, reserve their place in the
 * layout, and only then paint and log. Entries go to the innermost live DrawnTextLog through one
 * global pointer. Frame boxes share a stack of open frames and a pool of splitters; like the log
 * pointer these have no lock, so all of this belongs on one thread. Each begin_frame_box needs its
 * end_frame_box in the same window, innermost first.
 */
#include "zub/editor/ui/draw.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "zub/editor/ui/context.hpp"

namespace zub::editor::ui {

namespace {

// The log now receiving entries, not owned; null while none is alive, and then entries are
// dropped.
DrawnTextLog* g_log = nullptr;

Vec2 vec(ImVec2 v) { return {v.x, v.y}; }

// Follows the toolkit's label rule: "Save##toolbar" shows "Save", and "##x" shows nothing.
std::string_view visible_part(std::string_view text) {
  std::size_t hashes = text.find("##");
  return hashes == std::string_view::npos ? text : text.substr(0, hashes);
}

}  // namespace

// Logs nest like a stack: each remembers the one it replaced and puts it back when destroyed. They
// must end in reverse order of creation and stay at one address, or the global pointer would be
// left on a dead object.
DrawnTextLog::DrawnTextLog() : previous_(g_log) { g_log = this; }
DrawnTextLog::~DrawnTextLog() { g_log = previous_; }

// Gives the earliest entry whose whole text matches. The pointer leads into entries, so logging
// more text may invalidate it.
const DrawnText* DrawnTextLog::find(std::string_view text) const {
  for (const DrawnText& e : entries)
    if (e.text == text) return &e;
  return nullptr;
}

void log_drawn_text(DrawnText entry) {
  if (g_log) g_log->entries.push_back(std::move(entry));
}

bool drawn_text_logged() { return g_log != nullptr; }

ImFont* font_for(const TextSpec& spec) { return font(spec.family, spec.points); }

// A positive wrap_width wraps there, 0 wraps at the room left in the window (at least 1), and a
// negative one does not wrap. Measuring the converted text, not the raw one, keeps the reserved
// size equal to what gets painted.
ImVec2 text_size(std::string_view text, const TextSpec& spec) {
  ImFont* f = font_for(spec);
  const std::string drawn = drawn_text(shown_part(text));  // what label draws of it
  float wrap = spec.wrap_width;
  if (wrap == 0) wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  return f->CalcTextSizeA(spec.points, 1e9f, wrap > 0 ? wrap : 0.0f, drawn.data(), drawn.data() + drawn.size());
}

// Returns the text whole if its widest line fits, otherwise the longest prefix that leaves room
// for the ellipsis. With width 50 and every advance 10, six characters give four and "…": 40 + 10
// still fits, and the sixth character reaches 60. The walk stops at the first overflow, so a huge
// text costs no more than what fits.
std::string fit_text(std::string_view text, const TextSpec& spec, float width) {
  static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
  ImFont* f = font_for(spec);
  const float scale = spec.points / f->FontSize;
  const float ellipsis_width = f->CalcTextSizeA(spec.points, 1e9f, 0, ellipsis.data(), ellipsis.data() + ellipsis.size()).x;
  // Widths as the toolkit sums them: advances per character, lines apart.
  float widest = 0, line = 0;
  std::size_t fits_with_ellipsis = 0;  // the longest prefix that fits with "…" after it
  const char* const begin = text.data();
  const char* const end = begin + text.size();
  for (const char* at = begin; at < end;) {
    unsigned int c = 0;
    // At least one byte per step, so the loop ends even on bytes that do not decode.
    const int n = std::max(ImTextCharFromUtf8(&c, at, end), 1);
    if (n == 4) {  // a wide icon is drawn as its stand-in
      const auto b = [&](int i) { return static_cast<unsigned char>(at[i]); };
      // Three bits from the first byte and six from each of the others: F0 9F 98 80 gives U+1F600.
      const char32_t wide = (b(0) & 0x07u) << 18 | (b(1) & 0x3Fu) << 12 | (b(2) & 0x3Fu) << 6 | (b(3) & 0x3Fu);
      if (const char32_t d = drawn_code_point(wide); d <= 0xFFFF) c = d;
    }
    if (c == '\n') {
      widest = std::max(widest, line);
      line = 0;
    } else if (c != '\r') {
      // Advances are stored for the font's own size, hence the scale; a character past the end of
      // the table takes the fallback advance.
      line += (static_cast<int>(c) < f->IndexAdvanceX.Size ? f->IndexAdvanceX.Data[c] : f->FallbackAdvanceX) * scale;
    }
    at += n;
    if (std::max(widest, line) > width) return std::string(text.substr(0, fits_with_ellipsis)) + std::string(ellipsis);
    // Runs after the overflow check and counts the current character in, so the prefix always ends
    // between characters.
    if (std::max(widest, line + ellipsis_width) <= width) fits_with_ellipsis = static_cast<std::size_t>(at - begin);
  }
  return std::string(text);
}

// The result is a view into the caller's text and lives no longer than it. The byte at cut is the
// first one dropped; if it is the third byte of a character, the cut moves back two, so the whole
// character goes.
std::string_view shown_part(std::string_view text) {
  if (text.size() <= shown_text_limit) return text;
  std::size_t cut = shown_text_limit;
  // Back to the start of a character: continuation bytes are 10xxxxxx.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

// Splits at newlines, then cuts longer lines into pieces of at most width bytes, not glyphs. With
// width 4, "abcdef\n" gives "abcd", "ef" and an empty last line. The pieces are views into text,
// which must outlive them.
std::vector<std::string_view> text_lines(std::string_view text, std::size_t width) {
  std::vector<std::string_view> out;
  // A UTF-8 character takes up to four bytes, so a whole one always fits in a piece.
  width = std::max<std::size_t>(width, 4);
  while (true) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // Runs at least once, so a blank line still yields an entry and keeps its row.
    do {
      std::size_t cut = std::min(line.size(), width);
      while (cut < line.size() && cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      if (cut == 0) cut = std::min(line.size(), width);  // no boundary near: a bad byte run
      out.push_back(line.substr(0, cut));
      line.remove_prefix(cut);
    } while (!line.empty());
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

namespace {

// The whole of a long text: a scrolling child that lays out every line's place but
// draws only the lines in view, each at most a line's width of glyphs.
void full_text_view(std::string_view text, const TextSpec& spec, ImVec2 size) {
  TextSpec line_spec = spec;
  // Without wrapping every row has the same height, which the clipper needs to place row i without
  // laying out the rows before it.
  line_spec.wrap_width = -1;
  ImGui::BeginChild("##full_text", size, true, ImGuiWindowFlags_HorizontalScrollbar);
  const std::vector<std::string_view> lines = text_lines(text, 160);
  // The spacing is included because the toolkit adds it after each label; without it the clipper's
  // rows and the drawn ones would drift apart.
  const float line_height = text_size("Ag", line_spec).y + ImGui::GetStyle().ItemSpacing.y;
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(lines.size()), line_height);
  while (clipper.Step())
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) label(lines[static_cast<std::size_t>(i)], line_spec);
  clipper.End();
  ImGui::EndChild();
}

void long_label(std::string_view text, const TextSpec& spec) {
  // The cut text is within the limit, so label draws it directly and does not come back here.
  label(shown_part(text), spec);
  ImGui::PushID(text.data(), text.data() + text.size());  // two long texts never share a view
  if (button("Show all")) ImGui::OpenPopup("##full_text_popup");
  // The popup takes a share of the screen up to a cap: a 1920 by 1080 display gives 760 by 520,
  // while a width of 800 gives 640.
  const ImVec2 screen = ImGui::GetIO().DisplaySize;
  if (ImGui::BeginPopup("##full_text_popup")) {
    full_text_view(text, spec, {std::min(screen.x * 0.8f, 760.0f), std::min(screen.y * 0.7f, 520.0f)});
    ImGui::EndPopup();
  }
  ImGui::PopID();
}

}  // namespace

// Text over the limit goes to long_label, which shows its start and a button for the rest. A label
// scrolled out of view still takes its space in the layout, but is neither painted nor logged.
void label(std::string_view text, const TextSpec& spec) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  if (text.size() > shown_text_limit) {
    long_label(text, spec);
    return;
  }
  ImFont* f = font_for(spec);
  const std::string drawn = drawn_text(text);
  float wrap = spec.wrap_width;
  if (wrap == 0) wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  // For the font calls, 0 means no wrapping, while in the spec 0 stands for the room left.
  if (wrap < 0) wrap = 0;
  ImVec2 size = f->CalcTextSizeA(spec.points, 1e9f, wrap, drawn.data(), drawn.data() + drawn.size());
  // Read before ItemSize, which moves the cursor on to the next item.
  ImVec2 at = window->DC.CursorPos;
  ImRect bb(at, {at.x + size.x, at.y + size.y});
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(bb, 0)) return;
  ImU32 colour = spec.colour ? spec.colour : ImGui::GetColorU32(ImGuiCol_Text);
  window->DrawList->AddText(f, spec.points, at, colour, drawn.data(), drawn.data() + drawn.size(), wrap);
  log_drawn_text({std::string(text), DrawnKind::label, spec.points, colour, {vec(bb.Min), vec(bb.Max)}});
}

// Takes exactly the cell's space whatever the text measures, so columns stay aligned. The text is
// not wrapped, and what runs over is clipped at the cell's edge. The log gets the cell's
// rectangle, not the text's.
void label_in_cell(std::string_view text, const TextSpec& spec, ImVec2 cell) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  ImVec2 at = window->DC.CursorPos;
  ImRect bb(at, {at.x + cell.x, at.y + cell.y});
  ImGui::ItemSize(cell);
  if (!ImGui::ItemAdd(bb, 0)) return;
  ImFont* f = font_for(spec);
  const std::string drawn = drawn_text(shown_part(text));
  ImU32 colour = spec.colour ? spec.colour : ImGui::GetColorU32(ImGuiCol_Text);
  ImVec2 size = f->CalcTextSizeA(spec.points, 1e9f, 0, drawn.data(), drawn.data() + drawn.size());
  // Centred vertically, but text taller than the cell starts at its top: a 20 high cell with 14
  // high text gives an offset of 3.
  ImVec2 pos{at.x, at.y + std::max(0.0f, (cell.y - size.y) * 0.5f)};
  ImVec4 clip(bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
  window->DrawList->AddText(f, spec.points, pos, colour, drawn.data(), drawn.data() + drawn.size(), 0, &clip);
  log_drawn_text({std::string(text), DrawnKind::label, spec.points, colour, {vec(bb.Min), vec(bb.Max)}});
}

// Tests the last submitted item, so it must be called right after that item. Disabled items get
// their tooltip too.
void tooltip_on_hover(std::string_view text) {
  if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
  ImGui::BeginTooltip();
  const std::string drawn = drawn_text(shown_part(text));
  ImGui::TextUnformatted(drawn.data(), drawn.data() + drawn.size());
  ImGui::EndTooltip();
  log_drawn_text({std::string(text), DrawnKind::tooltip, 13, 0, last_item_rect()});
}

// Call it after the frame's last tooltip and before the toolkit renders, as it only reaches
// windows that exist by then.
void hide_tooltips() {
  // Hidden after they were built: the frame paints them nowhere, whoever opened them.
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (w->Flags & ImGuiWindowFlags_Tooltip) w->Hidden = true;
}

// A negative padding.x asks for the default: the style's frame padding, or none for a frameless
// button. Text of 40 by 14 with padding 8 by 4 gives 56 by 22, and a minimum width of 60 raises
// that to 60 by 22.
ImVec2 button_size(std::string_view text, const ButtonSpec& spec) {
  std::string_view shown = spec.id.empty() ? visible_part(text) : text;
  ImVec2 pad = spec.padding.x < 0 ? ImGui::GetStyle().FramePadding : spec.padding;
  if (spec.frameless && spec.padding.x < 0) pad = {0, 0};
  ImVec2 ts = text_size(shown, spec.text);
  return {std::max(ts.x + pad.x * 2, spec.min_size.x), std::max(ts.y + pad.y * 2, spec.min_size.y)};
}

bool button(std::string_view text, const ButtonSpec& spec) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  // With an id of its own the text is free of the label rule, so a "##" in it is shown.
  std::string_view shown = spec.id.empty() ? visible_part(text) : text;
  ImVec2 ts = text_size(shown, spec.text);
  ImVec2 size = button_size(text, spec);
  // The id comes from the whole text, hidden part included, so "Close##a" and "Close##b" look
  // alike but are separate buttons.
  const std::string_view id_text = spec.id.empty() ? text : spec.id;
  ImGuiID id = window->GetID(id_text.data(), id_text.data() + id_text.size());
  ImVec2 at = window->DC.CursorPos;
  ImRect bb(at, {at.x + size.x, at.y + size.y});
  ImGui::ItemSize(size);
  if (!ImGui::ItemAdd(bb, id)) return false;
  bool hovered = false, held = false;
  bool pressed = false;
  if (spec.enabled) {
    pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
  } else {
    ImGui::PushItemFlag(ImGuiItemFlags_Disabled, true);
    ImGui::PopItemFlag();
  }
  if (!spec.frameless && (!spec.frame_on_hover || hovered || held)) {
    // A fill from the spec replaces all three state colours, so such a button does not change its
    // fill when hovered or held.
    ImU32 fill = spec.fill ? spec.fill
                           : ImGui::GetColorU32(held ? ImGuiCol_ButtonActive
                                                     : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    window->DrawList->AddRectFilled(bb.Min, bb.Max, fill, spec.rounding);
    if (spec.outline) window->DrawList->AddRect(bb.Min, bb.Max, spec.outline, spec.rounding);
  }
  ImU32 colour = spec.text.colour ? spec.text.colour : ImGui::GetColorU32(ImGuiCol_Text);
  // Fades only the alpha, to 45 percent: 255 becomes 114, with the colour channels untouched.
  if (!spec.enabled) colour = (colour & ~IM_COL32_A_MASK) | (ImU32(((colour >> IM_COL32_A_SHIFT) & 0xFF) * 0.45f) << IM_COL32_A_SHIFT);
  ImFont* f = font_for(spec.text);
  ImVec2 pos{bb.Min.x + (size.x - ts.x) * 0.5f, bb.Min.y + (size.y - ts.y) * 0.5f};
  const std::string drawn = drawn_text(shown);
  window->DrawList->AddText(f, spec.text.points, pos, colour, drawn.data(), drawn.data() + drawn.size());
  log_drawn_text({std::string(shown), DrawnKind::button, spec.text.points, colour, {vec(bb.Min), vec(bb.Max)},
                  spec.enabled});
  return pressed && spec.enabled;
}

namespace {

// A row of a list or drop-down takes clicks across the whole width left to it; a
// choice among others on one line only on its own text.
bool selectable_with(std::string_view text, bool selected, bool enabled, const TextSpec& spec, bool whole_row) {
  // The toolkit wants a null-terminated string, which a view does not promise.
  std::string owned(text);
  ImGui::PushFont(font_for(spec));
  if (spec.colour) ImGui::PushStyleColor(ImGuiCol_Text, spec.colour);
  ImGuiSelectableFlags flags = enabled ? 0 : ImGuiSelectableFlags_Disabled;
  if (whole_row) flags |= ImGuiSelectableFlags_SpanAvailWidth;
  // Only the visible part is measured, while the full text goes to the toolkit, where the part
  // after "##" still counts towards the id.
  ImVec2 ts = text_size(visible_part(text), spec);
  bool clicked = ImGui::Selectable(owned.c_str(), selected, flags, ts);
  if (spec.colour) ImGui::PopStyleColor();
  ImGui::PopFont();
  log_drawn_text({std::string(visible_part(text)), DrawnKind::selectable, spec.points, spec.colour, last_item_rect(),
                  enabled, selected});
  return clicked && enabled;
}

}  // namespace

bool selectable(std::string_view text, bool selected, bool enabled, const TextSpec& spec) {
  return selectable_with(text, selected, enabled, spec, true);
}

bool choice_chip(std::string_view text, bool selected, bool enabled, const TextSpec& spec) {
  return selectable_with(text, selected, enabled, spec, false);
}

// Keeping id and text apart lets the text contain "##" or change between frames without affecting
// which row this is.
bool selectable_text(std::string_view id, std::string_view text, bool selected, bool enabled, const TextSpec& spec) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return false;
  // The toolkit's selectable under a hidden label; the text is painted where it puts its own.
  const std::string hidden = "##" + std::string(id);
  ImFont* f = font_for(spec);
  const ImVec2 ts = text_size(text, spec);
  // Taken before the selectable moves the cursor; the baseline offset lines the text up with other
  // items on the same line.
  const ImVec2 at{window->DC.CursorPos.x, window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset};
  ImGui::PushFont(f);
  const ImGuiSelectableFlags flags =
      ImGuiSelectableFlags_SpanAvailWidth | (enabled ? 0 : ImGuiSelectableFlags_Disabled);
  const bool clicked = ImGui::Selectable(hidden.c_str(), selected, flags, ts);
  ImGui::PopFont();
  if (ImGui::IsItemVisible()) {
    ImU32 colour = spec.colour ? spec.colour : ImGui::GetColorU32(ImGuiCol_Text);
    if (!enabled) colour = faded(colour, ImGui::GetStyle().DisabledAlpha);
    const std::string drawn = drawn_text(text);
    const ImRect bb(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ImVec4 clip(bb.Min.x, bb.Min.y, bb.Max.x, bb.Max.y);
    window->DrawList->AddText(f, spec.points, at, colour, drawn.data(), drawn.data() + drawn.size(), 0, &clip);
  }
  log_drawn_text({std::string(text), DrawnKind::selectable, spec.points, spec.colour, last_item_rect(), enabled,
                  selected});
  return clicked && enabled;
}

// As with the toolkit's own call, end the combo only when this returns true.
bool begin_combo(std::string_view id, std::string_view face) {
  ImGuiContext& g = *ImGui::GetCurrentContext();
  // Window, font and size are taken before BeginCombo: once the list is open the popup is the
  // current window, and the face would be painted into it.
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImFont* f = g.Font;
  const float size = g.FontSize;
  const float arrow = ImGui::GetFrameHeight();
  // The toolkit lays the face out but leaves it to us: its own drawing cuts at "##".
  g.ComboPreviewData.PreviewRect = ImRect();
  const std::string owned(id);
  const bool open = ImGui::BeginCombo(owned.c_str(), nullptr, ImGuiComboFlags_CustomPreview);
  const ImRect r = g.ComboPreviewData.PreviewRect;
  // The rectangle was emptied above, so it has a width only if this call laid the combo out; a
  // clipped one paints no face.
  if (r.GetWidth() > 0) {
    const std::string drawn = drawn_text(face);
    const ImVec2 pad = g.Style.FramePadding;
    const ImVec4 clip(r.Min.x + pad.x, r.Min.y, r.Max.x, r.Max.y);
    window->DrawList->AddText(f, size, {r.Min.x + pad.x, r.Min.y + pad.y}, ImGui::GetColorU32(ImGuiCol_Text),
                              drawn.data(), drawn.data() + drawn.size(), 0, &clip);
  }
  // Logged with the whole frame, arrow included, open or not.
  log_drawn_text({std::string(face), DrawnKind::field, 13, 0, {vec(r.Min), {r.Max.x + arrow, r.Max.y}}});
  return open;
}

bool checkbox(std::string_view text, bool& value, bool enabled) {
  std::string owned(text);
  if (!enabled) ImGui::BeginDisabled();
  bool changed = ImGui::Checkbox(owned.c_str(), &value);
  if (!enabled) ImGui::EndDisabled();
  // The toolkit has already written a click into value, so the log shows the state after it.
  log_drawn_text({std::string(visible_part(text)), DrawnKind::checkbox, 13, 0, last_item_rect(), enabled, value});
  return changed && enabled;
}

// Hashes every byte of the name on top of the current id, so "##" or "###" in a name has no
// special effect. The caller must pop the id again.
void push_name_id(std::string_view name) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  ImGui::PushOverrideID(ImHashData(name.data(), name.size(), window->IDStack.back()));
}

UiRect last_item_rect() {
  ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
  return {{a.x, a.y}, {b.x, b.y}};
}

// Call it right after the item, before another is submitted. Without a bound UI context it does
// nothing.
void mark_last_item(std::string_view name) {
  if (UiContext* ui = current_ui()) record_ui_mark(*ui, name, last_item_rect());
}

// Only builds the path; the caller must fill or stroke it, which also clears it. Radii come as top
// left, top right, bottom left, bottom right, but the outline runs clockwise, so the last two swap
// places below.
void path_rounded_rect(ImDrawList& dl, ImVec2 a, ImVec2 b, const CornerRadii& radii) {
  const float w = b.x - a.x, h = b.y - a.y;
  // No radius may pass half the shorter side, or neighbouring arcs would overlap: in a 40 by 20
  // box, 15 becomes 10.
  const float limit = std::max(0.0f, std::min(w, h) * 0.5f);
  auto r = [&](int i) { return std::clamp(radii[i], 0.0f, limit); };
  const float tl = r(0), tr = r(1), bl = r(2), br = r(3);
  constexpr float pi = 3.14159265358979f;
  auto corner = [&](ImVec2 c, float rad, float from, float to) {
    // With no radius the arc's centre is the corner itself, so a single point is enough.
    if (rad <= 0) dl.PathLineTo({c.x, c.y});
    else dl.PathArcTo(c, rad, from, to);
  };
  corner({a.x + tl, a.y + tl}, tl, pi, 1.5f * pi);
  corner({b.x - tr, a.y + tr}, tr, 1.5f * pi, 2.0f * pi);
  corner({b.x - br, b.y - br}, br, 0.0f, 0.5f * pi);
  corner({a.x + bl, b.y - bl}, bl, 0.5f * pi, pi);
}

void fill_rounded_rect(ImDrawList& dl, ImVec2 a, ImVec2 b, const CornerRadii& radii, ImU32 colour) {
  if (!(colour & IM_COL32_A_MASK)) return;
  path_rounded_rect(dl, a, b, radii);
  dl.PathFillConvex(colour);
}

void stroke_rounded_rect(ImDrawList& dl, ImVec2 a, ImVec2 b, const CornerRadii& radii, ImU32 colour, float t) {
  if (!(colour & IM_COL32_A_MASK) || t <= 0) return;
  // The path is moved in by half the thickness so that the stroke's outer edge lies on the
  // rectangle. The radii shrink by as much: thickness 2 turns radius 6 into 5.
  const float h = t * 0.5f;
  CornerRadii inner{};
  for (int i = 0; i < 4; ++i) inner[i] = std::max(0.0f, radii[i] - h);
  path_rounded_rect(dl, {a.x + h, a.y + h}, {b.x - h, b.y - h}, inner);
  dl.PathStroke(colour, ImDrawFlags_Closed, t);
}

void draw_shadow(ImDrawList& dl, ImVec2 a, ImVec2 b, const CornerRadii& radii, const Shadow& s) {
  const float alpha = static_cast<float>((s.colour >> IM_COL32_A_SHIFT) & 0xFF);
  if (alpha <= 0) return;
  ImVec2 a0{a.x + s.offset.x - s.spread, a.y + s.offset.y - s.spread};
  ImVec2 b0{b.x + s.offset.x + s.spread, b.y + s.offset.y + s.spread};
  // Layers from the outermost (faintest) inwards; together they reach the colour's alpha.
  const int layers = std::max(1, static_cast<int>(std::ceil(s.blur / 2.0f)));
  const float per_layer = alpha / static_cast<float>(layers);
  for (int i = layers; i >= 1; --i) {
    float grow = s.blur * 0.5f * static_cast<float>(i) / static_cast<float>(layers);
    CornerRadii r{};
    for (int k = 0; k < 4; ++k) r[k] = radii[k] + grow;
    // At least 1, since a share such as 0.4 would be cut to 0 and the layer would vanish.
    ImU32 c = (s.colour & ~IM_COL32_A_MASK) | (ImU32(std::clamp(per_layer, 1.0f, 255.0f)) << IM_COL32_A_SHIFT);
    fill_rounded_rect(dl, {a0.x - grow, a0.y - grow}, {b0.x + grow, b0.y + grow}, r, c);
  }
}

namespace {

// What end_frame_box needs from its begin. The style is held by value; the list and the splitter
// are borrowed.
struct OpenFrame {
  FrameStyle style;
  ImVec2 origin;
  ImDrawList* list;
  ImDrawListSplitter* splitter;
};
// Its size is the current nesting depth, and it is empty again once every box is closed.
std::vector<OpenFrame>& open_frames() {
  static std::vector<OpenFrame> frames;
  return frames;
}
// One splitter per nesting depth: a draw list's own splitter cannot be nested, and a
// frame may hold another (a code card inside a chat bubble).
ImDrawListSplitter* splitter_at(std::size_t depth) {
  // Held through pointers so that growing the vector does not move a splitter an open frame points
  // to. They are kept and reused by later frames.
  static std::vector<std::unique_ptr<ImDrawListSplitter>> splitters;
  while (splitters.size() <= depth) splitters.push_back(std::make_unique<ImDrawListSplitter>());
  return splitters[depth].get();
}

}  // namespace

// The box's size is known only once its content is laid out, yet its background must lie beneath.
// So the content goes to channel 1, and channel 0 is left for end_frame_box to fill.
void begin_frame_box(const FrameStyle& style) {
  ImDrawList* dl = ImGui::GetWindowDrawList();
  ImVec2 origin = ImGui::GetCursorScreenPos();
  // The depth is read before the push, so the outermost box gets splitter 0.
  ImDrawListSplitter* splitter = splitter_at(open_frames().size());
  open_frames().push_back({style, origin, dl, splitter});
  splitter->Split(dl, 2);
  splitter->SetCurrentChannel(dl, 1);
  // The outer group becomes the box as one item; the inner one, opened after the margin, measures
  // the content alone.
  ImGui::BeginGroup();
  ImGui::SetCursorScreenPos({origin.x + style.margin[0], origin.y + style.margin[2]});
  ImGui::BeginGroup();
}

// Needs an open box, as the stack is not checked for being empty. Returns the whole frame, margins
// included.
UiRect end_frame_box() {
  ImGui::EndGroup();
  ImVec2 content_max = ImGui::GetItemRectMax();
  OpenFrame f = open_frames().back();
  open_frames().pop_back();
  ImVec2 a = f.origin;
  // Margins are ordered left, right, top, bottom. Content ending at (200, 80) with right margin 8
  // and bottom margin 4 puts the corner at (208, 84).
  ImVec2 b{content_max.x + f.style.margin[1], content_max.y + f.style.margin[3]};
  // The group's own size covers only the content; make it cover the frame.
  ImGui::SetCursorScreenPos(a);
  ImGui::Dummy({b.x - a.x, b.y - a.y});
  ImGui::EndGroup();
  // Shadow, fill and outline are painted in that order into channel 0, which the merge puts before
  // the content's channel.
  f.splitter->SetCurrentChannel(f.list, 0);
  if (f.style.shadow) draw_shadow(*f.list, a, b, f.style.radii, *f.style.shadow);
  fill_rounded_rect(*f.list, a, b, f.style.radii, f.style.fill);
  stroke_rounded_rect(*f.list, a, b, f.style.radii, f.style.outline, f.style.outline_width);
  f.splitter->Merge(f.list);
  UiRect rect{{a.x, a.y}, {b.x, b.y}};
  // Logged at the end, so a frame's entry comes after those of its content.
  log_drawn_text({"", DrawnKind::frame, 0, f.style.fill, rect});
  return rect;
}

// The toolkit adds its item spacing after the dummy, so that is taken off first: 10 points with
// spacing 4 makes a dummy of 6. A request below the spacing still moves by the spacing.
void vspace(float points) { ImGui::Dummy({0, std::max(points - ImGui::GetStyle().ItemSpacing.y, 0.0f)}); }
// The gap replaces the style's spacing instead of adding to it; a negative value falls back to the
// style's.
void hgap(float points) { ImGui::SameLine(0, points); }
void same_line() { ImGui::SameLine(); }

}  // namespace zub::editor::ui
