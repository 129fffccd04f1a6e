// The x colouring lexer and the text preview's views.

#include <gtest/gtest.h>

#include "assets_fixture.hpp"
#include "zub/editor/assets/code_view.hpp"

namespace zub::editor::assets {
namespace {

using T = TokenClass;

// Holds its own copy of the text instead of offsets, so the expected runs can be written as plain
// literals and compared by value.
struct TokenRun {
  std::string text;
  TokenClass token;
  friend bool operator==(const TokenRun&, const TokenRun&) = default;
};
// GoogleTest finds this by argument-dependent lookup and prints the runs of a failed comparison
// with it. The token shows as its enumerator's number.
std::ostream& operator<<(std::ostream& os, const TokenRun& r) {
  return os << "{\"" << r.text << "\", " << static_cast<int>(r.token) << "}";
}

// Besides converting the runs, this checks that they tile the text: each must begin where the one
// before ended, and the last must end at the text's size. Callers may therefore drop the result
// and still test something.
std::vector<TokenRun> runs_of(std::string_view text) {
  CodeLayout layout = highlight_code(text, true);
  std::vector<TokenRun> out;
  std::size_t at = 0;
  for (const CodeRun& r : layout.runs) {
    EXPECT_EQ(r.begin, at) << "runs leave a gap in " << text;
    EXPECT_EQ(r.colour, token_colour(r.token, true));
    // Offsets count bytes and the end is exclusive, so "été" is one run from 0 to 5.
    out.push_back({std::string(text.substr(r.begin, r.end - r.begin)), r.token});
    at = r.end;
  }
  // The loop can't notice text left over after the last run; this does. Empty text passes with no
  // runs, as both sides are 0.
  EXPECT_EQ(at, text.size()) << text;
  return out;
}

TEST(HighlightCode, RunsOfTheEdgeCases) {
  // Neighbours of one class merge, so the colon and space after a name form a single run. Words
  // match whole and by case: "Input2" and "create" stay identifiers. An unclosed string takes the
  // newline with it, while a comment stops before it.
  struct Case {
    const char* text;
    std::vector<TokenRun> runs;
  } cases[] = {
      {"CREATE Foo[ FLOAT x: 1.5 ]",
       {{"CREATE", T::keyword}, {" ", T::other}, {"Foo", T::identifier}, {"[", T::bracket}, {" ", T::other},
        {"FLOAT", T::type_keyword}, {" ", T::other}, {"x", T::identifier}, {": ", T::other}, {"1.5", T::number},
        {" ", T::other}, {"]", T::bracket}}},
      {"Times Time", {{"Times", T::identifier}, {" ", T::other}, {"Time", T::host_module}}},
      {"Input2 Input", {{"Input2", T::identifier}, {" ", T::other}, {"Input", T::host_module}}},
      {"create If", {{"create", T::identifier}, {" ", T::other}, {"If", T::identifier}}},
      {"a+-b", {{"a", T::identifier}, {"+-", T::other}, {"b", T::identifier}}},  // one colour, one run
      {"\"open\nx", {{"\"open\n", T::string}, {"x", T::identifier}}},
      {R"("a\"b" c)", {{R"("a\"b")", T::string}, {" ", T::other}, {"c", T::identifier}}},
      {R"('a"b' c)", {{R"('a"b')", T::string}, {" ", T::other}, {"c", T::identifier}}},
      {"x # note", {{"x", T::identifier}, {" ", T::other}, {"# note", T::comment}}},
      {"# a\nb", {{"# a", T::comment}, {"\n", T::other}, {"b", T::identifier}}},
      {"3.5e2 0x1F 7_000 1a", {{"3.5e2", T::number}, {" ", T::other}, {"0x1F", T::number}, {" ", T::other},
                                {"7_000", T::number}, {" ", T::other}, {"1a", T::number}}},
      {"\xC3\xA9t\xC3\xA9", {{"\xC3\xA9t\xC3\xA9", T::identifier}}},  // été
      {"\xC2\xB2x", {{"\xC2\xB2", T::other}, {"x", T::identifier}}},  // a superscript two starts nothing
      {"x\xC2\xB2", {{"x\xC2\xB2", T::identifier}}},                  // but goes on a word
      {"_a STRING ANY", {{"_a", T::identifier}, {" ", T::other}, {"STRING", T::type_keyword}, {" ", T::other},
                         {"ANY", T::type_keyword}}},
      {"'unclosed", {{"'unclosed", T::string}}},
      {"\"\\", {{"\"\\", T::string}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(runs_of(c.text), c.runs) << c.text;
}

// The last call relies on the checks inside runs_of: stray bytes and a three-byte sequence cut
// short must still be covered, up to offset 8.
TEST(HighlightCode, ThemesAndBadBytes) {
  EXPECT_EQ(token_colour(T::keyword, true), IM_COL32(106, 63, 208, 255));
  EXPECT_EQ(token_colour(T::keyword, false), IM_COL32(193, 169, 255, 255));
  EXPECT_EQ(token_colour(T::other, false), IM_COL32(184, 176, 204, 255));
  // Bytes that are not UTF-8 are single characters and never stop the walk.
  runs_of("a\xFF\xFE b \xE2\x82");
}

TEST(TextDocument, LineCountsAndMarkdownPieces) {
  // A newline ends a line and doesn't start another, so "a\n" counts 1 and "\n\n" counts 2, but
  // empty text still has one line.
  EXPECT_EQ(code_line_count(""), 1u);
  EXPECT_EQ(code_line_count("a"), 1u);
  EXPECT_EQ(code_line_count("a\n"), 1u);
  EXPECT_EQ(code_line_count("a\nb"), 2u);
  EXPECT_EQ(code_line_count("\n\n"), 2u);

  // Fence lines belong to no piece. The info string keeps its trailing space, and an indented
  // fence remains prose.
  auto pieces = markdown_pieces("# Title\ntext\n```x lang \nCREATE A[]\n```\nafter\n  ```not a fence\n");
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_FALSE(pieces[0].code);
  EXPECT_EQ(pieces[0].text, "# Title\ntext\n");
  EXPECT_TRUE(pieces[1].code);
  EXPECT_EQ(pieces[1].info, "x lang ");
  EXPECT_EQ(pieces[1].text, "CREATE A[]\n");
  EXPECT_EQ(pieces[2].text, "after\n  ```not a fence\n");

  auto open = markdown_pieces("a\n~~~\nb\nc");  // never closed: the rest is the block
  ASSERT_EQ(open.size(), 2u);
  // The last line had no newline in the source; the block's text gains one.
  EXPECT_EQ(open[1].text, "b\nc\n");
  auto mixed = markdown_pieces("```\na\n~~~\nb\n```\n");  // only the same fence closes
  // A fence at the very start or end leaves no empty prose piece beside the block.
  ASSERT_EQ(mixed.size(), 1u);
  EXPECT_EQ(mixed[0].text, "a\n~~~\nb\n");
}

class TextDocumentViewTest : public testing::AssetsTest {};

TEST_F(TextDocumentViewTest, EachModeAndTheEditingRequests) {
  TextDocument doc;
  doc.mode = 1;
  doc.text = "Intro\n```x\nCREATE A[]\n```\n";
  // The document is captured by reference, so each draw sees the changes made between draws and
  // can set its request flags.
  draw([&] { text_document_view(doc); });
  EXPECT_TRUE(log.contains("Intro"));  // prose goes through the Markdown view
  EXPECT_TRUE(log.contains("CREATE A[]\n"));
  // This is the fence's info string; neither the prose nor the code has a lower-case x.
  EXPECT_TRUE(log.contains("x"));

  doc.mode = 2;
  doc.text = "CREATE A[]";
  draw([&] { text_document_view(doc); });
  EXPECT_TRUE(log.contains("CREATE A[]"));

  doc.editing = true;
  doc.text = "";
  draw([&] { text_document_view(doc); });
  // Empty text counts as one line, so the gutter shows a single number padded to four characters,
  // followed by the empty text itself.
  EXPECT_EQ(texts_of(ui::DrawnKind::label), (std::vector<std::string>{"   1", ""}));  // one line number
  click_text("Save", [&] { text_document_view(doc); });
  EXPECT_TRUE(doc.save_requested);
  click_text("Cancel", [&] { text_document_view(doc); });
  EXPECT_TRUE(doc.cancel_requested);
}

}  // namespace
}  // namespace zub::editor::assets
