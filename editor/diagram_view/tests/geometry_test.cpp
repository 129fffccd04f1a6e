// The canvas maths: framing, zoom about the pointer, the layer transform, the wire
// curve and its hit test, pin positions and where a dropped wire goes.

#include "zub/editor/diagram_view/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace zub::editor::diagram_view {
namespace {

using diagram::Graph;
using diagram::Link;
using diagram::Node;

Node node(std::uint32_t id, diagram::NodeKind kind, Vec2 pos) {
  Node n;
  n.id = id;
  n.kind = std::move(kind);
  n.pos = pos;
  return n;
}

PinRows rows_of(const Graph& g) {
  PinRows rows;
  fill_node_pin_rows(g.nodes, g, {}, rows);
  return rows;
}

void expect_near(Vec2 a, Vec2 b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

TEST(DiagramGeometry, NodeBoxes) {
  EXPECT_EQ(node_height(0), 34);  // a node without pins
  EXPECT_EQ(node_height(3), 26 + 72 + 8);
  Graph g;
  g.nodes = {node(1, diagram::kind::Branch{}, {100, 50})};
  PinRows rows = rows_of(g);
  // Branch: exec|true, condition|-, -|false.
  NodePositions at = node_positions(g);
  EXPECT_EQ(pin_position(rows, {1, "exec"}, PinSide::Input, at), (Vec2{100, 90}));
  EXPECT_EQ(pin_position(rows, {1, "true"}, PinSide::Output, at), (Vec2{330, 90}));
  EXPECT_EQ(pin_position(rows, {1, "condition"}, PinSide::Input, g.nodes), (Vec2{100, 114}));
  EXPECT_EQ(pin_position(rows, {1, "false"}, PinSide::Output, g.nodes), (Vec2{330, 138}));
  EXPECT_EQ(pin_position(rows, {1, "false"}, PinSide::Input, at), std::nullopt);
  EXPECT_EQ(pin_position(rows, {2, "exec"}, PinSide::Input, at), std::nullopt);
}

TEST(DiagramGeometry, FramingAndZoom) {
  const CanvasRect r{{10, 20}, {810, 620}};  // 800 x 600 points
  Graph empty;
  CanvasRect f = frame_all(empty, {}, r);
  EXPECT_EQ(f.min, (Vec2{-30, -30}));
  LayerTransform t = layer_for(r, f);
  EXPECT_EQ(t.scale, 1);
  expect_near(to_canvas(t, r.min), {-30, -30});  // the canvas's top left shows (-30, -30)

  // Nodes that fit are shown at zoom 1, 30 points in from the top left.
  Graph g;
  g.nodes = {node(1, diagram::kind::OnStart{}, {200, 100}), node(2, diagram::kind::Delay{}, {500, 300})};
  PinRows rows = rows_of(g);
  t = layer_for(r, framing_rect(std::nullopt, g, rows, r));
  EXPECT_EQ(t.scale, 1);
  expect_near(to_screen(t, {200, 100}), {40, 50});
  // Nodes far apart are zoomed out to fit, never below 0.2.
  g.nodes[1].pos = {100000, 0};
  rows = rows_of(g);
  EXPECT_EQ(layer_for(r, framing_rect(std::nullopt, g, rows, r)).scale, 0.2f);
  g.nodes[1].pos = {1500, 0};
  float s = layer_for(r, framing_rect(std::nullopt, g, rows, r)).scale;
  EXPECT_NEAR(s, 800.0f / (1500 + 230 + 60 - 200), 1e-4);
  // An unusable shown rectangle frames everything again.
  EXPECT_EQ(framing_rect(CanvasRect{{0, 0}, {0, 10}}, empty, {}, r), frame_all(empty, {}, r));
  EXPECT_EQ(framing_rect(CanvasRect{{0, 0}, {NAN, 10}}, empty, {}, r), frame_all(empty, {}, r));

  // The wheel zooms by e^(0.006 d) about the pointer and stops at 1.6.
  CanvasRect start{{0, 0}, {800, 600}};
  struct Case {
    float d;
    float scale;
  } cases[] = {{50, std::exp(0.3f)}, {-100, std::exp(-0.6f)}, {200, 1.6f}, {0, 1}};
  const Vec2 pointer{200, 120};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.d);
    LayerTransform before = layer_for(r, start);
    CanvasRect zoomed = zoom_about(start, r, pointer, c.d);
    LayerTransform after = layer_for(r, zoomed);
    EXPECT_NEAR(after.scale, c.scale, 1e-4);
    expect_near(to_canvas(after, pointer), to_canvas(before, pointer), 1e-2f);  // the point under the pointer stays
  }
  CanvasRect most = zoom_about(start, r, pointer, 200);
  CanvasRect further = zoom_about(most, r, pointer, 50);  // at 1.6 further zooming does nothing
  expect_near(further.min, most.min);
  expect_near(further.max, most.max);
}

TEST(DiagramGeometry, SnapHalvesAwayFromZero) {
  struct Case {
    Vec2 in, out;
  } cases[] = {{{13, 20}, {16, 24}}, {{-4, 4}, {-8, 8}}, {{3.99f, -3.99f}, {0, 0}}, {{-12, 12}, {-16, 16}}};
  for (const Case& c : cases) EXPECT_EQ(snap_to_grid(c.in), c.out) << c.in.x << "," << c.in.y;
}

TEST(DiagramGeometry, WireCurveAndHits) {
  WireCurve c = wire_curve({0, 0}, {20, 0});
  EXPECT_EQ(c.p1, (Vec2{40, 0}));  // at least 40 to the side
  EXPECT_EQ(c.p2, (Vec2{-20, 0}));
  c = wire_curve({0, 0}, {400, 100});
  EXPECT_EQ(c.p1, (Vec2{200, 0}));
  expect_near(curve_point(c, 0.5f), {200, 50});
  EXPECT_NEAR(wire_distance(c, {200, 50}), 0, 0.5f);
  EXPECT_NEAR(distance_to_segment({5, 5}, {0, 0}, {10, 0}), 5, 1e-5);
  EXPECT_NEAR(distance_to_segment({-3, 4}, {0, 0}, {10, 0}), 5, 1e-5);  // clamped to the end

  // Two wires near the pointer: the closer is hovered; one 7 or more away is not.
  Graph g;
  g.nodes = {node(1, diagram::kind::OnStart{}, {0, 0}), node(2, diagram::kind::Delay{}, {400, 0}),
             node(3, diagram::kind::Delay{}, {400, 10})};
  g.links = {Link{{1, "then"}, {2, "exec"}}, Link{{1, "then"}, {3, "exec"}}};
  PinRows rows = rows_of(g);
  NodePositions at = node_positions(g);
  // Pins at y 40 (node 2) and 50 (node 3) on the left edge x = 400.
  EXPECT_EQ(hovered_wire(g, rows, at, {399, 41}), g.links[0]);
  EXPECT_EQ(hovered_wire(g, rows, at, {399, 48}), g.links[1]);
  EXPECT_EQ(hovered_wire(g, rows, at, {399, 60}), std::nullopt);
  g.links.push_back(Link{{1, "then"}, {9, "exec"}});  // an end that cannot be placed
  EXPECT_EQ(hovered_wire(g, rows, at, {399, 41}), g.links[0]);

  EXPECT_TRUE(pointer_over_node(g, rows, {-8, -8}));
  EXPECT_FALSE(pointer_over_node(g, rows, {-9, 0}));
}

TEST(DiagramGeometry, WireDrop) {
  Graph g;
  // A Float output (Math result) and two Float inputs 10 apart; a Bool input near too.
  g.nodes = {node(1, diagram::kind::Math{}, {0, 0}), node(2, diagram::kind::Math{}, {400, 0}),
             node(3, diagram::kind::Logic{}, {400, 200})};
  PinRows rows = rows_of(g);
  NodePositions at = node_positions(g);
  // Node 2's inputs: a at (400, 40), b at (400, 64); node 1's result output at (230, 88).
  WireDrag from_result{"result", 1, diagram::PinKind::value(diagram::ValueType::of(diagram::ValueKind::Float)),
                       PinSide::Output};
  struct Case {
    Vec2 p;
    std::optional<Link> link;
    bool palette;
  } cases[] = {
      {{400, 50}, Link{{1, "result"}, {2, "a"}}, false},   // the nearer of two within 16
      {{400, 56}, Link{{1, "result"}, {2, "b"}}, false},
      {{400, 52}, Link{{1, "result"}, {2, "a"}}, false},   // equally near: the first found
      {{400, 240}, std::nullopt, true},                    // a Bool input: no connection
      {{230 + 11, 88}, std::nullopt, false},               // within 12 of its own pin
      {{230 + 12, 88}, std::nullopt, true},
      {{700, 700}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.p.x << "," << c.p.y);
    WireDrop d = wire_drop(g, rows, at, from_result, c.p);
    EXPECT_EQ(d.link, c.link);
    EXPECT_EQ(d.open_palette, c.palette);
  }
  // Dragged from an input, the wire runs from the found output to it.
  WireDrag into_a{"a", 2, from_result.kind, PinSide::Input};
  EXPECT_EQ(wire_drop(g, rows, at, into_a, {232, 86}).link, (Link{{1, "result"}, {2, "a"}}));

  // Row pins connect only within one dataset.
  using diagram::ValueType;
  EXPECT_TRUE(diagram_view::pin_kinds_compatible(diagram::PinKind::value(ValueType::row("items")),
                                                 diagram::PinKind::value(ValueType::row("items"))));
  EXPECT_FALSE(pin_kinds_compatible(diagram::PinKind::value(ValueType::row("items")),
                                    diagram::PinKind::value(ValueType::row("enemies"))));
  EXPECT_FALSE(pin_kinds_compatible(diagram::PinKind::execution(),
                                    diagram::PinKind::value(ValueType::of(diagram::ValueKind::Bool))));
}

}  // namespace
}  // namespace zub::editor::diagram_view
