/*
 * Docks panels against the edges of a shrinking rectangle. The caller starts with an area such as
 * the whole window and passes it to begin_panel for one panel after another; a panel that is drawn
 * cuts its strip off that area, so call order decides the layout. Dragged sizes and slide
 * positions outlive the frame in a map keyed by context and panel id. A drawn panel is two nested
 * ImGui windows, which end_panel closes. Cards are simpler bordered child windows that fill the
 * space left.
 */
#include "zub/editor/ui/panels.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <map>
#include <utility>

namespace zub::editor::ui {

namespace {

// Sizes and slide positions live for the run, per ImGui context and panel id.
struct PanelMemory {
  // Empty until the splitter is dragged; the panel's default size applies until then.
  std::optional<float> size;
  float openness = -1;  // -1: not seen yet, starts where its flag says
};
std::map<std::pair<ImGuiContext*, ImGuiID>, PanelMemory>& memory() {
  // Map references survive later insertions, so begin_panel can hold one entry while
  // panel_openness looks the same entry up again.
  static std::map<std::pair<ImGuiContext*, ImGuiID>, PanelMemory> m;
  return m;
}
PanelMemory& memory_of(ImGuiID id) { return memory()[{ImGui::GetCurrentContext(), id}]; }

// Independent of ImGui's id stack, so a panel keeps its memory wherever it is placed
// and can be asked about between frames.
ImGuiID panel_id(const char* id) { return ImHashStr(id, 0, ImHashStr("zub_panels")); }

// Time for a full slide from 0 to 1; one that is reversed halfway takes half as long.
constexpr float slide_seconds = 0.12f;
constexpr float splitter = 6;

constexpr ImGuiWindowFlags fixed_window = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                          ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                          ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar |
                                          ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                          ImGuiWindowFlags_NoFocusOnAppearing;

void open_window(const char* id, ImVec2 min, ImVec2 max, std::optional<ImU32> fill, std::optional<ImU32> border,
                 float rounding) {
  ImGui::SetNextWindowPos(min);
  ImGui::SetNextWindowSize({std::max(max.x - min.x, 0.0f), std::max(max.y - min.y, 0.0f)});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, border ? 1.0f : 0.0f);
  // ImGui's default minimum window size would stop a sliding panel from getting thinner than that,
  // so it is lowered to one point.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, {1, 1});
  ImGui::PushStyleColor(ImGuiCol_WindowBg, fill.value_or(IM_COL32(0, 0, 0, 0)));
  if (border) ImGui::PushStyleColor(ImGuiCol_Border, *border);
  ImGuiWindowFlags flags = fixed_window | (fill ? 0 : ImGuiWindowFlags_NoBackground);
  ImGui::Begin(id, nullptr, flags);
  // Begin has already read these styles, so they come off here and do not reach the widgets
  // inside. The border colour was pushed only when there is a border, and the pops must match.
  if (border) ImGui::PopStyleColor();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(4);
}

// The margin: an inner region that holds the content.
void open_inner(ImVec2 min, ImVec2 max, const std::array<float, 4>& margin, bool content, bool wheel_scrolls) {
  // Margins run left, right, top, bottom. The floor of 1 matters because BeginChild reads a zero
  // or negative size as "use the remaining space".
  ImVec2 inner{std::max(max.x - min.x - margin[0] - margin[1], 1.0f),
               std::max(max.y - min.y - margin[2] - margin[3], 1.0f)};
  ImGui::SetCursorPos({margin[0], margin[2]});
  ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(0, 0, 0, 0));
  // While the panel slides, its content takes no input.
  ImGuiWindowFlags flags = content ? 0 : ImGuiWindowFlags_NoInputs;
  if (!wheel_scrolls) flags |= ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse;
  ImGui::BeginChild("##inner", inner, false, flags);
  ImGui::PopStyleColor();
}

}  // namespace

PanelArea PanelArea::whole_window() {
  const ImGuiViewport* v = ImGui::GetMainViewport();
  return {v->Pos, {v->Pos.x + v->Size.x, v->Pos.y + v->Size.y}};
}

// Moves the stored position one frame's step toward the flag and returns it. At 60 frames a second
// a step is about 0.0167 / 0.12 = 0.14, so a slide ends on the eighth frame. Each call advances
// it, so call it once per panel and frame.
float panel_openness(ImGuiID id, bool open) {
  PanelMemory& m = memory_of(id);
  float target = open ? 1.0f : 0.0f;
  if (m.openness < 0) m.openness = target;
  float step = ImGui::GetIO().DeltaTime / slide_seconds;
  if (m.openness < target) m.openness = std::min(target, m.openness + step);
  else if (m.openness > target) m.openness = std::max(target, m.openness - step);
  return m.openness;
}

std::optional<float> remembered_panel_size(const char* id) { return memory_of(panel_id(id)).size; }

// Drops only the dragged size; the slide position stays, so the panel does not jump open or shut.
void forget_panel_size(const char* id) { memory_of(panel_id(id)).size.reset(); }

PanelResult begin_panel(PanelArea& area, const PanelSpec& spec) {
  PanelResult r;
  ImGuiID id = panel_id(spec.id);
  PanelMemory& m = memory_of(id);
  float openness = spec.open ? panel_openness(id, *spec.open) : 1.0f;
  // Both limits at 0 mean a fixed size: lo and hi become the default, which also overrides any
  // remembered size.
  bool fixed = spec.min_size == 0 && spec.max_size == 0;
  float lo = fixed ? spec.default_size : spec.min_size;
  // std::clamp needs lo <= hi, so the upper limit is raised to the lower one if it is smaller.
  float hi = fixed ? spec.default_size : std::max(spec.max_size, lo);
  bool vertical = spec.edge == PanelEdge::top || spec.edge == PanelEdge::bottom;
  float room = std::max(vertical ? area.height() : area.width(), 0.0f);
  float size = std::clamp(m.size.value_or(spec.default_size), lo, hi);
  // The room left wins over the minimum: with min_size 200 and 150 points left, the panel gets
  // 150.
  size = std::min(size, room);
  bool sliding = openness > 0 && openness < 1;
  // A closed panel leaves before the area is cut, so its neighbours get all the space and
  // end_panel has nothing to close.
  if (openness <= 0) return r;
  // A 240-point panel at openness 0.5 takes 120 points, and the area gives up just those 120, so
  // what lies beside it moves along with the slide.
  if (sliding) size *= openness;
  r.size = size;
  r.drawn = true;
  r.content = !sliding;
  r.min = area.min;
  r.max = area.max;
  switch (spec.edge) {
    case PanelEdge::top: r.max.y = area.min.y + size; area.min.y = r.max.y; break;
    case PanelEdge::bottom: r.min.y = area.max.y - size; area.max.y = r.min.y; break;
    case PanelEdge::left: r.max.x = area.min.x + size; area.min.x = r.max.x; break;
    case PanelEdge::right: r.min.x = area.max.x - size; area.max.x = r.min.x; break;
  }
  open_window(spec.id, r.min, r.max, spec.fill, spec.border, spec.rounding);
  if (spec.resizable && !sliding) {
    // The splitter sits on the edge toward what is left; dragging it moves that edge.
    ImVec2 at = r.min, extent{r.max.x - r.min.x, r.max.y - r.min.y};
    switch (spec.edge) {
      case PanelEdge::top: at = {r.min.x, r.max.y - splitter}, extent.y = splitter; break;
      case PanelEdge::bottom: extent.y = splitter; break;
      case PanelEdge::left: at = {r.max.x - splitter, r.min.y}, extent.x = splitter; break;
      case PanelEdge::right: extent.x = splitter; break;
    }
    ImGui::SetCursorScreenPos(at);
    // The content region lies over the strip, so the button looks through child windows.
    ImGui::InvisibleButton("##splitter", {std::max(extent.x, 1.0f), std::max(extent.y, 1.0f)},
                           ImGuiButtonFlags_FlattenChildren);
    if (ImGui::IsItemHovered() || ImGui::IsItemActive())
      ImGui::SetMouseCursor(vertical ? ImGuiMouseCursor_ResizeNS : ImGuiMouseCursor_ResizeEW);
    if (ImGui::IsItemActive()) {
      ImVec2 d = ImGui::GetIO().MouseDelta;
      float delta = spec.edge == PanelEdge::top ? d.y : spec.edge == PanelEdge::bottom ? -d.y
                  : spec.edge == PanelEdge::left ? d.x : -d.x;
      // Stored for the next frame, since this frame's rectangle is already cut. On the right and
      // bottom edges the delta was negated, because moving toward the middle makes those panels
      // larger.
      if (delta != 0) m.size = std::clamp(size + delta, lo, hi);
    }
  }
  open_inner(r.min, r.max, spec.margin, r.content, spec.wheel_scrolls);
  return r;
}

void end_panel(const PanelResult& panel) {
  // ImGui wants End and EndChild for every Begin and BeginChild, whatever those returned, so being
  // drawn is the only condition.
  if (!panel.drawn) return;
  ImGui::EndChild();
  ImGui::End();
}

void begin_card(const char* id, ImU32 fill, ImU32 border, std::array<float, 4> margin) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  ImGui::PushStyleColor(ImGuiCol_ChildBg, fill);
  ImGui::PushStyleColor(ImGuiCol_Border, border);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 8);
  ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 1);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {margin[0], margin[2]});
  ImGui::BeginChild(id, avail, true, ImGuiWindowFlags_AlwaysUseWindowPadding);
  ImGui::PopStyleVar(3);
  ImGui::PopStyleColor(2);
}

void end_card() { ImGui::EndChild(); }

}  // namespace zub::editor::ui
