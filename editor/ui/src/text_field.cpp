#include "zub/editor/ui/text_field.hpp"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

#include "zub/core/text.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::ui {
namespace {

// Stand-ins come from the end of the private-use block; its start holds the icons the
// fonts draw for characters above U+FFFF, which stand in for themselves.
constexpr char32_t private_use_first = 0xE000;
constexpr char32_t stand_in_first = 0xE800;
constexpr char32_t private_use_last = 0xF8FF;
constexpr std::size_t private_use_count = private_use_last - private_use_first + 1;

// One piece of a text: a character the toolkit holds as it is, or one it cannot hold:
// a character above U+FFFF (all four bytes), a NUL or a single byte that is no UTF-8
// (an overlong form, a surrogate, a cut sequence).
struct Piece {
  std::size_t length = 1;
  bool held = false;
  char32_t code = 0;  // held characters and those above U+FFFF
};

bool continuation(unsigned c) { return (c & 0xC0u) == 0x80u; }

Piece piece_at(std::string_view s, std::size_t at) {
  auto byte = [&](std::size_t i) { return at + i < s.size() ? static_cast<unsigned char>(s[at + i]) : 0u; };
  const unsigned b0 = byte(0), b1 = byte(1), b2 = byte(2), b3 = byte(3);
  if (b0 == 0) return {1, false, 0};
  if (b0 < 0x80) return {1, true, b0};
  if (b0 >= 0xC2 && b0 <= 0xDF && continuation(b1)) return {2, true, (b0 & 0x1Fu) << 6 | (b1 & 0x3Fu)};
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    const unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    if (b1 >= lo && b1 <= hi && continuation(b2))
      return {3, true, (b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (b2 & 0x3Fu)};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    const unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 >= lo && b1 <= hi && continuation(b2) && continuation(b3))
      return {4, false, (b0 & 0x07u) << 18 | (b1 & 0x3Fu) << 12 | (b2 & 0x3Fu) << 6 | (b3 & 0x3Fu)};
  }
  return {1, false, 0};
}

bool private_use(char32_t c) { return c >= private_use_first && c <= private_use_last; }

// The stand-in of the piece's bytes: the one it has, its icon when the fonts draw one
// and the text does not hold that character itself, else the next free one. None when
// every stand-in is taken.
std::optional<char32_t> stand_in_for(FieldStandIns& ins, std::string_view bytes, char32_t code) {
  const std::string key(bytes);
  if (auto it = ins.of_bytes.find(key); it != ins.of_bytes.end()) return it->second;
  auto free = [&](char32_t c) {
    const std::size_t i = c - private_use_first;
    return !ins.in_text[i] && (i >= ins.bytes.size() || ins.bytes[i].empty());
  };
  std::optional<char32_t> chosen;
  if (code != 0)
    if (char32_t icon = drawn_code_point(code); icon != code && private_use(icon) && free(icon)) chosen = icon;
  for (char32_t c = stand_in_first; !chosen && c <= private_use_last; ++c)
    if (free(c)) chosen = c;
  if (!chosen) return std::nullopt;
  const std::size_t i = *chosen - private_use_first;
  if (ins.bytes.size() <= i) ins.bytes.resize(i + 1);
  ins.bytes[i] = key;
  ins.of_bytes.emplace(key, static_cast<char16_t>(*chosen));
  return chosen;
}

enum class Shown : std::uint8_t { as_is, stood_in, too_many };

// The text as the toolkit may hold it. `as_is` when it holds the text itself (and no
// stand-in is in use that the text could hold), so `shown` stays empty.
Shown shown_text(std::string_view text, FieldStandIns& ins, std::string& shown) {
  if (ins.in_text.empty()) ins.in_text.assign(private_use_count, false);
  bool whole = true;
  for (std::size_t at = 0; at < text.size();) {
    const Piece p = piece_at(text, at);
    if (!p.held) whole = false;
    else if (private_use(p.code)) ins.in_text[p.code - private_use_first] = true;
    at += p.length;
  }
  if (whole && ins.of_bytes.empty()) return Shown::as_is;
  shown.clear();
  shown.reserve(text.size());
  Shown how = Shown::stood_in;
  for (std::size_t at = 0; at < text.size();) {
    const Piece p = piece_at(text, at);
    const std::string_view bytes = text.substr(at, p.length);
    at += p.length;
    if (p.held) {
      shown += bytes;
      continue;
    }
    auto c = stand_in_for(ins, bytes, p.code);
    if (!c) how = Shown::too_many;
    append_utf8(shown, c.value_or(0xFFFD));
  }
  return how;
}

// The edited text with every stand-in in use back as the bytes it stands for.
std::string original_text(std::string_view shown, const FieldStandIns& ins) {
  std::string out;
  out.reserve(shown.size());
  for (std::size_t at = 0; at < shown.size();) {
    const Piece p = piece_at(shown, at);
    const std::string_view bytes = shown.substr(at, p.length);
    at += p.length;
    if (p.held && private_use(p.code)) {
      const std::size_t i = p.code - private_use_first;
      if (i < ins.bytes.size() && !ins.bytes[i].empty()) {
        out += ins.bytes[i];
        continue;
      }
    }
    out += bytes;
  }
  return out;
}

enum class Kind : std::uint8_t { line, hint, multiline };

// While the focused field runs, the clipboard goes through its stand-ins: a copy takes
// the bytes they stand for, a paste of what the toolkit cannot hold gets stand-ins.
struct ClipboardThroughStandIns {
  static inline FieldStandIns* ins = nullptr;
  static inline const char* (*get)(void*) = nullptr;
  static inline void (*set)(void*, const char*) = nullptr;
  static inline std::string pasted;

  static const char* get_text(void* user_data) {
    const char* t = get ? get(user_data) : nullptr;
    if (!t || !ins) return t;
    std::string shown;
    if (shown_text(t, *ins, shown) == Shown::as_is) return t;
    pasted = std::move(shown);
    return pasted.c_str();
  }
  static void set_text(void* user_data, const char* t) {
    if (!set) return;
    if (!ins || !t) return set(user_data, t);
    set(user_data, original_text(t, *ins).c_str());
  }

  explicit ClipboardThroughStandIns(FieldStandIns& field) : io_(ImGui::GetIO()) {
    ins = &field;
    get = io_.GetClipboardTextFn;
    set = io_.SetClipboardTextFn;
    io_.GetClipboardTextFn = get_text;
    io_.SetClipboardTextFn = set_text;
  }
  ~ClipboardThroughStandIns() {
    io_.GetClipboardTextFn = get;
    io_.SetClipboardTextFn = set;
    ins = nullptr;
  }
  ClipboardThroughStandIns(const ClipboardThroughStandIns&) = delete;
  ClipboardThroughStandIns& operator=(const ClipboardThroughStandIns&) = delete;

 private:
  ImGuiIO& io_;
};

// `generation`, when the caller has one, is the text's: the field then knows the text
// it showed by that alone.
bool field(Kind kind, const char* id_text, const char* hint, std::string& text, ImVec2 size,
           ImGuiInputTextFlags flags, std::optional<std::uint64_t> generation = std::nullopt) {
  UiContext* ui = current_ui();
  const ImGuiID id = ImGui::GetID(id_text);  // the id the toolkit gives the field
  const bool was_active = ImGui::GetActiveID() == id;
  // The field that holds the focus keeps the stand-ins its text was shown with.
  FieldStandIns fresh;
  FieldStandIns& ins = ui && was_active && ui->field_stand_ins.id == id ? ui->field_stand_ins : fresh;
  const bool editable = (flags & ImGuiInputTextFlags_ReadOnly) == 0;
  // Escape leaves a multi-line field as it is; the toolkit would revert it. A press some
  // shortcut took from the queries already still reaches the toolkit, so it is hidden too.
  bool leave = false;
  if (kind == Kind::multiline && editable && was_active) {
    leave = ui && consume_escape(*ui);  // masks it from the toolkit as well
    ImGuiIO& io = ImGui::GetIO();
    const int escape = io.KeyMap[ImGuiKey_Escape];
    if (!leave && escape >= 0 && ImGui::IsKeyPressed(escape, false)) {
      leave = true;
      if (ui) ui->input.mask_key("Escape");
      else io.KeysDownDuration[escape] = -1.0f;
    }
    // Keyboard navigation made it a Cancel too, which the field reads as Escape.
    if (leave) io.NavInputsDownDuration[ImGuiNavInput_Cancel] = -1.0f;
  }

  // Typed text the field takes itself goes in first, as the toolkit's own would.
  if (was_active && editable && !ins.typed.empty()) {
    if (ImGuiInputTextState* state = ImGui::GetInputTextState(id)) {
      // The toolkit keeps no flags between frames, so its state would take the typing
      // only up to the buffer's last capacity and drop the rest. Every field's buffer is
      // a string that grows as the toolkit writes it back.
      const ImGuiInputTextFlags kept = state->Flags;
      state->Flags |= ImGuiInputTextFlags_CallbackResize;
      for (std::size_t at = 0; at < ins.typed.size();) {
        const Piece p = piece_at(ins.typed, at);
        at += p.length;
        if (p.held && p.code >= 0x20 && p.code != 0x7F) state->OnKeyPressed(static_cast<int>(p.code));
      }
      state->Flags = kept;
    }
  }
  const bool typed = !ins.typed.empty();
  ins.typed.clear();
  std::string shown;
  const bool seen = was_active && !typed && ins.seen &&
                    (generation ? ins.seen_generation == generation : !ins.seen_generation && ins.seen_text == text);
  Shown how;
  if (seen) {
    how = static_cast<Shown>(ins.seen_how);
    shown = std::move(ins.seen_shown);
  } else {
    how = shown_text(text, ins, shown);
  }
  if (how == Shown::too_many) flags |= ImGuiInputTextFlags_ReadOnly;  // no edit can keep its bytes
  std::string& buffer = how == Shown::as_is ? text : shown;
  // The toolkit tells an edit by its result, but with Enter returning true only a
  // comparison does (such fields are one line).
  const bool compare = (flags & ImGuiInputTextFlags_EnterReturnsTrue) != 0;
  const std::string before = how != Shown::as_is && compare ? shown : std::string();
  bool result = false;
  std::optional<ClipboardThroughStandIns> clipboard;
  if (was_active) clipboard.emplace(ins);
  switch (kind) {
    case Kind::line: result = ImGui::InputText(id_text, &buffer, flags); break;
    case Kind::hint: result = ImGui::InputTextWithHint(id_text, hint, &buffer, flags); break;
    case Kind::multiline: result = ImGui::InputTextMultiline(id_text, &buffer, size, flags); break;
  }
  clipboard.reset();
  const bool written = compare ? how != Shown::as_is && buffer != before : result;
  if (how != Shown::as_is && written) {
    std::string edited = original_text(buffer, ins);
    if (edited != text) text = std::move(edited);
  }
  ins.seen = !written && !typed;
  if (ins.seen) {
    ins.seen_generation = generation;
    if (generation) ins.seen_text.clear();
    else if (ins.seen_text != text) ins.seen_text = text;
    ins.seen_how = static_cast<std::uint8_t>(how);
    ins.seen_shown = how == Shown::as_is ? std::string() : std::move(shown);
  }
  if (leave) ImGui::ClearActiveID();
  if (ui) {
    if (ImGui::GetActiveID() == id) {
      if (&ins != &ui->field_stand_ins) ui->field_stand_ins = std::move(fresh);
      ui->field_stand_ins.id = id;
    } else if (ui->field_stand_ins.id == id) {
      ui->field_stand_ins = {};
    }
  }
  return result;
}

}  // namespace

std::string typed_for_focused_field(std::string_view typed) {
  UiContext* ui = current_ui();
  if (!ui || ui->field_stand_ins.id == 0 || ui->field_stand_ins.id != ImGui::GetActiveID()) return std::string(typed);
  FieldStandIns& ins = ui->field_stand_ins;
  ins.typed.clear();
  bool whole = true;
  for (std::size_t at = 0; at < typed.size(); at += piece_at(typed, at).length) whole &= piece_at(typed, at).held;
  if (whole) return std::string(typed);
  if (shown_text(typed, ins, ins.typed) == Shown::too_many) ins.typed.clear();
  return {};
}

bool text_input(const char* id, std::string& text, ImGuiInputTextFlags flags) {
  return field(Kind::line, id, nullptr, text, {}, flags);
}

bool text_input_with_hint(const char* id, const char* hint, std::string& text, ImGuiInputTextFlags flags) {
  return field(Kind::hint, id, hint, text, {}, flags);
}

bool text_input_multiline(const char* id, std::string& text, ImVec2 size, ImGuiInputTextFlags flags) {
  return field(Kind::multiline, id, nullptr, text, size, flags);
}

bool text_input_multiline(const char* id, DocumentText& text, ImVec2 size, ImGuiInputTextFlags flags) {
  const std::uint64_t generation = text.generation();
  return text.change([&](std::string& s) { return field(Kind::multiline, id, nullptr, s, size, flags, generation); });
}

std::size_t field_character_length(std::string_view text, std::size_t at) { return piece_at(text, at).length; }

std::optional<FieldCaret> focused_field_caret(ImGuiID id) {
  ImGuiInputTextState* state = ImGui::GetActiveID() == id ? ImGui::GetInputTextState(id) : nullptr;
  if (!state) return std::nullopt;
  return FieldCaret{state->Stb.cursor, state->Stb.select_start, state->Stb.select_end};
}

bool replace_focused_text(ImGuiID id, std::string_view text, FieldCaret caret) {
  ImGuiInputTextState* state = ImGui::GetActiveID() == id ? ImGui::GetInputTextState(id) : nullptr;
  if (!state) return false;
  UiContext* ui = current_ui();
  FieldStandIns fresh;
  FieldStandIns& ins = ui && ui->field_stand_ins.id == id ? ui->field_stand_ins : fresh;
  std::string shown;
  if (shown_text(text, ins, shown) == Shown::as_is) shown = text;
  ins.seen = false;
  // As the toolkit takes a text when it takes the focus.
  const int bytes = static_cast<int>(shown.size());
  state->TextW.resize(bytes + 1);
  const char* end = nullptr;
  state->CurLenW = ImTextStrFromUtf8(state->TextW.Data, state->TextW.Size, shown.data(), shown.data() + shown.size(), &end);
  state->CurLenA = static_cast<int>(end - shown.data());
  state->InitialTextA.resize(bytes + 1);
  std::memcpy(state->InitialTextA.Data, shown.c_str(), shown.size() + 1);
  state->TextA.resize(0);
  state->TextAIsValid = false;
  state->BufCapacityA = bytes + 1;
  state->Stb.cursor = caret.cursor;
  state->Stb.select_start = caret.select_start;
  state->Stb.select_end = caret.select_end;
  state->Stb.has_preferred_x = 0;
  state->CursorClamp();
  // Its undo steps were made on the text it held before.
  state->Stb.undostate.undo_point = 0;
  state->Stb.undostate.undo_char_point = 0;
  state->Stb.undostate.redo_point = STB_TEXTEDIT_UNDOSTATECOUNT;
  state->Stb.undostate.redo_char_point = STB_TEXTEDIT_UNDOCHARCOUNT;
  state->Edited = false;
  state->CursorAnimReset();
  return true;
}

void text_view_multiline(const char* id, std::string_view text, ImVec2 size) {
  std::string copy(text);
  field(Kind::multiline, id, nullptr, copy, size, ImGuiInputTextFlags_ReadOnly);
}

}  // namespace zub::editor::ui
