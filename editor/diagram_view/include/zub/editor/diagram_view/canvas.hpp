#pragma once
// The canvas: `draw_graph` paints one frame of the diagram under the canvas's own
// zoom-and-pan transform (Dear ImGui 1.86 has no zoomable container) and reports what
// the pointer did; `diagram_canvas` frames the view, hands it the frame's data and
// applies the reports to the editing state.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <imgui.h>

#include "zub/diagram/runtime.hpp"
#include "zub/diagram/validate.hpp"
#include "zub/editor/controls.hpp"
#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/state.hpp"

namespace zub::editor::diagram_view {

struct NodeClick {
  std::uint32_t node = 0;
  bool additive = false;
};
struct NodeMove {
  std::uint32_t node = 0;
  Vec2 delta;
};
struct InputEdit {
  std::uint32_t node = 0;
  std::string pin;
  diagram::Value value;
};

// What the running game reports for the shown object.
struct DiagramActivity {
  double now = 0;
  std::optional<diagram::DiagramInstance> instance;
};

struct GraphDrawContext {
  GraphDrawContext(const diagram::Graph& g, const std::set<std::uint32_t>& selected,
                   const std::optional<diagram::Link>& wire, const std::optional<WireDrag>& drag,
                   DiagramLayout& graph_layout, const DiagramActivity* act, const diagram::GameData& game_data,
                   GestureModifier modifier, bool light_theme)
      : graph(g), selection(selected), selected_wire(wire), wire_drag(drag), layout(graph_layout), activity(act),
        data(game_data), multiselect(modifier), light(light_theme) {}

  const diagram::Graph& graph;
  const std::set<std::uint32_t>& selection;
  const std::optional<diagram::Link>& selected_wire;
  const std::optional<WireDrag>& wire_drag;
  // The graph's layout with its problems, built for this graph and data; the canvas
  // adds the texts it measures.
  DiagramLayout& layout;
  const DiagramActivity* activity = nullptr;
  const diagram::GameData& data;
  GestureModifier multiselect = GestureModifier::shift;
  bool light = true;
  // Outputs.
  std::optional<LayerTransform>* transform_out = nullptr;
  std::optional<NodeClick> click;
  bool drag_started = false;
  std::vector<NodeMove> moves;
  bool drag_stopped = false;
  std::optional<WireDrag> new_wire_drag;
  std::optional<diagram::PinRef> disconnect;
  std::vector<InputEdit> input_edits;
};

struct GraphDrawResult {
  std::optional<Vec2> pointer;  // canvas units
  bool over_node = false;
  std::optional<diagram::Link> hovered_wire;
};

// Paints into the current window's draw list, clipped to `clip` (screen points),
// under `transform`.
void draw_graph(const CanvasRect& clip, const LayerTransform& transform, GraphDrawContext& ctx,
                GraphDrawResult& result);

// The canvas in the space the panel has left; `target` picks the run-time record
// shown during play. The view's layout is up to date with its graph and the data.
void diagram_canvas(EditorState& state, DiagramEditState& view, const diagram::GameData& data,
                    std::optional<Entity> target);

// The tooltip texts of a pin and of a hovered wire.
std::string pin_tooltip(const diagram::PinDef& pin, bool input, const std::optional<diagram::Value>& last_value);
inline constexpr const char* wire_tooltip = "Click to select · Del removes the wire";

}  // namespace zub::editor::diagram_view
