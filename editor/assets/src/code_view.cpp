// The x lexer for colouring, and the text preview's four views.

#include "zub/editor/assets/code_view.hpp"

#include <unicode/uchar.h>

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

#include "zub/core/text.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/ui/code_views.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::assets {
namespace {

// Cuts script text into coloured tokens, paints them, and shows a text document as plain text,
// Markdown or code. Text flows from next_token through highlight_code, which joins tokens into
// runs with their colours already chosen, to paint_code_layout, which puts the runs on a draw
// list. paint_highlighted wraps that chain for a single line and is handed to the script widgets
// as their painter. text_document_view is the way in for a TextDocument: its mode picks the view,
// and its editing flag decides whether code is read or typed into.
constexpr std::array<std::string_view, 9> type_keywords = {"STRING", "INTEGER", "FLOAT",  "BOOL", "INDEX",
                                                           "OBJECT", "VOID",    "VECTOR", "ANY"};
constexpr std::array<std::string_view, 28> keywords = {
    "CREATE", "NEW",  "INVOKE", "INSTANTIATE", "RIDE", "TAKE", "BRING",   "CALL",  "PUBLIC", "EDIT",
    "GIVE",   "IF",   "ELSE",   "LOOP",        "GRAB", "IN",   "EXIT",    "SKIP",  "DISPLAY", "WAIT",
    "TRUE",   "FALSE", "NULL",  "AND",         "OR",   "NOT",  "THIS",    "EXIST"};
constexpr std::array<std::string_view, 21> host_modules = {
    "Time",  "Path",    "Input", "Transform", "Entity", "Scene",     "Sprite",    "Model", "Physics", "Terrain", "Log",
    "Collider", "Audio", "Diagram", "Light", "Camera", "Save", "Debug", "Interface", "Cinematic", "Math"};

// Compares whole words with case, so "IF" is found among the keywords while "if" and "IFX" are
// not.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool ascii_letter(std::int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool ascii_digit(std::int32_t c) { return c >= '0' && c <= '9'; }
// ASCII is left to ascii_letter; the lower bound also keeps negative codes away from ICU.
bool unicode_letter(std::int32_t c) { return c >= 0x80 && u_hasBinaryProperty(c, UCHAR_ALPHABETIC); }
// Used only for the characters after the first in a name: "x²" is one identifier, but a "²"
// standing alone becomes a token of class other.
bool unicode_numeric(std::int32_t c) {
  if (c < 0x80) return false;
  auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}


// Where the token starting at `start` ends, and its class.
std::pair<std::size_t, TokenClass> next_token(std::string_view text, std::size_t start) {
  const Utf8Char first = decode_utf8(text, start);
  const std::int32_t c = first.code;
  std::size_t at = start + first.size;
  if (c == '"' || c == '\'') {
    // A string ends after its matching quote, after a line feed, or at the end of the text. The
    // other kind of quote does not close it.
    while (at < text.size()) {
      char ch = text[at];
      // The backslash takes the next character with it, so an escaped quote does not end the
      // string. In "a\"b" the scan steps from 2 over the backslash and quote to 4, then closes at
      // 6. Decoding that character whole keeps a multi-byte one from being split.
      if (ch == '\\') {
        at += 1;
        if (at < text.size()) at += decode_utf8(text, at).size;
        continue;
      }
      at += decode_utf8(text, at).size;
      if (ch == c || ch == '\n') break;
    }
    return {std::min(at, text.size()), TokenClass::string};
  }
  if (c == '#') {
    // The line feed stays out of the comment and becomes the next token, of class other.
    auto end = text.find('\n', at);
    return {end == std::string_view::npos ? text.size() : end, TokenClass::comment};
  }
  if (ascii_digit(c)) {
    // Deliberately loose: 3.14, 0xFF, 1_000 and 12abc are each one number. A leading sign is not
    // part of it, so -5 gives an other token and then a number.
    while (at < text.size() && (ascii_letter(text[at]) || ascii_digit(text[at]) || text[at] == '.' || text[at] == '_'))
      ++at;
    return {at, TokenClass::number};
  }
  if (ascii_letter(c) || c == '_' || unicode_letter(c)) {
    while (at < text.size()) {
      Utf8Char next = decode_utf8(text, at);
      std::int32_t n = next.code;
      if (!(ascii_letter(n) || ascii_digit(n) || n == '_' || unicode_letter(n) || unicode_numeric(n))) break;
      at += next.size;
    }
    std::string_view word = text.substr(start, at - start);
    // Every listed word begins with an ASCII capital.
    if (!(c >= 'A' && c <= 'Z')) return {at, TokenClass::identifier};
    // The three lists share no word, so the order of these tests does not change the class found.
    if (listed(type_keywords, word)) return {at, TokenClass::type_keyword};
    if (listed(keywords, word)) return {at, TokenClass::keyword};
    if (listed(host_modules, word)) return {at, TokenClass::host_module};
    return {at, TokenClass::identifier};
  }
  constexpr std::string_view brackets = "[](){}";
  // The range test must come before the cast, which keeps only the low byte: U+2028 would turn
  // into 0x28 and be taken for an opening round bracket.
  if (c >= 0 && c < 0x80 && brackets.find(static_cast<char>(c)) != std::string_view::npos)
    return {at, TokenClass::bracket};
  // What is left, such as a space, a line feed or an operator, is a token of one character.
  return {at, TokenClass::other};
}

}  // namespace

ImU32 token_colour(TokenClass token, bool light) {
  struct Pair {
    ImU32 light, dark;
  };
  // The value of the TokenClass picks the row, so the rows must stay in the order of its
  // enumerators, and a new class needs its row at the same position. Neighbouring tokens with
  // equal colours are merged by highlight_code, which works on colour and not on class.
  static constexpr Pair colours[] = {
      {IM_COL32(106, 63, 208, 255), IM_COL32(193, 169, 255, 255)},   // keyword
      {IM_COL32(30, 108, 181, 255), IM_COL32(143, 200, 255, 255)},   // type keyword
      {IM_COL32(187, 53, 134, 255), IM_COL32(255, 168, 216, 255)},   // host module
      {IM_COL32(36, 33, 45, 255), IM_COL32(240, 238, 245, 255)},     // identifier
      {IM_COL32(173, 90, 0, 255), IM_COL32(255, 201, 143, 255)},     // number
      {IM_COL32(29, 133, 72, 255), IM_COL32(168, 240, 198, 255)},    // string
      {IM_COL32(152, 144, 171, 255), IM_COL32(110, 102, 130, 255)},  // comment
      {IM_COL32(104, 100, 115, 255), IM_COL32(181, 177, 192, 255)},  // bracket
      {IM_COL32(111, 107, 122, 255), IM_COL32(184, 176, 204, 255)},  // other
  };
  const Pair& p = colours[static_cast<std::size_t>(token)];
  return light ? p.light : p.dark;
}

// The runs cover the whole text in order without gaps, since each token starts where the last one
// ended. Empty text gives no runs.
CodeLayout highlight_code(std::string_view text, bool light) {
  CodeLayout out;
  out.text = std::string(text);
  out.runs.reserve(text.size() / 4);
  std::size_t at = 0;
  while (at < text.size()) {
    auto [end, token] = next_token(text, at);
    ImU32 colour = token_colour(token, light);
    // Neighbours of one colour become one run, which means fewer draw calls. "a  +b" gives three
    // runs: 0 to 1 for the name, 1 to 4 for both spaces and the plus, and 4 to 5 for the second
    // name.
    if (!out.runs.empty() && out.runs.back().colour == colour) out.runs.back().end = end;
    else out.runs.push_back({at, end, token, colour});
    at = end;
  }
  return out;
}

// The theme is read now and its colours are stored in the runs, so a layout kept across a change
// of theme must be built again.
CodeLayout highlight_code(std::string_view text) { return highlight_code(text, ui::light_theme()); }

// Returns the size covered: the widest line, and the height of all lines. Nothing wraps. A layout
// without runs still measures one line high, and a closing line feed adds an empty line.
ImVec2 paint_code_layout(ImDrawList& dl, ImVec2 origin, const CodeLayout& layout) {
  ImFont* mono = ui::font(ui::FontFamily::monospace, layout.points);
  // Laid out as the toolkit's text fields lay out the same face, so the layout can lie
  // over the code field.
  ImGui::PushFont(mono);
  const float size = ImGui::GetFontSize();
  const float line_height = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  float x = origin.x, y = origin.y, widest = 0;
  for (const CodeRun& run : layout.runs) {
    std::string_view piece = std::string_view(layout.text).substr(run.begin, run.end - run.begin);
    // A run may cover several lines, so it is cut at each line feed; the feed itself is not drawn.
    while (!piece.empty()) {
      auto nl = piece.find('\n');
      std::string_view part = piece.substr(0, nl);
      if (!part.empty()) {
        dl.AddText(mono, size, {x, y}, run.colour, part.data(), part.data() + part.size());
        // x carries over to the next run, which continues on the same line. Only a line feed sets
        // it back to the origin.
        x += mono->CalcTextSizeA(size, 1e9f, 0, part.data(), part.data() + part.size()).x;
        widest = std::max(widest, x - origin.x);
      }
      if (nl == std::string_view::npos) break;
      x = origin.x;
      y += line_height;
      piece.remove_prefix(nl + 1);
    }
  }
  // y is the top of the last line, hence the extra line height.
  return {widest, y - origin.y + line_height};
}

void draw_code_layout(const CodeLayout& layout) {
  // The painting happens while the argument is evaluated, before Dummy moves the cursor. Dummy
  // then claims the painted size as an item, which last_item_rect below relies on.
  ImGui::Dummy(paint_code_layout(*ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), layout));
  ui::log_drawn_text({layout.text, ui::DrawnKind::label, layout.points, 0, ui::last_item_rect()});
}

// A closing line feed ends a line and does not open another: "a" and "a\n" count 1, "a\nb" counts
// 2, and empty text counts 1.
std::uint64_t code_line_count(std::string_view text) {
  std::uint64_t feeds = static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  if (text.empty() || text.back() != '\n') feeds += 1;
  return std::max<std::uint64_t>(feeds, 1);
}

// Splits at fences that start in the first column. "a", "```x", "b", "```", "c" on five lines give
// prose "a", code "b" with info "x", and prose "c". Empty prose is dropped, while an empty code
// block is kept.
std::vector<MarkdownPiece> markdown_pieces(std::string_view text) {
  std::vector<MarkdownPiece> out;
  MarkdownPiece prose;
  std::optional<MarkdownPiece> block;
  std::string fence;
  for (std::string_view line : split_lines(text)) {
    if (block) {
      // Only the first three characters are compared with the opening fence, so ~~~ inside a ```
      // block is plain content, and text after the closing marks is ignored.
      if (line.substr(0, 3) == fence) {
        out.push_back(std::move(*block));
        // Moving the value out leaves the optional engaged, so without the reset the following
        // prose would still be read as code.
        block.reset();
        continue;
      }
      block->text.append(line);
      block->text += '\n';
      continue;
    }
    if (line.starts_with("```") || line.starts_with("~~~")) {
      if (!prose.text.empty()) out.push_back(std::move(prose));
      // Clears what the move left behind; the prose after the block starts from nothing.
      prose = {};
      fence = std::string(line.substr(0, 3));
      block = MarkdownPiece{true, std::string(line.substr(3)), {}};
      continue;
    }
    prose.text.append(line);
    prose.text += '\n';
  }
  if (block) out.push_back(std::move(*block));  // a fence never closed runs to the end
  // Opening a fence empties the prose, and prose grows only outside a block, so at most one of
  // these two last pieces is added.
  if (!prose.text.empty()) out.push_back(std::move(prose));
  return out;
}

namespace {

// Narrows the area the next items lay out in to `width` points from the cursor's left
// edge, so wrapping and "the space left" stop there; restored when destroyed.
class NarrowedArea {
 public:
  explicit NarrowedArea(float width) : window_(ImGui::GetCurrentWindow()) {
    content_ = window_->ContentRegionRect.Max.x;
    work_ = window_->WorkRect.Max.x;
    const float right = window_->DC.CursorPos.x + width;
    // Taking the smaller edge means the area can shrink but never grow past what the window had.
    window_->ContentRegionRect.Max.x = std::min(content_, right);
    window_->WorkRect.Max.x = std::min(work_, right);
  }
  ~NarrowedArea() {
    window_->ContentRegionRect.Max.x = content_;
    window_->WorkRect.Max.x = work_;
  }
  NarrowedArea(const NarrowedArea&) = delete;
  NarrowedArea& operator=(const NarrowedArea&) = delete;

 private:
  // Kept from construction, so the destructor restores this window's edges even if another one is
  // current by then.
  ImGuiWindow* window_;
  float content_ = 0, work_ = 0;
};

void markdown_view(const std::string& text) {
  ImGui::BeginGroup();
  {
    // At most 840 points wide: with 1200 free the text stops at 840, with 600 it uses all 600. The
    // inner braces end the narrowing before the group is closed.
    NarrowedArea narrowed(std::min(ImGui::GetContentRegionAvail().x, 840.0f));
    int block = 0;
    for (const MarkdownPiece& piece : markdown_pieces(text)) {
      if (!piece.code) {
        ui::render_markdown(piece.text);
        continue;
      }
      // Numbers the code blocks, so two with the same content do not share widget IDs.
      ImGui::PushID(block++);
      ui::fenced_code_block(piece.info, piece.text);
      ImGui::PopID();
    }
  }
  ImGui::EndGroup();
}

// The code views' painter: one line coloured by highlight_code. No token runs past a
// line feed, so each line is highlighted alone and a long script costs what shows.
float paint_highlighted(ImDrawList& dl, ImVec2 origin, std::string_view line) {
  return paint_code_layout(dl, origin, highlight_code(line)).x;
}

// x code read (the script view: line numbers, a separator and the coloured code, which
// can be selected and copied) or edited ("Save" and "Cancel", then the line numbers
// beside the coloured field).
void code_view(TextDocument& document) {
  // Drawn before the child window begins, so the buttons stay in place while the code scrolls.
  if (document.editing) ui::save_cancel_buttons(document.save_requested, document.cancel_requested);
  if (ImGui::BeginChild("script_editor", {0, 0}, false, ImGuiWindowFlags_HorizontalScrollbar)) {
    if (document.editing) ui::code_field(document.text, true, paint_highlighted);
    else ui::script_preview_code(document.text, paint_highlighted);
  }
  // ImGui wants EndChild after every BeginChild, even one that returned false, so it stays outside
  // the if.
  ImGui::EndChild();
}

}  // namespace

void text_document_view(TextDocument& document) {
  switch (document.mode) {
    case 0: {
      // Read-only, so it can be selected and copied but never changed.
      ImVec2 size{std::max(ImGui::GetContentRegionAvail().x, 64.0f), std::max(ImGui::GetContentRegionAvail().y, 64.0f)};
      ui::text_input_multiline("##plain_text", document.text, size, ImGuiInputTextFlags_ReadOnly);
      ui::mark_last_item("plain_text");
      ui::log_drawn_text({document.text, ui::DrawnKind::field, 13, 0, ui::last_item_rect()});
      return;
    }
    case 1: markdown_view(document.text); return;
    default: break;
  }
  code_view(document);
}

}  // namespace zub::editor::assets
