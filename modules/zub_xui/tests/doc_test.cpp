/*
 * Feeds literal markup through parse_document and checks what comes out: the tree, the byte
 * offsets kept on each element, the text write_document produces, and the message and place of a
 * refusal. Parsing and writing are tested against each other, first on text already in the
 * writer's form and then on looser input that settles into that form. The later tests build small
 * trees by parsing and run the lookup, removal and attribute helpers on them. No world, layout or
 * font is involved.
 */
#include "zub/xui/doc.hpp"

#include <gtest/gtest.h>

namespace zub::xui {
namespace {

// These inputs are fixed points of parse and write, so a change in indentation, escaping or
// attribute order shows up as a byte difference. Attributes stay in source order (`b`, `a`, `c`),
// the duplicate `dup` is kept twice, and an empty value is written as `empty=""`. In the last
// document the line break inside the text survives, and `lines` gets no indent because adding one
// would change the text.
TEST(Markup, CanonicalDocumentsRoundTripByteForByte) {
  const char* documents[] = {
      "<interface />\n",
      "<interface>\n  <panel id=\"a\" style=\"x: 1; y: 2\" />\n</interface>\n",
      "<interface>\n  <label id=\"l\">\n    Hello &amp; &lt;world&gt; \"quoted\" 'too'\n  </label>\n</interface>\n",
      "<interface b=\"2\" a=\"1\" c=\"&quot;q&quot; &amp; &lt;x&gt; 'a'\">\n  <row gap=\"4px\">\n"
      "    <button text=\"Go\" script=\"menu\" key=\"Space\" />\n    <button text=\"Quit\" />\n  </row>\n</interface>\n",
      "<interface>\n  <button id=\"play\" class=\"primary big\">\n    Play\n    <logic on=\"press\">\n"
      "      <add-class name=\"chosen\" />\n    </logic>\n  </button>\n</interface>\n",
      "<interface>\n  <label text=\"h\xC3\xA9llo \xE2\x80\x94 \xE2\x9C\x93\" dup=\"1\" dup=\"2\" empty=\"\" />\n</interface>\n",
      "<interface>\n  <label>\n    two\nlines\n  </label>\n</interface>\n",
  };
  for (const char* doc : documents) {
    auto root = parse_document(doc);
    // Must come before `*root` is read. The streamed `root.error()` is only evaluated when the
    // assertion fails, that is, when there is an error to read.
    ASSERT_TRUE(root) << doc << root.error().text();
    EXPECT_EQ(write_document(*root), doc);
  }
}

// What the parser accepts, written and read again, is the same tree.
TEST(Markup, WriterNormalisesWhatTheParserAccepts) {
  struct Row {
    const char* input;
    const char* written;
  };
  // Some rows pin down rules that are easy to break. In `href=x/y/` the last slash closes the tag
  // and the value is `x/y`. Text around a child is joined with one space and written before it, so
  // `one<b>two</b>three` gives `one three`. `&#65;` is not decoded, so its ampersand is escaped on
  // the way out. A CDATA opener is skipped up to the first `>`, which leaves `b]]>` of `a>b]]>` as
  // text.
  const Row rows[] = {
      {"<interface a=bare b='x\"y' c=\"d\" e/>", "<interface a=\"bare\" b=\"x&quot;y\" c=\"d\" e=\"\" />\n"},
      {"<label>one<b>two</b>three</label>", "<label>\n  one three\n  <b>\n    two\n  </b>\n</label>\n"},
      {"<l>  a  <!-- c -->\n b </l>", "<l>\n  a b\n</l>\n"},
      {"<a href=x/y/>", "<a href=\"x/y\" />\n"},
      {"<a href=x/y / >", "<a href=\"x/y\" />\n"},
      {"< a ></ a >", "<a />\n"},
      {"<?xml version='1.0'?><!DOCTYPE x><i/><!-- after -->", "<i />\n"},
      {"<i t=\"a>b\" u='&amp;lt;' v=\"&#65;\"/>", "<i t=\"a&gt;b\" u=\"&amp;lt;\" v=\"&amp;#65;\" />\n"},
      {"<i a=\"1\"b=\"2\"/>", "<i a=\"1\" b=\"2\" />\n"},
      {"<i a = 'x' b= />", "<i a=\"x\" b=\"\" />\n"},
      {"<i><![CDATA[x]]></i>", "<i />\n"},
      {"<i><![CDATA[a>b]]></i>", "<i>\n  b]]&gt;\n</i>\n"},
      // A broken UTF-8 sequence is one byte: it never takes the equals sign after it.
      {"<i \xC3=\"\" />", "<i \xC3=\"\" />\n"},
      {"<a!&b c!?-.:\xC3\xA9=1/>", "<a!&b c!?-.:\xC3\xA9=\"1\" />\n"},
      {"<i>&amp;lt; 'q' \"<!-- x -->\"</i>", "<i>\n  &amp;lt; 'q' \" \"\n</i>\n"},
  };
  for (const Row& row : rows) {
    auto root = parse_document(row.input);
    ASSERT_TRUE(root) << row.input << ": " << root.error().text();
    std::string written = write_document(*root);
    EXPECT_EQ(written, row.written) << row.input;
    // Offsets differ between the two texts, so same_content has to compare the trees without them.
    auto again = parse_document(written);
    ASSERT_TRUE(again) << written << ": " << again.error().text();
    EXPECT_TRUE(same_content(*again, *root)) << row.input;
  }
}

TEST(Markup, MalformedMarkupReportsMessageAndPosition) {
  struct Row {
    const char* input;
    const char* message;
    std::uint64_t line, column;
  };
  // Lines and columns start at 1, and columns count characters: after `<i>` and two two-byte
  // letters the closing tag is at column 6, not 8. A `\r\n` pair ends one line. An unclosed tag is
  // reported where the innermost open element starts, a missing quote at the attribute's name. A
  // `>` inside an open quote does not end the tag, so `<i a='>` is unterminated.
  const Row rows[] = {
      {"", "interface is empty", 1, 1},
      {"  \n ", "interface is empty", 1, 1},
      {"<!-- x --><?pi?>", "interface is empty", 1, 1},
      {"\xEF\xBB\xBF<i/>", "text outside an element", 1, 1},
      {"  x<i/>", "text outside an element", 1, 3},
      {"<i/>x", "text outside an element", 1, 5},
      {"<i>text", "text outside an element", 1, 4},
      {"<i/><j/>", "an interface can only have one root element", 1, 5},
      {"<i></i><j></j>", "an interface can only have one root element", 1, 11},
      {"<i><j></i>", "closing tag </i> does not match <j>", 1, 7},
      {"<I></i>", "closing tag </i> does not match <I>", 1, 4},
      {"<i></i x>", "closing tag </i x> does not match <i>", 1, 4},
      {"</i>", "unexpected closing tag </i>", 1, 1},
      {"<i>", "unclosed tag <i>", 1, 1},
      {"<i><j>", "unclosed tag <j>", 1, 4},
      {"<i =x/>", "invalid attribute", 1, 4},
      {"<i a=x\"y b=\"z>", "attribute `b` is missing its closing quote", 1, 10},
      {"<!-- x", "unterminated comment", 1, 1},
      {"<!-->", "unterminated comment", 1, 1},
      {"<i <j/>", "unterminated tag (missing `>`)", 1, 1},
      {"<i/><", "unterminated tag (missing `>`)", 1, 5},
      {"<i a='>", "unterminated tag (missing `>`)", 1, 1},
      {"<>", "empty tag", 1, 2},
      {"< \t>", "empty tag", 1, 2},
      {"<i>\n<j>\n</k></i>", "closing tag </k> does not match <j>", 3, 1},
      {"<i>\xC3\xA9\xC3\xA9</j>", "closing tag </j> does not match <i>", 1, 6},
      {"<i>\r\n  </j>", "closing tag </j> does not match <i>", 2, 3},
      // Names that could not be written back as they were read.
      {"<l i=d\" \"/>", "invalid character `\"` in attribute name", 1, 9},
      {"< //>", "invalid character `/` in element name", 1, 3},
      {"<a=b/>", "invalid character `=` in element name", 1, 3},
      {"<i a'b'/>", "invalid character `'` in attribute name", 1, 5},
      {"<i \"a<b\"=1/>", "invalid character `\"` in attribute name", 1, 4},
      {"<i\x01 />", "invalid character U+0001 in element name", 1, 3},
      {"<i a\xC2\x80/>", "invalid character U+0080 in attribute name", 1, 5},
      {"< !x/>", "element name may not begin with `!`", 1, 3},
      {"<r>\n < ?x/></r>", "element name may not begin with `?`", 2, 4},
      {"<i _text=\"x\"/>", "attribute name `_text` is reserved for element text", 1, 4},
  };
  for (const Row& row : rows) {
    auto root = parse_document(row.input);
    ASSERT_FALSE(root) << row.input;
    EXPECT_EQ(root.error().message, row.message) << row.input;
    EXPECT_EQ(root.error().line, row.line) << row.input;
    EXPECT_EQ(root.error().column, row.column) << row.input;
  }
}

// The limit counts open elements including the root: a chain of exactly max_element_depth parses,
// and one more level is refused.
TEST(Markup, NestingIsBounded) {
  auto nested = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "<i>";
    for (std::size_t i = 0; i < depth; ++i) text += "</i>";
    return text;
  };
  EXPECT_TRUE(parse_document(nested(max_element_depth)));
  // Far deeper markup would overflow the stack of every walk over the tree.
  for (std::size_t depth : {max_element_depth + 1, std::size_t(200000)}) {
    auto root = parse_document(nested(depth));
    ASSERT_FALSE(root);
    EXPECT_EQ(root.error().message, "elements are nested more than 256 deep");
    // Each `<i>` takes 3 bytes, so the first element over the limit starts at 3 * 256 = 768. The
    // offset is the same for 200000 levels, which shows that parsing stops there. The message
    // spells out 256, so changing the constant means updating that text here too.
    EXPECT_EQ(root.error().offset, 3 * max_element_depth);
  }
}

// The root name is matched with case, so `<Interface/>` is refused like any other name. Errors
// from the parser itself come through with their line and column in front, while the root check
// has no position.
TEST(Markup, ParseInterfaceChecksTheRoot) {
  EXPECT_TRUE(parse_interface("<interface/>"));
  EXPECT_EQ(parse_interface("<interface/>")->source, "<interface/>");
  for (const char* bad : {"<Interface/>", "<ui></ui>"})
    EXPECT_EQ(parse_interface(bad).error().chain(), "the root element must be <interface>");
  EXPECT_EQ(parse_interface("").error().chain(), "line 1, column 1: interface is empty");
}

TEST(Markup, PositionsOfElementsAndAttributes) {
  //                      0         1         2
  //                      0123456789012345678901234567
  auto root = parse_document("<i a=x b='y' c=\"z\" d/><j></j>");
  // Only shows that a second root is refused; the offsets below belong to the text parsed next.
  ASSERT_FALSE(root);  // two roots
  root = parse_document("<r><i a=x b='y' c=\"z\" d/></r>");
  ASSERT_TRUE(root);
  const Element& i = root->children.at(0);
  ASSERT_EQ(i.attribute_spans.size(), 4u);
  // A span holds the attribute's start and end, then its value's start and end, with ends
  // exclusive. Here `a` is at 6, `x` at 8, and both ends are 9.
  EXPECT_EQ(*i.attribute_spans[0], (AttributeSpan{6, 9, 8, 9}));
  // The attribute's range takes in the quotes (10 to 15), the value's range leaves them out (13 to
  // 14).
  EXPECT_EQ(*i.attribute_spans[1], (AttributeSpan{10, 15, 13, 14}));
  EXPECT_EQ(*i.attribute_spans[2], (AttributeSpan{16, 21, 19, 20}));
  // An attribute without a value has an empty value range placed right after its name.
  EXPECT_EQ(*i.attribute_spans[3], (AttributeSpan{22, 23, 23, 23}));
  EXPECT_TRUE(i.self_closing);
  EXPECT_EQ(i.start, 3u);
  EXPECT_EQ(i.attributes_end, 23u);
  // A self-closing element has no closing tag, so close_start is the offset of its `/`, the same
  // as attributes_end, and end lies just past the `>`.
  EXPECT_EQ(i.close_start, 23u);
  EXPECT_EQ(i.end, 25u);
  EXPECT_EQ(root->close_start, 25u);
  EXPECT_EQ(root->end, 29u);
  EXPECT_EQ(root->close_end, 29u);
}

TEST(Markup, TreeQueries) {
  auto root = parse_document(
      "<interface>"
      "<panel id=\"\" id=\"late\" class=\"  a   b \"><label id=\"x\" name=\"n1 n2\"/></panel>"
      "<row id=\"x\"/><add-class name=\" chosen \"/>"
      "</interface>");
  ASSERT_TRUE(root);
  const Element& panel = root->children[0];
  // With duplicate attributes the first one counts. Here that is the empty `id`, which
  // element_attr returns as it is but element_id treats as no id, so neither `late` nor an empty
  // string finds the panel.
  EXPECT_FALSE(element_id(panel));
  EXPECT_EQ(*element_attr(panel, "id"), "");
  EXPECT_EQ(element_classes(panel), (std::vector<std::string_view>{"a", "b"}));
  // Class names are also taken from `name`, not only from `class`.
  EXPECT_EQ(element_classes(panel.children[0]), (std::vector<std::string_view>{"n1", "n2"}));
  EXPECT_EQ(element_classes(root->children[2]), (std::vector<std::string_view>{"chosen"}));
  EXPECT_TRUE(element_classes(*root).empty());
  EXPECT_EQ(find_element_by_id(*root, "late"), nullptr);
  EXPECT_EQ(find_element_by_id(*root, ""), nullptr);
  EXPECT_EQ(find_element_by_id(*root, "x")->name, "label");  // pre-order

  // A direct child wins over a grandchild with the same id.
  EXPECT_TRUE(remove_element_by_id(*root, "x"));
  // Lookup and removal choose differently: find_element_by_id returned the nested label, while the
  // first removal takes the row, a direct child. The label goes on the second call, and the third
  // finds nothing.
  EXPECT_EQ(root->children.size(), 2u);
  EXPECT_EQ(root->children[0].children.size(), 1u);
  EXPECT_TRUE(remove_element_by_id(*root, "x"));
  EXPECT_TRUE(root->children[0].children.empty());
  EXPECT_FALSE(remove_element_by_id(*root, "x"));

  Element e;
  set_attribute(e, "text", "a");
  set_attribute(e, "text", "b");
  EXPECT_EQ(e.attributes.size(), 1u);
  EXPECT_EQ(*element_attr(e, "text"), "b");
  // attribute_spans runs parallel to attributes, so an attribute set in code needs an entry there
  // too, and replacing its value must not add a second.
  EXPECT_EQ(e.attribute_spans.size(), 1u);
}

}  // namespace
}  // namespace zub::xui
