// The editing rules: style look-up, number and colour texts, the palette, and the
// paths a document may name.

#include "zub/editor/interface_editor/rules.hpp"

#include <gtest/gtest.h>

#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::interface_editor {
namespace {

// Returns a copy of the parsed root element. A parse failure is recorded and an empty element
// returned, so the calling test carries on.
xui::Element element(std::string_view markup) {
  auto e = xui::parse_document(markup);
  EXPECT_TRUE(e) << markup;
  return e ? *e : xui::Element{};
}

// The first flag is hover, the second focus. An active state wins over a class-prefixed value, and
// that wins over the plain attribute: red, then pink, then green, and blue only where nothing more
// specific applies.
TEST(InterfaceRules, StyleLookUpOrder) {
  xui::Element e = element(R"(<button hover-color="red" color="blue" class="big" big-color="green" focus-color="pink"/>)");
  std::vector<std::string> none, live{"pressed"};
  EXPECT_EQ(resolve_style_property(e, "color", true, false, none), "red");
  EXPECT_EQ(resolve_style_property(e, "color", false, true, none), "pink");
  EXPECT_EQ(resolve_style_property(e, "color", false, false, none), "green");
  xui::Element plain = element(R"(<button hover-color="red" color="blue"/>)");
  EXPECT_EQ(resolve_style_property(plain, "color", false, false, none), "blue");
  // A live class comes before the element's own classes; the style attribute counts too.
  xui::Element styled = element(R"(<button class="big" big-background="#111111" style="pressed-background: #222222"/>)");
  EXPECT_EQ(resolve_style_property(styled, "background", false, false, live), "#222222");
  EXPECT_EQ(resolve_style_property(styled, "background", false, false, none), "#111111");
  // Without a class attribute the name attribute gives the classes.
  xui::Element named = element(R"(<label name="title" title-color="gold"/>)");
  EXPECT_EQ(resolve_style_property(named, "color", false, false, none), "gold");
}

// The visible value is compared with case, so "False" does not hide the panel. Of the position
// values shown, absolute takes an element out of the flow and relative does not.
TEST(InterfaceRules, FlowTest) {
  const std::pair<std::string_view, bool> cases[] = {
      {"<panel/>", true},
      {"<logic/>", false},
      {"<add-class/>", false},
      {R"(<panel visible="false"/>)", false},
      {R"(<panel visible="False"/>)", true},
      {R"(<panel style="position: absolute"/>)", false},
      {R"(<panel position="relative"/>)", true},
  };
  for (auto [markup, flows] : cases) EXPECT_EQ(takes_part_in_flow(element(markup)), flows) << markup;
}

TEST(InterfaceRules, NumberAndColourTexts) {
  xui::Element e = element(R"(<panel x="1" id="a"/>)");
  set_number_attributes(e, "x", 20.0f + 12.25f, "y", 8.0f);
  // 32.25 is exact in binary, so one decimal is a tie and rounds to the even digit, 32.2. The
  // existing x is rewritten in its place before id, while the missing y is appended at the end.
  EXPECT_EQ(e.attributes, (std::vector<std::pair<std::string, std::string>>{{"x", "32.2"}, {"id", "a"}, {"y", "8.0"}}));
  EXPECT_EQ(opacity_text(0.5f), "0.500");
  EXPECT_EQ(rounding_text(12.0f), "12.0px");
  // Half of 255 is 127.5, which rounds up to 128, written as 80.
  EXPECT_EQ(colour_attribute_text(ui::colour_bytes({1.0f, 0.5f, 0.0f, 1.0f})), "#ff8000ff");
  EXPECT_EQ(alpha_note(255), "α 100%");
  // 128 / 255 is 0.5019608. The full-alpha case shows that no trailing decimals are printed.
  EXPECT_EQ(alpha_note(128), "α 50.19608%");
}

// The picker edits straight colour; seeding it with the stored (premultiplied) bytes
// darkened a translucent colour on every edit.
TEST(InterfaceRules, TranslucentColourSurvivesThePicker) {
  // These texts must come back unchanged after one pass. The all-zero one covers alpha 0, where no
  // colour can be recovered by dividing by alpha.
  for (std::string_view text : {"#ff800080", "#12345680", "#ffffffff", "#00000000", "#80402080"}) {
    auto stored = ui::parse_hex_color(text);
    ASSERT_TRUE(stored) << text;
    EXPECT_EQ(colour_attribute_text(colour_picker_seed(*stored)), text);
  }
  // Where premultiplying loses a bit, written back again and again it stays put.
  for (std::string_view text : {"#336699c0", "#abcdef40", "#fedcba99", "#cc663380"}) {
    // The first pass may differ from the text by rounding, so the ten later passes are compared
    // with its result and not with the text. That separates a single loss from a drift that grows
    // with each edit.
    std::string once = colour_attribute_text(colour_picker_seed(*ui::parse_hex_color(text)));
    std::string again = once;
    for (int i = 0; i < 10; ++i) again = colour_attribute_text(colour_picker_seed(*ui::parse_hex_color(again)));
    EXPECT_EQ(again, once) << text;
    // Steps over the two-digit channels after the "#": red at 1, green at 3, blue at 5, alpha at
    // 7. Each may be off by at most 2.
    for (std::size_t i = 1; i < 9; i += 2) {
      int a = std::stoi(std::string(text.substr(i, 2)), nullptr, 16), b = std::stoi(once.substr(i, 2), nullptr, 16);
      EXPECT_LE(std::abs(a - b), 2) << text << " " << once;
    }
  }
}

TEST(InterfaceRules, OpacityAndFills) {
  // Numbers outside 0 to 1 are clamped, so 2 gives 1 and -1 gives 0. Text that is not a number
  // counts as fully opaque.
  const std::pair<std::string_view, float> opacities[] = {
      {"<panel/>", 1.0f}, {R"(<panel opacity="0.25"/>)", 0.25f}, {R"(<panel opacity="2"/>)", 1.0f},
      {R"(<panel opacity="-1"/>)", 0.0f}, {R"(<panel opacity="half"/>)", 1.0f}, {R"(<panel opacity="inf"/>)", 1.0f},
  };
  for (auto [markup, o] : opacities) EXPECT_EQ(element_opacity(element(markup)), o) << markup;
  EXPECT_EQ(default_element_fill("button"), (ui::Rgba8{114, 85, 190, 255}));
  EXPECT_EQ(default_element_fill("panel"), (ui::Rgba8{43, 38, 72, 255}));
  EXPECT_FALSE(default_element_fill("label"));
  // All four channels are scaled, alpha included, as premultiplied colour needs: 255 times 0.5 is
  // 127.5 and rounds to 128.
  EXPECT_EQ(times_opacity({200, 100, 0, 255}, 0.5f), (ui::Rgba8{100, 50, 0, 128}));
}

TEST(InterfaceRules, PathsFromADocumentStayInTheProject) {
  // Two dots are refused only as a whole path segment, so "ui/..x/a.xui" passes. Absolute paths,
  // drive letters, backslashes and the empty path are refused too.
  const std::pair<std::string_view, bool> paths[] = {
      {"ui/menu.xui", true},   {"menu.xui", true},      {"../secret.xui", false}, {"ui/../../x.xui", false},
      {"/etc/passwd", false},  {"C:/x.xui", false},     {"ui\\menu.xui", false},  {"", false},
      {"ui/..x/a.xui", true},
  };
  for (auto [path, ok] : paths) {
    auto checked = check_document_path(path);
    EXPECT_EQ(checked.has_value(), ok) << path;
    if (!checked) {
      // The message has to open with the offending path. For the empty path that leaves just the
      // colon and space.
      EXPECT_TRUE(checked.error().chain().starts_with(std::string(path) + ": ")) << checked.error().chain();
    }
  }
  // A bare file name is looked up beside the including document, while a name that already has a
  // folder is kept as written.
  EXPECT_EQ(resolve_include_path("ui/main.xui", "menu.xui"), "ui/menu.xui");
  EXPECT_EQ(resolve_include_path("main.xui", "menu.xui"), "menu.xui");
  EXPECT_EQ(resolve_include_path("ui/main.xui", "other/menu.xui"), "other/menu.xui");

  // The extension is added only when absent, and a script must be a plain name without folders. An
  // empty second text marks a name that must be refused.
  const std::pair<std::string_view, std::string_view> scripts[] = {
      {"menu", "scripts/menu.x"}, {"menu.x", "scripts/menu.x"}, {"a/menu", ""}, {"..", ""}, {"a\\b", ""}, {"", ""}};
  for (auto [script, path] : scripts) {
    auto resolved = button_script_path(script);
    // value_or turns a refusal into the empty text, so accepted and refused names share one
    // comparison.
    EXPECT_EQ(resolved.value_or(""), path) << script;
  }
}

TEST(InterfacePalette, IdsParentsAndOneUndoStep) {
  InterfaceDocument doc;
  doc.text = R"(<interface><panel id="panel-2"><label id="t"/></panel><row/></interface>)";
  reparse_interface_document(doc);
  ASSERT_TRUE(doc.tree);
  std::set<std::string, std::less<>> collapsed{"root.0", "root.1"};
  // Finds an entry by its label, so the test does not depend on the palette's order. An unknown
  // label gives the size, one past the last index.
  auto entry = [](std::string_view label) {
    auto all = palette_entries();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].label == label) return i;
    return all.size();
  };

  add_palette_element(doc, collapsed, entry("Label"));  // nothing selected: the root
  EXPECT_EQ(doc.selected_path, "root.2");
  const xui::Element* added = element_at_path(*doc.tree, "root.2");
  ASSERT_TRUE(added);
  // The existing label's id "t" does not use up a number, so numbering starts at 1.
  EXPECT_EQ(added->attributes, (std::vector<std::pair<std::string, std::string>>{{"id", "label-1"}, {"text", "Label"}}));
  EXPECT_EQ(doc.undo.size(), 1u);

  // A hand-written panel-2 makes the first new panel panel-1 and the next panel-3.
  doc.selected_path = "root.0.0";  // a label: the button goes beside it
  // A label takes no children here, so the new panel becomes its next sibling, root.0.1.
  add_palette_element(doc, collapsed, entry("Panel"));
  EXPECT_EQ(doc.selected_path, "root.0.1");
  EXPECT_FALSE(collapsed.contains("root.0"));  // the folded branch opens to show it
  EXPECT_TRUE(collapsed.contains("root.1"));
  add_palette_element(doc, collapsed, entry("Panel"));  // into the new panel, a container
  EXPECT_EQ(doc.selected_path, "root.0.1.0");
  // By now panel-1 and the hand-written panel-2 are both taken, so the next free number is 3.
  EXPECT_EQ(xui::element_attr(*element_at_path(*doc.tree, "root.0.1.0"), "id"), "panel-3");
  EXPECT_EQ(doc.undo.size(), 3u);
  // Checks the source text as well as the tree, since an insertion has to reach both.
  EXPECT_NE(doc.text.find(R"(<panel id="panel-3" height="8em" />)"), std::string::npos) << doc.text;

  doc.selected_path = "root.1";
  add_palette_element(doc, collapsed, entry("Sprite"));
  // The row is a container, so the element goes inside it as its first child. The id prefix is
  // image although the palette label is Sprite.
  EXPECT_EQ(doc.selected_path, "root.1.0");
  EXPECT_EQ(element_at_path(*doc.tree, "root.1.0")->attributes,
            (std::vector<std::pair<std::string, std::string>>{{"id", "image-1"}, {"width", "8em"}, {"height", "8em"}}));

  // Not while Live Preview runs or the text does not parse.
  std::string before = doc.text;
  doc.live_preview = true;
  add_palette_element(doc, collapsed, entry("Row"));
  // Cleared before the parse error is set, so each condition has to block an insertion by itself.
  doc.live_preview = false;
  doc.parse_error = "line 1, column 1: broken";
  add_palette_element(doc, collapsed, entry("Row"));
  EXPECT_EQ(doc.text, before);
  // Four insertions succeeded and each left one undo step. The two refused ones must leave none,
  // or undo would have steps that change nothing.
  EXPECT_EQ(doc.undo.size(), 4u);
}

}  // namespace
}  // namespace zub::editor::interface_editor
