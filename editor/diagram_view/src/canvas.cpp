/*
 * Draws a node diagram into an ImGui child window and turns pointer and keyboard input into
 * changes of the view state and the graph. Drawing and changing are kept apart: draw_graph paints
 * one frame and notes clicks, moves, edits and wire drags in its context, and diagram_canvas
 * applies these once the drawing is done. Positions in the graph are canvas units, and a
 * LayerTransform maps them to screen pixels. The layout's places give the nodes and wires near the
 * shown rectangle, so that the rest of a large graph costs little. What must outlive a frame sits
 * in the view state, the layout and the window's ImGui storage.
 */
#include "zub/editor/diagram_view/canvas.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>
#include <unordered_map>

#include "zub/core/app.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/diagram_view/rules.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/diagram_value_editor.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::diagram_view {

namespace {

using diagram::KindId;
using diagram::ValueKind;

ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
// The colour at n % opacity, premultiplied as the painter expects.
ImU32 faded(ImU32 c, float n) {
  // Each channel is scaled and cut to a whole number, alpha with the rest: (152, 117, 245, 255) at
  // 0.35 gives (53, 40, 85, 89).
  auto ch = [&](int shift) { return int(float((c >> shift) & 0xFF) * n); };
  return IM_COL32(ch(IM_COL32_R_SHIFT), ch(IM_COL32_G_SHIFT), ch(IM_COL32_B_SHIFT), ch(IM_COL32_A_SHIFT));
}

// The colours that depend on the theme. colours() fills them by position, so a new member needs
// its value at the same place in both tables.
struct Colours {
  ImU32 accent, grid, body, border, error, exec_wire, exec_outline, exec_pin_outline, exec_pin_fill, pin_label,
      target_text;
};
const Colours& colours(bool light) {
  static const Colours dark{rgb(152, 117, 245), faded(rgb(145, 141, 158), 0.35f), rgb(32, 31, 37), rgb(55, 52, 63),
                            rgb(255, 143, 163), rgb(0, 0, 0), rgb(120, 120, 140), rgb(120, 120, 140), rgb(0, 0, 0),
                            rgb(181, 177, 192), rgb(145, 141, 158)};
  // The 0 stands at exec_outline, fully transparent: draw_graph draws that outline in the dark
  // theme alone.
  static const Colours bright{rgb(118, 81, 213), faded(rgb(111, 107, 122), 0.35f), rgb(255, 255, 255),
                              rgb(221, 217, 231), rgb(196, 43, 75), rgb(40, 40, 52), 0, rgb(40, 40, 52),
                              rgb(40, 40, 52), rgb(104, 100, 115), rgb(111, 107, 122)};
  return light ? bright : dark;
}

// Pins and wires share these colours, so a wire matches the pins it joins. A kind outside the
// cases comes out white.
ImU32 value_colour(diagram::ValueKind kind) {
  switch (kind) {
    case ValueKind::Bool: return rgb(230, 90, 90);
    case ValueKind::Int: return rgb(90, 210, 170);
    case ValueKind::Float: return rgb(140, 220, 90);
    case ValueKind::Text: return rgb(240, 120, 220);
    case ValueKind::Color: return rgb(250, 190, 80);
    case ValueKind::Vector2:
    case ValueKind::Vector3: return rgb(250, 210, 60);
    case ValueKind::Transform: return rgb(240, 140, 60);
    case ValueKind::Entity: return rgb(90, 160, 250);
    case ValueKind::Row: return rgb(170, 140, 250);
  }
  return rgb(255, 255, 255);
}
ImU32 value_colour(const diagram::ValueType& t) { return value_colour(t.kind); }

// Picks the colour by range of id: each test names the last id of its group, and the tests must
// run in ascending order. The order of the KindId enumerators therefore matters, as a kind put
// between two others takes the colour of the range it lands in.
ImU32 header_colour(const diagram::NodeKind& kind) {
  auto id = int(diagram::kind_id(kind));
  if (id <= int(KindId::OnCustomEvent)) return rgb(170, 50, 60);
  if (id <= int(KindId::SetVisible)) return rgb(50, 100, 170);
  if (id <= int(KindId::GetVelocity)) return rgb(40, 130, 120);
  if (id <= int(KindId::Constant)) return rgb(120, 80, 190);
  if (id <= int(KindId::SetVariable)) return rgb(70, 130, 60);
  if (id <= int(KindId::BreakVector3)) return rgb(80, 80, 100);
  if (id <= int(KindId::SetScriptField)) return rgb(150, 110, 40);
  return rgb(140, 70, 130);
}

ImVec2 iv(Vec2 v) { return {v.x, v.y}; }

enum class Align : std::uint8_t { left, right };

// Text in canvas units, vertically centred on `at`, logged for the tests like a label.
void canvas_text(ImDrawList& dl, const LayerTransform& t, Vec2 at, float points, ImU32 colour, std::string_view text,
                 Align align) {
  // The font is chosen for the unscaled size but measured and drawn at points times the scale, so
  // extent is in screen pixels and can be taken straight from the screen position. For right
  // alignment at.x is where the text ends.
  ui::TextSpec spec{.points = points, .colour = colour};
  ImFont* font = ui::font_for(spec);
  float size = points * t.scale;
  ImVec2 extent = font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
  Vec2 s = to_screen(t, at);
  ImVec2 pos{align == Align::left ? s.x : s.x - extent.x, s.y - extent.y * 0.5f};
  dl.AddText(font, size, pos, colour, text.data(), text.data() + text.size());
  // The log gets the size before scaling but the rectangle in screen pixels.
  ui::log_drawn_text({std::string(text), ui::DrawnKind::label, points, colour,
                      ui::UiRect{{pos.x, pos.y}, {pos.x + extent.x, pos.y + extent.y}}});
}

void bezier(ImDrawList& dl, const LayerTransform& t, const WireCurve& c, ImU32 colour, float width) {
  dl.AddBezierCubic(iv(to_screen(t, c.p0)), iv(to_screen(t, c.p1)), iv(to_screen(t, c.p2)), iv(to_screen(t, c.p3)),
                    colour, width * t.scale, wire_segments);
}

// Without an activity or a recorded time nothing is recent. With now at 10.0, a time of 9.7 still
// counts (0.3 is below 0.35) and 9.6 no longer does.
bool recent(const DiagramActivity* a, std::optional<double> time) {
  return a && time && a->now - *time < 0.35;
}

// GestureModifier::none is reported as not held, so a gesture set to it cannot be triggered by a
// key. The command modifier accepts Ctrl as well as Super.
bool modifier_down(GestureModifier m) {
  const ImGuiIO& io = ImGui::GetIO();
  switch (m) {
    case GestureModifier::none: return false;
    case GestureModifier::shift: return io.KeyShift;
    case GestureModifier::command: return io.KeyCtrl || io.KeySuper;
    case GestureModifier::alt: return io.KeyAlt;
  }
  return false;
}

// The kinds that draw_pin lets the user edit in the node itself while the input has no wire. The
// others show no field there.
bool has_inline_editor(const diagram::ValueType& t) {
  switch (t.kind) {
    case ValueKind::Bool:
    case ValueKind::Int:
    case ValueKind::Float:
    case ValueKind::Text:
    case ValueKind::Color:
    case ValueKind::Vector2:
    case ValueKind::Vector3: return true;
    default: return false;
  }
}

// The last resort for an input with neither a fitting stored value nor a default from its pin. A
// colour starts as opaque white instead of the type's general default.
diagram::Value zero_value(const diagram::ValueType& t) {
  if (t.kind == ValueKind::Color) return diagram::Value{Vec4{1, 1, 1, 1}};
  return gamedata::default_value(t);
}

// What the nodes of an id drawn this frame need beyond the layout: their rows, their
// problems and the names of their pins that carry a wire.
struct DrawnNode {
  std::uint32_t slot = 0;
  std::vector<PinRow> rows;
  std::vector<std::uint32_t> problems;  // indices in list order
  bool error = false;
  // These are views of the pins' own id strings, so the rows must stay untouched while they are in
  // use. draw_graph fills them after the last DrawnNode has been added.
  std::vector<std::string_view> inputs, outputs;
};

bool holds(const std::vector<std::string_view>& pins, std::string_view pin) {
  return std::find(pins.begin(), pins.end(), pin) != pins.end();
}

// Room around the shown rectangle for what is drawn outside a node's box or a wire's
// control points: pin hit squares, the glow, borders, halos.
constexpr float cull_margin = 16;

// The width of a text in canvas units (layout scales with the size).
float text_width(std::string_view text, float points) {
  ImFont* font = ui::font_for({.points = points});
  return font->CalcTextSizeA(points, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

// The node's box widened to every text drawn beside its edges: the title and input
// labels run right from the left edge, the header target, output labels and the
// target row end at the right edge. One unit spare for rounding.
CanvasRect text_reach(const diagram::Node& node, const std::vector<PinRow>& rows, const diagram::GameData& data,
                      CanvasRect box) {
  // The offsets and text sizes below repeat those used where the texts are drawn, in draw_pin and
  // draw_graph. If one changes there and not here, a node may be left out while part of its text
  // should still be on screen. With x = 100 and a title 300 wide, the right edge becomes at least
  // 100 + 10 + 300 + 1 = 411.
  const float x = node.pos.x;
  auto right = [&](float from, std::string_view text, float points) {
    box.max.x = std::max(box.max.x, from + text_width(text, points) + 1);
  };
  auto left = [&](float to, std::string_view text, float points) {
    box.min.x = std::min(box.min.x, to - text_width(text, points) - 1);
  };
  right(x + 10, diagram::node_title(node.kind, data), 13);
  const auto* picked = std::get_if<diagram::Picked>(&node.target);
  for (const PinRow& row : rows) {
    if (row.input && !row.input->label.empty()) right(x + 12, row.input->label, 11.5f);
    if (row.output && !row.output->label.empty()) left(x + node_width - 12, row.output->label, 11.5f);
    if (row.input && row.input->id == "target") {
      // Measured whether or not the pin has a wire, though draw_pin shows this text just for an
      // unwired pin. The box may thus come out too wide, which costs a needless draw and hides
      // nothing.
      left(x + node_width - 10, picked ? std::string_view(picked->path) : "Self", 10.5f);
      if (picked) left(x + node_width - 8, header_target_text(picked->path), 10);
    }
  }
  return box;
}

// The fonts text_reach measures with: other fonts (a new scale) measure anew.
std::uint64_t reach_fonts() {
  // Folds the address, size and scale of each font into one number that is compared for equality
  // and nothing else. The floats enter by their bits, so a slight change of scale changes the
  // input too, and a missing font enters as zeros.
  std::uint64_t h = 0;
  for (float points : {13.0f, 11.5f, 10.5f, 10.0f}) {
    const ImFont* f = ui::font_for({.points = points});
    for (std::uint64_t v : {std::uint64_t(reinterpret_cast<std::uintptr_t>(f)),
                            std::uint64_t(std::bit_cast<std::uint32_t>(f ? f->FontSize : 0.0f)),
                            std::uint64_t(std::bit_cast<std::uint32_t>(f ? f->Scale : 0.0f))})
      h = (h ^ v) * 0x100000001B3ull + 0x9E3779B97F4A7C15ull;
  }
  return h;
}

// Boxes that merely touch count as overlapping: one ending at x = 10 meets one starting at x = 10.
bool overlaps(const CanvasRect& a, const CanvasRect& b) {
  return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y;
}

// Applied to a box whose corners are one point, this gives a square around it with sides of twice
// `by`, which is how the hover search around the pointer is made.
CanvasRect grown(const CanvasRect& r, float by) {
  return {{r.min.x - by, r.min.y - by}, {r.max.x + by, r.max.y + by}};
}

// A cubic lies inside the box of its control points.
CanvasRect curve_box(const WireCurve& c) {
  return {{std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x}), std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y})},
          {std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x}), std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y})}};
}

// The wire of link i as the layout places it from where its nodes stand; none when
// an end has no node or no such pin.
std::optional<WireCurve> placed_curve(const DiagramLayout& layout, const diagram::Graph& graph, std::size_t i) {
  // Links are looked up by index, and the caller may hold an index from places laid earlier, hence
  // the range check before anything is read.
  if (i >= graph.links.size()) return std::nullopt;
  const std::uint32_t from_row = layout.wire_row(i, PinSide::Output), to_row = layout.wire_row(i, PinSide::Input);
  if (from_row == DiagramLayout::none || to_row == DiagramLayout::none) return std::nullopt;
  const std::uint32_t from = layout.slot(graph, graph.links[i].from.node), to = layout.slot(graph, graph.links[i].to.node);
  if (from == DiagramLayout::none || to == DiagramLayout::none) return std::nullopt;
  // When several nodes share an id, the wire hangs from the first of them. The positions are read
  // from the graph at this moment, so the wire follows a node being dragged without a new layout.
  return wire_curve(pin_anchor_at(graph.nodes[layout.first(from)].pos, from_row, PinSide::Output),
                    pin_anchor_at(graph.nodes[layout.first(to)].pos, to_row, PinSide::Input));
}

// The most one byte of a text can add to its width, over the fonts text_reach measures
// with: a glyph's advance shared among the bytes of its character.
float reach_per_byte() {
  // Lets lay_places bound a text's width by its byte count instead of measuring it. A glyph 10
  // wide in a font of size 20 counts as 10 * 13 / 20 = 6.5 per byte at 13 points; were it a
  // two-byte character, 3.25.
  float most = 0;
  for (float points : {13.0f, 11.5f, 10.5f, 10.0f}) {
    const ImFont* f = ui::font_for({.points = points});
    if (!f || !(f->FontSize > 0)) continue;
    // The fallback advance is not divided, because the character it replaces may be a single byte
    // long.
    float widest = std::max(f->FallbackAdvanceX, 0.0f);
    for (const ImFontGlyph& g : f->Glyphs) {
      const unsigned c = g.Codepoint;
      // The number of bytes the code point takes in UTF-8.
      const float bytes = c < 0x80 ? 1.0f : c < 0x800 ? 2.0f : c < 0x10000 ? 3.0f : 4.0f;
      widest = std::max(widest, g.AdvanceX / bytes);
    }
    most = std::max(most, widest * points / f->FontSize);
  }
  return most;
}

// Lays the places of the nodes, each box widened by as far as its texts can reach
// beside it, and of the wires, from where the nodes stand now.
void lay_places(DiagramLayout& layout, const diagram::Graph& graph, const diagram::GameData& data) {
  DiagramLayout::Places& places = layout.places;
  // Drops everything laid before, the record of moved wires included, so draw_graph asks for that
  // record after this call and not before it. The fonts are noted so that a later change of font
  // can be told.
  places = {};
  places.laid = true;
  places.fonts = layout.text_fonts;
  const float per_byte = reach_per_byte();
  const std::vector<diagram::Node>& nodes = graph.nodes;
  // Rows follow from the kind alone, and neighbours often share one: read once for a run.
  const diagram::NodeKind* rows_kind = nullptr;
  std::size_t label_bytes = 0;
  // Nodes beyond the rows the layout has counted get no place. The loops over nodes in draw_graph
  // and drop_candidates stop at the same bound.
  places.nodes.lay(std::min(nodes.size(), layout.node_rows.size()), [&](std::size_t i, CanvasRect& box) {
    const diagram::Node& node = nodes[i];
    const std::uint32_t slot = layout.slot_of(i);
    // The rows follow the kind of the last node in the slot, while the title and target below are
    // the node's own. Nodes sharing an id may therefore differ in text but not in rows.
    const diagram::NodeKind& kind = nodes[layout.last(slot)].kind;
    if (!rows_kind || !(*rows_kind == kind)) {
      label_bytes = 0;
      for (const PinRow& row : slot_pin_rows(layout, slot, graph, data)) {
        if (row.input) label_bytes = std::max(label_bytes, row.input->label.size());
        if (row.output) label_bytes = std::max(label_bytes, row.output->label.size());
      }
    }
    rows_kind = &kind;
    std::size_t bytes = std::max(label_bytes, diagram::node_title(node.kind, data).size());
    // The target row shows the path, the header its last name after "→ ".
    if (const auto* picked = std::get_if<diagram::Picked>(&node.target)) bytes = std::max(bytes, picked->path.size() + 4);
    // One bound serves both sides. The arrow is three bytes in UTF-8 and the space one, hence the
    // 4 above: a picked path of 20 bytes counts as 24, and at 7 units per byte the box grows by 24
    // * 7 + 2 = 170 to the left and right. That is generous on purpose, since draw_graph checks
    // the candidates again with exact boxes.
    const float reach = float(bytes) * per_byte + 2;
    box = node_rect(node.pos, layout.rows_of_node(i));
    box.min.x -= reach;
    box.max.x += reach;
    return true;
  });
  places.wires.lay(graph.links.size(), [&](std::size_t i, CanvasRect& box) {
    const std::optional<WireCurve> curve = placed_curve(layout, graph, i);
    if (curve) box = grown(curve_box(*curve), 1);
    // A link without a curve reports false and so has no box to be found by.
    return curve.has_value();
  });
}

// The wires placed by a node moved since the places were laid.
void note_moved_wires(DiagramLayout& layout, const diagram::Graph& graph) {
  // Goes through every link, which is why the result is kept: the flag set at the end stops
  // draw_graph from repeating it until something clears the flag.
  DiagramLayout::Places& places = layout.places;
  places.moved_wires.clear();
  auto moved = [&](std::uint32_t id) {
    // The moved marks are read at the first node of the id, the one the wires hang from. An id
    // without a slot, or a node past the end of the marks, counts as not moved.
    const std::uint32_t slot = layout.slot(graph, id);
    return slot != DiagramLayout::none && layout.first(slot) < places.is_moved.size() &&
           places.is_moved[layout.first(slot)];
  };
  for (std::size_t i = 0; i < graph.links.size(); ++i)
    if (moved(graph.links[i].from.node) || moved(graph.links[i].to.node))
      places.moved_wires.push_back(static_cast<std::uint32_t>(i));
  places.moved_wires_known = true;
}

// Draws one pin with its label and handles its input. An unwired data input also gets its value
// field, or its target text. The graph is left as it is: a wire drag, a disconnect or an edited
// value goes into ctx for diagram_canvas to apply after the drawing.
void draw_pin(ImDrawList& dl, const LayerTransform& t, const diagram::Node& node, const diagram::PinDef& pin,
              std::size_t row, bool input, bool connected, GraphDrawContext& ctx) {
  const Colours& c = colours(ctx.light);
  // Inputs sit on the left edge and outputs on the right, at the middle of their row. The wires
  // end at pin_anchor_at, so both must yield the same point or wires would stop beside their pins.
  Vec2 p{node.pos.x + (input ? 0.0f : node_width),
         node.pos.y + header_height + header_gap + row_height * float(row) + row_height / 2};
  Vec2 sp = to_screen(t, p);
  float s = t.scale;
  if (pin.kind.exec) {
    // An arrow shape pointing right, 13 units wide and 12 high. Its corners must stay convex and
    // in order around the outline, as AddConvexPolyFilled requires.
    ImVec2 pts[5] = {{sp.x - 5 * s, sp.y - 6 * s}, {sp.x + 3 * s, sp.y - 6 * s}, {sp.x + 8 * s, sp.y},
                     {sp.x + 3 * s, sp.y + 6 * s}, {sp.x - 5 * s, sp.y + 6 * s}};
    if (connected) dl.AddConvexPolyFilled(pts, 5, c.exec_pin_fill);
    dl.AddPolyline(pts, 5, c.exec_pin_outline, ImDrawFlags_Closed, 1.5f * s);
  } else if (connected) {
    dl.AddCircleFilled(iv(sp), 5.5f * s, value_colour(pin.kind.type));
  } else {
    dl.AddCircle(iv(sp), 5.5f * s, value_colour(pin.kind.type), 0, 1.6f * s);
  }

  // The 18 x 18 hit square.
  ImGui::PushID(pin.id.c_str());
  // The side is part of the id, so an input and an output with the same pin id on one node remain
  // two widgets.
  ImGui::PushID(input ? 1 : 0);
  ImGui::SetCursorScreenPos({sp.x - 9 * s, sp.y - 9 * s});
  // ImGui does not accept an invisible button of zero size, so when zoomed far out the square
  // stays one pixel wide: at scale 0.05 it would be 0.9.
  ImGui::InvisibleButton("##pin", {std::max(18 * s, 1.0f), std::max(18 * s, 1.0f)},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
  // A drag starts once the pointer has passed ImGui's threshold, and not while another wire is in
  // hand, be it from an earlier frame or from a pin drawn earlier in this one.
  if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) && !ctx.wire_drag && !ctx.new_wire_drag)
    ctx.new_wire_drag = WireDrag{pin.id, node.id, pin.kind, input ? PinSide::Input : PinSide::Output};
  if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ctx.disconnect = diagram::pin_ref_new(node.id, pin.id);
  if (ImGui::IsItemHovered() && !ctx.wire_drag) {
    std::optional<diagram::Value> last;
    if (ctx.activity && ctx.activity->instance)
      last = diagram::pin_value(*ctx.activity->instance, diagram::pin_ref_new(node.id, pin.id));
    ImGui::SetTooltip("%s", pin_tooltip(pin, input, last).c_str());
  }
  // Takes off the side but leaves the pin's id on the stack, so that the widgets of the value
  // field below get ids of their own. The PopID at the end of the function removes it.
  ImGui::PopID();

  if (!pin.label.empty())
    canvas_text(dl, t, {input ? p.x + 12 : p.x - 12, p.y}, 11.5f, c.pin_label, pin.label,
                input ? Align::left : Align::right);

  if (input && !connected && !pin.kind.exec) {
    if (has_inline_editor(pin.kind.type)) {
      diagram::Value value = zero_value(pin.kind.type);
      // The value shown is the node's stored one if its type fits the pin, else the pin's default,
      // else zero_value. A stored value of another type is passed over, not removed; an edit then
      // replaces it.
      auto stored = node.inputs.find(pin.id);
      if (stored != node.inputs.end() && gamedata::value_type_of(stored->second) == pin.kind.type)
        value = stored->second;
      else if (pin.default_value)
        value = *pin.default_value;
      float label_w = pin.label.empty() ? 0.0f : ui::text_size(pin.label, {.points = 11.5f}).x;
      // The field fills what the label leaves free: with a label 40 wide it starts 58 units from
      // the node's left edge and ends 8 before the right one. A label too long for that leaves no
      // room, and the field is skipped.
      float x0 = p.x + 18 + label_w, x1 = node.pos.x + node_width - 8;
      float top = node.pos.y + header_height + header_gap + row_height * float(row);
      if (x1 > x0) {
        Vec2 a = to_screen(t, {x0, top + 1});
        // The font scale has to be set before the padding is worked out, since GetFontSize returns
        // the scaled size. At scale 1 with a font of 13 the padding is (18 - 13) / 2 = 2.5, which
        // makes the field 18 high. The scale belongs to the window and would stick, so it goes
        // back to 1 afterwards.
        ImGui::SetWindowFontScale(s);
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {3 * s, 3 * s});
        ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {3 * s, std::max(0.0f, (18 * s - ImGui::GetFontSize()) / 2)});
        // Centres the 18-high field in 22 units, which adds 2 to the 1 already in a: the field
        // begins 3 units below the top of the row.
        ImGui::SetCursorScreenPos({a.x, a.y + (22 * s - 18 * s) / 2});
        ImGui::PushItemWidth((x1 - x0) * s);
        // The editor works on a local copy. A change is queued with its node and pin, because the
        // graph is being read by the drawing at this point.
        if (ui::field_value_editor(value)) ctx.input_edits.push_back({node.id, pin.id, value});
        ImGui::PopItemWidth();
        ImGui::PopStyleVar(2);
        ImGui::SetWindowFontScale(1);
      }
    } else if (pin.id == "target") {
      // A node whose target is not Picked shows "Self".
      const auto* picked = std::get_if<diagram::Picked>(&node.target);
      canvas_text(dl, t, {node.pos.x + node_width - 10, p.y}, 10.5f, c.target_text, picked ? picked->path : "Self",
                  Align::right);
    }
  }
  ImGui::PopID();
}

}  // namespace

// A pin without a label is named by its side, so an unlabelled execution input reads "Run
// (execution)". The last value gets a line of its own when there is one.
std::string pin_tooltip(const diagram::PinDef& pin, bool input, const std::optional<diagram::Value>& last_value) {
  std::string label = pin.label.empty() ? (input ? "Run" : "Then") : pin.label;
  std::string type = pin.kind.exec ? "execution" : std::string(gamedata::value_type_label(pin.kind.type));
  std::string out = fmt::format("{} ({})", label, type);
  if (last_value) out += "\nLast value: " + gamedata::format_game_value(*last_value);
  out += "\nDrag to connect · right-click to disconnect";
  return out;
}

// Paints from back to front: grid, wires, nodes, then the wire being dragged. User actions are
// noted in ctx, and the pointer and what lies under it in result. The graph is not changed, but
// the layout's caches and the window's storage are, so the call is not free of side effects.
void draw_graph(const CanvasRect& clip, const LayerTransform& t, GraphDrawContext& ctx, GraphDrawResult& result) {
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  const Colours& c = colours(ctx.light);
  const float s = t.scale;
  dl.PushClipRect(iv(clip.min), iv(clip.max), true);

  // 1. Pointer.
  std::optional<Vec2> pointer;
  // Without a valid mouse position the pointer stays empty, and the hover search, the dragged wire
  // and the test for a node under the pointer are all skipped.
  if (ImGui::IsMousePosValid()) {
    ImVec2 m = ImGui::GetMousePos();
    pointer = to_canvas(t, {m.x, m.y});
  }
  if (ctx.transform_out) *ctx.transform_out = t;

  // 2. Grid over the visible rectangle.
  CanvasRect shown = shown_rect(t, clip);
  // Zoomed out, a dot is smaller than a pixel and thousands are drawn: a square then
  // looks the same at a fraction of an anti-aliased circle's cost.
  const float dot = 1.2f * s;
  // Starts at the multiple of 32 at or before the edge, so dots keep their canvas places while
  // panning: a left edge at -50 starts at floor(-1.56) * 32 = -64.
  for (float x = std::floor(shown.min.x / 32) * 32; x < shown.max.x; x += 32)
    for (float y = std::floor(shown.min.y / 32) * 32; y < shown.max.y; y += 32) {
      Vec2 p = to_screen(t, {x, y});
      if (dot < 1) dl.AddRectFilled({p.x - dot, p.y - dot}, {p.x + dot, p.y + dot}, c.grid);
      else dl.AddCircleFilled(iv(p), dot, c.grid, 0);  // 0: the cached circle, no sin or cos
    }

  // Only what lies on screen is drawn; the node holding the active widget is drawn
  // wherever it is, so that a drag or an edit it began goes on.
  const CanvasRect seen = grown(shown, cull_margin);
  ImGuiStorage& storage = *ImGui::GetStateStorage();
  const ImGuiID active_key = ImGui::GetID("##active_node"), has_active_key = ImGui::GetID("##has_active_node");
  // Written at the end of the previous frame's node loop. The flag is stored apart from the id,
  // since an id of 0 alone could not be told from no active node.
  const bool had_active = storage.GetBool(has_active_key);
  const std::uint32_t was_active = static_cast<std::uint32_t>(storage.GetInt(active_key));

  DiagramLayout& layout = ctx.layout;
  const std::vector<diagram::Node>& nodes = ctx.graph.nodes;
  const std::vector<diagram::Link>& links = ctx.graph.links;
  auto top_left = [&](std::uint32_t slot) { return nodes[layout.first(slot)].pos; };

  // The nodes to draw, among those the places find near the shown part. One beside it
  // whose texts may reach into it is measured once and remembered until it moves.
  if (const std::uint64_t fonts = reach_fonts(); layout.text_fonts != fonts) {
    layout.text_fonts = fonts;
    layout.text_reach.clear();
  }
  DiagramLayout::Places& places = layout.places;
  // The layout's font number must be up to date by now, because lay_places copies it into the
  // places; with an old copy this test would lay them again in the next frame. Panning, zooming or
  // moving a node does not by itself lead here.
  if (!places.laid || places.fonts != layout.text_fonts) lay_places(layout, ctx.graph, ctx.data);
  if (!places.moved_wires_known) note_moved_wires(layout, ctx.graph);
  std::vector<std::uint32_t> near = places.nodes_near(seen);
  if (had_active) {
    layout.for_nodes_of_id(ctx.graph, was_active, [&](std::size_t i) { near.push_back(static_cast<std::uint32_t>(i)); });
    // The active node may have been found already. Sorting and dropping duplicates makes it appear
    // once, and puts the nodes in index order, so later ones lie over earlier ones.
    std::sort(near.begin(), near.end());
    near.erase(std::unique(near.begin(), near.end()), near.end());
  }
  std::vector<std::uint32_t> drawn;  // node indices
  std::vector<DrawnNode> drawn_ids;  // one per id drawn
  std::unordered_map<std::uint32_t, std::uint32_t> drawn_of_slot;  // slot to drawn_ids
  auto drawn_index = [&](std::uint32_t slot) {
    auto it = drawn_of_slot.find(slot);
    return it == drawn_of_slot.end() ? DiagramLayout::none : it->second;
  };
  for (const std::uint32_t i : near) {
    // The places were laid for some earlier frame, so an index is checked against the present
    // graph and rows before use.
    if (i >= nodes.size() || i >= layout.node_rows.size()) continue;
    const diagram::Node& node = nodes[i];
    const CanvasRect box = node_rect(node.pos, layout.rows_of_node(i));
    bool shown_node = overlaps(box, seen) || (had_active && node.id == was_active);
    // Beside the shown part, a long title or label may still reach into it.
    if (!shown_node && box.min.y <= seen.max.y && seen.min.y <= box.max.y) {
      // NaN equals nothing, itself included, so a fresh entry fails the comparison below and is
      // measured.
      constexpr float unmeasured = std::numeric_limits<float>::quiet_NaN();
      std::array<float, 3>& reach = layout.text_reach.try_emplace(i, std::array{unmeasured, 0.0f, 0.0f}).first->second;
      // An entry holds the x it was measured at and the left and right ends of the texts. Moving
      // the node from x = 100 to 120 measures it again; moving it up or down does not, as the
      // height is taken from the current box.
      if (!(reach[0] == node.pos.x)) {
        const std::vector<PinRow> rows = slot_pin_rows(layout, layout.slot_of(i), ctx.graph, ctx.data);
        const CanvasRect r = text_reach(node, rows, ctx.data, box);
        reach = {node.pos.x, r.min.x, r.max.x};
      }
      shown_node = overlaps({{reach[1], box.min.y}, {reach[2], box.max.y}}, seen);
    }
    if (!shown_node) continue;
    drawn.push_back(i);
    const std::uint32_t slot = layout.slot_of(i);
    // Nodes sharing an id share one entry. The slot is mapped to the index the entry is about to
    // get, and the entry is added just when the slot is new.
    if (drawn_of_slot.try_emplace(slot, static_cast<std::uint32_t>(drawn_ids.size())).second)
      drawn_ids.push_back({slot, slot_pin_rows(layout, slot, ctx.graph, ctx.data), {}, false, {}, {}});
  }
  // Each drawn id's problems and the pins a wire reaches.
  const DiagramProblems& problem_list = layout.problems;
  for (DrawnNode& info : drawn_ids) {
    info.problems = layout.problems_of(ctx.graph, info.slot);
    // One error among the problems is enough to give the node the error border; problems that are
    // not errors still show in its tooltip.
    for (std::uint32_t i : info.problems) info.error |= bool(problem_list.at(i).error);
    for (std::size_t r = 0; r < info.rows.size(); ++r) {
      const PinRow& row = info.rows[r];
      if (row.input && layout.wired_row(info.slot, r, PinSide::Input)) info.inputs.push_back(row.input->id);
      if (row.output && layout.wired_row(info.slot, r, PinSide::Output)) info.outputs.push_back(row.output->id);
    }
  }

  // 3. Hovered wire, over the wires the places find near the pointer; those on screen
  // are kept for the drawing.
  struct SeenWire {
    std::size_t link;
    WireCurve curve;
  };
  std::vector<SeenWire> seen_wires;
  NearestWire nearest;
  std::optional<CanvasRect> hover_box;
  if (pointer) hover_box = grown({*pointer, *pointer}, wire_hover_distance);
  std::vector<std::uint32_t> near_wires = places.wires_near(seen);
  // The pointer can lie outside the shown part, so the wires near it are searched separately and
  // merged in. set_union relies on both lists being in ascending order and keeps a wire found in
  // both once.
  if (hover_box) {
    std::vector<std::uint32_t> hovered = places.wires_near(*hover_box);
    std::vector<std::uint32_t> both;
    std::set_union(near_wires.begin(), near_wires.end(), hovered.begin(), hovered.end(), std::back_inserter(both));
    near_wires = std::move(both);
  }
  for (const std::uint32_t i : near_wires) {
    const std::optional<WireCurve> curve = placed_curve(layout, ctx.graph, i);
    if (!curve) continue;
    const CanvasRect reach = curve_box(*curve);
    // A wire is nearer the pointer than the hover distance only where its box is.
    if (hover_box && overlaps(reach, *hover_box)) nearest.offer(*curve, i, *pointer);
    if (overlaps(reach, seen)) seen_wires.push_back({i, *curve});
  }
  // Handed on as the link itself, not its index, and compared by value when the wires are drawn
  // and in the selection.
  if (nearest.link) result.hovered_wire = links[*nearest.link];

  // 5. Wires.
  for (const SeenWire& seen_wire : seen_wires) {
    const diagram::Link& link = links[seen_wire.link];
    const WireCurve& curve = seen_wire.curve;
    // One byte serves for both cases: the wire_exec mark, or the value kind that gives the colour.
    const std::uint8_t kind = layout.wire_kind[seen_wire.link];
    const bool exec = kind == DiagramLayout::wire_exec;
    ImU32 colour = exec ? c.exec_wire : value_colour(static_cast<diagram::ValueKind>(kind));
    float width = exec ? 3.0f : 2.2f;
    bool active = false;
    // A wire that lately carried something takes the accent colour and gains 2 in width, so a data
    // wire goes from 2.2 to 4.2. If it is selected too, its halo is 10.2 wide.
    if (ctx.activity && ctx.activity->instance && recent(ctx.activity, diagram::pin_time(*ctx.activity->instance, link))) {
      colour = c.accent;
      width += 2;
      active = true;
    }
    if (ctx.selected_wire && *ctx.selected_wire == link) {
      bezier(dl, t, curve, faded(c.accent, 0.45f), width + 6);
      colour = c.accent;
    } else {
      if (result.hovered_wire && *result.hovered_wire == link) width += 1.5f;
      // The black execution wire would be lost on the dark ground, so a lighter, wider one goes
      // beneath it: 5 under 3, or 6.5 under 4.5 when hovered. An active wire is in the accent
      // colour and needs none.
      if (exec && !ctx.light && !active) bezier(dl, t, curve, c.exec_outline, width + 2);
    }
    bezier(dl, t, curve, colour, width);
  }

  // 6. Nodes.
  const bool additive = modifier_down(ctx.multiselect);
  ImGuiContext& g = *ImGui::GetCurrentContext();
  std::optional<std::uint32_t> active_node;
  for (const std::uint32_t index : drawn) {
    const diagram::Node& node = nodes[index];
    const DrawnNode& info = drawn_ids[drawn_index(layout.slot_of(index))];
    const std::vector<PinRow>& rows = info.rows;
    CanvasRect r = node_rect(node.pos, rows.size());
    ImVec2 a = iv(to_screen(t, r.min)), b = iv(to_screen(t, r.max));
    // ImGui marks the active widget as alive when that widget is submitted. Comparing the mark
    // before and after this node's widgets tells whether the active one is among them.
    const ImGuiID alive_before = g.ActiveIdIsAlive;

    const bool error = info.error;
    std::optional<std::string> failed;
    if (ctx.activity && ctx.activity->instance && ctx.activity->instance->last_error &&
        ctx.activity->instance->last_error->first == node.id)
      failed = ctx.activity->instance->last_error->second;

    // Painted before the body, so that just a rim of 5 units shows around a node that ran lately.
    if (ctx.activity && ctx.activity->instance && recent(ctx.activity, diagram::node_time(*ctx.activity->instance, node.id)))
      dl.AddRectFilled({a.x - 5 * s, a.y - 5 * s}, {b.x + 5 * s, b.y + 5 * s}, faded(c.accent, 0.35f), 10 * s);
    dl.AddRectFilled(a, b, c.body, 7 * s);
    const bool selected = ctx.selection.contains(node.id);
    // An error or a failed run outranks the selection border, which outranks the plain one, so a
    // selected node with an error looks the same as an unselected one with that error.
    if (error || failed) dl.AddRect({a.x - 1 * s, a.y - 1 * s}, {b.x + 1 * s, b.y + 1 * s}, c.error, 7 * s, 0, 2 * s);
    else if (!selected) dl.AddRect({a.x - 0.5f * s, a.y - 0.5f * s}, {b.x + 0.5f * s, b.y + 0.5f * s}, c.border, 7 * s, 0, 1 * s);
    else dl.AddRect({a.x - 1 * s, a.y - 1 * s}, {b.x + 1 * s, b.y + 1 * s}, c.accent, 7 * s, 0, 2 * s);
    ImVec2 hb{b.x, a.y + header_height * s};
    dl.AddRectFilled(a, hb, header_colour(node.kind), 7 * s, ImDrawFlags_RoundCornersTop);
    canvas_text(dl, t, {node.pos.x + 10, node.pos.y + 13}, 13, rgb(255, 255, 255), diagram::node_title(node.kind, ctx.data),
                Align::left);
    bool has_target_pin = false;
    for (const PinRow& row : rows)
      if (row.input && row.input->id == "target") has_target_pin = true;
    if (const auto* picked = std::get_if<diagram::Picked>(&node.target); picked && has_target_pin)
      canvas_text(dl, t, {node.pos.x + node_width - 8, node.pos.y + 13}, 10, rgb(255, 255, 255, 200),
                  header_target_text(picked->path), Align::right);

    ImGui::PushID(static_cast<int>(node.id));
    ImGui::SetCursorScreenPos(a);
    ImGui::InvisibleButton("##header", {std::max(hb.x - a.x, 1.0f), std::max(hb.y - a.y, 1.0f)});
    // The press counts as the click, not the release. The selection is therefore settled before a
    // drag from the same press moves the node.
    if (ImGui::IsItemActivated()) ctx.click = NodeClick{node.id, ctx.multiselect != GestureModifier::none && additive};
    // The movement before the drag threshold was passed counts too, so the node stays
    // under the pointer.
    const ImGuiID begun = ImGui::GetID("##drag_begun");
    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
      ctx.drag_started = true;
      ImVec2 d = ImGui::GetIO().MouseDelta;
      // If the pointer travels 4 pixels and then 3 with a threshold of 6, the first frame of the
      // drag has a delta of 3 but a drag distance of 7, and 7 is used. Later frames add their own
      // delta. The movement is divided by the scale, so 7 pixels at scale 2 move the node by 3.5
      // units.
      if (!storage.GetBool(begun)) {
        d = ImGui::GetMouseDragDelta(ImGuiMouseButton_Left);
        storage.SetBool(begun, true);
      }
      if (d.x != 0 || d.y != 0) ctx.moves.push_back({node.id, {d.x / s, d.y / s}});
    }
    // The flag lives in the window's storage and must be cleared here, or the next drag of this
    // node would lose the movement before the threshold.
    if (ImGui::IsItemDeactivated()) {
      ctx.drag_stopped = true;
      storage.SetBool(begun, false);
    }
    if (ImGui::IsItemHovered()) {
      std::vector<std::string> messages;
      for (std::uint32_t i : info.problems) messages.push_back(problem_list.message(problem_list.at(i)));
      std::vector<std::string> lines = node_hover_lines(messages, failed);
      if (!lines.empty()) {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
        ImGui::SetTooltip("%s", text.c_str());
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].input) draw_pin(dl, t, node, *rows[i].input, i, true, holds(info.inputs, rows[i].input->id), ctx);
      if (rows[i].output)
        draw_pin(dl, t, node, *rows[i].output, i, false, holds(info.outputs, rows[i].output->id), ctx);
    }
    ImGui::PopID();
    // This node's header, a pin or an inline editor holds the active widget.
    if (g.ActiveId != 0 && g.ActiveIdIsAlive == g.ActiveId && alive_before != g.ActiveId) active_node = node.id;
  }
  // Read at the top of the next draw_graph, which then draws this node even when it has been
  // scrolled out of view. Without that its widget would not be submitted, and ImGui would drop the
  // drag or the edit.
  storage.SetBool(has_active_key, active_node.has_value());
  storage.SetInt(active_key, static_cast<int>(active_node.value_or(0)));

  // 8. The dragged wire, above the nodes.
  const std::optional<WireDrag>& drag = ctx.wire_drag ? ctx.wire_drag : ctx.new_wire_drag;
  if (drag && pointer) {
    std::optional<Vec2> pin;
    // The wire's node may be off screen and so have no entry among the drawn ones; its rows are
    // then read afresh. If the node or the pin is gone, no wire is drawn.
    if (const std::uint32_t slot = layout.slot(ctx.graph, drag->node); slot != DiagramLayout::none) {
      const std::uint32_t shown_slot = drawn_index(slot);
      const std::vector<PinRow> rows =
          shown_slot != DiagramLayout::none ? drawn_ids[shown_slot].rows : slot_pin_rows(layout, slot, ctx.graph, ctx.data);
      if (std::optional<std::size_t> row = pin_row(rows, drag->pin, drag->side))
        pin = pin_anchor_at(top_left(slot), *row, drag->side);
    }
    if (pin) {
      // A curve runs from output to input, so the pointer stands in for whichever end is missing.
      WireCurve curve = drag->side == PinSide::Output ? wire_curve(*pin, *pointer) : wire_curve(*pointer, *pin);
      if (!drag->kind.exec) {
        bezier(dl, t, curve, value_colour(drag->kind.type), 2.5f);
      } else if (ctx.light) {
        bezier(dl, t, curve, rgb(40, 40, 52), 2.5f);
      } else {
        // The grey wire under the black one leaves a rim of 1 unit on both sides, as the placed
        // execution wires have in the dark theme.
        bezier(dl, t, curve, rgb(120, 120, 140), 4.5f);
        bezier(dl, t, curve, rgb(0, 0, 0), 2.5f);
      }
    }
  }
  dl.PopClipRect();

  // 9. Result.
  result.pointer = pointer;
  if (pointer) result.over_node = layout_pointer_over_node(ctx.graph, layout, *pointer);
}

namespace {

// Gathers what the drawing needs to light up nodes and wires while playing. Without a runtime, or
// an instance for the target, the instance stays unset, and the drawing then shows no glow, last
// value or failure.
DiagramActivity activity_of(EditorState& state, Entity target) {
  DiagramActivity a;
  World& world = state.world();
  if (auto time = world.get_resource<core::Time>()) a.now = time->elapsed;
  if (auto runtime = world.get_resource<diagram::DiagramRuntime>())
    if (const diagram::DiagramInstance* found = diagram::find_instance(*runtime, target)) a.instance = *found;
  return a;
}

// The numbers are ImGui's mouse buttons: 0 left, 1 right, 2 middle.
bool button_allowed_to_pan(const Gestures& g, int button) {
  return (button == 0 && g.diagram_pan_left) || (button == 1 && g.diagram_pan_right) ||
         (button == 2 && g.diagram_pan_middle);
}

// What wire_drop reads for a wire let go at P: the rows of every node near enough
// to have a pin within reach, and the dragged pin's node with its place.
void drop_candidates(const DiagramLayout& layout, const diagram::Graph& graph, const diagram::GameData& data,
                     const WireDrag& drag, Vec2 p, PinRows& rows, NodePositions& positions) {
  // A pin lies inside its node's box; one unit spare for rounding.
  const float reach = drop_distance + 1;
  // Looks at every node that has rows, which is affordable because it runs once, when a wire is
  // let go.
  for (std::size_t i = 0; i < graph.nodes.size() && i < layout.node_rows.size(); ++i) {
    const CanvasRect box = node_rect(graph.nodes[i].pos, layout.rows_of_node(i));
    if (p.x < box.min.x - reach || p.x > box.max.x + reach || p.y < box.min.y - reach || p.y > box.max.y + reach)
      continue;
    const std::uint32_t id = graph.nodes[i].id;
    // Tested first so that the rows are not built a second time for nodes sharing an id.
    if (!rows.contains(id)) rows.emplace(id, slot_pin_rows(layout, layout.slot_of(i), graph, data));
  }
  // The wire may have been dragged far from its start, so its node is added even when it is out of
  // reach. positions receives this node alone.
  if (const std::uint32_t slot = layout.slot(graph, drag.node); slot != DiagramLayout::none) {
    if (!rows.contains(drag.node)) rows.emplace(drag.node, slot_pin_rows(layout, slot, graph, data));
    positions.emplace(drag.node, graph.nodes[layout.first(slot)].pos);
  }
}

int picker_button(GestureButton b) {
  switch (b) {
    case GestureButton::left: return 0;
    case GestureButton::right: return 1;
    case GestureButton::middle: return 2;
  }
  return 1;
}

}  // namespace

// Runs one frame of the canvas: frames and zooms the view, draws, then applies what the drawing
// noted. The layout is used as it comes and is not brought up to date here, so it has to fit
// view.graph on entry. Without a current UI context there is no hover position, and so no zooming
// and no clicks on the empty canvas.
void diagram_canvas(EditorState& state, DiagramEditState& view, const diagram::GameData& data,
                    std::optional<Entity> target) {
  ui::UiContext* ctx = ui::current_ui();
  const bool light = ui::light_theme();
  const Gestures& gestures = state.controls.gestures;

  // 1. The canvas rectangle, in a child window of its own so that the wheel is ours.
  ImVec2 avail = ImGui::GetContentRegionAvail();
  // BeginChild takes zero or negative sizes as relative to the space left, and the background
  // button needs a size above zero.
  avail = {std::max(avail.x, 1.0f), std::max(avail.y, 1.0f)};
  ImGui::BeginChild("##diagram_canvas", avail, false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
  ImVec2 origin = ImGui::GetCursorScreenPos();
  CanvasRect r{{origin.x, origin.y}, {origin.x + avail.x, origin.y + avail.y}};
  ImDrawList& dl = *ImGui::GetWindowDrawList();
  dl.AddRectFilled(iv(r.min), iv(r.max), light ? rgb(250, 250, 252) : rgb(27, 26, 32), 8);

  // 2. Activity.
  std::optional<DiagramActivity> activity;
  if (state.playing && target) activity = activity_of(state, *target);

  // 3. Framing, by the rows the layout counts.
  DiagramLayout& layout = view.layout;
  CanvasRect f = layout_framing_rect(view.scene_rect, view.graph, layout, r);

  // 4. Wheel zoom, while no window or popup over the canvas takes the wheel.
  std::optional<Vec2> hover = ctx ? ui::pointer_hover_pos(*ctx) : std::nullopt;
  // The right and bottom edges are excluded, so a pointer exactly on them belongs to what lies
  // beside the canvas.
  const bool inside = hover && hover->x >= r.min.x && hover->y >= r.min.y && hover->x < r.max.x && hover->y < r.max.y;
  // The pointer is on the canvas itself, not on a window or popup lying over it (a
  // drop-down of the settings strip opened upward, a tooltip, the palette).
  const bool on_canvas = inside && ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  if (on_canvas) {
    float d = ctx ? ui::scroll_delta_y(*ctx) : 0.0f;
    // The wheel is used up in both places it can be read from, so that nothing later in the frame
    // scrolls by the same turn.
    if (ctx) ctx->input.scroll = {0, 0};
    ImGui::GetIO().MouseWheel = 0;
    ImGui::GetIO().MouseWheelH = 0;
    if (d != 0) f = zoom_about(f, r, *hover, d);
  }

  // 5. The layer.
  LayerTransform layer = layer_for(r, f);

  GraphDrawContext draw(view.graph, view.selection, view.selected_wire, view.wire_drag, layout,
                        activity ? &*activity : nullptr, data, gestures.diagram_multiselect, light);
  draw.transform_out = &view.layer_transform;
  GraphDrawResult result;
  draw_graph(r, layer, draw, result);

  // The empty canvas under everything drawn: pans with the allowed buttons.
  ImGui::SetCursorScreenPos(iv(r.min));
  ImGui::InvisibleButton("##canvas_background", {avail.x, avail.y},
                         ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight |
                             ImGuiButtonFlags_MouseButtonMiddle);
  bool panned = false;
  if (ImGui::IsItemActive()) {
    // The first allowed button being dragged supplies the movement and ends the loop, so two
    // buttons held together do not pan twice as far.
    for (int button = 0; button < 3; ++button)
      if (button_allowed_to_pan(gestures, button) && ImGui::IsMouseDragging(button)) {
        ImVec2 d = ImGui::GetIO().MouseDelta;
        if (d.x != 0 || d.y != 0) {
          // The translation is in screen pixels, so the mouse delta goes in unscaled. This frame
          // is already drawn: the shift is turned back into a scene rectangle below and shows in
          // the next one.
          layer.translation = {layer.translation.x + d.x, layer.translation.y + d.y};
          panned = true;
        }
        break;
      }
  }

  // 7. What the next frame starts from.
  view.scene_rect = panned ? shown_rect(layer, r) : f;

  // 8. Hovered wire.
  if (on_canvas && result.hovered_wire && !result.over_node && !view.wire_drag && !draw.new_wire_drag) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::BeginTooltip();
    ui::label(wire_tooltip, {.points = 11});
    ImGui::EndTooltip();
  }

  // 9. Clicks on the empty canvas.
  std::optional<PaletteRequest> picked_palette;
  // Clicks are ignored while a palette request is open, over a node, or when another window covers
  // the canvas.
  if (ctx && hover && on_canvas && !view.palette_request && !result.over_node) {
    const int picker = picker_button(gestures.diagram_picker);
    if (ui::pointer_button_clicked(*ctx, 0)) {
      // A click on bare ground has no hovered wire, so the same assignment also clears the wire
      // selection.
      view.selected_wire = result.hovered_wire;
      if (!draw.click) view.selection.clear();
    }
    if (ui::pointer_button_clicked(*ctx, picker) && result.pointer)
      picked_palette = PaletteRequest{"", std::nullopt, *result.pointer, *hover, true};
  }

  // 10. Node click.
  if (draw.click) {
    view.selected_wire.reset();
    if (draw.click->additive) {
      // erase returns the number removed, so 0 means the node was not selected and is added: an
      // additive click toggles it.
      if (!view.selection.erase(draw.click->node)) view.selection.insert(draw.click->node);
    } else if (!view.selection.contains(draw.click->node)) {
      // A plain click on a node that is already selected changes nothing, which lets a group be
      // dragged by one of its members.
      view.selection = {draw.click->node};
    }
  }

  // 11. Node drags.
  if (draw.drag_started && !view.dragging) begin_node_drag(view, state);
  // The drag must have begun before its moves are applied and must end after the last of them. The
  // whole step follows the click above, so the selection is already the new one.
  for (const NodeMove& m : draw.moves) move_dragged_node(view, m.node, m.delta);
  if (draw.drag_stopped) end_node_drag(view, state);

  // 12. Input edits.
  if (!draw.input_edits.empty())
    commit_edit(view, state, [&](diagram::Graph& g) {
      // The edits of a frame go into one commit. Each is written to the first node with its id,
      // and is dropped if there is none.
      for (const InputEdit& e : draw.input_edits)
        for (diagram::Node& n : g.nodes)
          if (n.id == e.node) {
            n.inputs.insert_or_assign(e.pin, e.value);
            break;
          }
    });

  // 13. Disconnect.
  if (draw.disconnect) {
    diagram::PinRef pin = *draw.disconnect;
    commit_edit(view, state, [&](diagram::Graph& g) {
      // Removes every wire that starts or ends at the pin, so one right-click can cut several.
      std::erase_if(g.links, [&](const diagram::Link& l) { return l.from == pin || l.to == pin; });
    });
  }

  // 14. Wire drag start.
  if (draw.new_wire_drag) view.wire_drag = draw.new_wire_drag;

  // 15. Wire drop.
  bool released = false;
  // Letting go of any mouse button ends the wire drag. As the drag was stored just above, one that
  // starts and is released in the same frame is dropped too.
  for (int button = 0; button < ImGuiMouseButton_COUNT; ++button) released |= ImGui::IsMouseReleased(button);
  if (view.wire_drag && released) {
    // The drag is taken out of the view before anything else, so it ends even when the drop leads
    // to nothing, as it does without a valid pointer.
    WireDrag dragged = std::move(*view.wire_drag);
    view.wire_drag.reset();
    if (result.pointer) {
      PinRows rows;
      NodePositions positions;
      drop_candidates(layout, view.graph, data, dragged, *result.pointer, rows, positions);
      WireDrop drop = wire_drop(view.graph, rows, positions, dragged, *result.pointer);
      if (drop.link) {
        diagram::Link link = *drop.link;
        commit_edit(view, state,
                    [&](diagram::Graph& g) { diagram::connect_pins(g, link.from, link.to, dragged.kind.exec); });
      } else if (drop.open_palette && hover) {
        // The request carries the dragged pin along with both positions: the canvas one for the
        // diagram and the screen one for the pointer.
        view.palette_request = PaletteRequest{"", dragged, *result.pointer, *hover, true};
      }
    }
  }

  // 16. A picker click's palette comes last.
  if (picked_palette) view.palette_request = std::move(picked_palette);
  // Must be reached in every frame, since ImGui wants EndChild whatever BeginChild returned.
  ImGui::EndChild();
}

}  // namespace zub::editor::diagram_view
