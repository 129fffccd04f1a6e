// Where the canvas puts elements: the flow, sizes and clamps, without ImGui.

#include "zub/editor/interface_editor/layout.hpp"

#include <gtest/gtest.h>

namespace zub::editor::interface_editor {
namespace {

// Pairs a box's path with its rectangle, so one comparison of two vectors checks which elements
// were placed, where, and in what order.
struct Placed {
  std::string path;
  CanvasRect rect;
  friend bool operator==(const Placed&, const Placed&) = default;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Placed. Without it a failed comparison would not show readable coordinates.
void PrintTo(const Placed& p, std::ostream* os) {
  *os << p.path << " (" << p.rect.min_x << ", " << p.rect.min_y << ", " << p.rect.max_x << ", " << p.rect.max_y << ")";
}

// The area handed to every layout here. Percentages of top-level elements resolve against it: a
// height of 50% gives 150, an x of 10% gives 40.
constexpr CanvasRect design{0, 0, 400, 300};

// The default clip is far larger than the design area, so culling plays no part unless a test
// passes its own clip. A markup that does not parse is recorded as a failure and yields an empty
// list, which keeps the remaining table cases running.
std::vector<Placed> lay_out(std::string_view markup, CanvasRect clip = {-1e6f, -1e6f, 1e6f, 1e6f},
                            const IncludeLookup& includes = {}) {
  auto root = xui::parse_document(markup);
  EXPECT_TRUE(root) << markup;
  if (!root) return {};
  std::vector<LayoutBox> boxes;
  layout_interface(*root, "root", design, clip, includes, boxes);
  std::vector<Placed> out;
  for (const LayoutBox& b : boxes) out.push_back({b.path, b.rect});
  return out;
}

TEST(InterfaceLayout, FlowSizesAndClamps) {
  struct Case {
    std::string_view name, markup;
    std::vector<Placed> expected;
  };
  // In the row case the padding leaves 400 - 36 = 364, the two gaps leave 348, and each of three
  // children gets 116: 18 to 134, 142 to 258, 266 to 382. The hidden-child and logic cases set
  // neither padding nor gap, so they also pin the defaults of 18 and 8. A skipped child still
  // counts in the paths: after hidden root.0.1 the next box is root.0.2, though it takes the
  // second slot at 66.
  const Case cases[] = {
      {"column slots are 40 px at the inner top, 48 apart",
       R"(<interface><panel padding="18" gap="8"><panel/><panel/><panel/></panel></interface>)",
       {{"root.0", {0, 0, 400, 300}},
        {"root.0.0", {18, 18, 382, 58}},
        {"root.0.1", {18, 66, 382, 106}},
        {"root.0.2", {18, 114, 382, 154}}}},
      {"a row shares the inner width after the gaps",
       R"(<interface><row padding="18" gap="8"><panel/><panel/><panel/></row></interface>)",
       {{"root.0", {0, 0, 400, 300}},
        {"root.0.0", {18, 18, 134, 282}},
        {"root.0.1", {142, 18, 258, 282}},
        {"root.0.2", {266, 18, 382, 282}}}},
      {"display flex with direction row runs across",
       R"(<interface><panel style="display: Flex; flex-direction: ROW" padding="0" gap="0"><panel/><panel/></panel></interface>)",
       {{"root.0", {0, 0, 400, 300}}, {"root.0.0", {0, 0, 200, 300}}, {"root.0.1", {200, 0, 400, 300}}}},
      {"unsized top-level elements: a label is 34 px, a button 52 px, the rest fill",
       R"(<interface><label/><button/><panel/></interface>)",
       {{"root.0", {0, 0, 400, 34}}, {"root.1", {0, 0, 400, 52}}, {"root.2", {0, 0, 400, 300}}}},
      {"a hidden child takes no slot",
       R"(<interface><panel><panel/><panel visible="false"><label/></panel><panel/></panel></interface>)",
       {{"root.0", {0, 0, 400, 300}}, {"root.0.0", {18, 18, 382, 58}}, {"root.0.2", {18, 66, 382, 106}}}},
      {"150% is clamped to the parent", R"(<interface><panel width="150%" height="50%"/></interface>)",
       {{"root.0", {0, 0, 400, 150}}}},
      {"a negative width hides the subtree", R"(<interface><panel width="-10"><label/></panel></interface>)", {}},
      {"an absolute child ignores the padding and takes no slot",
       R"(<interface><panel padding="30"><panel style="position: absolute" x="5" y="6" width="50" height="20"/><panel/></panel></interface>)",
       {{"root.0", {0, 0, 400, 300}}, {"root.0.0", {5, 6, 55, 26}}, {"root.0.1", {30, 30, 370, 70}}}},
      {"positions, em and percentages", R"(<interface><panel x="10%" y="1em" width="100px" height="20"/></interface>)",
       {{"root.0", {40, 16, 140, 36}}}},
      {"logic and add-class are not drawn and take no slot",
       R"(<interface><panel><logic on="hover"><add-class name="a"/></logic><panel/></panel></interface>)",
       {{"root.0", {0, 0, 400, 300}}, {"root.0.1", {18, 18, 382, 58}}}},
  };
  // The case name is printed on failure because every case fails at this same line.
  for (const Case& c : cases) EXPECT_EQ(lay_out(c.markup), c.expected) << c.name;
}

// The box carries the resolved values beside the drawn rectangle. 150% of 400 stays 600 in width,
// while the rectangle is limited to the parent's 400 and runs from -4 to 396. The clamp limits the
// size and leaves the negative position alone.
TEST(InterfaceLayout, BoxesKeepTheirUnclampedValues) {
  auto root = xui::parse_document(R"(<interface><panel x="-4" width="150%" height="20"/></interface>)");
  ASSERT_TRUE(root);
  std::vector<LayoutBox> boxes;
  layout_interface(*root, "root", design, {-1e6f, -1e6f, 1e6f, 1e6f}, {}, boxes);
  // Fatal on purpose, since the lines below index the first box.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].x, -4);
  EXPECT_EQ(boxes[0].width, 600);
  EXPECT_EQ(boxes[0].rect, (CanvasRect{-4, 0, 396, 20}));
}

// The panel spans y 200 to 250, below the clip's bottom edge at 100, so neither it nor its label
// gets a box. Its sibling is still visited and keeps the index 1 in its path.
TEST(InterfaceLayout, OutsideTheClipNothingOfTheSubtreeIsVisited) {
  auto placed = lay_out(R"(<interface><panel y="200" height="50"><label/></panel><label/></interface>)",
                        CanvasRect{0, 0, 400, 100});
  EXPECT_EQ(placed, (std::vector<Placed>{{"root.1", {0, 0, 400, 34}}}));
}

TEST(InterfaceLayout, IncludedElementsArePlacedInTheIncludesRectangle) {
  auto menu = xui::parse_document(R"(<menu><button/><label/></menu>)");
  ASSERT_TRUE(menu);
  std::vector<std::string> asked;
  // The returned pointer refers into menu, which therefore has to outlive the layout call.
  IncludeLookup includes = [&](const xui::Element&, std::string_view path) {
    asked.emplace_back(path);
    return &*menu;
  };
  auto placed =
      lay_out(R"(<interface><row padding="0" gap="0"><panel/><xui interface="menu.xui"/></row></interface>)",
              {-1e6f, -1e6f, 1e6f, 1e6f}, includes);
  EXPECT_EQ(asked, (std::vector<std::string>{"root.0.1"}));
  // The row gives each child 200, so the include owns x 200 to 400. Its children are placed like
  // unsized top-level elements, both starting at y 0, and the xui element itself adds no box.
  EXPECT_EQ(placed, (std::vector<Placed>{{"root.0", {0, 0, 400, 300}},
                                         {"root.0.0", {0, 0, 200, 300}},
                                         {"root.0.1.include.0", {200, 0, 400, 52}},
                                         {"root.0.1.include.1", {200, 0, 400, 34}}}));
}

TEST(InterfaceLayout, IncludesStopAtTheirElementBound) {
  // Eight includes of itself, six levels deep, would be 8^6 x 3 = 786k elements (seconds a frame).
  std::string markup = "<interface>";
  for (int i = 0; i < 8; ++i) markup += R"(<xui interface="self.xui"/>)";
  markup += "<label/></interface>";
  auto root = xui::parse_document(markup);
  ASSERT_TRUE(root);
  std::size_t asked = 0;
  IncludeLookup includes = [&](const xui::Element&, std::string_view path) -> const xui::Element* {
    ++asked;
    // Nesting is read off the path, which gains one ".include." per level. The lookup gives up
    // past six levels, so the recursion is finite even if the element bound fails.
    std::size_t depth = 0;
    for (auto at = path.find(".include."); at != std::string_view::npos; at = path.find(".include.", at + 1)) ++depth;
    return depth > 6 ? nullptr : &*root;
  };
  std::vector<LayoutBox> boxes;
  // False reports that the bound cut the layout short. The boxes gathered up to then are kept, as
  // the lower limit below checks.
  EXPECT_FALSE(layout_interface(*root, "root", design, design, includes, boxes));
  EXPECT_LE(asked, kMaxIncludedElements + 8);
  EXPECT_LE(boxes.size(), kMaxIncludedElements + 1);
  EXPECT_GT(boxes.size(), kMaxIncludedElements / 10);

  // Below the bound every include is laid out.
  boxes.clear();
  std::size_t depth_one = 0;
  // Only paths without ".include." are answered, so the document is included one level deep. The
  // comma expression counts the call and then yields the pointer.
  IncludeLookup once = [&](const xui::Element&, std::string_view path) -> const xui::Element* {
    return path.find(".include.") == std::string_view::npos ? (++depth_one, &*root) : nullptr;
  };
  EXPECT_TRUE(layout_interface(*root, "root", design, design, once, boxes));
  EXPECT_EQ(depth_one, 8u);
  // One label from the document itself and one from each of its eight includes. The nested lookups
  // that return null add no box and do not turn the result false.
  EXPECT_EQ(boxes.size(), 1u + 8u);
}

}  // namespace
}  // namespace zub::editor::interface_editor
