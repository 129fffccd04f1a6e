#include "zub/editor/ui/code_views.hpp"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>
#include <optional>

#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/context.hpp"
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
    at += field_character_length(text, at);
    ++characters;
    if (c == '\n' && at < text.size()) {
      out.starts.push_back(at);
      out.characters.push_back(characters);
    }
  }
  return out;
}

void splice_code_lines(CodeLines& lines, std::string_view text, std::size_t at, std::size_t removed,
                       std::size_t inserted) {
  auto& starts = lines.starts;
  auto& characters = lines.characters;
  // The line the edit starts in keeps its start (the byte before it was not touched);
  // the first line starting past the removed bytes keeps its line feed and moves.
  const std::size_t first = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
  const std::size_t next = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at + removed) - starts.begin());
  const std::size_t stop = next < starts.size() ? starts[next] - removed + inserted : text.size();
  std::vector<std::size_t> new_starts, new_characters;
  std::size_t count = characters[first];
  for (std::size_t i = starts[first]; i < stop;) {
    const char c = text[i];
    i += field_character_length(text, i);
    ++count;
    if (c == '\n' && i < text.size() && i < stop) {
      new_starts.push_back(i);
      new_characters.push_back(count);
    }
  }
  if (next < starts.size()) {
    // `count` is now the characters before the moved line.
    new_starts.push_back(stop);
    new_characters.push_back(count);
    const std::ptrdiff_t bytes = static_cast<std::ptrdiff_t>(inserted) - static_cast<std::ptrdiff_t>(removed);
    const std::ptrdiff_t chars = static_cast<std::ptrdiff_t>(count) - static_cast<std::ptrdiff_t>(characters[next]);
    for (std::size_t i = next + 1; i < starts.size(); ++i) {
      starts[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(starts[i]) + bytes);
      characters[i] = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(characters[i]) + chars);
    }
  }
  const std::size_t end = std::min(next + 1, starts.size());
  starts.erase(starts.begin() + static_cast<std::ptrdiff_t>(first + 1), starts.begin() + static_cast<std::ptrdiff_t>(end));
  characters.erase(characters.begin() + static_cast<std::ptrdiff_t>(first + 1),
                   characters.begin() + static_cast<std::ptrdiff_t>(end));
  starts.insert(starts.begin() + static_cast<std::ptrdiff_t>(first + 1), new_starts.begin(), new_starts.end());
  characters.insert(characters.begin() + static_cast<std::ptrdiff_t>(first + 1), new_characters.begin(),
                    new_characters.end());
}

std::string_view CodeLines::line(std::string_view text, std::size_t index) const {
  const std::size_t begin = std::min(starts[index], text.size());
  std::size_t end = index + 1 < starts.size() ? starts[index + 1] : text.size();
  end = std::clamp(end, begin, text.size());
  std::string_view part = text.substr(begin, end - begin);
  if (!part.empty() && part.back() == '\n') part.remove_suffix(1);
  return part;
}

std::size_t CodeLines::line_of(std::size_t byte) const {
  return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), byte) - starts.begin()) - 1;
}

std::size_t CodeLines::end_of(std::size_t index, std::size_t text_size) const {
  return index + 1 < starts.size() ? starts[index + 1] : text_size;
}

namespace {

// One edit of the whole text, as the code field's undo keeps it.
struct CodeEdit {
  std::size_t at = 0;
  std::string removed, inserted;
  std::size_t caret_before = 0, caret_after = 0;
};

// What the focused field gives the toolkit: whole lines of the text around the caret.
// The toolkit converts and counts its whole text every frame it holds the focus, so
// it holds only these, and the window moves as the caret nears its edges.
struct CodeWindow {
  bool open = false;
  std::uint64_t generation = 0;  // the document's when the window last matched it
  std::size_t first = 0, end = 0;  // its lines
  std::size_t begin = 0;           // the byte its first line starts at
  DocumentText text;               // its bytes, as the toolkit holds them
  // A selection's end outside the window, and the toolkit's end standing in for it.
  std::optional<std::size_t> anchor;
  int anchor_edge = 0;
  bool select_all = false;  // a double-click selected the window: the whole text next frame
  bool parked = false;      // its rows are out of view, so the toolkit's field stands in view
};

// The line indexes of the code fields shown lately, a few at most, each known by the
// generation of the text it was made from.
struct KeptLines {
  ImGuiContext* context = nullptr;
  ImGuiID id = 0;
  std::optional<std::uint64_t> generation;
  int used = 0;  // frame
  float widest = -1;  // measured when an editable field first needs it
  CodeLines lines;
  CodeWindow window;
  // Undo over the whole text, whichever window an edit was made in; valid while the
  // text keeps the generation the last step left it with.
  std::vector<CodeEdit> undo, redo;
  std::uint64_t history_generation = 0;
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

// Paints the lines [from, to) of the text that fall between the clip's top and bottom,
// each at its row from `origin`.
void paint_lines(ImDrawList& dl, ImVec2 origin, std::string_view text, const CodeLines& lines, float pitch,
                 const CodePainter& paint, std::size_t from, std::size_t to) {
  const float top = dl.GetClipRectMin().y, bottom = dl.GetClipRectMax().y;
  std::size_t first = top > origin.y ? static_cast<std::size_t>((top - origin.y) / pitch) : 0;
  first = std::max(first, from);
  ImFont* mono = font(FontFamily::monospace, 13);
  const ImU32 plain = ImGui::GetColorU32(ImGuiCol_Text);
  for (std::size_t i = first; i < std::min(to, lines.count()); ++i) {
    const float y = origin.y + static_cast<float>(i) * pitch;
    if (y > bottom) break;
    const std::string_view line = lines.line(text, i);
    if (paint) paint(dl, {origin.x, y}, line);
    else if (!line.empty()) dl.AddText(mono, 13, {origin.x, y}, plain, line.data(), line.data() + line.size());
  }
}

float text_width(std::string_view text) {
  if (text.empty()) return 0;  // the toolkit reads an end of null as "to the NUL"
  ImFont* mono = font(FontFamily::monospace, 13);
  return mono->CalcTextSizeA(ImGui::GetFontSize(), 1e9f, 0, text.data(), text.data() + text.size()).x;
}

// Characters (as the fields count them) of a text, and the byte of one.
std::size_t characters_in(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = 0; at < text.size(); at += field_character_length(text, at)) ++n;
  return n;
}
std::size_t byte_of_character(std::string_view text, std::size_t index) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < index && at < text.size(); ++i) at += field_character_length(text, at);
  return std::min(at, text.size());
}

// The whole text's byte of the window's character, and back.
std::size_t window_byte(const KeptLines& k, std::string_view text, int character) {
  const CodeLines& lines = k.lines;
  const std::size_t c = lines.characters[k.window.first] + static_cast<std::size_t>(std::max(character, 0));
  const std::size_t line = static_cast<std::size_t>(
      std::upper_bound(lines.characters.begin(), lines.characters.end(), c) - lines.characters.begin() - 1);
  const std::size_t begin = lines.starts[line];
  return begin + byte_of_character(text.substr(begin, lines.end_of(line, text.size()) - begin), c - lines.characters[line]);
}
int window_character(const KeptLines& k, std::string_view text, std::size_t byte) {
  const std::size_t begin = k.window.begin, end = begin + k.window.text.size();
  byte = std::clamp(byte, begin, end);
  const std::size_t line = k.lines.line_of(byte);
  const std::size_t c = k.lines.characters[line] - k.lines.characters[k.window.first] +
                        characters_in(text.substr(k.lines.starts[line], byte - k.lines.starts[line]));
  return static_cast<int>(c);
}

// Takes the lines around `centre` into the window.
void take_window(KeptLines& k, const DocumentText& document, std::size_t centre) {
  constexpr std::size_t half = 1500;
  const std::size_t count = k.lines.count();
  centre = std::min(centre, count - 1);
  k.window.first = centre > half ? centre - half : 0;
  k.window.end = std::min(count, centre + half + 1);
  k.window.begin = k.lines.starts[k.window.first];
  const std::size_t end = k.lines.end_of(k.window.end - 1, document.size());
  k.window.text = document.str().substr(k.window.begin, end - k.window.begin);
  k.window.generation = document.generation();
}

// Whether the caret's line has come near an edge of the window that is not the text's,
// or edits made the window much longer or cut its last line.
bool window_needs_moving(const KeptLines& k, const DocumentText& document, std::size_t caret) {
  constexpr std::size_t margin = 500, longest = 4000;
  const CodeWindow& w = k.window;
  const std::size_t line = k.lines.line_of(caret);
  const std::size_t end = w.begin + w.text.size();
  const bool whole_lines = end == document.size() || (w.end < k.lines.count() && k.lines.starts[w.end] == end);
  return !whole_lines || (w.first > 0 && line < w.first + margin) ||
         (w.end < k.lines.count() && line + margin >= w.end) || w.end - w.first > longest;
}

// Gives the toolkit the window around the caret, with the selection's end in it or at
// its edge.
void move_window(KeptLines& k, ImGuiID id, const DocumentText& document, std::size_t caret,
                 std::optional<std::size_t> anchor) {
  take_window(k, document, k.lines.line_of(caret));
  CodeWindow& w = k.window;
  const int cursor = window_character(k, document, caret);
  int start = cursor;
  w.anchor.reset();
  if (anchor && *anchor != caret) {
    start = window_character(k, document, *anchor);
    if (*anchor < w.begin || *anchor > w.begin + w.text.size()) {
      w.anchor = anchor;
      w.anchor_edge = start;
    }
  }
  replace_focused_text(id, w.text, {cursor, start, cursor});
}

// Writes one edit into the text and its line index.
void apply_edit(KeptLines& k, DocumentText& document, std::size_t at, std::size_t removed, std::string_view inserted) {
  document.change([&](std::string& s) {
    s.replace(at, removed, inserted);
    return true;
  });
  splice_code_lines(k.lines, document, at, removed, inserted.size());
  k.generation = document.generation();
  k.history_generation = document.generation();
  if (k.widest >= 0) {
    const std::size_t from = k.lines.line_of(at), to = k.lines.line_of(at + inserted.size());
    const std::size_t begin = k.lines.starts[from], end = k.lines.end_of(to, document.size());
    k.widest = std::max(k.widest, text_width(document.str().substr(begin, end - begin)));
  }
}

// An edit the user made: written, and kept for undo (typing and deleting runs as one step).
void record_edit(KeptLines& k, DocumentText& document, CodeEdit edit) {
  apply_edit(k, document, edit.at, edit.removed.size(), edit.inserted);
  k.redo.clear();
  if (!k.undo.empty()) {
    CodeEdit& last = k.undo.back();
    constexpr std::size_t run = 4096;
    const bool typing = last.removed.empty() && edit.removed.empty() && edit.at == last.at + last.inserted.size() &&
                        edit.inserted.find('\n') == std::string::npos && last.inserted.size() < run;
    const bool deleting = last.inserted.empty() && edit.inserted.empty() && edit.at + edit.removed.size() == last.at &&
                          last.removed.size() < run;
    if (typing) {
      last.inserted += edit.inserted;
      last.caret_after = edit.caret_after;
      return;
    }
    if (deleting) {
      last.removed.insert(0, edit.removed);
      last.at = edit.at;
      last.caret_after = edit.caret_after;
      return;
    }
  }
  constexpr std::size_t most_steps = 1000;
  if (k.undo.size() == most_steps) k.undo.erase(k.undo.begin());
  k.undo.push_back(std::move(edit));
}

bool shortcut_held() {
  const ImGuiIO& io = ImGui::GetIO();
  return (io.ConfigMacOSXBehaviors ? io.KeySuper && !io.KeyCtrl : io.KeyCtrl && !io.KeySuper) && !io.KeyAlt;
}
bool key_pressed(ImGuiKey key) {
  const int index = ImGui::GetIO().KeyMap[key];
  return index >= 0 && ImGui::IsKeyPressed(index);
}
// Takes a key from the toolkit for this frame: the field acts on it for the whole text.
bool take_key(ImGuiKey key, const char* name) {
  if (!key_pressed(key)) return false;
  if (UiContext* ui = current_ui()) ui->input.mask_key(name);
  else ImGui::GetIO().KeysDownDuration[ImGui::GetIO().KeyMap[key]] = -1.0f;
  return true;
}

// The whole text's caret and selection of the focused field.
struct WholeCaret {
  std::size_t caret = 0;
  std::optional<std::size_t> anchor;  // none without a selection
  std::size_t low() const { return anchor ? std::min(*anchor, caret) : caret; }
  std::size_t high() const { return anchor ? std::max(*anchor, caret) : caret; }
};

WholeCaret whole_caret(const KeptLines& k, std::string_view text, const FieldCaret& c) {
  WholeCaret out{window_byte(k, text, c.cursor)};
  if (c.select_start == c.select_end) return out;
  const int anchor = c.cursor == c.select_end ? c.select_start : c.select_end;
  if (k.window.anchor && anchor == k.window.anchor_edge) out.anchor = k.window.anchor;
  else out.anchor = window_byte(k, text, anchor);
  return out;
}

// What the field does for the whole text before the toolkit acts on the window: undo,
// select all, the text's ends, and a selection that runs past the window. True when
// it moved the caret or changed the text, so the window is taken again.
bool whole_text_keys(KeptLines& k, DocumentText& document, WholeCaret& at, bool editable) {
  const ImGuiIO& io = ImGui::GetIO();
  const bool shortcut = shortcut_held();
  if (editable && shortcut) {
    const bool undo = !io.KeyShift && take_key(ImGuiKey_Z, "Z");
    const bool redo = !undo && ((!io.KeyShift && take_key(ImGuiKey_Y, "Y")) || (io.KeyShift && take_key(ImGuiKey_Z, "Z")));
    std::vector<CodeEdit>& from = undo ? k.undo : k.redo;
    if ((undo || redo) && !from.empty()) {
      CodeEdit step = std::move(from.back());
      from.pop_back();
      const std::string_view put = undo ? step.removed : step.inserted;
      const std::size_t taken = undo ? step.inserted.size() : step.removed.size();
      apply_edit(k, document, step.at, taken, put);
      at = {undo ? step.caret_before : step.caret_after};
      (undo ? k.redo : k.undo).push_back(std::move(step));
      return true;
    }
    if (undo || redo) return false;
  }
  if (shortcut && !io.KeyShift && take_key(ImGuiKey_A, "A")) {
    at = {document.size(), document.size() == 0 ? std::nullopt : std::optional<std::size_t>(0)};
    return true;
  }
  if (shortcut) {
    const bool home = take_key(ImGuiKey_Home, "Home");
    if (home || take_key(ImGuiKey_End, "End")) {
      const std::size_t to = home ? 0 : document.size();
      std::optional<std::size_t> anchor = io.KeyShift ? std::optional<std::size_t>(at.anchor.value_or(at.caret)) : std::nullopt;
      if (anchor == to) anchor.reset();
      at = {to, anchor};
      return true;
    }
  }
  if (!k.window.anchor || !at.anchor) return false;
  // The selection runs past the window: the field copies, cuts and replaces all of it.
  const std::size_t low = at.low(), high = at.high();
  const std::string_view selected = std::string_view(document.str()).substr(low, high - low);
  const bool cut = editable && ((shortcut && !io.KeyShift && take_key(ImGuiKey_X, "X")) ||
                                (io.KeyShift && !shortcut && take_key(ImGuiKey_Delete, "Delete")));
  if (cut || (shortcut && !io.KeyShift && take_key(ImGuiKey_C, "C"))) ImGui::SetClipboardText(std::string(selected).c_str());
  if (!editable) return false;
  const UiContext* ui = current_ui();
  const bool typed = io.InputQueueCharacters.Size > 0 || (ui && !ui->field_stand_ins.typed.empty());
  const bool erased = !cut && (take_key(ImGuiKey_Backspace, "Backspace") || take_key(ImGuiKey_Delete, "Delete"));
  const bool replaced = typed || key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter) ||
                        key_pressed(ImGuiKey_Tab) || (shortcut && key_pressed(ImGuiKey_V));
  if (!cut && !erased && !replaced) return false;
  record_edit(k, document, {low, std::string(selected), {}, at.caret, low});
  at = {low};
  return true;
}

// Paints over the field: the lines the window does not hold into the area's own window,
// those it holds into the field's (over its selection), then the caret, which the
// toolkit drew in the (transparent) text colour, and a selection's part past the window.
void paint_code(ImGuiID id, const ImRect& bb, std::string_view text, const KeptLines& k,
                const std::optional<WholeCaret>& at, const CodePainter& paint) {
  ImGuiWindow* parent = ImGui::GetCurrentWindow();
  ImGuiWindow* field = parent->DC.ChildWindows.empty() ? nullptr : parent->DC.ChildWindows.back();
  if (!field || field->ChildId != id || !field->Active) return;
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 origin{field->Pos.x + pad.x - field->Scroll.x, bb.Min.y + pad.y};
  const float pitch = ImGui::GetTextLineHeight();
  const CodeLines& lines = k.lines;
  std::size_t from = 0, to = lines.count();
  if (k.window.open) {
    from = k.window.first;
    to = k.window.end;
    ImDrawList& dl = *parent->DrawList;
    dl.PushClipRect(bb.Min, bb.Max, true);
    if (at && at->anchor && (k.window.anchor || k.window.parked)) {
      // The toolkit shows the selection within the window; the rest is shown here.
      const ImU32 colour = ImGui::GetColorU32(ImGuiCol_TextSelectedBg);
      const float top = dl.GetClipRectMin().y, bottom = dl.GetClipRectMax().y;
      std::size_t row = top > origin.y ? static_cast<std::size_t>((top - origin.y) / pitch) : 0;
      for (; row < lines.count(); ++row) {
        const float y = origin.y + static_cast<float>(row) * pitch;
        if (y > bottom) break;
        if (row >= from && row < to && !k.window.parked) continue;
        const std::size_t begin = lines.starts[row], end = lines.end_of(row, text.size());
        const std::size_t low = std::max(at->low(), begin), high = std::min(at->high(), end);
        if (low >= high && !(low == begin && at->low() < begin && at->high() > begin)) continue;
        const float x0 = origin.x + text_width(text.substr(begin, low - begin));
        float x1 = origin.x + text_width(text.substr(begin, high - begin));
        if (high == end && end > begin && text[end - 1] == '\n') x1 += text_width(" ");
        dl.AddRectFilled({x0, y}, {x1, y + pitch}, colour);
      }
    }
    paint_lines(dl, origin, text, lines, pitch, paint, 0, from);
    paint_lines(dl, origin, text, lines, pitch, paint, to, lines.count());
    dl.PopClipRect();
  }
  ImDrawList& dl = *field->DrawList;
  dl.PushClipRect(field->InnerClipRect.Min, field->InnerClipRect.Max, true);
  paint_lines(dl, origin, text, lines, pitch, paint, from, to);
  if (at) {
    std::size_t row = lines.line_of(at->caret);
    std::string_view before = text.substr(lines.starts[row], at->caret - lines.starts[row]);
    // Past the text's last line feed: the empty row under it.
    if (!before.empty() && before.back() == '\n') {
      before = {};
      ++row;
    }
    const float size = ImGui::GetFontSize();
    const float x = origin.x + text_width(before);
    const float y = origin.y + static_cast<float>(row) * pitch;
    dl.AddLine({x, y + 0.5f}, {x, y + size - 1.5f}, ImGui::GetColorU32(ImGuiCol_Text));
  }
  dl.PopClipRect();
}

// Whether the toolkit's field holds text this frame. It walks its whole text every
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

// The line under the pointer when a button went down over the area this frame.
std::optional<std::size_t> clicked_line(const ImRect& bb, float pitch, std::size_t count) {
  const ImGuiIO& io = ImGui::GetIO();
  if (!(io.MouseClicked[0] || io.MouseClicked[1]) || !ImGui::IsMouseHoveringRect(bb.Min, bb.Max)) return std::nullopt;
  const float y = io.MousePos.y - bb.Min.y - ImGui::GetStyle().FramePadding.y;
  return std::min(count - 1, static_cast<std::size_t>(std::max(y, 0.0f) / pitch));
}

// The focused field over its window of the text: the whole text's keys first, the
// window moved when it must, then the toolkit, whose edit of the window is written
// into the text. True when the text changed.
bool windowed_field(ImGuiID id, KeptLines& k, DocumentText& document, bool editable, const ImRect& bb,
                    std::optional<WholeCaret>& at) {
  CodeWindow& w = k.window;
  const float pitch = ImGui::GetTextLineHeight();
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  bool follow = false;  // the caret moved for the whole text: the view follows it
  if (k.history_generation != document.generation()) {
    k.undo.clear();
    k.redo.clear();
    k.history_generation = document.generation();
  }
  const std::uint64_t generation_before = document.generation();
  std::optional<FieldCaret> toolkit = focused_field_caret(id);
  if (!toolkit) w.open = false;
  const std::optional<std::size_t> clicked = clicked_line(bb, pitch, k.lines.count());
  if (w.open) {
    WholeCaret now;
    if (w.generation != document.generation()) {
      // Another text, or this one written elsewhere: the caret stays on its line.
      const std::size_t byte = std::min(w.begin + byte_of_character(w.text.str(), static_cast<std::size_t>(toolkit->cursor)), document.size());
      now = {k.lines.starts[k.lines.line_of(byte)]};
      w.anchor.reset();
      move_window(k, id, document, now.caret, std::nullopt);
    } else {
      now = whole_caret(k, document, *toolkit);
      if (std::exchange(w.select_all, false)) now = {document.size(), std::size_t{0}};
      follow = whole_text_keys(k, document, now, editable);
      bool move = follow || window_needs_moving(k, document, now.caret);
      if (clicked && (*clicked < w.first || *clicked >= w.end)) {
        now = {k.lines.starts[*clicked]};
        move = true;
      }
      if (move) move_window(k, id, document, now.caret, now.anchor);
    }
  } else {
    // Taking the focus: the window around the click, else around the top of the view.
    std::size_t line = 0;
    if (clicked) line = *clicked;
    else if (const float top = ImGui::GetCurrentWindow()->ClipRect.Min.y - bb.Min.y - pad.y; top > 0)
      line = std::min(k.lines.count() - 1, static_cast<std::size_t>(top / pitch));
    w.anchor.reset();
    w.select_all = false;
    // A toolkit that holds the focus already holds some other text: it is given this one.
    if (toolkit) move_window(k, id, document, k.lines.starts[line], std::nullopt);
    else take_window(k, document, line);
    w.open = toolkit.has_value();
  }
  const std::size_t caret_before = toolkit && w.open ? window_byte(k, document, toolkit->cursor) : w.begin;

  // The field over the window's rows, its frame drawn over the whole area. A field
  // wholly out of view takes no input, so one whose rows are out of view stands at the
  // view's top instead, unseen (its text and caret are transparent, its selection is
  // made so and painted here); a click in view moves the window to the click first.
  ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, ImGui::GetStyle().FrameRounding);
  const ImVec2 field_size{bb.GetWidth(), static_cast<float>(w.end - w.first + 1) * pitch + pad.y * 2};
  const ImRect view = ImGui::GetCurrentWindow()->ClipRect;
  float top = bb.Min.y + static_cast<float>(w.first) * pitch;
  w.parked = top + field_size.y <= view.Min.y || top >= view.Max.y;
  if (w.parked) top = view.Min.y;
  const ImGuiIO& io = ImGui::GetIO();
  const UiContext* ui = current_ui();
  const bool input = io.InputQueueCharacters.Size > 0 || (ui && !ui->field_stand_ins.typed.empty()) ||
                     std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), [](bool down) { return down; });
  follow |= w.parked && input && !io.KeyCtrl && !io.KeySuper;
  ImGui::SetCursorScreenPos({bb.Min.x, top});
  ImGui::PushStyleColor(ImGuiCol_FrameBg, IM_COL32(0, 0, 0, 0));
  if (w.parked) ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, IM_COL32(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const std::size_t old_size = w.text.size();
  const bool typed = text_input_multiline(
      "##script_code", w.text, field_size,
      ImGuiInputTextFlags_NoUndoRedo | (editable ? ImGuiInputTextFlags_AllowTabInput : ImGuiInputTextFlags_ReadOnly));
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(w.parked ? 2 : 1);
  toolkit = focused_field_caret(id);
  const bool opened = !w.open && toolkit;
  w.open = toolkit.has_value();
  if (!w.open) {
    w.text = DocumentText();
    return document.generation() != generation_before;
  }
  if (typed && editable) {
    // The window's edit, as the bytes that differ from what it held.
    const std::string_view before = std::string_view(document.str()).substr(w.begin, old_size);
    const std::string_view after = w.text.str();
    std::size_t prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix]) ++prefix;
    std::size_t suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
      ++suffix;
    // Never split a character: the differing bytes start and end on the field's characters.
    auto inside = [](std::string_view s, std::size_t at) {
      return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0u) == 0x80u;
    };
    while (prefix > 0 && (inside(after, prefix) || inside(before, prefix))) --prefix;
    while (suffix > 0 && (inside(after, after.size() - suffix) || inside(before, before.size() - suffix))) --suffix;
    CodeEdit edit{w.begin + prefix, std::string(before.substr(prefix, before.size() - prefix - suffix)),
                  std::string(after.substr(prefix, after.size() - prefix - suffix)), caret_before, 0};
    edit.caret_after = edit.at + edit.inserted.size();
    if (!edit.removed.empty() || !edit.inserted.empty()) {
      record_edit(k, document, std::move(edit));
      w.generation = document.generation();
      const std::size_t end = w.begin + w.text.size();
      w.end = static_cast<std::size_t>(std::lower_bound(k.lines.starts.begin(), k.lines.starts.end(), end) -
                                       k.lines.starts.begin());
      w.anchor.reset();
    }
  }
  if (opened) w.generation = document.generation();
  if (w.generation == document.generation()) {
    at = whole_caret(k, document, *toolkit);
    // A double-click selects what the toolkit holds: here the whole text.
    const ImGuiIO& io = ImGui::GetIO();
    if (io.MouseDoubleClicked[0] && !io.ConfigMacOSXBehaviors && toolkit->select_start == 0 &&
        toolkit->select_end == static_cast<int>(characters_in(w.text.str())) &&
        (w.begin > 0 || w.text.size() < document.size()))
      w.select_all = true;
    if (w.anchor && !(at->anchor && at->anchor == w.anchor)) w.anchor.reset();
    if (follow) {
      // The caret's row into view, from the next frame.
      const float y = bb.Min.y + pad.y + static_cast<float>(k.lines.line_of(at->caret)) * pitch;
      if (y < view.Min.y || y + pitch > view.Max.y)
        ImGui::SetScrollFromPosY(y - ImGui::GetCurrentWindow()->Pos.y, 0.5f);
    }
  }
  return document.generation() != generation_before;
}

bool code_area(ImGuiID id, KeptLines& kept, DocumentText& document, bool editable, const CodePainter& paint) {
  ImFont* mono = font(FontFamily::monospace, 13);
  ImGui::PushFont(mono);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const float line_height = ImGui::GetTextLineHeight();
  float width = std::max(ImGui::GetContentRegionAvail().x, 520.0f);
  float rows = static_cast<float>(kept.lines.count());
  if (editable) {
    // Measured once per text; an edit widens it by the lines it wrote.
    if (kept.widest < 0) kept.widest = text_width(document.str());
    width = std::max(width, kept.widest + mono->GetCharAdvance('M') * 4 + pad.x * 2);
    rows += 1;
  }
  const ImVec2 size{width, rows * line_height + pad.y * 2};
  const ImVec2 at = ImGui::GetCursorScreenPos();
  const ImRect bb(at, {at.x + size.x, at.y + size.y});
  bool changed = false;
  std::optional<WholeCaret> caret;
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
  if (field_holds_text(id, bb)) {
    // The area's size is taken first; the field stands on the window's rows within it.
    ImGui::BeginGroup();
    ImGui::Dummy(size);
    changed = windowed_field(id, kept, document, editable, bb, caret);
    ImGui::EndGroup();
  } else {
    kept.window.open = false;
    kept.window.text = DocumentText();
    std::string none;
    text_input_multiline("##script_code", none, size, ImGuiInputTextFlags_ReadOnly);
  }
  ImGui::PopStyleColor();
  const std::string& text = document.str();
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
  paint_code(id, bb, text, kept, caret, paint);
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
