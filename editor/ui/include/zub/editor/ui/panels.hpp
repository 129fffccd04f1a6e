#pragma once
// Panels on the edges of an area (they never overlap, so their display order does
// not matter; they stay behind every ordinary window): each takes its size from what earlier panels
// left, keeps the size the user dragged it to for the run (ImGui storage under
// its id), and may slide open or closed after a flag. Panels are fixed ImGui
// windows placed every frame.
//
//   PanelArea area = PanelArea::whole_window();
//   PanelSpec header{"header", PanelEdge::top, 64};
//   PanelResult p = begin_panel(area, header);
//   if (p.content) { ... }
//   end_panel(p);

#include <array>
#include <cstdint>
#include <optional>

#include <imgui.h>

namespace zub::editor::ui {

enum class PanelEdge : std::uint8_t { top, bottom, left, right };

struct PanelArea {
  ImVec2 min{0, 0};
  ImVec2 max{0, 0};
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  static PanelArea whole_window();  // the main viewport, in points
};

struct PanelSpec {
  const char* id = "";
  PanelEdge edge = PanelEdge::top;
  float default_size = 100;
  float min_size = 0;      // 0 with max 0: exactly default_size
  float max_size = 0;
  bool resizable = false;  // a splitter on the inner edge
  const bool* open = nullptr;  // slides with this flag; none: always shown
  std::optional<ImU32> fill;   // none: no fill
  std::array<float, 4> margin{0, 0, 0, 0};  // left, right, top, bottom
  std::optional<ImU32> border;  // 1-point outline
  float rounding = 0;
  // False for content that fills the panel and takes the wheel itself (views that
  // zoom): the panel never scrolls under it.
  bool wheel_scrolls = true;
};

struct PanelResult {
  bool drawn = false;    // the panel takes space this frame
  bool content = false;  // draw the content (false while sliding)
  ImVec2 min{0, 0}, max{0, 0};  // the panel's rectangle
  float size = 0;
};

// Places the panel in `area` and cuts its space off; opens an ImGui window when
// it is drawn (content or not). Always pair with end_panel.
PanelResult begin_panel(PanelArea& area, const PanelSpec& spec);
void end_panel(const PanelResult& panel);

// How far a sliding panel is open (0 closed, 1 open), advancing the animation.
float panel_openness(ImGuiID id, bool open);

// The remembered size of a panel, if the user dragged it.
std::optional<float> remembered_panel_size(const char* id);
// Forgets the dragged size, so the panel comes back at its default size.
void forget_panel_size(const char* id);

// A card: a child region with the card fill, a 1-point border, corner radius 8
// and an inner margin; pair with end_card.
void begin_card(const char* id, ImU32 fill, ImU32 border, std::array<float, 4> margin);
void end_card();

}  // namespace zub::editor::ui
