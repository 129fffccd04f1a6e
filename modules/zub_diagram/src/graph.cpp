// The diagram document and its `.zdiagram` form. Every record is read through one
// table of its fields: object form (keys in any order, unknown keys skipped) or
// array form (values in field order, missing trailing values at their defaults).

#include "zub/diagram/graph.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "zub/gamedata/fields.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/json/record.hpp"

namespace zub::diagram {

using json::Peek;
using json::Reader;
using json::Writer;

namespace {

using gamedata::FieldSpec;
using gamedata::read_list;

// The records of this file are read through this one call, each with its own field table, so they
// accept the same forms and treat short arrays alike.
template <class T>
Result<void> read_record(Reader& r, T& out, std::string_view name, std::span<const FieldSpec<T>> fields) {
  return gamedata::read_fields(r, out, name, fields, gamedata::ShortAt::Close);
}

// The reader is given the 32-bit maximum as its limit, so the cast below cannot cut off a larger
// number.
Result<void> read_u32(Reader& r, std::uint32_t& out) {
  auto v = r.read_unsigned(std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!v) return std::unexpected(std::move(v.error()));
  out = static_cast<std::uint32_t>(*v);
  return {};
}

Result<void> read_text(Reader& r, std::string& out) {
  auto s = r.read_string();
  if (!s) return std::unexpected(std::move(s.error()));
  out = std::move(*s);
  return {};
}

// A number past the f32 range reads as an infinity, which no canvas can frame or draw
// and no file can hold again: the node's own check refuses it by name.
Result<void> read_pos(Reader& r, Vec2& out) {
  float f[2];
  // The inner parentheses keep the comma of the template arguments from splitting the macro's
  // argument in two.
  ZUB_TRY((json::detail::read_fixed<float, 2>(r, f, "an array of length 2")));
  out = {f[0], f[1]};
  return {};
}

// After the node was read, so the message can name it; the position is the node's end.
Result<void> check_node_numbers(const Reader& r, const Node& n) {
  if (!std::isfinite(n.pos.x) || !std::isfinite(n.pos.y))
    return std::unexpected(r.error(fmt::format("node {}: its position is beyond the range of a 32-bit float", n.id)));
  // An input value can hold numbers too, so these are checked along with the position, and the
  // message names the pin.
  for (const auto& [pin, value] : n.inputs)
    if (!gamedata::value_is_finite(value))
      return std::unexpected(r.error(
          fmt::format("node {}: the value of input `{}` is beyond the range of a 32-bit float", n.id, pin)));
  return {};
}

// The canvas frames all nodes at once; positions further apart than a float can
// measure would frame nothing. Half the range leaves room for the nodes' own size.
Result<void> check_node_span(const Reader& r, const Graph& g) {
  // Measured in double, because the difference of two floats can leave the float range: 3e38 and
  // -3e38 are both valid but lie 6e38 apart. The limit is about 1.7e38, applied to each axis by
  // itself.
  constexpr double widest = std::numeric_limits<float>::max() / 2.0;
  for (int axis = 0; axis < 2; ++axis) {
    const Node* low = nullptr;
    const Node* high = nullptr;
    auto at = [axis](const Node& n) { return static_cast<double>(axis == 0 ? n.pos.x : n.pos.y); };
    for (const Node& n : g.nodes) {
      // The pointers remember which nodes are outermost so the message can name both. In a graph
      // without nodes they stay null and the axis passes.
      if (!low || at(n) < at(*low)) low = &n;
      if (!high || at(n) > at(*high)) high = &n;
    }
    if (low && at(*high) - at(*low) > widest)
      return std::unexpected(
          r.error(fmt::format("node {}: it lies too far from node {} for the canvas to show both", high->id, low->id)));
  }
  return {};
}

// A pin given twice keeps the later value.
Result<void> read_inputs(Reader& r, std::map<std::string, Value>& out) {
  return json::detail::read_string_map(r, out, [](Reader& in, Value& v) { return read_value(in, v); });
}

// The order must follow the values of VariableScope. Reading casts the index found here to the
// enum, and writing uses the enum as an index into this table.
constexpr std::string_view scope_names[] = {"Object", "Scene"};
// read_target tests these by index, 0 for the object itself and 1 for a picked one, so the order
// is part of its logic.
constexpr std::string_view target_names[] = {"SelfObject", "Picked"};

Result<void> read_scope(Reader& r, VariableScope& out) {
  if (r.peek() != Peek::String && r.peek() != Peek::Object)
    return std::unexpected(r.invalid_type("variant identifier"));
  auto i = json::read_enum_index(r, scope_names, 2);
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<VariableScope>(*i);
  return {};
}

// Accepts the string "SelfObject", an object with that key and null, or an object whose key is
// "Picked" and whose value is the path. The object must have exactly one key.
Result<void> read_target(Reader& r, TargetRef& out) {
  auto match = [&](std::string_view name) -> Result<std::size_t> {
    for (std::size_t i = 0; i < 2; ++i)
      if (target_names[i] == name) return i;
    return std::unexpected(json::unknown_variant(r, name, target_names, 2));
  };
  if (r.peek() == Peek::String) {
    auto name = r.read_string_view();
    if (!name) return std::unexpected(std::move(name.error()));
    auto i = match(*name);
    if (!i) return std::unexpected(std::move(i.error()));
    // "Picked" as a bare string is refused, because it would leave the path unknown.
    if (*i == 1) return std::unexpected(r.error("invalid type: unit variant, expected newtype variant"));
    out = SelfObject{};
    return {};
  }
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type("variant identifier"));
  ZUB_TRY(r.enter_object());
  bool first = true;
  auto key = r.next_key(first);
  if (!key) return std::unexpected(std::move(key.error()));
  // An empty object names no variant, so it is an error and not a default target.
  if (!*key) return std::unexpected(r.peek_error("invalid value: map, expected map with a single key"));
  auto i = match(**key);
  if (!i) return std::unexpected(std::move(i.error()));
  ZUB_TRY(r.colon());
  if (*i == 0) {
    if (r.peek() != Peek::Null) return std::unexpected(r.invalid_type("unit"));
    ZUB_TRY(r.read_null());
    out = SelfObject{};
  } else {
    std::string path;
    ZUB_TRY(read_text(r, path));
    out = Picked{std::move(path)};
  }
  // Asks for another key just to refuse it. Otherwise an object with both variants would quietly
  // take the first.
  auto second = r.next_key(first);
  if (!second) return std::unexpected(std::move(second.error()));
  if (*second) return std::unexpected(r.error("invalid value: map, expected map with a single key"));
  return r.leave_object();
}

constexpr FieldSpec<PinRef> pin_ref_fields[] = {
    {"node", true, [](Reader& r, PinRef& p) { return read_u32(r, p.node); }},
    {"pin", true, [](Reader& r, PinRef& p) { return read_text(r, p.pin); }},
};

Result<void> read_pin_ref(Reader& r, PinRef& p) {
  return read_record<PinRef>(r, p, "struct PinRef", pin_ref_fields);
}

// Both ends of a link share the pin reference reader, so they take the same forms and give the
// same messages.
constexpr FieldSpec<Link> link_fields[] = {
    {"from", true, [](Reader& r, Link& l) { return read_pin_ref(r, l.from); }},
    {"to", true, [](Reader& r, Link& l) { return read_pin_ref(r, l.to); }},
};

constexpr FieldSpec<Variable> variable_fields[] = {
    {"name", true, [](Reader& r, Variable& v) { return read_text(r, v.name); }},
    {"scope", true, [](Reader& r, Variable& v) { return read_scope(r, v.scope); }},
    {"default", true, [](Reader& r, Variable& v) { return read_value(r, v.default_); }},
};

// The default is checked once the whole record has been read, so that the message can give the
// variable's name whatever order the keys came in.
Result<void> read_variable(Reader& r, Variable& v) {
  ZUB_TRY(read_record<Variable>(r, v, "struct Variable", variable_fields));
  if (!gamedata::value_is_finite(v.default_))
    return std::unexpected(r.error(fmt::format("variable \"{}\": its default is beyond the range of a 32-bit float", v.name)));
  return {};
}

// The array form takes its values in the order of this table, so moving or inserting an entry
// changes what existing array records mean. The names must also match the keys that write_node
// writes.
constexpr FieldSpec<Node> node_fields[] = {
    {"id", true, [](Reader& r, Node& n) { return read_u32(r, n.id); }},
    {"kind", true, [](Reader& r, Node& n) { return read_node_kind(r, n.kind); }},
    {"pos", false, [](Reader& r, Node& n) { return read_pos(r, n.pos); }},
    {"inputs", false, [](Reader& r, Node& n) { return read_inputs(r, n.inputs); }},
    {"target", false, [](Reader& r, Node& n) { return read_target(r, n.target); }},
};

constexpr FieldSpec<Graph> graph_fields[] = {
    {"version", false, [](Reader& r, Graph& g) { return read_u32(r, g.version); }},
    {"nodes", false,
     [](Reader& r, Graph& g) {
       // Each node is checked as soon as it is read, so the first bad one ends the load at its own
       // place in the text. Distances between nodes have to wait until the whole list is there.
       return read_list(r, g.nodes, [](Reader& r, Node& n) -> Result<void> {
         ZUB_TRY(read_record<Node>(r, n, "struct Node", node_fields));
         return check_node_numbers(r, n);
       });
     }},
    {"links", false,
     [](Reader& r, Graph& g) {
       return read_list(r, g.links, [](Reader& r, Link& l) { return read_record<Link>(r, l, "struct Link", link_fields); });
     }},
    {"variables", false,
     [](Reader& r, Graph& g) {
       return read_list(r, g.variables, [](Reader& r, Variable& v) { return read_variable(r, v); });
     }},
    {"next_id", false, [](Reader& r, Graph& g) { return read_u32(r, g.next_id); }},
};

void write_pin_ref(Writer& w, const PinRef& p) {
  w.begin_object();
  w.key("node");
  w.u64(p.node);
  w.key("pin");
  w.string(p.pin);
  w.end_object();
}

// Writes every field, including empty inputs and a default target, in the object form that
// node_fields reads back.
void write_node(Writer& w, const Node& n) {
  w.begin_object();
  w.key("id");
  w.u64(n.id);
  w.key("kind");
  write_node_kind(w, n.kind);
  w.key("pos");
  w.begin_array();
  w.f32(n.pos.x);
  w.f32(n.pos.y);
  w.end_array();
  w.key("inputs");
  w.begin_object();
  for (const auto& [pin, value] : n.inputs) {
    w.key(pin);
    write_value(w, value);
  }
  w.end_object();
  w.key("target");
  // The two shapes mirror read_target: a picked target is an object with one key holding the path,
  // and the other case is a plain string.
  if (const auto* picked = std::get_if<Picked>(&n.target)) {
    w.begin_object();
    w.key("Picked");
    w.string(picked->path);
    w.end_object();
  } else {
    w.string("SelfObject");
  }
  w.end_object();
}

}  // namespace

// Checks the form and the numbers of a document, not its meaning. Repeated node ids or links to
// nodes that do not exist pass here, and the loader in flow.cpp calls validate_graph afterwards.
Result<Graph> graph_from_json(std::string_view text) {
  Reader r(text);
  Graph g;
  ZUB_TRY(read_record<Graph>(r, g, "struct Graph", graph_fields));
  ZUB_TRY(r.finish());
  // Needs the complete node list, so it comes after the document has been read to its end.
  ZUB_TRY(check_node_span(r, g));
  return g;
}

Result<std::string> graph_to_json(const Graph& g) {
  Writer w(json::Layout::Pretty);
  w.begin_object();
  w.key("version");
  w.u64(g.version);
  w.key("nodes");
  w.begin_array();
  for (const Node& n : g.nodes) {
    write_node(w, n);
    // The writer holds on to a failure and does not return it from each call, so it is asked after
    // each node, while the id for the message is still known.
    if (w.failed()) return std::unexpected(w.error().context(fmt::format("node {}", n.id)));
  }
  w.end_array();
  w.key("links");
  w.begin_array();
  for (const Link& l : g.links) {
    w.begin_object();
    w.key("from");
    write_pin_ref(w, l.from);
    w.key("to");
    write_pin_ref(w, l.to);
    w.end_object();
  }
  w.end_array();
  // Links have no id to quote, so one check after the list is enough.
  if (w.failed()) return std::unexpected(w.error().context("a link"));
  w.key("variables");
  w.begin_array();
  for (const Variable& v : g.variables) {
    w.begin_object();
    w.key("name");
    w.string(v.name);
    w.key("scope");
    w.string(scope_names[static_cast<std::size_t>(v.scope)]);
    w.key("default");
    write_value(w, v.default_);
    w.end_object();
    if (w.failed()) return std::unexpected(w.error().context(fmt::format("variable \"{}\"", v.name)));
  }
  w.end_array();
  w.key("next_id");
  w.u64(g.next_id);
  w.end_object();
  std::string text = w.take();
  text += '\n';
  return text;
}

// The smallest new diagram: a single start node with id 1. next_id is 1 as well, because
// take_node_id treats it as the last id given out, so the next node gets 2.
Graph starter_graph() {
  Graph g;
  g.version = 0;
  g.nodes.push_back(Node{1, kind::OnStart{}, Vec2{}, {}, SelfObject{}});
  g.next_id = 1;
  return g;
}

PinRef pin_ref_new(std::uint32_t node, std::string_view pin) { return PinRef{node, std::string(pin)}; }

// An exec output leads to one place and a data input has one source, so the old link on that side
// is replaced. Linking exec output A to B and then to C leaves just A to C, while several exec
// links may still enter one pin and one data output may feed several inputs. The references must
// not point into g.links, whose elements move during the erase.
void connect_pins(Graph& g, const PinRef& from, const PinRef& to, bool exec) {
  std::erase_if(g.links, [&](const Link& l) { return exec ? l.from == from : l.to == to; });
  g.links.push_back(Link{from, to});
}

// Looks at the receiving end of links only, and gives the first match or null. The pointer goes
// stale when the link list changes.
const Link* find_by_pin_ref(const Graph& g, const PinRef& pin) {
  for (const Link& l : g.links)
    if (l.to == pin) return &l;
  return nullptr;
}

// The stored number is the last id used, and the result is one above it or above the largest id
// present, whichever is greater. With next_id 3 and a node 7 the result is 8, so a file whose
// counter lags behind cannot cause a repeat. Ids of deleted nodes are not reused while the counter
// is ahead of them.
Result<std::uint32_t> take_node_id(Graph& g) {
  std::uint32_t largest = 0;
  for (const Node& n : g.nodes) largest = std::max(largest, n.id);
  std::uint32_t base = std::max(g.next_id, largest);
  // Adding one here would wrap round to 0, so the graph is left as it was and an error is
  // returned.
  if (base == std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(Error("this diagram has used up its node ids (the largest is 4294967295)"));
  g.next_id = base + 1;
  return g.next_id;
}

// The id is taken first; if that fails, no node is added. The new node starts with no input values
// and targets its own object.
Result<std::uint32_t> add_node(Graph& g, NodeKind kind, Vec2 pos) {
  auto id = take_node_id(g);
  if (!id) return id;
  g.nodes.push_back(Node{*id, std::move(kind), pos, {}, SelfObject{}});
  return id;
}

// Sorting puts equal ids side by side, so one pass can count them. The ids 4, 2, 4, 4 become 2, 4,
// 4, 4: the second 4 adds an entry with count 2 and the third raises it to 3. The result is in
// rising order of id, and empty when no id repeats.
std::vector<RepeatedId> repeated_node_ids(const Graph& g) {
  std::vector<std::uint32_t> ids;
  ids.reserve(g.nodes.size());
  for (const Node& n : g.nodes) ids.push_back(n.id);
  std::sort(ids.begin(), ids.end());
  std::vector<RepeatedId> out;
  for (std::size_t i = 1; i < ids.size(); ++i) {
    if (ids[i] != ids[i - 1]) continue;
    if (!out.empty() && out.back().id == ids[i]) ++out.back().nodes;
    else out.push_back({ids[i], 2});
  }
  return out;
}

// With a repeated id the first node in the list is found. The pointer goes stale when nodes are
// added or removed, and null means no such node, which callers must expect.
const Node* find_node(const Graph& g, std::uint32_t id) {
  for (const Node& n : g.nodes)
    if (n.id == id) return &n;
  return nullptr;
}

}  // namespace zub::diagram
