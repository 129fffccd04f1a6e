// The node palette's rules: categories, the whole-query match on titles and
// category names, the pin filter of a dragged wire and the listed lines.

#include "zub/editor/diagram_view/palette.hpp"

#include <gtest/gtest.h>

#include "zub/diagram/palette.hpp"

namespace zub::editor::diagram_view {
namespace {

using diagram::KindId;
using diagram::ValueKind;
using diagram::ValueType;

// Flattens the lines to plain strings, with "# " before a heading, so one string shows both the
// text and whether it is a heading.
std::vector<std::string> titles(const std::vector<PaletteLine>& lines) {
  std::vector<std::string> out;
  for (const PaletteLine& l : lines) out.push_back((l.heading ? "# " : "") + l.text);
  return out;
}

// Keeps only the templates, in palette order. An empty result can still mean that headings were
// listed, so a check for no lines at all has to look at the lines themselves.
std::vector<std::string> listed(const std::vector<PaletteLine>& lines) {
  std::vector<std::string> out;
  for (const PaletteLine& l : lines)
    if (!l.heading) out.push_back(l.text);
  return out;
}

// Two datasets without rows. Their differing ids, "items" and "enemies", are what tell one Row pin
// type from the other.
gamedata::GameData two_datasets() {
  gamedata::GameData data;
  data.datasets.push_back({"items", "Items", {}, {}});
  data.datasets.push_back({"enemies", "Enemies", {}, {}});
  return data;
}

TEST(NodePalette, Categories) {
  // Two kinds stand for each of the eight categories. Constant falls under DATASETS, not under
  // DECISIONS & MATH.
  struct Case {
    diagram::NodeKind kind;
    std::string_view category;
  } cases[] = {
      {diagram::kind::OnStart{}, "EVENTS"},          {diagram::kind::OnCustomEvent{}, "EVENTS"},
      {diagram::kind::GetSelf{}, "OBJECTS"},         {diagram::kind::SetVisible{}, "OBJECTS"},
      {diagram::kind::SetTint{}, "APPEARANCE & PHYSICS"}, {diagram::kind::GetVelocity{}, "APPEARANCE & PHYSICS"},
      {diagram::kind::DatasetRow{}, "DATASETS"},     {diagram::kind::Constant{}, "DATASETS"},
      {diagram::kind::GetVariable{}, "VARIABLES"},   {diagram::kind::SetVariable{}, "VARIABLES"},
      {diagram::kind::Compare{}, "DECISIONS & MATH"}, {diagram::kind::BreakVector3{}, "DECISIONS & MATH"},
      {diagram::kind::GetScriptField{}, "SCRIPT FIELDS"}, {diagram::kind::SetScriptField{}, "SCRIPT FIELDS"},
      {diagram::kind::PlaySound{}, "INTEGRATION"},   {diagram::kind::RunScript{}, "INTEGRATION"},
  };
  for (const Case& c : cases) EXPECT_EQ(node_category(c.kind), c.category) << c.kind.index();
}

TEST(NodePalette, SearchMatchesTheWholeQuery) {
  diagram::Graph graph;
  gamedata::GameData data = two_datasets();
  // PaletteLine::entry is an index into this vector, so it must stay unchanged while lines made
  // from it are in use.
  std::vector<diagram::NodeKind> entries = diagram::node_palette(data, graph);
  std::vector<std::string> physics;
  for (const diagram::NodeKind& k : entries)
    if (node_category(k) == "APPEARANCE & PHYSICS") physics.push_back(diagram::node_title(k, data));
  // Stops here if the category gathers nothing, since the "physics" cases below would then expect
  // an empty list and prove little.
  ASSERT_EQ(physics.size(), 6u);
  struct Case {
    const char* query;
    std::vector<std::string> listed;
  } cases[] = {
      {"physics", physics},              // by the category, whatever the titles say
      {"PHYSICS", physics},              // upper case matches the same
      {"physics set", {}},               // the whole query, not word by word
      {"set vis", {"Set Visible"}},
      {"qqq", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    // Declared anew for each query, so a value left by an earlier query cannot pass for this one's
    // first match.
    std::optional<std::size_t> first;
    auto lines = palette_lines(entries, c.query, std::nullopt, data, graph, &first);
    EXPECT_EQ(listed(lines), c.listed);
    EXPECT_EQ(first.has_value(), !c.listed.empty());
  }
  // An empty query lists everything, each category heading once when grouped.
  auto all = palette_lines(entries, "", std::nullopt, data, graph);
  EXPECT_EQ(listed(all).size(), entries.size());
  EXPECT_EQ(titles(all).front(), "# EVENTS");
}

TEST(NodePalette, APendingPinFiltersAndPicksThePin) {
  diagram::Graph graph;
  gamedata::GameData data = two_datasets();
  std::vector<diagram::NodeKind> entries = diagram::node_palette(data, graph);
  // The graph is empty, so node 1 does not exist in it: the filter has to work from the kind and
  // side carried by the drag.
  WireDrag from_float{"result", 1, diagram::PinKind::value(ValueType::of(ValueKind::Float)), PinSide::Output};
  auto lines = palette_lines(entries, "", from_float, data, graph);
  // Without this, an empty list would skip the loop below and pass.
  ASSERT_FALSE(listed(lines).empty());
  for (const PaletteLine& l : lines) {
    if (l.heading) continue;
    // The pins are held in a local because the pointer found next points into them, and the loop
    // below compares addresses.
    diagram::NodePins pins = diagram::node_pins(entries[l.entry], data, graph);
    const diagram::PinDef* pin = first_compatible_pin(pins, from_float);
    ASSERT_NE(pin, nullptr) << l.text;
    EXPECT_EQ(pin->kind.type.kind, ValueKind::Float);
    // The first Float input is the one wired.
    for (const diagram::PinDef& p : pins.inputs) {
      // Inputs are walked in order up to the chosen pin. With Float inputs a and b, choosing b
      // would meet a first and fail.
      if (&p == pin) break;
      EXPECT_FALSE(!p.kind.exec && p.kind.type.kind == ValueKind::Float) << l.text;
    }
  }
  // Goes over all the templates, not just the listed ones, so one wrongly hidden fails as well as
  // one wrongly shown.
  for (const diagram::NodeKind& k : entries) {
    bool has_float_input = false;
    for (const diagram::PinDef& p : diagram::node_pins(k, data, graph).inputs)
      has_float_input |= !p.kind.exec && p.kind.type == ValueType::of(ValueKind::Float);
    EXPECT_EQ(palette_entry_matches("", from_float, data, graph, k), has_float_input) << k.index();
  }

  // From an execution input: only templates with an execution output.
  WireDrag into_exec{"exec", 1, diagram::PinKind::execution(), PinSide::Input};
  // The drag starts at an input, so the side searched flips to the outputs.
  for (const diagram::NodeKind& k : entries) {
    bool has_exec_output = false;
    for (const diagram::PinDef& p : diagram::node_pins(k, data, graph).outputs) has_exec_output |= p.kind.exec;
    EXPECT_EQ(palette_entry_matches("", into_exec, data, graph, k), has_exec_output) << k.index();
  }

  // A Row output of one dataset lists no template whose Row input is another's.
  WireDrag from_items_row{"row", 1, diagram::PinKind::value(ValueType::row("items")), PinSide::Output};
  EXPECT_TRUE(palette_entry_matches("", from_items_row, data, graph, diagram::kind::DatasetRow{"items", {}}));
  // Both pins are Row values, so a filter comparing only the value kind would wrongly let this
  // through.
  EXPECT_FALSE(palette_entry_matches("", from_items_row, data, graph, diagram::kind::DatasetRow{"enemies", {}}));
  // The query and the pin filter must both hold, and a palette without matches has no headings
  // either.
  EXPECT_TRUE(palette_lines(entries, "qqq", from_float, data, graph).empty());
}

}  // namespace
}  // namespace zub::editor::diagram_view
