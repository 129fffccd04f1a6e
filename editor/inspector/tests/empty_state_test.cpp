/*
 * Covers the inspector's empty state: first the rule that decides whether anything is selected,
 * then the two texts drawn when nothing is. The drawing checks run the body alone in a window and
 * read wording, size, colour and position from the log of the last frame.
 */
#include "zub/editor/inspector/empty_state.hpp"

#include <gtest/gtest.h>

#include "inspector_frames.hpp"

namespace zub::editor::inspector {
namespace {

TEST_F(InspectorFrames, EmptyStateWithoutALiveSelection) {
  EXPECT_TRUE(inspector_has_selection(*h.state));
  h.state->selected.reset();
  EXPECT_FALSE(inspector_has_selection(*h.state));
  h.state->selected = e;
  world().despawn(e);
  EXPECT_FALSE(inspector_has_selection(*h.state));
  // The slot reused by a new entity has a higher generation: still nothing selected.
  Entity reused = world().spawn();
  // Without a reused slot the next check would say nothing about generations.
  ASSERT_EQ(reused.index, e.index);
  EXPECT_FALSE(inspector_has_selection(*h.state));

  body_frame([] { inspector_empty_state(); });
  ASSERT_EQ(log.entries.size(), 2u);
  EXPECT_EQ(log.entries[0].text, "Nothing selected");
  EXPECT_EQ(log.entries[0].points, 13);
  EXPECT_EQ(log.entries[1].text, "Click an object in the viewport or the scene list.");
  EXPECT_EQ(log.entries[1].points, 11);
  for (const ui::DrawnText& d : log.entries) {
    EXPECT_EQ(d.colour, ui::role_colour(ui::Role::muted_text, false)) << d.text;
    // Centred in the 420-point window.
    EXPECT_NEAR((d.rect.min.x + d.rect.max.x) / 2, 210, 10) << d.text;
  }
}

TEST_F(InspectorFrames, EmptyStateFollowsTheThemeAndWrapsCentred) {
  ui::apply_theme(false);
  body_frame([] { inspector_empty_state(); });
  ASSERT_FALSE(log.entries.empty());
  EXPECT_EQ(log.entries[0].colour, ui::role_colour(ui::Role::muted_text, false));
  ui::apply_theme(true);
  body_frame([] { inspector_empty_state(); });
  EXPECT_EQ(log.entries[0].colour, ui::role_colour(ui::Role::muted_text, true));
  ui::apply_theme(false);

  body_frame([] {
    // At 120 points the hint no longer fits on one line, so it is logged as several entries.
    ImGui::BeginChild("narrow", {120, 200});
    inspector_empty_state();
    ImGui::EndChild();
  });
  ASSERT_GT(log.entries.size(), 2u);
  std::string joined;
  // Entry 0 is the heading; the rest are the hint's lines, joined with spaces to show that
  // wrapping loses no word.
  for (std::size_t i = 1; i < log.entries.size(); ++i) {
    const ui::DrawnText& d = log.entries[i];
    joined += (i > 1 ? " " : "") + d.text;
    EXPECT_LE(d.rect.max.x - d.rect.min.x, 121) << d.text;
    // Compared with the heading's centre, since the child's own offset shifts both alike.
    EXPECT_NEAR((d.rect.min.x + d.rect.max.x) / 2, log.entries[0].rect.min.x / 2 + log.entries[0].rect.max.x / 2, 2)
        << d.text;
  }
  EXPECT_EQ(joined, "Click an object in the viewport or the scene list.");
}

}  // namespace
}  // namespace zub::editor::inspector
