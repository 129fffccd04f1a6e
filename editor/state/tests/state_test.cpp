// The state record, the status line, the error sink and the small accessors.

#include "editor_fixture.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, FreshStateHasTheDocumentedDefaults) {
  EditorState& st = s();
  EXPECT_FALSE(st.project);
  EXPECT_FALSE(st.selected);
  EXPECT_FALSE(st.status);
  EXPECT_TRUE(st.undo_stack.empty() && st.redo_stack.empty());
  EXPECT_EQ(st.current_snapshot, SceneFile{});
  EXPECT_EQ(st.saved_snapshot.version, 1u);
  EXPECT_TRUE(st.show_lighting && st.show_grid && st.show_colliders && st.show_volumes);
  EXPECT_EQ(st.editor_camera.target, (Vec3{0.0f, 0.5f, 0.0f}));
  EXPECT_FLOAT_EQ(st.editor_camera.yaw, 0.6f);
  EXPECT_FLOAT_EQ(st.editor_camera.pitch, 0.42f);
  EXPECT_FLOAT_EQ(st.editor_camera.distance, 9.0f);
  EXPECT_TRUE(st.app.paused);
  EXPECT_EQ(st.sculpt_tool, 255);
  // Without a scene path the display falls back to this fixed name.
  EXPECT_EQ(st.scene_display_path(), "untitled.zscene");
}

TEST_F(EditorTest, ReportErrorJoinsCausesOnceEverywhere) {
  s().set_status("before");
  // Taken as a copy, so that it still holds the old text and time after the next call.
  auto before = *s().status;
  // The clock moves on so that a status written again with the same text would show up through a
  // different shown_at.
  advance(std::chrono::seconds(1));
  // An empty optional means no error: neither the status nor the log is touched.
  s().report_error(std::optional<Error>{});
  EXPECT_EQ(s().status->text, before.text);
  EXPECT_EQ(s().status->shown_at, before.shown_at);
  EXPECT_TRUE(s().log_console().lines.empty());

  // The chain is joined from the outermost message to the innermost cause with ": ", and the same
  // text goes to both the console and the status line.
  s().report_error(Error("reading scene", Error("in main.zscene", Error("bad token"))));
  const auto& lines = s().log_console().lines;
  // Stops the test here if no line was logged, since the checks below index the first one.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "reading scene: in main.zscene: bad token");
  EXPECT_EQ(lines[0].source, "editor");
  EXPECT_EQ(lines[0].level, core::console_level::error);
  EXPECT_EQ(s().status->text, lines[0].text);
  EXPECT_EQ(s().status->shown_at, *now_);
}

TEST_F(EditorTest, EntityDisplayName) {
  Entity named = scene::spawn_with_transform(w(), "Door", {});
  Entity empty_name = scene::spawn_with_transform(w(), "", {});
  Entity unnamed = w().spawn();
  Entity dead = scene::spawn_with_transform(w(), "Gone", {});
  w().despawn(dead);
  // A name component is returned as it stands. The word "Entity" is the fallback for an entity
  // without a name and for a despawned one, whose former name "Gone" is no longer found.
  EXPECT_EQ(entity_display_name(w(), named), "Door");
  EXPECT_EQ(entity_display_name(w(), empty_name), "");
  EXPECT_EQ(entity_display_name(w(), unnamed), "Entity");
  EXPECT_EQ(entity_display_name(w(), dead), "Entity");
}

}  // namespace
}  // namespace zub::editor::testing
