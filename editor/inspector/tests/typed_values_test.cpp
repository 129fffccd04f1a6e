// Numbers and names typed into the inspector as a hand types them: a value that
// cannot be stored is refused at its field, and a typed edit is one undo step.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "inspector_frames.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/components.hpp"

namespace zub::editor::inspector {
namespace {

Vec2 field_centre(const ui::DrawnTextLog& log, std::string_view field) {
  const ui::DrawnText* t = log.find(field);
  EXPECT_TRUE(t) << field;
  return t ? InspectorFrames::centre(t->rect) : Vec2{};
}

TEST_F(InspectorFrames, ANumberThatIsNotFiniteIsRefusedAtItsField) {
  struct Row {
    const char* field;
    const char* typed;
    int axis;
    float start;       // the value before
    const char* kept;  // as the notice shows it: the float's own shortest digits
  };
  const Row rows[] = {{"Position Y", "1e39", 1, 0.5f, "0.5"},
                      {"Position X", "-1e39", 0, 22.380909f, "22.380909"},
                      {"Scale Z", "1e999", 2, 1.0f, "1"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    if (auto t = world().get_mut<scene::Transform>(e))
      (std::string_view(row.field).starts_with("Scale") ? t->scale : t->translation)[row.axis] = row.start;
    const scene::Transform before = *world().get<scene::Transform>(e);
    frame();
    type_into_at(field_centre(log, row.field), row.typed);
    const scene::Transform& now = *world().get<scene::Transform>(e);
    const Vec3& edited = std::string_view(row.field).starts_with("Scale") ? now.scale : now.translation;
    const Vec3& was = std::string_view(row.field).starts_with("Scale") ? before.scale : before.translation;
    EXPECT_EQ(edited[row.axis], was[row.axis]);  // the last value is kept
    std::vector<std::string> notices = ui::take_notices(h.ui);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(),
              fmt::format("{} can't be stored: a number here must be finite. The field keeps {}.", row.typed,
                          row.kept));
    // So the scene can still be written.
    auto text = gamesys::write_scene_file(capture_editor_scene(world()));
    EXPECT_TRUE(text) << (text ? "" : text.error().chain());
  }
  // A finite number typed the same way is taken.
  frame();
  type_into_at(field_centre(log, "Position Y"), "2.5");
  EXPECT_EQ(world().get<scene::Transform>(e)->translation.y, 2.5f);
  EXPECT_TRUE(ui::take_notices(h.ui).empty());
}

// Each frame runs the history step the editor frame runs after the interface.
struct TypedHistory : InspectorFrames {
  void frame() {
    InspectorFrames::frame();
    h.state->sync_history(ui::history_settled(h.ui));
  }
  void type_slowly(std::string_view text) {
    for (char c : text) {
      h.type(std::string(1, c));
      frame();
    }
  }
  void click_elsewhere() {
    h.move({410, 3980});
    frame();
    h.button_down(0, {410, 3980});
    frame();
    h.button_up(0, {410, 3980});
    frame();
  }
};

TEST_F(TypedHistory, ATypedNumberIsOneUndoStep) {
  world().get_mut<scene::Transform>(e)->translation.x = -2;
  for (int i = 0; i < 30; ++i) frame();  // past any double-click time, the world settled
  const std::size_t steps = h.state->undo_stack.size();
  const Vec2 at = field_centre(log, "Position X");
  h.move(at);
  frame();
  for (int i = 0; i < 2; ++i) {  // a double-click enters the number as text, all selected
    h.button_down(0, at, i + 1);
    frame();
    h.button_up(0, at);
    frame();
  }
  type_slowly("3.25");
  h.tap("Enter");
  frame();
  frame();
  EXPECT_EQ(world().get<scene::Transform>(e)->translation.x, 3.25f);
  EXPECT_EQ(h.state->undo_stack.size(), steps + 1);
  h.state->undo();
  EXPECT_EQ(world().get<scene::Transform>(h.state->selected.value())->translation.x, -2.0f);
}

TEST_F(TypedHistory, ATypedNameIsOneUndoStepWhenTheFieldLosesFocus) {
  for (int i = 0; i < 3; ++i) frame();
  const std::size_t steps = h.state->undo_stack.size();
  auto r = ui::ui_mark(h.ui, "inspector_name");
  ASSERT_TRUE(r);
  click_at({r->max.x - 4, (r->min.y + r->max.y) / 2});
  h.tap("End");
  frame();
  type_slowly("abc");
  EXPECT_EQ(world().get<scene::Name>(e)->value, "Big Enemyabc");
  EXPECT_EQ(h.state->undo_stack.size(), steps);  // still being typed
  click_elsewhere();
  EXPECT_EQ(h.state->undo_stack.size(), steps + 1);
  h.state->undo();
  EXPECT_EQ(world().get<scene::Name>(h.state->selected.value())->value, "Big Enemy");
}

}  // namespace
}  // namespace zub::editor::inspector
