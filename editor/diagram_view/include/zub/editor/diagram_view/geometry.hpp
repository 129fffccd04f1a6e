#pragma once
// The canvas as plain maths: node boxes, the framing of the view and its zoom, the
// layer transform from canvas units to screen points, the wire curve with its hit
// test, pin positions, the target of a dropped wire and the grid snap. No UI here,
// so every rule can be tested by a table.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "zub/core/math.hpp"
#include "zub/diagram/catalogue.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/diagram_layout.hpp"
#include "zub/editor/diagram_lists.hpp"
#include "zub/editor/diagram_view_state.hpp"

namespace zub::editor::diagram_view {

inline constexpr float node_width = 230;
inline constexpr float header_height = 26;
inline constexpr float row_height = 24;
inline constexpr float header_gap = 2;
inline constexpr float bottom_margin = 8;
inline constexpr float grid_snap = 8;
inline constexpr float min_zoom = 0.2f;
inline constexpr float max_zoom = 1.6f;
inline constexpr float frame_margin = 30;
inline constexpr int wire_segments = 32;
inline constexpr float wire_hover_distance = 7;
inline constexpr float drop_distance = 16;
inline constexpr float own_pin_distance = 12;
inline constexpr float node_hover_margin = 8;

float node_height(std::size_t rows);
CanvasRect node_rect(Vec2 pos, std::size_t rows);

// Where each node's box starts, by id (the first node with an id wins).
using NodePositions = std::unordered_map<std::uint32_t, Vec2>;
NodePositions node_positions(const diagram::Graph& graph);

// The pin's centre in canvas units; none when no node has that id, the node has no
// rows, or no row holds such a pin on that side.
std::optional<Vec2> pin_position(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                                 const NodePositions& positions);
std::optional<Vec2> pin_position(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                                 const std::vector<diagram::Node>& nodes);

// --- view ---

// The scale that shows F in R, limited to the zoom range.
float fit_scale(const CanvasRect& r, const CanvasRect& f);
// The rectangle that frames every node: their union (or (0,0)-(230,80) without nodes)
// grown by 30; at zoom 1 from its top left when it fits in R, else the whole of it.
CanvasRect frame_all(const diagram::Graph& graph, const PinRows& rows, const CanvasRect& r);
// F: the shown rectangle when it is usable, else frame_all.
CanvasRect framing_rect(const std::optional<CanvasRect>& scene_rect, const diagram::Graph& graph,
                        const PinRows& rows, const CanvasRect& r);
// The same with the rows counted by the graph's layout.
CanvasRect layout_framing_rect(const std::optional<CanvasRect>& scene_rect, const diagram::Graph& graph,
                               const DiagramLayout& layout, const CanvasRect& r);
// A wheel step of d points over the canvas zooms by e^(0.006 d) about the pointer.
CanvasRect zoom_about(const CanvasRect& f, const CanvasRect& r, Vec2 pointer, float d);
// F fitted into R: its centre on R's centre at fit_scale.
LayerTransform layer_for(const CanvasRect& r, const CanvasRect& f);
Vec2 to_canvas(const LayerTransform& t, Vec2 screen);
Vec2 to_screen(const LayerTransform& t, Vec2 canvas);
// The canvas units shown in R under the transform.
CanvasRect shown_rect(const LayerTransform& t, const CanvasRect& r);

// Each coordinate to the nearest multiple of 8, halves away from zero.
Vec2 snap_to_grid(Vec2 pos);

// --- wires ---

struct WireCurve {
  Vec2 p0, p1, p2, p3;
};
// From the output end to the input end, with horizontal control offsets of
// max(|dx| / 2, 40).
WireCurve wire_curve(Vec2 from, Vec2 to);
Vec2 curve_point(const WireCurve& c, float t);
float distance_to_segment(Vec2 p, Vec2 a, Vec2 b);
// The smallest distance from p to the curve sampled as 32 straight segments.
float wire_distance(const WireCurve& c, Vec2 p);

// The ends of a wire in canvas units; none when either cannot be placed.
std::optional<WireCurve> link_curve(const PinRows& rows, const diagram::Link& link, const NodePositions& positions);
// The wire nearest the pointer among those closer than 7 (the earlier of equals).
std::optional<diagram::Link> hovered_wire(const diagram::Graph& graph, const PinRows& rows,
                                          const NodePositions& positions, Vec2 pointer);
// The same over the curves already placed, one per link (none where it cannot be).
std::optional<diagram::Link> hovered_wire(const std::vector<diagram::Link>& links,
                                          const std::vector<std::optional<WireCurve>>& curves, Vec2 pointer);
// The nearest wire so far while wires are offered one by one, in link order.
struct NearestWire {
  float distance = wire_hover_distance;
  std::optional<std::size_t> link;
  void offer(const WireCurve& curve, std::size_t link_index, Vec2 pointer);
};
// The first node whose box grown by 8 holds the point.
bool pointer_over_node(const diagram::Graph& graph, const PinRows& rows, Vec2 pointer);
bool layout_pointer_over_node(const diagram::Graph& graph, const DiagramLayout& layout, Vec2 pointer);

// --- connecting ---

// Execution with execution; value pins of the same type (two Row pins of one dataset).
bool pin_kinds_compatible(const diagram::PinKind& a, const diagram::PinKind& b);

// What a wire released at P does: connect the dragged pin to the nearest compatible
// pin of another node within 16 units, or open the palette when it was let go 12 or
// more units from its own pin (or its pin is gone), or nothing.
struct WireDrop {
  std::optional<diagram::Link> link;  // from the output to the input
  bool open_palette = false;
};
WireDrop wire_drop(const diagram::Graph& graph, const PinRows& rows, const NodePositions& positions,
                   const WireDrag& drag, Vec2 p);

}  // namespace zub::editor::diagram_view
