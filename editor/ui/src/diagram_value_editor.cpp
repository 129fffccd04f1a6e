/*
 * Edits one diagram value in place with the widget that suits the type it holds, and reports
 * whether the user changed it. The widgets use fixed ids such as "##value" and "##x", so a caller
 * showing several values in one window must give each its own ID scope.
 */
#include "zub/editor/ui/diagram_value_editor.hpp"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <variant>

#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/editor/ui/text_field.hpp"

namespace zub::editor::ui {
namespace {

constexpr float text_width = 90.0f;

// Merges the lambdas into one visitor. An exact type wins over the generic auto& case, which
// catches the types without an editor.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};

// At most 3 components, one for each id.
bool drag_floats(float* v, int count) {
  bool changed = false;
  const char* ids[] = {"##x", "##y", "##z"};
  for (int i = 0; i < count; ++i) {
    if (i > 0) same_line();
    ImGui::SetNextItemWidth(56.0f);
    const float before = v[i];
    changed |= ImGui::DragFloat(ids[i], &v[i], 0.05f, 0.0f, 0.0f, "%.2f");
    refuse_non_finite(v[i], before);
  }
  return changed;
}

}  // namespace

// Undoes colour_for_button: (0.5, 0.25, 0, 0.5) becomes (1, 0.5, 0, 0.5). With zero alpha there is
// nothing to divide by, so the colour passes through as it is.
Vec4 colour_from_button(Vec4 shown) {
  if (shown.w == 0.0f) return shown;
  return {shown.x / shown.w, shown.y / shown.w, shown.z / shown.w, shown.w};
}

Vec4 colour_for_button(Vec4 stored) { return {stored.x * stored.w, stored.y * stored.w, stored.z * stored.w, stored.w}; }

bool field_value_editor(diagram::Value& value) {
  return std::visit(
      Overload{
          [](bool& b) { return ImGui::Checkbox("##value", &b); },
          [](std::int64_t& i) { return drag_int64("##value", i, 0.1f); },
          [](double& d) {
            const double before = d;
            bool changed = ImGui::DragScalar("##value", ImGuiDataType_Double, &d, 0.05f, nullptr, nullptr, "%.3f");
            refuse_non_finite(d, before);
            return changed;
          },
          [](std::string& s) {
            ImGui::SetNextItemWidth(text_width);
            return text_input("##value", s);
          },
          [](Vec4& c) {
            Vec4 shown = colour_for_button(c);
            float rgba[4] = {shown.x, shown.y, shown.z, shown.w};
            if (!ImGui::ColorEdit4("##value", rgba, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_AlphaBar))
              return false;
            // Only on a change: dividing back every frame would drift the stored colour.
            c = colour_from_button({rgba[0], rgba[1], rgba[2], rgba[3]});
            return true;
          },
          [](Vec2& v) {
            float xy[2] = {v.x, v.y};
            bool changed = drag_floats(xy, 2);
            // Written back even without a change, which is harmless here: the floats are copied
            // without conversion.
            v = {xy[0], xy[1]};
            return changed;
          },
          [](Vec3& v) {
            float xyz[3] = {v.x, v.y, v.z};
            bool changed = drag_floats(xyz, 3);
            v = {xyz[0], xyz[1], xyz[2]};
            return changed;
          },
          [](auto&) { return false; },
      },
      value.data);
}

}  // namespace zub::editor::ui
