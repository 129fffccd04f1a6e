/*
 * Tests the text handling around a chat reply: splitting it into prose and fenced code, checking
 * generated scripts and diagrams, deriving file names and joining context sections. The one-shot
 * `split_reply` is pinned by a table first and then serves as the reference for the incremental
 * `ReplySplitter`. The remaining tests call their functions directly with small inputs and share
 * no state, apart from a sample diagram.
 */
#include "zub/quib/reply.hpp"

#include <gtest/gtest.h>

#include "zub/core/text.hpp"

namespace zub::quib {
namespace {

using Blocks = std::vector<ReplyBlock>;
using K = BlockKind;

// `next_id` is 2 although a node already has id 7; the diagram check below relies on that gap.
constexpr std::string_view diagram_text =
    R"({"nodes":[{"id":1,"kind":{"type":"OnStart"}},{"id":7,"kind":{"type":"GetSelf"}}],"next_id":2})";

TEST(SplitReply, ProseAndFencedBlocks) {
  const std::string json_diagram = "```json\n" + std::string(diagram_text) + "\n```";
  struct Case {
    std::string reply;
    Blocks expected;
  };
  // Three backticks end a block wherever they stand, even inside a quoted string: the `py` row
  // gives the code `a = '`, the text `' ` and a new, empty block. A fence left open still makes a
  // block. Tags are trimmed and lower-cased. Line feeds at the end of code are dropped, but a `\r`
  // before them stays. The tag `diagram` decides the kind even for unreadable content, while
  // `json` depends on what the block holds.
  const Case cases[] = {
      {"just text", {TextBlock{"just text"}}},
      {"  \n\t ", {}},
      {"\n\nIntro\n```x\nCREATE Door[\n]\n```\nDone\n\n",
       {TextBlock{"Intro"}, CodeBlock{"x", "CREATE Door[\n]", K::XScript}, TextBlock{"Done"}}},
      {"```X  \r\ncode", {CodeBlock{"x", "code", K::XScript}}},
      {"text ```", {TextBlock{"text "}, CodeBlock{"", "", K::Plain}}},
      {"```py\na = '```' \n```", {CodeBlock{"py", "a = '", K::Plain}, TextBlock{"' "}, CodeBlock{"", "", K::Plain}}},
      {"```XPP\nf\n\n\n```", {CodeBlock{"xpp", "f", K::XScript}}},
      {"```zx\nf\r\n```", {CodeBlock{"zx", "f\r", K::Plain}}},
      {"```Diagram\n{not json\n```", {CodeBlock{"diagram", "{not json", K::DiagramJson}}},
      {json_diagram, {CodeBlock{"json", std::string(diagram_text), K::DiagramJson}}},
      {"```json\n[1, 2]\n```", {CodeBlock{"json", "[1, 2]", K::Plain}}},
      {"```ΟΔΟΣ\nx\n```", {CodeBlock{"οδος", "x", K::Plain}}},  // the final sigma takes its final form
  };
  for (const Case& c : cases) EXPECT_EQ(split_reply(c.reply), c.expected) << c.reply;
}

// A reply that grows as it streams, split again after every piece: the same blocks as
// split_reply of what has come, the blocks before `unchanged()` kept from the last call.
TEST(SplitReply, AGrowingReplySplitsAsAWholeOne) {
  const std::string replies[] = {
      "\n\nIntro\n```x\nCREATE Door[\n]\n```\nDone\n\n```json\n" + std::string(diagram_text) + "\n```tail",
      "```py\na = '```' \n```  \n\n```",
      "text `` ` ``` \r\n``````\n```\n",
  };
  for (const std::string& reply : replies) {
    // Step 1 tries every prefix, the empty one included; larger steps let a fence or a tag arrive
    // in different pieces.
    for (std::size_t step : {1, 2, 7}) {
      ReplySplitter split;
      Blocks before;
      for (std::size_t n = 0; n <= reply.size(); n = std::min(n + step, reply.size() + 1)) {
        const std::string part = reply.substr(0, n);
        const Blocks& now = split.update(part);
        ASSERT_EQ(now, split_reply(part)) << step << ": " << part;
        // Keeps the index in the next loop within both lists.
        ASSERT_LE(split.unchanged(), std::min(before.size(), now.size()));
        for (std::size_t i = 0; i < split.unchanged(); ++i) ASSERT_EQ(now[i], before[i]) << part;
        // Openness is worked out by adding a fence. After "```x\nA" it closes the block and the
        // count stays 1; after "```x\nA\n```" it starts another and the count becomes 2.
        const bool open = !now.empty() && std::holds_alternative<CodeBlock>(now.back()) &&
                          split_reply(part + "\n```").size() == now.size();
        ASSERT_EQ(split.ends_in_open_block(), open) << part;
        before = now;
      }
    }
  }
  // A reply replaced by another is split afresh.
  ReplySplitter split;
  split.update("```x\nA");
  EXPECT_EQ(split.update("Other"), Blocks{TextBlock{"Other"}});
  // The new reply does not continue the old one, so no earlier block may be reported as kept.
  EXPECT_EQ(split.unchanged(), 0u);
  EXPECT_FALSE(split.ends_in_open_block());
}

TEST(ScriptChecks, ClassNameOrParserError) {
  auto door = check_generated_script("CREATE Door[\n]\nCREATE Other[\n]\n");
  ASSERT_TRUE(door) << door.error();
  // With two classes in the text, the first gives the name.
  EXPECT_EQ(*door, std::optional<std::string>("Door"));
  auto bad = check_generated_script("CREATE Door[");
  ASSERT_FALSE(bad);
  EXPECT_FALSE(bad.error().empty());
  EXPECT_EQ(bad.error().find(".x:"), std::string::npos);  // no file prefix
}

TEST(ScriptChecks, FileStems) {
  struct Case {
    std::string_view name, stem;
  };
  // Every capital starts a new word, so "HUDText" becomes "h_u_d_text". A run of separators, or a
  // separator before a capital, gives a single "_". Letters outside ASCII are lower-cased as well,
  // and a name with nothing usable left falls back to "quib_script".
  const Case cases[] = {
      {"PlayerController", "player_controller"}, {"My Script", "my_script"}, {"HUDText", "h_u_d_text"},
      {"__", "quib_script"},                     {"", "quib_script"},        {"Ωmega", "ωmega"},
      {"a--b", "a_b"},                           {"ÀB", "à_b"},              {"x2²", "x2²"},
  };
  for (const Case& c : cases) EXPECT_EQ(script_file_stem(c.name), c.stem) << c.name;
  // Long names are cut on a character boundary, with no "_" left at the cut.
  const std::string capitals(128, 'A'), greek = "x" + std::string(40, 'a') + "\u03A9\u03A9\u03A9\u03A9\u03A9\u03A9\u03A9\u03A9";
  std::string pairs;
  for (int i = 0; i < 32; ++i) pairs += "a_";
  // The 32 pairs make 64 bytes ending in "_", which leaves 63 without it.
  EXPECT_EQ(script_file_stem(capitals), pairs.substr(0, 63));
  const std::string cut = script_file_stem(greek);
  EXPECT_LE(cut.size(), max_file_stem_bytes);
  EXPECT_TRUE(is_valid_utf8(cut)) << cut;
  EXPECT_FALSE(cut.ends_with('_'));
}

TEST(DiagramChecks, NextIdRaisedAndErrorsOnly) {
  gamedata::GameData data;
  auto ok = check_generated_diagram(diagram_text, data);
  ASSERT_TRUE(ok) << ok.error();
  // Raised from 2 to the highest node id in the sample.
  EXPECT_EQ(ok->next_id, 7u);

  auto unreadable = check_generated_diagram("{nope", data);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("Not a valid Diagram: ")) << unreadable.error();

  // The link leads to node 9, which the diagram does not contain. The text is readable, so this
  // error comes from checking the content, not from parsing.
  auto broken = check_generated_diagram(
      R"({"nodes":[{"id":1,"kind":{"type":"OnStart"}}],"links":[{"from":{"node":1,"pin":"then"},"to":{"node":9,"pin":"exec"}}]})",
      data);
  ASSERT_FALSE(broken);
  EXPECT_FALSE(broken.error().empty());
}

TEST(ContextSections, JoinAndCut) {
  // A section whose body is blank is dropped together with its heading; when none remains the
  // result is empty rather than an empty string.
  EXPECT_EQ(join_context_sections({{"A", "  \n"}, {"B", ""}}, 10000), std::nullopt);
  EXPECT_EQ(join_context_sections({{"Project", " Demo \n"}, {"Empty", " "}, {"Selection", "Selected: Door\n"}}, 10000),
            std::optional<std::string>("## Project\nDemo\n\n## Selection\nSelected: Door\n\n"));

  // A four-byte character over byte 10000 is cut before it.
  std::string body = std::string(9993, 'a') + "\xF0\x9F\x90\xBE";
  auto cut = join_context_sections({{"T", body}}, 10000);
  ASSERT_TRUE(cut);
  // "## T\n" (5) + body: the paw takes bytes 9998 to 10001.
  EXPECT_EQ(*cut, "## T\n" + std::string(9993, 'a') + "\n\xE2\x80\xA6");
}

}  // namespace
}  // namespace zub::quib
