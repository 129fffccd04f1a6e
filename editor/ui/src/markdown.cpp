/*
 * Turns a small dialect of Markdown into ImGui items. Text first has its emoji simplified, is then
 * split line by line into blocks, and each block's text is parsed into styled runs and links just
 * before it is drawn. Runs are laid out by hand as one wrapped item, and web links follow as
 * buttons below the text. The parsing functions keep no state; the one thing shared is the
 * replaceable link opener. The drawing functions need a current ImGui window.
 */
#include "zub/editor/ui/markdown.hpp"

#include <imgui_internal.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "zub/core/text.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/markdown_items.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/platform/process.hpp"

namespace zub::editor::ui {

namespace {

// One code point per step; a bad byte comes back as itself (code < 0).
struct Chars {
  std::string_view text;
  std::size_t at = 0;
  bool done() const { return at >= text.size(); }
  // Moves on by the size the decoder reports, so `at` must be read before the call to know where
  // the character began.
  Utf8Char next() {
    Utf8Char c = decode_utf8(text, at);
    at += c.size;
    return c;
  }
};

// What one character becomes, or -1 when it is dropped, or itself.
std::int32_t simplified(std::int32_t c) {
  if (c == 0x200D || c == 0x20E3 || c == 0xFE0E || c == 0xFE0F) return -1;
  if (c >= 0x1F3FB && c <= 0x1F3FF) return -1;
  // The excepted code lies inside this dropped range and gets its replacement in the switch below.
  // The replacements themselves pass through unchanged, so a second pass alters nothing.
  if (c >= 0x1F900 && c <= 0x1FAFF && c != 0x1F9B4) return -1;
  if (c == 0x1F573) return -1;
  if (c == 0x2611 || c == 0x2713) return 0x2714;
  if (c == 0x2717 || c == 0x2718) return 0xD7;
  switch (c) {
    case 0x1F600: case 0x1F601: case 0x1F603: case 0x1F604: case 0x1F642: case 0x1F643: return 0x1F60A;
    case 0x1F9B4: return 0x1F43E;
    default: return c;
  }
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Negative codes stand for the edge of the text or a bad byte and count as neither, so a marker at
// the very start or end is treated as standing at a word boundary.
bool letter_or_digit(std::int32_t c) {
  if (c < 0) return false;
  return u_isalnum(static_cast<UChar32>(c)) != 0;
}

// The code point before byte `at`, or -1 at the start.
std::int32_t code_before(std::string_view text, std::size_t at) {
  if (at == 0) return -1;
  // Steps back over continuation bytes to the lead byte. For "é*" and at = 2 it goes from byte 1
  // to byte 0, and the decoded size of 2 ends exactly at `at`. If the sizes do not meet, the bytes
  // are broken and the answer is -1.
  std::size_t begin = at - 1;
  while (begin > 0 && at - begin < 4 && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80) --begin;
  Utf8Char c = decode_utf8(text, begin);
  return begin + c.size == at ? c.code : -1;
}

// Gives -1 past the end, so callers can look one character ahead without checking the length.
std::int32_t code_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return -1;
  return decode_utf8(text, at).code;
}

// Collects the lines of a paragraph until something ends it. Ending joins them with single spaces,
// and ending an empty one does nothing, so it can be called before any block.
struct Paragraph {
  std::vector<std::string> lines;
  void end(std::vector<MarkdownBlock>& out) {
    if (lines.empty()) return;
    MarkdownBlock b;
    b.kind = MarkdownKind::Paragraph;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i) b.text += ' ';
      b.text += lines[i];
    }
    out.push_back(std::move(b));
    lines.clear();
  }
};

// Created on first use and handed out by reference, so the setter and open_web_link work on the
// same function. While it is empty, the system's opener is used.
std::function<Result<void>(std::string_view)>& link_opener() {
  static std::function<Result<void>(std::string_view)> opener;
  return opener;
}

// ---------------------------------------------------------------- drawing

struct RunStyle {
  ImFont* font = nullptr;
  float size = 13.5f;
  ImU32 colour = 0;
  // Zero means no background, and likewise no underline below.
  ImU32 background = 0;
  ImU32 underline = 0;
};

// The first three values are for the light theme, the last three for the dark one. The theme is
// asked on each call, so a switch shows in the next frame.
ImU32 md_colour(std::uint8_t lr, std::uint8_t lg, std::uint8_t lb, std::uint8_t dr, std::uint8_t dg,
                std::uint8_t db) {
  return light_theme() ? IM_COL32(lr, lg, lb, 255) : IM_COL32(dr, dg, db, 255);
}
ImU32 accent_colour() { return md_colour(118, 81, 213, 152, 117, 245); }
ImU32 paragraph_colour() { return md_colour(36, 33, 45, 240, 238, 245); }
ImU32 strong_colour() { return md_colour(26, 24, 34, 250, 249, 252); }
ImU32 quote_colour() { return md_colour(104, 100, 115, 181, 177, 192); }
ImU32 code_colour() { return md_colour(29, 133, 72, 168, 240, 198); }
ImU32 code_background() { return md_colour(247, 246, 250, 37, 36, 43); }

// Lays the runs out as one text wrapping at the available width, word by word, and
// adds it as one item.
void draw_runs(const MarkdownInline& parsed, float size, ImU32 colour, bool bold) {
  ImGuiWindow* window = ImGui::GetCurrentWindow();
  if (window->SkipItems) return;
  const float wrap = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const ImVec2 origin = window->DC.CursorPos;
  ImDrawList& dl = *window->DrawList;
  // The pen position, relative to `origin`, runs on across the runs, so a bold word continues the
  // line of the plain text before it.
  float x = 0, y = 0, line_h = 0, widest = 0;
  for (const MarkdownRun& run : parsed.runs) {
    RunStyle s;
    if (run.code) {
      s.size = size - 1;
      s.font = font(FontFamily::monospace, s.size);
      s.colour = code_colour();
      s.background = code_background();
    } else {
      s.size = run.strong ? size + 0.4f : size;
      s.font = font(FontFamily::proportional, s.size);
      s.colour = run.link ? accent_colour() : (bold || run.strong) ? strong_colour() : colour;
      if (run.link) s.underline = faded(accent_colour(), 0.7f);
    }
    // Measured on fixed letters, so the words of a run share one height whatever letters they
    // hold.
    const float height = s.font->CalcTextSizeA(s.size, 1e9f, 0, "Ag").y;
    // Starts inside out. If the run draws nothing it stays so, and the test after the loop skips
    // the log entry.
    ImVec2 run_min{1e30f, 1e30f}, run_max{-1e30f, -1e30f};
    // Measured and drawn with the atlas's stand-ins for the icons above U+FFFF.
    const std::string drawn = drawn_text(run.text);
    std::string_view rest = drawn;
    while (!rest.empty()) {
      // One word with the blanks after it.
      std::size_t end = 0;
      while (end < rest.size() && rest[end] != ' ') ++end;
      std::size_t word_end = end;
      while (end < rest.size() && rest[end] == ' ') ++end;
      std::string_view word = rest.substr(0, word_end), piece = rest.substr(0, end);
      rest.remove_prefix(end);
      const float word_w = s.font->CalcTextSizeA(s.size, 1e9f, 0, word.data(), word.data() + word.size()).x;
      const float piece_w = s.font->CalcTextSizeA(s.size, 1e9f, 0, piece.data(), piece.data() + piece.size()).x;
      // The word is measured without its blanks, which may hang over the edge. At wrap 200 and x
      // 170, a 40 wide word makes 210 and moves down. A word wider than the whole line is still
      // drawn at x = 0 and runs over.
      if (x > 0 && x + word_w > wrap) {
        y += line_h;
        x = 0;
        line_h = 0;
        if (word.empty()) continue;  // blanks at a line start are dropped
      }
      ImVec2 at{origin.x + x, origin.y + y};
      run_min = {std::min(run_min.x, at.x), std::min(run_min.y, at.y)};
      run_max = {std::max(run_max.x, at.x + piece_w), std::max(run_max.y, at.y + height)};
      if (s.background) dl.AddRectFilled(at, {at.x + piece_w, at.y + height}, s.background, 3);
      dl.AddText(s.font, s.size, at, s.colour, piece.data(), piece.data() + piece.size());
      // Only as wide as the word, so the line does not run on under the blanks, unlike the
      // background.
      if (s.underline) dl.AddLine({at.x, at.y + height - 1}, {at.x + word_w, at.y + height - 1}, s.underline, 1);
      x += piece_w;
      line_h = std::max(line_h, height);
      widest = std::max(widest, x);
    }
    if (run_max.x >= run_min.x)
      log_drawn_text({run.text, DrawnKind::label, s.size, s.colour, {{run_min.x, run_min.y}, {run_max.x, run_max.y}}});
  }
  // With nothing drawn, the item still takes the height of one line.
  if (line_h == 0) line_h = font(FontFamily::proportional, size)->CalcTextSizeA(size, 1e9f, 0, "Ag").y;
  ImVec2 total{std::max(widest, 1.0f), y + line_h};
  ImRect bb(origin, {origin.x + total.x, origin.y + total.y});
  // The text went straight to the draw list, so ImGui has to be told its size for the next item to
  // land below it. The id 0 makes it an item that cannot be activated.
  ImGui::ItemSize(total);
  ImGui::ItemAdd(bb, 0);
}

// The block's web links as hyperlinks, wrapping onto further rows.
void link_row(const std::vector<MarkdownLink>& links) {
  bool first = true;
  for (std::size_t i = 0; i < links.size(); ++i) {
    const MarkdownLink& l = links[i];
    // Other addresses get no button, though their label still shows in the text. That is why
    // `first` is tracked apart from the index.
    if (!is_web_address(l.address)) continue;
    std::string caption = l.label + " \xE2\x86\x97";
    ButtonSpec spec{{11.5f, accent_colour()}};
    spec.frameless = true;
    if (!first) {
      ImGui::SameLine();
      // The room left can only be asked once the cursor is on the same line; if the button does
      // not fit, the new line takes that back.
      if (ImGui::GetContentRegionAvail().x < button_size(caption, spec).x) ImGui::NewLine();
    }
    first = false;
    // Two links with the same label would otherwise share an id.
    ImGui::PushID(static_cast<int>(i));
    if (button(caption + "##md_link", spec)) (void)open_web_link(l.address);
    ImGui::PopID();
  }
}

void item_column(std::string_view text) {
  // The group makes the text and its row of links one item, so that they stay in one column beside
  // the list marker.
  ImGui::BeginGroup();
  render_markdown_inline(text, 13.5f, paragraph_colour(), false);
  ImGui::EndGroup();
}

void quote_block(std::string_view text) {
  FrameStyle box;
  box.fill = faded(accent_colour(), 0.06f);
  box.radii = {2, 8, 2, 8};
  box.margin = {12, 8, 4, 4};
  begin_frame_box(box);
  ImVec2 top = ImGui::GetCursorScreenPos();
  // Grouped so that the item rectangle read afterwards covers the text and its links together. The
  // bar needs that height, so it is drawn last.
  ImGui::BeginGroup();
  render_markdown_inline(text, 13.5f, quote_colour(), false);
  ImGui::EndGroup();
  // The line runs down the text, 10 points left of it.
  float bottom = ImGui::GetItemRectMax().y;
  ImGui::GetWindowDrawList()->AddRectFilled({top.x - 10, top.y}, {top.x - 7, bottom}, faded(accent_colour(), 0.6f));
  end_frame_box();
}

}  // namespace

std::string simplify_emoji(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Chars chars{text};
  while (!chars.done()) {
    std::size_t start = chars.at;
    Utf8Char c = chars.next();
    if (c.code < 0) {
      // A replacement character, not the raw bytes: those could join the bytes around a
      // dropped emoji into a new character, and a second pass would change the text.
      out.append("\xEF\xBF\xBD");
      continue;
    }
    std::int32_t to = simplified(c.code);
    if (to < 0) continue;
    // Unchanged characters are copied as their original bytes; only replacements are encoded anew.
    if (to == c.code) out.append(text.substr(start, c.size));
    else append_utf8(out, static_cast<char32_t>(to));
  }
  return out;
}

std::vector<MarkdownBlock> markdown_blocks(std::string_view text) {
  std::vector<MarkdownBlock> out;
  Paragraph pending;
  // Ends the open paragraph first, so that blocks come out in the order of the text.
  auto add = [&](MarkdownBlock b) {
    pending.end(out);
    out.push_back(std::move(b));
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    std::string_view line = text.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? text.size() : nl + 1;
    // Lets text with Windows line ends parse the same as text without.
    if (line.ends_with('\r')) line.remove_suffix(1);

    std::size_t blanks = 0;
    while (blanks < line.size()) {
      Utf8Char c = decode_utf8(line, blanks);
      if (c.code < 0 || !is_white_space(static_cast<char32_t>(c.code))) break;
      blanks += c.size;
    }
    // Two bytes of leading blanks make one level: 4 spaces give 2, 3 spaces give 1, and a single
    // tab gives 0.
    const std::uint32_t level = static_cast<std::uint32_t>(blanks / 2);
    std::string_view t = trim_white_space(line);

    if (t.empty()) {
      pending.end(out);
      // Several empty lines make one gap, and empty lines at the start make none.
      if (!out.empty() && out.back().kind != MarkdownKind::Gap) out.push_back({MarkdownKind::Gap});
      continue;
    }
    std::size_t hashes = 0;
    while (hashes < t.size() && t[hashes] == '#') ++hashes;
    // "## Title" is a heading of level 2. "#tag" without a blank and five or more hashes stay
    // paragraph text.
    if (hashes >= 1 && hashes <= 4 && hashes < t.size() && t[hashes] == ' ') {
      add({MarkdownKind::Heading, std::string(trim_white_space(t.substr(hashes))), {},
           static_cast<std::uint32_t>(hashes)});
      continue;
    }
    if (t.starts_with("- ") || t.starts_with("* ")) {
      add({MarkdownKind::Bullet, std::string(t.substr(2)), {}, level});
      continue;
    }
    // The bullet character takes three bytes and its blank one, hence the 4 below.
    if (t.starts_with("\xE2\x80\xA2 ")) {
      add({MarkdownKind::Bullet, std::string(t.substr(4)), {}, level});
      continue;
    }
    // Counts up to four digits so that a fourth can be noticed and refused: "12) Pack" is item
    // "12", while "2024. A year" stays a paragraph. The number is kept as written and not counted
    // anew.
    std::size_t digits = 0;
    while (digits < t.size() && digits < 4 && ascii_digit(t[digits])) ++digits;
    if (digits >= 1 && digits <= 3 && digits + 1 < t.size() && (t[digits] == '.' || t[digits] == ')') &&
        t[digits + 1] == ' ') {
      add({MarkdownKind::Numbered, std::string(t.substr(digits + 2)), std::string(t.substr(0, digits)), level});
      continue;
    }
    // Each quoted line becomes a block of its own; neighbouring lines are not joined as in a
    // paragraph.
    if (t.starts_with('>')) {
      add({MarkdownKind::Quote, std::string(trim_white_space(t.substr(1)))});
      continue;
    }
    if (t == "---" || t == "***") {
      add({MarkdownKind::Rule});
      continue;
    }
    pending.lines.emplace_back(t);
  }
  pending.end(out);
  while (!out.empty() && out.back().kind == MarkdownKind::Gap) out.pop_back();
  return out;
}

MarkdownInline markdown_inline(std::string_view text) {
  MarkdownInline out;
  bool strong = false, emphasis = false;
  std::string run;
  // Closes the run with the flags as they are now, so it has to be called before a marker changes
  // them.
  auto end_run = [&] {
    if (!run.empty()) out.runs.push_back({std::move(run), false, strong, emphasis, false});
    run.clear();
  };
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '`') {
      // Markers between the backticks are not read. A backtick without a partner falls through and
      // is kept as a plain character.
      std::size_t close = text.find('`', i + 1);
      if (close != std::string_view::npos) {
        end_run();
        std::string code = "\xE2\x80\x89";
        code += text.substr(i + 1, close - i - 1);
        code += "\xE2\x80\x89";
        out.runs.push_back({std::move(code), true, strong, false, false});
        i = close + 1;
        continue;
      }
    } else if ((c == '*' || c == '_') && i + 1 < text.size() && text[i + 1] == c) {
      end_run();
      // Doubled markers switch whatever stands around them, and "**" and "__" count as the same
      // marker.
      strong = !strong;
      i += 2;
      continue;
    } else if (c == '*' || c == '_') {
      bool flip = false;
      // Opening needs no letter or digit before the marker and no blank after it; closing needs no
      // letter or digit after it. So the underscore in "snake_case" and the star in "2 * 3" stay
      // as text.
      if (!emphasis) {
        std::int32_t after = code_at(text, i + 1);
        flip = !letter_or_digit(code_before(text, i)) && after >= 0 &&
               !is_white_space(static_cast<char32_t>(after));
      } else {
        flip = !letter_or_digit(code_at(text, i + 1));
      }
      if (flip) {
        end_run();
        emphasis = !emphasis;
        ++i;
        continue;
      }
    } else if (c == '[') {
      std::size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
        // The address ends at the parenthesis that balances the opening one, so an
        // address holding parentheses of its own stays whole.
        std::size_t paren = std::string_view::npos;
        // Starts at 1 for the parenthesis already passed. In "[a](x(1))" the depth goes 2, 1, 0,
        // and the address is "x(1)". If it never reaches 0, the bracket is kept as text.
        for (std::size_t j = close + 2, depth = 1; j < text.size(); ++j) {
          if (text[j] == '(') ++depth;
          else if (text[j] == ')' && --depth == 0) {
            paren = j;
            break;
          }
        }
        if (paren != std::string_view::npos) {
          end_run();
          std::string label(text.substr(i + 1, close - i - 1));
          // The link is kept even when its label is empty, though no run is made then. The label
          // is copied here because the next line moves it away.
          out.links.push_back({label, std::string(text.substr(close + 2, paren - close - 2))});
          if (!label.empty()) out.runs.push_back({std::move(label), false, strong, emphasis, true});
          i = paren + 1;
          continue;
        }
      }
    }
    // Copying byte by byte keeps longer characters whole, since the ASCII markers never occur
    // inside a UTF-8 sequence.
    run += c;
    ++i;
  }
  end_run();
  return out;
}

bool is_web_address(std::string_view address) {
  return address.starts_with("https://") || address.starts_with("http://");
}

Result<void> open_web_link(std::string_view address) {
  // Tested before either way of opening, so a replaced opener also receives only http and https
  // addresses.
  if (!is_web_address(address)) return fail("only http and https addresses are opened");
  if (link_opener()) return link_opener()(address);
  return platform::spawn_detached(platform::Command{.program = "xdg-open",
                                                    .args = {std::string(address)},
                                                    .in = platform::Stdio::null,
                                                    .out = platform::Stdio::null,
                                                    .err = platform::Stdio::null});
}

// Setting an empty function brings back the system's opener.
void set_web_link_opener(std::function<Result<void>(std::string_view)> opener) { link_opener() = std::move(opener); }

void render_markdown_inline(std::string_view text, float size, ImU32 colour, bool bold) {
  MarkdownInline parsed = markdown_inline(text);
  draw_runs(parsed, size, colour, bold);
  if (!parsed.links.empty()) link_row(parsed.links);
}

void render_markdown(std::string_view text) {
  // 4 points between the blocks; pushed, since ImGui's spacing is global, not per area.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {ImGui::GetStyle().ItemSpacing.x, 4});
  // Simplified before the blocks are split, so a dropped character at the start of a line cannot
  // hide its marker.
  const std::string simple = simplify_emoji(text);
  const std::vector<MarkdownBlock> blocks = markdown_blocks(simple);
  int index = 0;
  for (const MarkdownBlock& b : blocks) {
    // Link ids start at 0 in each block, so the block's index is needed to tell them apart.
    ImGui::PushID(index++);
    switch (b.kind) {
      case MarkdownKind::Heading: {
        vspace(b.level == 1 ? 6.0f : 3.0f);
        // Levels 3 and 4 share the smallest size, which is still above the 13.5 of paragraphs.
        float size = b.level == 1 ? 18.0f : b.level == 2 ? 16.0f : 14.5f;
        render_markdown_inline(b.text, size, strong_colour(), true);
        break;
      }
      case MarkdownKind::Paragraph: render_markdown_inline(b.text, 13.5f, paragraph_colour(), false); break;
      case MarkdownKind::Bullet: markdown_bullet_item(b.level, b.text); break;
      case MarkdownKind::Numbered: markdown_numbered_item(b.number, b.text, b.level); break;
      case MarkdownKind::Quote: quote_block(b.text); break;
      case MarkdownKind::Rule: ImGui::Separator(); break;
      case MarkdownKind::Gap: vspace(4); break;
    }
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

// The list items' text column (markdown_items.cpp) is drawn with the inline renderer.
void markdown_item_text(std::string_view text) { item_column(text); }

}  // namespace zub::editor::ui
