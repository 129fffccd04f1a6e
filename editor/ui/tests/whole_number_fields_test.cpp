// Digits typed into a field of 64-bit whole numbers past what it holds are refused with
// a notice naming the range, in every editor of such numbers.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>

#include "zub/diagram/value.hpp"
#include "zub/editor/ui/diagram_value_editor.hpp"
#include "zub/editor/ui/settings_field.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/widgets.hpp"

namespace zub::editor::ui {
namespace {

// One editor under test. The closures refer to variables of the test, and value converts whatever
// the editor stores to a 64-bit integer, so the rows can share one set of checks.
struct Row {
  const char* name;
  std::function<void()> draw;  // the field, the last item
  std::function<std::int64_t()> value;
};

TEST(WholeNumberFields, DigitsPastSixtyFourBitsAreRefusedWithTheRange) {
  std::int64_t plain = 7;
  diagram::Value diagram_value{std::int64_t{7}};
  torvel::ConfigField integer;
  integer.type = "integer";
  json::Object settings{{"count", json::Value(7)}};
  const Row rows[] = {
      {"field", [&] { drag_int64("##n", plain, 0.1f); }, [&] { return plain; }},
      {"diagram value", [&] { field_value_editor(diagram_value); },
       [&] { return std::get<std::int64_t>(diagram_value.data); }},
      {"setting", [&] { settings_field_widget("acme.rain", "count", integer, settings); },
       [&] { return static_cast<std::int64_t>(settings.at("count").number()); }},
  };
  for (const Row& row : rows) {
    // A harness per row keeps the notices and focus of one editor from reaching the next.
    testing::UiHarness h;
    Vec2 at;
    auto frame = [&] {
      h.frame([&] {
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({400, 200});
        ImGui::Begin("w", nullptr, ImGuiWindowFlags_NoDecoration);
        row.draw();
        // The rectangle is that of the item submitted last, which is why draw must end with the
        // field. Its centre is known only after a first frame, so one runs before the pointer
        // moves.
        const ImVec2 lo = ImGui::GetItemRectMin(), hi = ImGui::GetItemRectMax();
        at = {(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f};
        ImGui::End();
      });
    };
    frame();
    h.move(at);
    frame();
    // The second press carries a count of 2, a double-click, which opens the number for typing.
    for (int clicks = 1; clicks <= 2; ++clicks) {
      h.button_down(0, at, clicks);
      frame();
      h.button_up(0, at);
      frame();
    }
    h.type("99999999999999999999");
    frame();
    h.tap("Enter");
    frame();
    frame();
    // The old value stays; the typed number is not pulled to the nearest limit.
    EXPECT_EQ(row.value(), 7) << row.name;
    bool named = false;
    for (const std::string& n : take_notices(h.ui))
      named |= n.find("between -9223372036854775808 and 9223372036854775807") != std::string::npos;
    EXPECT_TRUE(named) << row.name;
  }
}

}  // namespace
}  // namespace zub::editor::ui
