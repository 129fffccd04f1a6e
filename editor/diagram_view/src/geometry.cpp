/*
 * Does the arithmetic of the diagram canvas: node boxes, pan and zoom, wire curves, and what lies
 * under the pointer. The view is a rectangle in canvas units; layer_for turns it and the screen
 * rectangle into a scale and a translation, which to_canvas and to_screen apply. Pins are placed
 * from a node's position and its rows, wires span two pins, and the hit tests measure from the
 * pointer to these. Some queries come in two forms, one working from full pin rows and one from a
 * prepared layout or list of curves.
 */
#include "zub/editor/diagram_view/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zub::editor::diagram_view {

namespace {

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
bool finite(Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

const std::vector<PinRow>* rows_of(const PinRows& rows, std::uint32_t node) {
  auto it = rows.find(node);
  return it == rows.end() ? nullptr : &it->second;
}

}  // namespace

float node_height(std::size_t rows) {
  return header_height + row_height * static_cast<float>(rows) + bottom_margin;
}

CanvasRect node_rect(Vec2 pos, std::size_t rows) {
  return {pos, {pos.x + node_width, pos.y + node_height(rows)}};
}

// If two nodes share an id, emplace keeps the first, which is also the one the list overload of
// pin_position finds.
NodePositions node_positions(const diagram::Graph& graph) {
  NodePositions out;
  out.reserve(graph.nodes.size());
  for (const diagram::Node& n : graph.nodes) out.emplace(n.id, n.pos);
  return out;
}

// Empty when the node has no position or no rows, so callers must be ready for a pin that cannot
// be placed.
std::optional<Vec2> pin_position(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                                 const NodePositions& positions) {
  auto at = positions.find(pin.node);
  if (at == positions.end()) return std::nullopt;
  const std::vector<PinRow>* list = rows_of(rows, pin.node);
  if (!list) return std::nullopt;
  return pin_anchor_in_rows(*list, pin.pin, side, at->second);
}

std::optional<Vec2> pin_position(const PinRows& rows, const diagram::PinRef& pin, PinSide side,
                                 const std::vector<diagram::Node>& nodes) {
  for (const diagram::Node& n : nodes)
    if (n.id == pin.node) {
      const std::vector<PinRow>* list = rows_of(rows, pin.node);
      if (!list) return std::nullopt;
      return pin_anchor_in_rows(*list, pin.pin, side, n.pos);
    }
  return std::nullopt;
}

// The smaller ratio wins so that all of f fits into r: an r of 800x600 and an f of 1600x600 give
// 0.5 and 1, hence 0.5 before the zoom limits. A zero-sized f can yield an infinite or NaN result,
// which becomes 1 first, as clamp would let a NaN through.
float fit_scale(const CanvasRect& r, const CanvasRect& f) {
  float s = std::min(r.width() / f.width(), r.height() / f.height());
  if (!std::isfinite(s)) s = 1;
  return std::clamp(s, min_zoom, max_zoom);
}

namespace {

// `rows(i)`: the row count of the node at index i.
template <class Rows>
CanvasRect frame_nodes(const diagram::Graph& graph, const Rows& rows, const CanvasRect& r) {
  // The frame for a graph without nodes. The first node replaces it instead of being joined to it,
  // or the area at the origin would be part of every frame.
  CanvasRect c{{0, 0}, {node_width, 80}};
  bool any = false;
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const diagram::Node& n = graph.nodes[i];
    CanvasRect box = node_rect(n.pos, rows(i));
    if (!any) {
      c = box;
      any = true;
      continue;
    }
    c.min = {std::min(c.min.x, box.min.x), std::min(c.min.y, box.min.y)};
    c.max = {std::max(c.max.x, box.max.x), std::max(c.max.y, box.max.y)};
  }
  CanvasRect m{{c.min.x - frame_margin, c.min.y - frame_margin}, {c.max.x + frame_margin, c.max.y + frame_margin}};
  // Small content is not blown up to fill the view. If 500x300 of framed content meets an 800x600
  // view, the result is an 800x600 rectangle starting at the content's corner, so the ratio in
  // fit_scale is 1 and the nodes sit at the top left.
  if (m.width() <= r.width() && m.height() <= r.height()) return {m.min, {m.min.x + r.width(), m.min.y + r.height()}};
  return m;
}

// A stored view is kept only if it is finite and has a positive size; otherwise the callers frame
// all nodes afresh.
bool usable(const std::optional<CanvasRect>& scene_rect) {
  return scene_rect && finite(scene_rect->min) && finite(scene_rect->max) && scene_rect->width() > 0 &&
         scene_rect->height() > 0;
}

bool near_node(Vec2 pos, std::size_t rows, Vec2 p) {
  const float h = node_height(rows);
  return p.x >= pos.x - node_hover_margin && p.x <= pos.x + node_width + node_hover_margin &&
         p.y >= pos.y - node_hover_margin && p.y <= pos.y + h + node_hover_margin;
}

template <class Rows>
bool over_node(const diagram::Graph& graph, const Rows& rows, Vec2 p) {
  for (std::size_t i = 0; i < graph.nodes.size(); ++i)
    if (near_node(graph.nodes[i].pos, rows(i), p)) return true;
  return false;
}

// Each node's row count, by its place in the graph, from full pin rows.
auto row_counts(const diagram::Graph& graph, const PinRows& rows) {
  // Captures by reference, so the graph and the rows must outlive the returned function. A node
  // without an entry counts as having no rows.
  return [&graph, &rows](std::size_t i) -> std::size_t {
    const std::vector<PinRow>* list = rows_of(rows, graph.nodes[i].id);
    return list ? list->size() : 0;
  };
}

}  // namespace

CanvasRect frame_all(const diagram::Graph& graph, const PinRows& rows, const CanvasRect& r) {
  return frame_nodes(graph, row_counts(graph, rows), r);
}

CanvasRect framing_rect(const std::optional<CanvasRect>& scene_rect, const diagram::Graph& graph,
                        const PinRows& rows, const CanvasRect& r) {
  if (usable(scene_rect)) return *scene_rect;
  return frame_all(graph, rows, r);
}

CanvasRect layout_framing_rect(const std::optional<CanvasRect>& scene_rect, const diagram::Graph& graph,
                               const DiagramLayout& layout, const CanvasRect& r) {
  if (usable(scene_rect)) return *scene_rect;
  return frame_nodes(graph, [&](std::size_t i) -> std::size_t { return layout.rows_of_node(i); }, r);
}

// Keeps the canvas point under the pointer in place while the scale changes. With r centred at
// (400, 300), f at (0, 0), the pointer at (500, 300) and a scale going from 1 to 2, the offset c
// is (100, 0), the fixed point p is (100, 0) and the new centre is (50, 0). That puts p at (100 -
// 50) * 2 = 100 right of the middle, where it was.
CanvasRect zoom_about(const CanvasRect& f, const CanvasRect& r, Vec2 pointer, float d) {
  // Returned untouched, since the steps below would reshape the rectangle to r's proportions even
  // at an unchanged scale.
  if (d == 0) return f;
  float s0 = fit_scale(r, f);
  float s1 = std::clamp(s0 * std::exp(0.006f * d), min_zoom, max_zoom);
  Vec2 rc = r.center();
  Vec2 c{pointer.x - rc.x, pointer.y - rc.y};
  Vec2 fc = f.center();
  Vec2 p{fc.x + c.x / s0, fc.y + c.y / s0};
  Vec2 centre{p.x - c.x / s1, p.y - c.y / s1};
  Vec2 half{r.width() / s1 * 0.5f, r.height() / s1 * 0.5f};
  return {{centre.x - half.x, centre.y - half.y}, {centre.x + half.x, centre.y + half.y}};
}

// Puts the centre of f on the centre of r. In x, with a scale of 2, a screen centre of 400 and a
// canvas centre of 50, the translation is 300, so canvas 100 lands on screen 500.
LayerTransform layer_for(const CanvasRect& r, const CanvasRect& f) {
  float s = fit_scale(r, f);
  Vec2 rc = r.center(), fc = f.center();
  return {s, {rc.x - fc.x * s, rc.y - fc.y * s}};
}

// Undoes to_screen; the scale must not be zero.
Vec2 to_canvas(const LayerTransform& t, Vec2 screen) {
  return {(screen.x - t.translation.x) / t.scale, (screen.y - t.translation.y) / t.scale};
}

Vec2 to_screen(const LayerTransform& t, Vec2 canvas) {
  return {canvas.x * t.scale + t.translation.x, canvas.y * t.scale + t.translation.y};
}

CanvasRect shown_rect(const LayerTransform& t, const CanvasRect& r) {
  return {to_canvas(t, r.min), to_canvas(t, r.max)};
}

Vec2 snap_to_grid(Vec2 pos) {
  // std::round rounds halves away from zero.
  return {std::round(pos.x / grid_snap) * grid_snap, std::round(pos.y / grid_snap) * grid_snap};
}

WireCurve wire_curve(Vec2 from, Vec2 to) {
  // The inner points lie half the horizontal gap from the ends, but at least 40. Ends at x 0 and
  // 200 put both at 100; ends at 0 and 20 put them at 40 and -20. Through fabs, a wire running
  // backwards still leaves to the right and arrives from the left.
  float d = std::max(std::fabs(to.x - from.x) * 0.5f, 40.0f);
  return {from, {from.x + d, from.y}, {to.x - d, to.y}, to};
}

// Cubic Bézier weights, which add up to 1; t runs from 0 at p0 to 1 at p3.
Vec2 curve_point(const WireCurve& c, float t) {
  float u = 1 - t;
  float a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
  return {a * c.p0.x + b * c.p1.x + cc * c.p2.x + d * c.p3.x, a * c.p0.y + b * c.p1.y + cc * c.p2.y + d * c.p3.y};
}

float distance_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  Vec2 ab{b.x - a.x, b.y - a.y};
  float len2 = ab.x * ab.x + ab.y * ab.y;
  // t is where p projects onto the segment, held to its ends. From (0, 0) to (10, 0) with p at
  // (13, 4), 1.3 becomes 1 and the distance is 5. A segment of no length takes t as 0, which
  // avoids dividing by zero and measures to a.
  float t = len2 > 0 ? std::clamp(((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2, 0.0f, 1.0f) : 0.0f;
  return length({p.x - (a.x + ab.x * t), p.y - (a.y + ab.y * t)});
}

// Measures to a chain of wire_segments straight pieces rather than to the true curve, so the
// result is a close approximation.
float wire_distance(const WireCurve& c, Vec2 p) {
  float best = std::numeric_limits<float>::infinity();
  Vec2 prev = c.p0;
  for (int i = 1; i <= wire_segments; ++i) {
    Vec2 next = curve_point(c, static_cast<float>(i) / wire_segments);
    best = std::min(best, distance_to_segment(p, prev, next));
    prev = next;
  }
  return best;
}

std::optional<WireCurve> link_curve(const PinRows& rows, const diagram::Link& link, const NodePositions& positions) {
  auto from = pin_position(rows, link.from, PinSide::Output, positions);
  if (!from) return std::nullopt;
  auto to = pin_position(rows, link.to, PinSide::Input, positions);
  if (!to) return std::nullopt;
  return wire_curve(*from, *to);
}

namespace {

// Whether the pointer lies nearer the curve than `best`, which it then becomes.
bool nearer(const WireCurve& curve, Vec2 pointer, float& best) {
  // A wire whose bounding box is farther away than the hit distance cannot be hit.
  float min_x = std::min({curve.p0.x, curve.p1.x, curve.p2.x, curve.p3.x});
  float max_x = std::max({curve.p0.x, curve.p1.x, curve.p2.x, curve.p3.x});
  // wire_curve gives the inner points the heights of the ends, so p0 and p3 bound y. In x the
  // inner points can lie beyond the ends, so all four count.
  float min_y = std::min({curve.p0.y, curve.p3.y});
  float max_y = std::max({curve.p0.y, curve.p3.y});
  if (pointer.x < min_x - best || pointer.x > max_x + best || pointer.y < min_y - best || pointer.y > max_y + best)
    return false;
  float d = wire_distance(curve, pointer);
  // On a tie the earlier wire stays. Each success lowers `best`, which also tightens the box test
  // for the wires that follow.
  if (d >= best) return false;
  best = d;
  return true;
}

}  // namespace

std::optional<diagram::Link> hovered_wire(const diagram::Graph& graph, const PinRows& rows,
                                          const NodePositions& positions, Vec2 pointer) {
  const diagram::Link* best = nullptr;
  // Starting from the hover distance makes it the cutoff: a wire exactly that far away is not
  // hovered.
  float best_distance = wire_hover_distance;
  for (const diagram::Link& link : graph.links) {
    auto curve = link_curve(rows, link, positions);
    if (curve && nearer(*curve, pointer, best_distance)) best = &link;
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<diagram::Link> hovered_wire(const std::vector<diagram::Link>& links,
                                          const std::vector<std::optional<WireCurve>>& curves, Vec2 pointer) {
  NearestWire nearest;
  // Links and curves are matched by index. Links without a curve are skipped, and the loop ends
  // with the shorter list.
  for (std::size_t i = 0; i < links.size() && i < curves.size(); ++i)
    if (curves[i]) nearest.offer(*curves[i], i, pointer);
  if (!nearest.link) return std::nullopt;
  return links[*nearest.link];
}

void NearestWire::offer(const WireCurve& curve, std::size_t link_index, Vec2 pointer) {
  if (nearer(curve, pointer, distance)) link = link_index;
}

bool pointer_over_node(const diagram::Graph& graph, const PinRows& rows, Vec2 p) {
  return over_node(graph, row_counts(graph, rows), p);
}

bool layout_pointer_over_node(const diagram::Graph& graph, const DiagramLayout& layout, Vec2 p) {
  if (!layout.places.laid)
    return over_node(graph, [&](std::size_t i) -> std::size_t { return layout.rows_of_node(i); }, p);
  const float m = node_hover_margin;
  // The search box is the pointer grown by the hover margin, so a node is still found when the
  // pointer is just outside it. This only narrows the candidates: near_node decides, after the
  // index is checked against both lists.
  for (std::uint32_t i : layout.places.nodes_near({{p.x - m, p.y - m}, {p.x + m, p.y + m}}))
    if (i < graph.nodes.size() && i < layout.node_rows.size() && near_node(graph.nodes[i].pos, layout.rows_of_node(i), p))
      return true;
  return false;
}

// An exec pin joins only another exec pin, whatever their types; two other pins need equal types.
bool pin_kinds_compatible(const diagram::PinKind& a, const diagram::PinKind& b) {
  if (a.exec || b.exec) return a.exec && b.exec;
  return a.type == b.type;
}

// Decides what letting go of a dragged wire at p does. The nearest compatible pin on the opposite
// side of another node gets a link if it is closer than drop_distance; failing that, the palette
// may open.
WireDrop wire_drop(const diagram::Graph& graph, const PinRows& rows, const NodePositions& positions,
                   const WireDrag& drag, Vec2 p) {
  WireDrop out;
  const bool from_output = drag.side == PinSide::Output;
  const diagram::PinDef* best = nullptr;
  std::uint32_t best_node = 0;
  float best_distance = drop_distance;
  for (const diagram::Node& n : graph.nodes) {
    if (n.id == drag.node) continue;
    const std::vector<PinRow>* list = rows_of(rows, n.id);
    if (!list) continue;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto& slot = from_output ? (*list)[i].input : (*list)[i].output;
      if (!slot || !pin_kinds_compatible(slot->kind, drag.kind)) continue;
      // Inputs sit on the left edge and outputs on the right, halfway down their row: row 2 is
      // centred 2.5 row heights below the header and its gap.
      Vec2 centre{n.pos.x + (from_output ? 0.0f : node_width),
                  n.pos.y + header_height + header_gap + row_height * static_cast<float>(i) + row_height / 2};
      float d = length({centre.x - p.x, centre.y - p.y});
      if (d < best_distance) {
        best_distance = d;
        best = &*slot;
        best_node = n.id;
      }
    }
  }
  if (best) {
    diagram::PinRef dragged = diagram::pin_ref_new(drag.node, drag.pin);
    diagram::PinRef target = diagram::pin_ref_new(best_node, best->id);
    // A link runs from output to input, so the dragged pin comes first only if it is an output.
    out.link = from_output ? diagram::Link{dragged, target} : diagram::Link{target, dragged};
    return out;
  }
  auto own = pin_position(rows, diagram::pin_ref_new(drag.node, drag.pin), drag.side, positions);
  // Letting go close to the pin the wire came from does nothing. If that pin cannot be placed, the
  // palette opens.
  out.open_palette = !own || length({own->x - p.x, own->y - p.y}) >= own_pin_distance;
  return out;
}

}  // namespace zub::editor::diagram_view
