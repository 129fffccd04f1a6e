#pragma once
// Script code shown coloured wherever the editor shows code, and the body the asset
// preview draws for a text file (plain text, Markdown with fenced blocks, x code read
// or edited).
//
//   CodeLayout l = highlight_code("CREATE Foo[ FLOAT x: 1.5 ]");
//   draw_code_layout(l);

#include <imgui.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/document_text.hpp"

namespace zub::editor::assets {

enum class TokenClass : std::uint8_t {
  keyword,
  type_keyword,
  host_module,
  identifier,
  number,
  string,
  comment,
  bracket,
  other
};

struct CodeRun {
  std::size_t begin = 0, end = 0;  // bytes of the text
  TokenClass token = TokenClass::other;  // of the run's first token
  ImU32 colour = 0;
};

// The whole text with runs that cover it in order; neighbouring tokens of one colour
// share a run. Every run is the monospace face at `points`.
struct CodeLayout {
  std::string text;
  std::vector<CodeRun> runs;
  float points = 13;
};

ImU32 token_colour(TokenClass token, bool light);
// The layout of x source, never failing; colours of the given theme.
CodeLayout highlight_code(std::string_view text, bool light);
// The same in the current theme.
CodeLayout highlight_code(std::string_view text);
// Paints the layout with its first line's top left at `origin`; the size it covers.
ImVec2 paint_code_layout(ImDrawList& dl, ImVec2 origin, const CodeLayout& layout);
// The layout as one label at the cursor.
void draw_code_layout(const CodeLayout& layout);

// The line feeds of the text, plus one when it does not end with one; at least 1.
std::uint64_t code_line_count(std::string_view text);

// One Markdown document cut at its fenced blocks: prose runs and code blocks in order.
struct MarkdownPiece {
  bool code = false;
  std::string info;  // the rest of the opening fence line (code pieces)
  std::string text;  // each line followed by a line feed
};
std::vector<MarkdownPiece> markdown_pieces(std::string_view text);

// What text_document_view draws from; the caller owns it and acts on the requests.
struct TextDocument {
  std::uint8_t mode = 0;  // 0 plain text, 1 Markdown, 2 x code
  DocumentText text;
  bool editing = false;
  bool save_requested = false;
  bool cancel_requested = false;
};
void text_document_view(TextDocument& document);

}  // namespace zub::editor::assets
