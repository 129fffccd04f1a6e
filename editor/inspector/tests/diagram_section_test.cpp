/*
 * Checks the Diagram section at two levels: the toggle caption as plain text from a flag and the
 * controls, then the drawn section driven by clicks. The second test reads results from the
 * component, the editor state and the last frame's text log.
 */
#include "zub/editor/inspector/diagram_section.hpp"

#include <gtest/gtest.h>

#include "inspector_frames.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::bridge::Diagram;

TEST(DiagramToggleText, NamesTheBindingOrUnbound) {
  Controls controls;
  // Taken from the same controls, so the expectation holds for whichever keys are bound by
  // default.
  const std::string keys = shortcut_text(controls, Shortcut::diagram);
  EXPECT_EQ(diagram_toggle_text(false, controls), "Open Diagram view (" + keys + ")");
  EXPECT_EQ(diagram_toggle_text(true, controls), "Hide Diagram view (" + keys + ")");
  controls.bindings[Shortcut::diagram] = Bindings{};
  EXPECT_EQ(diagram_toggle_text(false, controls), "Open Diagram view (Unbound)");
}

TEST_F(InspectorFrames, DiagramGraphChoiceAndViewToggle) {
  h.state->project_files = {"diagrams/logic.zdiagram", "scripts/a.x", "diagrams/door.ZDIAGRAM"};
  world().insert(e, Diagram{"diagrams/logic.zdiagram"});
  frame();
  EXPECT_TRUE(log.contains("diagrams/logic.zdiagram"));
  press("diagrams/logic.zdiagram");  // opens the drop-down
  frame();
  EXPECT_TRUE(log.contains("diagrams/door.ZDIAGRAM"));
  // The list offers diagram files only, with the ending matched in either case.
  EXPECT_FALSE(log.contains("scripts/a.x"));
  press("None");
  // Choosing None empties the path and keeps the component.
  EXPECT_EQ(world().get<Diagram>(e)->graph, "");
  frame();
  EXPECT_TRUE(log.contains("None"));

  const std::string open_text = diagram_toggle_text(false, h.state->controls);
  EXPECT_TRUE(log.contains(open_text));
  press_mark("diagram_toggle");
  EXPECT_TRUE(h.state->diagram_open);
  frame();
  EXPECT_TRUE(log.contains(diagram_toggle_text(true, h.state->controls)));
  press_mark("diagram_toggle");
  EXPECT_FALSE(h.state->diagram_open);
  frame();
  EXPECT_TRUE(log.contains(open_text));
}

}  // namespace
}  // namespace zub::editor::inspector
