// Whole interface frames over a scene that stays the same for a while and then
// changes: what the idle frames reuse (collider outlines, hierarchy rows) shows each
// change in the next frame, and the frame's fingerprint (which decides whether the
// window is painted again) changes with it.
#include <imgui.h>

#include "panel_fixture.hpp"
#include "ui_paint.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/viewport/view_math.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::testing {
namespace {

using gamesys::physics::BoxShape;
using gamesys::physics::Collider;

class IdleChanges : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    for (int i = 0; i < 5; ++i) crates.push_back(crate("Crate " + std::to_string(i), {float(i) - 2.0f, 0.5f, 0}, true));
    loose = crate("Loose", {0, 0.5f, 2}, false);
    s().selected.reset();
  }
  Entity crate(const std::string& name, Vec3 at, bool collider) {
    Entity e = scene::spawn_with_transform(s().world(), name, scene::Transform{at, {}, {1, 1, 1}});
    if (collider) s().world().insert(e, Collider{BoxShape{{1, 1, 1}}});
    scene::propagate_transforms(s().world());
    return e;
  }
  void move(Entity e, Vec3 to) {
    s().world().get_mut<scene::Transform>(e)->translation = to;
    scene::propagate_transforms(s().world());  // the engine's update, which these frames do not run
  }
  // The vertices drawn in an unselected collider's colour (either theme of the view),
  // and the mean of their x positions.
  std::pair<std::size_t, float> outline_vertices() const {
    const ImU32 colours[] = {viewport::faded(IM_COL32(18, 154, 98, 255), 0.4f),
                             viewport::faded(IM_COL32(138, 240, 192, 255), 0.4f)};
    std::size_t n = 0;
    double x = 0;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; l < data->CmdListsCount; ++l)
      for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer)
        if (v.col == colours[0] || v.col == colours[1]) ++n, x += v.pos.x;
    return {n, n ? float(x / double(n)) : 0.0f};
  }

  EditorUi ui = new_editor_ui({}, {});
  std::vector<Entity> crates;
  Entity loose;
};

TEST_F(IdleChanges, OutlinesFollowAMoveAndANewColliderAfterIdleFrames) {
  editor_frames(ui, 6);
  const auto [drawn, mean_x] = outline_vertices();
  ASSERT_GT(drawn, 0u);
  ASSERT_EQ(drawn % 5, 0u);
  const std::size_t one = drawn / 5;
  editor_frames(ui, 4);
  EXPECT_EQ(outline_vertices(), std::pair(drawn, mean_x)) << "idle frames draw what the first did";

  move(crates[0], {-2, 0.5f, 1000});  // far behind the view's far side: not drawn
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, drawn - one);
  move(crates[0], {-2, 0.5f, 0});
  editor_frames(ui, 3);
  EXPECT_EQ(outline_vertices(), std::pair(drawn, mean_x)) << "back where it was";

  move(crates[4], {3, 0.5f, 0});  // a step along x shows as a shift of the mean
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, drawn);
  EXPECT_NE(outline_vertices().second, mean_x);
  move(crates[4], {2, 0.5f, 0});

  s().world().insert(loose, Collider{BoxShape{{1, 1, 1}}});
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, drawn + one);
  s().world().remove<Collider>(crates[1]);
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, drawn);

  s().show_colliders = false;  // only the selected one's outline, in its full colour
  s().selected = crates[2];
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, 0u);
  s().show_colliders = true;
  s().selected.reset();
  editor_frames(ui, 1);
  EXPECT_EQ(outline_vertices().first, drawn);
}

// Each kind of change to what the outlines are drawn from, after idle frames whose
// fingerprint stays the same: the next frame draws them anew. A row either changes
// the outlines or brings back those seen before an earlier row.
TEST_F(IdleChanges, OutlinesFollowEachKindOfChangeAfterIdleFrames) {
  s().sync_history(true);  // the crates are the history's starting point
  struct Row {
    const char* name;
    std::function<void()> change;
    int same_as = -1;  // the row whose outlines before it these are; -1: new outlines
  };
  Vec3 moved_from{};
  const Row rows[] = {
      {"the camera turns", [&] { s().editor_camera.yaw += 0.4f; }},
      {"the camera turns back", [&] { s().editor_camera.yaw -= 0.4f; }, 0},
      {"the camera moves away", [&] { s().editor_camera.distance *= 1.5f; }},
      {"an object is selected", [&] { s().selected = crates[2]; }},
      {"the selection is cleared", [&] { s().selected.reset(); }, 3},
      {"an object moves",
       [&] {
         moved_from = s().world().get<scene::Transform>(crates[4])->translation;
         move(crates[4], moved_from + Vec3{1, 0, 0});
         s().sync_history(true);
       }},
      {"undo puts it back", [&] { s().undo(); }, 5},
      {"redo moves it again", [&] { s().redo(); }, 6},
      {"the outlines are hidden", [&] { s().show_colliders = false; }},
      {"the outlines are shown", [&] { s().show_colliders = true; }, 8},
  };
  std::vector<std::pair<std::size_t, float>> before;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    editor_frames(ui, 12);  // the interface's own easing settles
    const std::uint64_t idle = draw_data_fingerprint(*ImGui::GetDrawData());
    editor_frames(ui, 1);
    ASSERT_EQ(draw_data_fingerprint(*ImGui::GetDrawData()), idle) << "an idle frame paints what the last did";
    before.push_back(outline_vertices());
    r.change();
    editor_frames(ui, 1);
    if (r.same_as < 0) {
      EXPECT_NE(outline_vertices(), before.back());
      EXPECT_NE(draw_data_fingerprint(*ImGui::GetDrawData()), idle);
    } else {
      EXPECT_EQ(outline_vertices(), before[static_cast<std::size_t>(r.same_as)]);
    }
  }
}

TEST_F(IdleChanges, HierarchyListsANewObjectAndANewNameAfterIdleFrames) {
  editor_frames(ui, 5);
  EXPECT_TRUE(log.contains("Crate 3"));
  EXPECT_FALSE(log.contains("Newcomer"));
  crate("Newcomer", {0, 0.5f, -2}, false);
  editor_frames(ui, 1);
  EXPECT_TRUE(log.contains("Newcomer"));
  s().world().get_mut<scene::Name>(crates[3])->value = "Renamed";
  editor_frames(ui, 1);
  EXPECT_TRUE(log.contains("Renamed"));
  EXPECT_FALSE(log.contains("Crate 3"));
  s().world().despawn(loose);
  editor_frames(ui, 1);
  EXPECT_FALSE(log.contains("Loose"));
  // A parent collapsed after idle frames hides its child's row.
  scene::set_parent(s().world(), crates[1], crates[0], 0);
  editor_frames(ui, 2);
  EXPECT_TRUE(log.contains("Crate 1"));
  ui.collapsed_entities.insert(crates[0]);
  editor_frames(ui, 1);
  EXPECT_FALSE(log.contains("Crate 1"));
}

}  // namespace
}  // namespace zub::editor::testing
