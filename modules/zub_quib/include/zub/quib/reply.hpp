#pragma once
// Pure helpers over the assistant's replies: cutting a reply into prose and fenced
// code blocks, judging a generated x script or Diagram, the file stem a script is
// saved under, and the context text that goes with a question.
//
//   for (const ReplyBlock& b : split_reply(turn.content)) ...
//   auto graph = check_generated_diagram(block.code, tables);  // the Graph or the problems

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::quib {

enum class BlockKind : std::uint8_t { XScript, DiagramJson, Plain };

struct TextBlock {
  std::string text;
  friend bool operator==(const TextBlock&, const TextBlock&) = default;
};
struct CodeBlock {
  std::string lang;  // the fence's info string, trimmed and lower-cased
  std::string code;
  BlockKind kind = BlockKind::Plain;
  friend bool operator==(const CodeBlock&, const CodeBlock&) = default;
};
using ReplyBlock = std::variant<TextBlock, CodeBlock>;

// Prose and "```" blocks in order; an unterminated block runs to the end of the text.
std::vector<ReplyBlock> split_reply(std::string_view reply);

// split_reply of a reply that grows at its end (a streaming answer), called again as it
// grows: the blocks before the last one that may still change are kept, and only the
// text from there on is split again, so a call costs what was added and the open last
// block, not the whole reply. Each call gives what split_reply would.
class ReplySplitter {
 public:
  // The blocks of `reply`. A reply that does not begin with the last one is split afresh.
  const std::vector<ReplyBlock>& update(std::string_view reply);
  // The blocks before this index are the same as after the previous update.
  std::size_t unchanged() const { return unchanged_; }
  // Whether the reply ends inside a code block that has no closing fence yet.
  bool ends_in_open_block() const { return open_block_; }

 private:
  std::string seen_;        // the reply as of the last update
  std::size_t tail_ = 0;    // where the text after the final blocks begins
  std::size_t final_ = 0;   // blocks no later text can change
  std::vector<ReplyBlock> blocks_;
  std::size_t unchanged_ = 0;
  bool open_block_ = false;
};

// The class name of the first top-level class (none when the script declares none),
// or the parser's error text.
std::expected<std::optional<std::string>, std::string> check_generated_script(std::string_view code);

// A file stem is cut to this many bytes, so that a number and an extension after it
// still leave a file name the system takes.
inline constexpr std::size_t max_file_stem_bytes = 64;
// The stem's first max_file_stem_bytes bytes at most, cut on a character boundary.
std::string cut_file_stem(std::string_view stem);

// "PlayerController" -> "player_controller"; "quib_script" when nothing is left. At
// most max_file_stem_bytes, with no "_" at either end.
std::string script_file_stem(std::string_view class_name);

// The graph with `next_id` raised to its largest node id, or the error texts of the
// reader ("Not a valid Diagram: …") or of the validator's errors (warnings pass).
std::expected<diagram::Graph, std::string> check_generated_diagram(std::string_view text,
                                                                   const gamedata::GameData& data);
// Its two steps: the reading with `next_id` raised (a reply's text never changes, so the
// panel keeps this), and the validator's errors joined by "\n", empty when there are none.
std::expected<diagram::Graph, std::string> read_generated_diagram(std::string_view text);
std::string generated_diagram_errors(const diagram::Graph& graph, const gamedata::GameData& data);

struct ContextSection {
  std::string_view title;
  std::string content;
};
// "## title\n" + trimmed content + "\n\n" for each section that is not blank, cut
// at a character boundary at or before `limit` bytes with "\n…" after the cut; none
// when every section is blank.
std::optional<std::string> join_context_sections(const std::vector<ContextSection>& sections, std::size_t limit);

}  // namespace zub::quib
