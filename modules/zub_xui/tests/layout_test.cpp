/*
 * Pins down how parsed interface markup becomes placed boxes. Most tests feed a markup string
 * through lay_out, which parses it, runs layout_interface with a fake text measurer and returns
 * boxes in paint order, compared by index with hand-computed numbers. The fake measurer keeps
 * those numbers independent of real fonts. Other tests cover the limits on embedded documents,
 * nesting depth and measuring work, and call the scale and keyword parsers directly. No state is
 * shared between tests.
 */
#include "zub/xui/layout.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include <gtest/gtest.h>

namespace zub::xui {
namespace {

// Every character is half the font size wide; wrapping adds lines of one font size.
class FixedMeasurer final : public TextMeasurer {
 public:
  // With size 18, "abc" is 3 * 18 / 2 = 27 wide and 18 tall. Once the text is wider than the wrap
  // width, the reported width is the whole wrap width, not that of the longest line. A wrap width
  // of zero or less means no wrapping.
  std::pair<float, float> measure_text(std::string_view text, float size, bool wrap, float wrap_width) override {
    float w = float(text.size()) * size / 2;
    float lines = 1;
    if (wrap && wrap_width > 0 && w > wrap_width) {
      lines = std::ceil(w / wrap_width);
      w = wrap_width;
    }
    return {w, lines * size};
  }
};

// The markup must parse: EXPECT_TRUE records a failure but does not stop, and the next use
// dereferences the root. The measurer lives just for this call, so the returned layout must not
// depend on it.
InterfaceLayout lay_out(const char* markup, Rect viewport = {0, 0, 800, 600}, VisibilityOverrides visibility = {},
                        EmbedLoader loader = {}) {
  auto root = parse_document(markup);
  EXPECT_TRUE(root) << markup;
  FixedMeasurer measurer;
  return layout_interface(*root, viewport, measurer, loader, visibility);
}

TEST(Layout, InterfaceScale) {
  struct Row {
    const char* root;
    float vw, vh, expected;
  };
  // With both sizes given the smaller ratio wins: 2560 / 1280 = 2 and 1080 / 720 = 1.5 give 1.5. A
  // scale of 0 counts as unset and falls back to the width. A scale derived from the size has a
  // floor, so 1000 / 100000 = 0.01 becomes 0.05, while an explicit scale of 0.01 is kept.
  const Row rows[] = {
      {"<interface width=\"1280\" height=\"720\"/>", 2560, 1080, 1.5f},
      {"<interface width=\"1280\"/>", 2560, 1080, 2},
      {"<interface width=\"1280pxpx\"/>", 2560, 1080, 2},
      {"<interface scale=\"0\" width=\"1280\"/>", 2560, 1080, 2},
      {"<interface scale=\"0.01\"/>", 100, 100, 0.01f},
      {"<interface width=\"100000\"/>", 1000, 1000, 0.05f},
      {"<interface/>", 2560, 1080, 1},
      {"<interface id=\"x\"/>", 2560, 1080, 1},
  };
  for (const Row& row : rows) {
    auto root = parse_document(row.root);
    EXPECT_FLOAT_EQ(interface_scale(*root, row.vw, row.vh), row.expected) << row.root;
  }
}

TEST(Layout, ExactRectangles) {
  struct Row {
    const char* markup;
    std::vector<Rect> rects;  // every box, in paint order
  };
  // Worked numbers: the centred row has 400 - (100 + 10 + 100) = 190 free, so it starts at 95.
  // With space-between, the 100 left over splits into two gaps of 50. In the align="end" row the
  // 5% gap is 20, so the second panel starts at 110 + 10 margin + 20 = 140. The panel with two
  // labels is 16 + 18 + 8 + 18 + 16 = 76 tall, from default padding and gap. The stretched label
  // wraps its 9 wide text at 5, giving two lines, 36 tall.
  const Row rows[] = {
      // Root children sit at the top-left: a container spans the width, a label gets its text size.
      {"<interface><panel/><label text=\"abc\"/></interface>", {{0, 0, 800, 32}, {0, 0, 27, 18}}},
      {"<interface><panel anchor=\"bottom-right\" width=\"100px\" height=\"100px\"/></interface>", {{700, 500, 800, 600}}},
      {"<interface><panel anchor=\"bottom-right\" x=\"-10\" right=\"50\" width=\"100px\" height=\"100px\"/></interface>",
       {{690, 500, 790, 600}}},
      {"<interface><panel anchor=\"center\" width=\"10%\" height=\"50\"/></interface>", {{360, 275, 440, 325}}},
      {"<interface><row width=\"50%\" height=\"10%\"/></interface>", {{0, 0, 400, 60}}},
      {"<interface><panel width=\"300px\" height=\"100px\" padding=\"0\">"
       "<label anchor=\"stretch-top\" left=\"10px\" right=\"20px\" width=\"5px\" text=\"a\"/></panel></interface>",
       {{0, 0, 300, 100}, {10, 0, 280, 36}}},  // `width` only narrows the wrap
      // Rows: fixed, fill and fr weights share the free space.
      {"<interface><row width=\"400px\" height=\"50px\" gap=\"0\"><panel width=\"100px\"/><panel width=\"fill\"/>"
       "<panel width=\"2fr\"/></row></interface>",
       {{0, 0, 400, 50}, {0, 0, 100, 50}, {100, 0, 200, 50}, {200, 0, 400, 50}}},
      {"<interface><row width=\"400px\" height=\"50px\" gap=\"10\" justify=\"center\"><panel width=\"100px\"/>"
       "<panel width=\"100px\"/></row></interface>",
       {{0, 0, 400, 50}, {95, 0, 195, 50}, {205, 0, 305, 50}}},
      {"<interface><row width=\"400px\" height=\"50px\" gap=\"0\" justify=\"space-between\"><panel width=\"100px\"/>"
       "<panel width=\"100px\"/><panel width=\"100px\"/></row></interface>",
       {{0, 0, 400, 50}, {0, 0, 100, 50}, {150, 0, 250, 50}, {300, 0, 400, 50}}},
      {"<interface><row width=\"400px\" height=\"50px\" justify=\"end\" gap=\"0\"><panel width=\"100px\" "
       "justify=\"x\"/><panel width=\"1fr\"/></row></interface>",
       {{0, 0, 400, 50}, {0, 0, 100, 50}, {100, 0, 400, 50}}},
      {"<interface><row width=\"400px\" height=\"50px\" gap=\"5%\" align=\"end\"><panel width=\"25%\" height=\"20\" "
       "margin=\"5px 10px\"/><panel width=\"100px\" align-self=\"center\" height=\"10\"/></row></interface>",
       {{0, 0, 400, 50}, {10, 25, 110, 45}, {140, 20, 240, 30}}},
      // Columns: padding, gap, cross alignment by measuring.
      {"<interface><column width=\"200px\" height=\"300px\" padding=\"10px\" gap=\"5px\" align=\"center\">"
       "<label text=\"ab\"/><panel width=\"50px\" height=\"20px\"/></column></interface>",
       {{0, 0, 200, 300}, {91, 10, 109, 28}, {75, 33, 125, 53}}},
      // Anchored children are placed against the outer rectangle and come before the flow.
      {"<interface><panel width=\"200\" height=\"100\" padding=\"10\"><label text=\"a\"/>"
       "<panel anchor=\"top-right\" width=\"20\" height=\"20\"/></panel></interface>",
       {{0, 0, 200, 100}, {180, 0, 200, 20}, {10, 10, 190, 28}}},
      // Measured containers: a column of two labels with the default gap inside a panel.
      {"<interface><panel><label text=\"abcd\"/><label text=\"ab\"/></panel></interface>",
       {{0, 0, 800, 76}, {16, 16, 784, 34}, {16, 42, 784, 60}}},
      // A direction of row on a display block panel is a column; on a row it stays a row.
      {"<interface><panel direction=\"row\" display=\"block\" padding=\"0\" gap=\"0\"><label text=\"a\"/>"
       "<label text=\"b\"/></panel></interface>",
       {{0, 0, 800, 36}, {0, 0, 800, 18}, {0, 18, 800, 36}}},
      // Only add-class and logic children: not a container, so it is measured and its children skipped.
      {"<interface><button text=\"Go\"><logic on=\"press\"><add-class name=\"x\"/></logic></button></interface>",
       {{0, 0, 50, 41.2f}}},
  };
  for (const Row& row : rows) {
    InterfaceLayout layout = lay_out(row.markup);
    // A wrong box count ends the test here, because the loop below indexes both lists with the
    // same i.
    ASSERT_EQ(layout.boxes.size(), row.rects.size()) << row.markup;
    for (std::size_t i = 0; i < row.rects.size(); ++i) {
      const Rect& got = layout.boxes[i].rect;
      const Rect& want = row.rects[i];
      // Percentages and sizes such as 41.2 are not exact in float, so edges are compared with a
      // small tolerance.
      EXPECT_NEAR(got.x0, want.x0, 1e-3) << row.markup << " box " << i;
      EXPECT_NEAR(got.y0, want.y0, 1e-3) << row.markup << " box " << i;
      EXPECT_NEAR(got.x1, want.x1, 1e-3) << row.markup << " box " << i;
      EXPECT_NEAR(got.y1, want.y1, 1e-3) << row.markup << " box " << i;
    }
  }
}

// Scale 2 doubles every length in the markup: 100 by 50 becomes 200 by 100, and the padding of 5
// becomes 10, which gives the content rectangle 10 to 190 by 10 to 90.
TEST(Layout, BoxFields) {
  InterfaceLayout layout = lay_out(
      "<interface scale=\"2\"><panel overflow=\"hidden\" width=\"100\" height=\"50\" padding=\"5\">"
      "<label text=\"a\"/></panel></interface>");
  ASSERT_EQ(layout.boxes.size(), 2u);
  EXPECT_EQ(layout.scale, 2);
  const LayoutBox& panel = layout.boxes[0];
  EXPECT_EQ(panel.rect, (Rect{0, 0, 200, 100}));
  EXPECT_EQ(panel.content_rect, (Rect{10, 10, 190, 90}));
  EXPECT_EQ(panel.clip, (Rect{0, 0, 800, 600}));  // its own clip is inherited
  EXPECT_TRUE(panel.absolute);
  EXPECT_EQ(panel.direction, 1);
  // The box carries its element without children. The label is reached through its own box, not
  // through the panel's element.
  EXPECT_TRUE(panel.element.children.empty());
  const LayoutBox& label = layout.boxes[1];
  // A path lists child indices from the root down, so {0, 0} is the first child of the first
  // child. Depth counts from 0 at the root's children.
  EXPECT_EQ(label.path, (BoxPath{0, 0}));
  // overflow="hidden" clips the children to the panel's outer rectangle, not to its content
  // rectangle.
  EXPECT_EQ(label.clip, (Rect{0, 0, 200, 100}));
  EXPECT_EQ(label.parent_rect, panel.content_rect);
  EXPECT_EQ(label.depth, 1u);
  EXPECT_FALSE(label.absolute);
  EXPECT_EQ(label.direction, 2);
}

// Paths must index the document as written, so hidden siblings still use up a number. Four of the
// five children are hidden by their own markup or by an override; the overrides win both ways,
// hiding "h" and bringing back "s". That leaves indices 3 and 4.
TEST(Layout, HiddenElementsKeepTheirIndex) {
  InterfaceLayout layout = lay_out(
      "<interface><panel visible=\"FALSE\"/><label id=\"h\" text=\"x\"/><label style=\"display: none\"/>"
      "<label id=\"s\" text=\"y\" visible=\"false\"/><label text=\"z\"/></interface>",
      {0, 0, 800, 600}, {{"h", false}, {"s", true}});
  ASSERT_EQ(layout.boxes.size(), 2u);
  EXPECT_EQ(layout.boxes[0].path, (BoxPath{3}));  // an override shows it despite visible=false
  EXPECT_EQ(layout.boxes[1].path, (BoxPath{4}));
}

// A document that embeds itself must end with an error message instead of endless recursion. Two
// limits are checked: how deep documents nest, and how many are loaded in total.
TEST(Layout, EmbeddedDocumentsAreBounded) {
  auto self = std::make_shared<const Element>(
      *parse_document("<interface><label text=\"x\"/><xui interface=\"self.xui\"/></interface>"));
  int loads = 0;
  EmbedLoader loader = [&](std::string_view) {
    ++loads;
    return self;
  };
  InterfaceLayout layout = lay_out("<interface><xui interface=\"self.xui\"/></interface>", {0, 0, 800, 600}, {}, loader);
  // Each of the eight documents adds one label and one further embed. The ninth is refused before
  // the loader is asked for it.
  EXPECT_EQ(loads, 8);
  ASSERT_EQ(layout.boxes.size(), 8u);
  for (const LayoutBox& b : layout.boxes) {
    // Boxes from embedded documents carry the path of the outermost xui element, here index 0,
    // however deep they come from. Extending the path into the embedded tree would have given {0,
    // 0}, {0, 1, 0} and so on.
    EXPECT_EQ(b.path, (BoxPath{0}));
    EXPECT_TRUE(b.embedded);
  }
  EXPECT_EQ(layout.boxes.back().depth, 8u);
  ASSERT_EQ(layout.embed_errors.size(), 1u);
  EXPECT_EQ(layout.embed_errors[0], "embedded interface `self.xui` is nested more than 8 documents deep; left out");

  // Several self-embeds per level would grow without bound; the count stops it.
  auto wide = std::make_shared<const Element>(*parse_document(
      "<interface><xui interface=\"w\"/><xui interface=\"w\"/><xui interface=\"w\"/><label text=\"x\"/></interface>"));
  // The counter is shared with the first half of the test, so it has to start again from zero.
  loads = 0;
  EmbedLoader wide_loader = [&](std::string_view) {
    ++loads;
    return wide;
  };
  layout = lay_out("<interface><xui interface=\"w\"/></interface>", {0, 0, 800, 600}, {}, wide_loader);
  // With three embeds per document, the limit of eight levels alone would allow 1 + 3 + 9 + ... +
  // 2187 = 3280 loads.
  EXPECT_EQ(loads, int(max_embed_count));
  // Every loaded document still contributes its one label, even when its own embeds are refused.
  EXPECT_EQ(layout.boxes.size(), max_embed_count);
  ASSERT_FALSE(layout.embed_errors.empty());
  EXPECT_NE(layout.embed_errors.back().find("at most 64 documents"), std::string::npos);
}

// Builds depth panels inside each other with inner at the bottom. The around markup is put into
// every panel ahead of the next nested one, so a panel holds both as siblings.
std::string nested_panels(std::size_t depth, std::string_view inner, std::string_view around = "") {
  std::string text = "<interface>";
  for (std::size_t i = 0; i < depth; ++i) text += fmt::format("<panel>{}", around);
  text += inner;
  for (std::size_t i = 0; i < depth; ++i) text += "</panel>";
  return text + "</interface>";
}

// Elements of embedded documents count towards the same depth limit as the document that embeds
// them. The first copy fills depths 1 to 250 and its embeds sit at 251, so each further copy has
// room for four panels, at 252 to 255, before the rest is cut.
TEST(Layout, OneNestingBudgetAcrossEmbeds) {
  // Deep, and embedding itself twice at the bottom: eight documents of it would nest far deeper.
  auto deep = std::make_shared<const Element>(
      *parse_document(nested_panels(250, "<xui interface=\"d\"/><xui interface=\"d\"/>")));
  EmbedLoader loader = [&](std::string_view) { return deep; };
  InterfaceLayout layout = lay_out("<interface><xui interface=\"d\"/></interface>", {0, 0, 800, 600}, {}, loader);
  std::uint64_t deepest = 0;
  for (const LayoutBox& b : layout.boxes) deepest = std::max(deepest, b.depth);
  // Depth starts at 0, so the deepest element kept is one below the limit.
  EXPECT_EQ(deepest, max_element_depth - 1);
  // Both embeds at the bottom run into the limit, yet the whole list is compared with a single
  // message: it is reported once per layout, not once per dropped element.
  EXPECT_EQ(layout.embed_errors, (std::vector<std::string>{
                                     "interface elements nested more than 256 deep (embedded documents included) are "
                                     "left out",
                                 }));
}

// Guards against the cost growing with the square of the depth. If each panel measured its whole
// subtree again, 50 levels would take 50 + 49 + ... + 1 = 1275 label measurements; the bound here
// is 100.
TEST(Layout, EachSubtreeIsMeasuredOnce) {
  class Counting final : public TextMeasurer {
   public:
    int calls = 0;
    std::pair<float, float> measure_text(std::string_view text, float size, bool, float) override {
      ++calls;
      return {float(text.size()) * size / 2, size};
    }
  };
  // Every level needs the natural height of all below it.
  for (std::size_t depth : {50, 200}) {
    auto root = parse_document(nested_panels(depth, "", "<label text=\"x\"/>"));
    ASSERT_TRUE(root);
    Counting measurer;
    InterfaceLayout layout = layout_interface(*root, {0, 0, 800, 600}, measurer, {}, {});
    // Each level adds one panel and one label. Both depths stay under the nesting limit, so no box
    // is left out and the count is exact.
    EXPECT_EQ(layout.boxes.size(), 2 * depth);
    // There are depth labels, so this allows each of them two measurements.
    EXPECT_LE(measurer.calls, int(2 * depth)) << depth;
  }
}

TEST(Layout, AnchorAlignJustifyKeywords) {
  struct Row {
    const char* text;
    std::uint8_t h, v;
  };
  // In the expected pairs 0 is the start, 1 the middle, 2 the end and 3 stretch, horizontal first.
  // Naming one side centres the other axis, so "right" is {2, 1}, while empty or unknown text
  // gives {0, 0} and not the centre. With stretch, the named side keeps its axis and the other one
  // stretches. Word order and letter case do not matter.
  const Row rows[] = {
      {"right", 2, 1},        {"top", 1, 0},           {"left", 0, 1},          {"center", 1, 1},
      {"top-left", 0, 0},     {"left top", 0, 0},      {"bottom-right", 2, 2},  {"", 0, 0},
      {"whatever", 0, 0},     {"FILL", 3, 3},          {"stretch-bottom", 3, 2}, {"stretch-right", 2, 3},
      {"left-middle", 0, 1},  {"middle", 1, 1},        {"bottom", 1, 2},         {"right center", 2, 1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(parse_anchor(row.text), (std::pair<std::uint8_t, std::uint8_t>{row.h, row.v})) << row.text;
  EXPECT_EQ(parse_align(" flex-start "), 0);
  EXPECT_EQ(parse_align("middle"), 1);
  EXPECT_EQ(parse_align("bottom"), 2);
  // Unlike anchors, alignment words are case-sensitive: "Center" gives 3, not the 1 that "middle"
  // gives.
  EXPECT_EQ(parse_align("Center"), 3);
  EXPECT_EQ(parse_justify("space-between"), 3);
  // A word that justify does not know, such as "stretch", falls back to 0, the start.
  EXPECT_EQ(parse_justify("stretch"), 0);
}

}  // namespace
}  // namespace zub::xui
