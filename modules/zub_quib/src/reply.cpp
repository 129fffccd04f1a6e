/*
 * Turns the assistant's reply text into pieces the program can use. split_reply cuts a complete
 * reply into text and code blocks, and ReplySplitter does the same for a reply that is still
 * growing, both through split_step. Code blocks get a kind from their language tag, and scripts
 * and diagrams can then be parsed and checked by the functions further down, which hand back error
 * text when a check fails. Separate helpers derive a file name from a class name and join context
 * sections into one text of bounded size.
 */
#include "zub/quib/reply.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>

#include "zub/core/text.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/x/error.hpp"
#include "zub/x/parser.hpp"

namespace zub::quib {

namespace {

// Full Unicode lower-casing of a whole text (so a final sigma takes its final form).
// Bad bytes stay as they are.
std::string lower_text(std::string_view text) {
  // The lower-casing works on UTF-16, so the text is converted there and back. UTF-16 never needs
  // more units than UTF-8 needs bytes, so the reserve is enough.
  std::u16string units;
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decode_utf8(text, at);
    at += c.size;
    if (c.code < 0) return std::string(text);  // not text: left for the exact comparison to refuse
    UChar buf[2];
    std::int32_t n = 0;
    UBool err = false;
    U16_APPEND(buf, n, 2, c.code, err);
    if (err) return std::string(text);
    units.append(reinterpret_cast<const char16_t*>(buf), static_cast<std::size_t>(n));
  }
  // Lower-casing can lengthen a text: U+0130 is one unit and becomes two. Should the room still be
  // too small, the call reports a failure and the text is returned unchanged.
  std::u16string lowered(units.size() * 3 + 4, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  std::int32_t m = u_strToLower(reinterpret_cast<UChar*>(lowered.data()), static_cast<std::int32_t>(lowered.size()),
                                reinterpret_cast<const UChar*>(units.data()), static_cast<std::int32_t>(units.size()),
                                "", &status);
  if (U_FAILURE(status)) return std::string(text);
  std::string out;
  for (std::int32_t i = 0; i < m;) {
    UChar32 c;
    U16_NEXT(reinterpret_cast<const UChar*>(lowered.data()), i, m, c);
    append_utf8(out, static_cast<char32_t>(c));
  }
  return out;
}

// Takes off line feeds only, so the indentation of a first line survives.
std::string_view strip_newlines(std::string_view s) {
  while (!s.empty() && s.front() == '\n') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\n') s.remove_suffix(1);
  return s;
}

// Whether the text holds only white space: trim_white_space would leave nothing, told
// from the front alone, so a long text costs its first characters.
bool blank(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    Utf8Char c = decode_utf8(text, at);
    // A byte that does not decode counts as content, so such a text is kept.
    if (c.code < 0 || !is_white_space(static_cast<char32_t>(c.code))) return false;
    at += c.size;
  }
  return true;
}

void push_text(std::vector<ReplyBlock>& out, std::string_view text) {
  if (!blank(text)) out.push_back(TextBlock{std::string(strip_newlines(text))});
}

// Expects lang in lower case, as split_step passes it. A json block is a diagram only if it parses
// as one, so while a reply grows it can be Plain first and change its kind once its text is
// complete.
BlockKind classify(std::string_view lang, std::string_view code) {
  if (lang == "x" || lang == "xpp") return BlockKind::XScript;
  if (lang == "diagram" || lang == "zdiagram") return BlockKind::DiagramJson;
  if (lang == "json") return diagram::graph_from_json(code) ? BlockKind::DiagramJson : BlockKind::Plain;
  return BlockKind::Plain;
}

bool stem_alnum(UChar32 c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  // The two bounds skip table lookups for codes that cannot match: U+00AA is the first letter
  // above ASCII and U+00B2 the first number.
  if (c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  if (c >= 0xB2) {
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
  }
  return false;
}

void append_lower(std::string& out, UChar32 c) {
  if (c >= 'A' && c <= 'Z') {
    out += static_cast<char>(c + 32);
    return;
  }
  // Latin-1 capitals lie 32 below their small letters, so U+00C9 becomes U+00E9. U+00D7 is the
  // multiplication sign and has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) {
    append_utf8(out, static_cast<char32_t>(c + 32));
    return;
  }
  std::string one;
  append_utf8(one, static_cast<char32_t>(c));
  // Each character is lowered alone, so a capital sigma at the end of a name gives the ordinary
  // small sigma, not the final one.
  out += lower_text(one);
}

}  // namespace

std::string cut_file_stem(std::string_view stem) {
  return std::string(stem.substr(0, utf8_cut(stem, max_file_stem_bytes)));
}

// One step of the split at the start of `rest`: the text before the next fence, then
// that fence's block. `rest` moves past what the step took; `closed` tells whether the
// block found its closing fence (false also when no fence was found at all).
struct SplitStep {
  bool fence = false;   // a block was found
  bool closed = false;  // and its closing fence
  // Offset in `rest` as it was before the step; meaningful only when fence is true.
  std::size_t fence_at = 0;
};

// For "Hi\n```x\nA\n```\nBye" the first step finds p = 3, pushes the text "Hi" and the block "A"
// with lang "x", and leaves "\nBye". The next step finds no fence and pushes "Bye".
SplitStep split_step(std::vector<ReplyBlock>& out, std::string_view& rest) {
  SplitStep step;
  std::size_t p = rest.find("```");
  if (p == std::string_view::npos) {
    push_text(out, rest);
    rest = {};
    return step;
  }
  push_text(out, rest.substr(0, p));
  step.fence = true;
  step.fence_at = p;
  std::string_view after = rest.substr(p + 3);
  std::size_t nl = after.find('\n');
  // Without a line end yet, everything after the fence is taken as the language tag and the code
  // is empty.
  std::string_view info = nl == std::string_view::npos ? after : after.substr(0, nl);
  std::string_view body = nl == std::string_view::npos ? std::string_view() : after.substr(nl + 1);
  CodeBlock block;
  block.lang = lower_text(trim_white_space(info));
  // The closing fence is found anywhere, also in the middle of a line.
  std::size_t q = body.find("```");
  std::string_view code = q == std::string_view::npos ? body : body.substr(0, q);
  step.closed = q != std::string_view::npos;
  rest = step.closed ? body.substr(q + 3) : std::string_view();
  while (!code.empty() && code.back() == '\n') code.remove_suffix(1);
  block.code = std::string(code);
  block.kind = classify(block.lang, block.code);
  out.push_back(std::move(block));
  return step;
}

std::vector<ReplyBlock> split_reply(std::string_view reply) {
  std::vector<ReplyBlock> out;
  std::string_view rest = reply;
  // Ends because each closed step takes at least the six backticks. An unclosed block runs to the
  // end of the reply and is kept.
  while (split_step(out, rest).closed) {
  }
  return out;
}

// Keeps the first final_ blocks from call to call and splits again only from tail_. After "Hi
// ```x\na" there are two blocks, final_ is 1 and tail_ is 3, so the next call reads the code block
// again but not the text. The returned reference shows the new state after each later call.
const std::vector<ReplyBlock>& ReplySplitter::update(std::string_view reply) {
  const std::size_t before = final_;
  // A reply that does not continue the earlier one starts from nothing.
  if (!reply.starts_with(seen_)) {
    seen_.clear();
    tail_ = 0;
    final_ = 0;
  } else if (reply.size() == seen_.size() && !blocks_.empty()) {
    unchanged_ = blocks_.size();
    return blocks_;
  }
  // Blocks that were final before this call and still stand; 0 after a restart.
  unchanged_ = std::min(before, final_);
  // Must come before the view taken below, as growing the string can move its buffer.
  seen_.append(reply.substr(seen_.size()));
  blocks_.resize(final_);
  // Split from the first place no final block covers. A text before a fence is final
  // once the fence is there; a block once its closing fence is.
  std::string_view rest = std::string_view(seen_).substr(tail_);
  open_block_ = false;
  while (true) {
    const std::size_t start = seen_.size() - rest.size();
    const SplitStep step = split_step(blocks_, rest);
    // Text with no fence after it is not final: more of it, or the rest of a fence, may still
    // come.
    if (!step.fence) break;
    // What stands before the fence (a text block or nothing) is final now.
    final_ = blocks_.size() - 1;
    // Points at the fence itself, so an open block is read again from its tag.
    tail_ = start + step.fence_at;
    if (!step.closed) {
      open_block_ = true;
      break;
    }
    final_ = blocks_.size();
    tail_ = seen_.size() - rest.size();
  }
  return blocks_;
}

// Three outcomes: an error text when the code does not parse, the name of the first top-level
// class, or an empty optional when it parses without a class.
std::expected<std::optional<std::string>, std::string> check_generated_script(std::string_view code) {
  auto program = x::parse_program(code);
  if (!program) return std::unexpected(x::fmt_x_error(program.error()));
  for (const x::StmtPtr& s : program->statements)
    if (s && s->kind == x::StmtKind::Class) return std::optional<std::string>(s->as<x::ast::Class>().decl->name.str());
  return std::optional<std::string>();
}

std::string script_file_stem(std::string_view class_name) {
  std::string out;
  std::size_t index = 0;
  for (std::size_t at = 0; at < class_name.size(); ++index) {
    Utf8Char ch = decode_utf8(class_name, at);
    at += ch.size;
    const UChar32 c = ch.code;
    // A capital starts a new word: "PlayerMove2" gives "player_move2" and "HTTPServer" gives
    // "h_t_t_p_server". The check for a trailing '_' keeps "My Door" from getting two.
    if (c >= 0 && u_isUUppercase(c) && index != 0 && !out.ends_with('_')) out += '_';
    if (c >= 0 && stem_alnum(c)) append_lower(out, c);
    else if (!out.ends_with('_')) out += '_';
  }
  std::size_t first = out.find_first_not_of('_');
  // No letter or digit was found, which includes an empty name.
  if (first == std::string::npos) return "quib_script";
  // The cut can leave a '_' at the end, which the loop below removes.
  std::string stem = cut_file_stem(std::string_view(out).substr(first, out.find_last_not_of('_') - first + 1));
  while (stem.ends_with('_')) stem.pop_back();
  return stem;
}

std::expected<diagram::Graph, std::string> read_generated_diagram(std::string_view text) {
  auto graph = diagram::graph_from_json(text);
  if (!graph) return std::unexpected("Not a valid Diagram: " + graph.error().chain());
  for (const diagram::Node& n : graph->nodes) graph->next_id = std::max(graph->next_id, n.id);
  return std::move(*graph);
}

// An empty result means that no issue has the severity Error; lesser issues are dropped.
std::string generated_diagram_errors(const diagram::Graph& graph, const gamedata::GameData& data) {
  std::string errors;
  for (const diagram::DiagramIssue& issue : diagram::validate_graph(graph, data)) {
    if (issue.severity != diagram::IssueSeverity::Error) continue;
    if (!errors.empty()) errors += '\n';
    errors += issue.message;
  }
  return errors;
}

std::expected<diagram::Graph, std::string> check_generated_diagram(std::string_view text,
                                                                   const gamedata::GameData& data) {
  auto graph = read_generated_diagram(text);
  if (!graph) return graph;
  std::string errors = generated_diagram_errors(*graph, data);
  if (!errors.empty()) return std::unexpected(std::move(errors));
  return graph;
}

std::optional<std::string> join_context_sections(const std::vector<ContextSection>& sections, std::size_t limit) {
  std::string out;
  for (const ContextSection& s : sections) {
    // A section with blank content is left out together with its title.
    std::string_view body = trim_white_space(s.content);
    if (body.empty()) continue;
    out += "## ";
    out += s.title;
    out += '\n';
    out += body;
    out += "\n\n";
  }
  if (out.empty()) return std::nullopt;
  if (out.size() > limit) {
    out.resize(utf8_cut(out, limit));
    // Added after the cut, so a shortened text can exceed the limit by these 4 bytes.
    out += "\n\xE2\x80\xA6";
  }
  return out;
}

}  // namespace zub::quib
