// The Diagram view's small rules: counts, the header target, usage, hover lines,
// the variables panel's add rule and value types, and target choices.

#include "zub/editor/diagram_view/rules.hpp"

#include <gtest/gtest.h>

#include "zub/diagram/catalogue.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::diagram_view {
namespace {

using Lines = std::vector<std::string>;

// Both optional fields stay empty and the message is fixed, so severity is the one thing that
// differs between the issues counted below.
diagram::DiagramIssue issue(diagram::IssueSeverity s) { return {std::nullopt, std::nullopt, s, "m"}; }

TEST(DiagramRules, Counts) {
  using S = diagram::IssueSeverity;
  // No errors gives no text at all, not a "0 errors" label; a list holding just a warning gives
  // the same result.
  EXPECT_EQ(error_count_text({}), std::nullopt);
  EXPECT_EQ(error_count_text({issue(S::Error)}), "● 1 error");
  // The warning in the middle is skipped, so three issues give 2, and the word takes its plural
  // from there.
  EXPECT_EQ(error_count_text({issue(S::Error), issue(S::Warning), issue(S::Error)}), "● 2 errors");
  EXPECT_EQ(error_count_text({issue(S::Warning)}), std::nullopt);
  EXPECT_EQ(warning_count_text({issue(S::Warning), issue(S::Error), issue(S::Warning)}), "⚠ 2");
}

TEST(DiagramRules, HeaderTarget) {
  // The text after the last slash is kept; a path without a slash is shown whole.
  EXPECT_EQ(header_target_text("Scenery/Props/Lamp"), "→ Lamp");
  EXPECT_EQ(header_target_text("Lamp"), "→ Lamp");
}

TEST(DiagramRules, NodeHoverLines) {
  struct Case {
    Lines messages;
    std::optional<std::string> play;
    Lines lines;
  } cases[] = {
      {{}, std::nullopt, {}},
      {{}, "stuck", {"While playing: stuck"}},
      {{"a", "b"}, "c", {"a", "b", "While playing: c"}},
      {{}, "", {"While playing: "}},
      {{"two\nlines"}, std::nullopt, {"two\nlines"}},
  };
  // Presence of the play message decides, not its content: an empty string still adds "While
  // playing: ", while nullopt adds nothing. The play line comes after the messages, and a message
  // with a line break stays one entry.
  for (const Case& c : cases) EXPECT_EQ(node_hover_lines(c.messages, c.play), c.lines);
}

TEST(DiagramRules, Variables) {
  diagram::Graph g;
  g.variables.push_back({"Speed", {}, diagram::Value{0.0}});
  struct Case {
    const char* typed;
    bool enabled;
  } cases[] = {{"", false}, {"   ", false}, {"Speed", false}, {" Speed ", false}, {"speed", true}, {"Jump", true}};
  // The typed name is trimmed before it is checked, so "   " counts as empty and " Speed " clashes
  // with the existing "Speed". The comparison is case-sensitive, which leaves "speed" free.
  for (const Case& c : cases) EXPECT_EQ(can_add_variable(g, c.typed), c.enabled) << "'" << c.typed << "'";
  // Outer spaces go, the inner one stays.
  EXPECT_EQ(variable_candidate("  Jump height "), "Jump height");

  using K = diagram::ValueKind;
  // A new colour starts as opaque white, unlike the number and the flag, which start at zero and
  // false.
  EXPECT_EQ(initial_value(diagram::ValueType::of(K::Color)), (diagram::Value{Vec4{1, 1, 1, 1}}));
  EXPECT_EQ(initial_value(diagram::ValueType::of(K::Float)), diagram::Value{0.0});
  EXPECT_EQ(initial_value(diagram::ValueType::of(K::Bool)), diagram::Value{false});
  std::vector<std::string> labels;
  for (const auto& t : variable_value_types()) labels.emplace_back(gamedata::value_type_label(t));
  // The comparison covers order as well as content, so reordering the value types fails here.
  EXPECT_EQ(labels, (Lines{"Bool", "Int", "Float", "Text", "Color", "Vector3", "Object"}));
}

TEST(DiagramRules, TargetChoicesAndUsers) {
  ui::testing::UiHarness h;
  World& w = h.state->world();
  Entity scenery = scene::spawn_with_transform(w, "Scenery", {});
  Entity props = scene::spawn_with_transform(w, "Props", {});
  Entity lamp = scene::spawn_with_transform(w, "Lamp", {});
  // The labels below are paths built from these parent links, so both must be set before the
  // choices are listed.
  scene::set_parent(w, props, scenery, scene::append_position);
  scene::set_parent(w, lamp, props, scene::append_position);
  auto labels = [&](const std::optional<std::string>& target) {
    Lines out;
    for (const TargetChoice& c : target_choices(w, target)) out.push_back(c.label);
    return out;
  };
  EXPECT_EQ(labels(std::nullopt), (Lines{"Self", "Scenery", "Scenery/Props", "Scenery/Props/Lamp"}));
  // A target that matches an object adds no second entry.
  EXPECT_EQ(labels("Scenery/Props/Lamp"), (Lines{"Self", "Scenery", "Scenery/Props", "Scenery/Props/Lamp"}));
  // Lamp sits under Props, so this path matches no object; it is kept as a last entry marked
  // missing.
  EXPECT_EQ(labels("Scenery/Lamp"),
            (Lines{"Self", "Scenery", "Scenery/Props", "Scenery/Props/Lamp", "Scenery/Lamp (missing)"}));

  EXPECT_EQ(usage_line(w, {}), "not used by any object");
  // A single user is shown by its own name, not its path; from two on, only the count appears.
  EXPECT_EQ(usage_line(w, {lamp}), "used by Lamp");
  EXPECT_EQ(usage_line(w, {lamp, props}), "used by 2 objects");
  w.insert(lamp, gamesys::bridge::Diagram{"diagrams/a.zdiagram"});
  w.insert(scenery, gamesys::bridge::Diagram{"diagrams/a.zdiagram"});
  w.insert(props, gamesys::bridge::Diagram{"diagrams/b.zdiagram"});
  // Lamp got its component first yet comes second, so the order of insertion does not decide the
  // result. Props uses another diagram and is left out.
  EXPECT_EQ(diagram_users(w, "diagrams/a.zdiagram"), (std::vector<Entity>{scenery, lamp}));
}

}  // namespace
}  // namespace zub::editor::diagram_view
