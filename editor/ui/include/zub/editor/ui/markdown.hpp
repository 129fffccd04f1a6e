#pragma once
// The small Markdown view of the asset preview and the assistant's replies. Each
// line is classified on its own (headings up to "####", bullets, numbered items of
// one to three digits, quotes, rules, paragraphs; no code blocks, tables or images);
// inside a block, strong and emphasised text, code spans and links. Links are not
// clickable in the text: each block is followed by a row of its web links.
//
//   render_markdown(reply);                     // blocks of the whole text
//   auto blocks = markdown_blocks("# Title\n- a");  // what it would draw

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor::ui {

enum class MarkdownKind : std::uint8_t { Heading, Bullet, Numbered, Quote, Paragraph, Rule, Gap };

struct MarkdownBlock {
  MarkdownKind kind = MarkdownKind::Paragraph;
  std::string text;
  std::string number;      // Numbered: the digits as written
  std::uint32_t level = 0;  // Heading: 1 to 4; Bullet and Numbered: the indentation level
  friend bool operator==(const MarkdownBlock&, const MarkdownBlock&) = default;
};

// One stretch of inline text drawn with one style.
struct MarkdownRun {
  std::string text;
  bool code = false;
  bool strong = false;
  bool emphasis = false;
  bool link = false;
  friend bool operator==(const MarkdownRun&, const MarkdownRun&) = default;
};

struct MarkdownLink {
  std::string label;
  std::string address;
  friend bool operator==(const MarkdownLink&, const MarkdownLink&) = default;
};

struct MarkdownInline {
  std::vector<MarkdownRun> runs;
  std::vector<MarkdownLink> links;
};

// Rewrites characters the editor's fonts cannot draw (joiners, variation selectors,
// skin tones, the U+1F900 block) and folds some faces and marks into one.
std::string simplify_emoji(std::string_view text);

// The blocks of a text as render_markdown draws them (the text is not simplified here).
std::vector<MarkdownBlock> markdown_blocks(std::string_view text);
// The runs and links of one block's text.
MarkdownInline markdown_inline(std::string_view text);
// Whether a link row offers the address: it begins with "https://" or "http://".
bool is_web_address(std::string_view address);

// Opens a web address in the system's browser through xdg-open with an argument
// vector; anything but http(s) is refused without starting anything.
Result<void> open_web_link(std::string_view address);
// Tests replace what opening does (the address has passed the check); an empty
// function restores xdg-open.
void set_web_link_opener(std::function<Result<void>(std::string_view)> opener);

void render_markdown(std::string_view text);
void render_markdown_inline(std::string_view text, float size, ImU32 colour, bool bold);

}  // namespace zub::editor::ui
