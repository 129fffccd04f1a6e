#pragma once
// The diagram document: nodes, the wires between their pins and the variables, and
// its `.zdiagram` JSON form.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/core/math.hpp"
#include "zub/diagram/node_kind.hpp"
#include "zub/diagram/value.hpp"

namespace zub::diagram {

struct PinRef {
  std::uint32_t node = 0;
  std::string pin;
  friend bool operator==(const PinRef&, const PinRef&) = default;
};

struct Link {
  PinRef from;  // an output pin
  PinRef to;    // an input pin
  friend bool operator==(const Link&, const Link&) = default;
};

enum class VariableScope : std::uint8_t { Object, Scene };

struct Variable {
  std::string name;
  VariableScope scope = VariableScope::Object;
  Value default_;  // "default" in the file
  friend bool operator==(const Variable&, const Variable&) = default;
};

// The object a node acts on when nothing is wired to its "target" input: the
// diagram's own object, or one picked by its path of names ("Root/Child").
struct SelfObject {
  friend bool operator==(const SelfObject&, const SelfObject&) = default;
};
struct Picked {
  std::string path;
  friend bool operator==(const Picked&, const Picked&) = default;
};
using TargetRef = std::variant<SelfObject, Picked>;

struct Node {
  std::uint32_t id = 0;
  NodeKind kind;
  Vec2 pos;
  std::map<std::string, Value> inputs;  // literal input values by pin id, byte order
  TargetRef target;
  friend bool operator==(const Node&, const Node&) = default;
};

struct Graph {
  std::uint32_t version = 1;
  std::vector<Node> nodes;
  std::vector<Link> links;
  std::vector<Variable> variables;
  std::uint32_t next_id = 0;  // the largest id handed out so far
  friend bool operator==(const Graph&, const Graph&) = default;
};

// Reads a whole document; the error is one line ending in " at line L column C".
Result<Graph> graph_from_json(std::string_view text);
// The document in its indented layout, ending with a line feed. A number that is
// not finite has no JSON form: writing fails, naming where it stands, rather than
// produce a file that would not read back.
Result<std::string> graph_to_json(const Graph& graph);

// The document a new diagram starts from: one OnStart node with id 1.
Graph starter_graph();

PinRef pin_ref_new(std::uint32_t node, std::string_view pin);
// Adds the wire from `from` to `to`; an execution output keeps one wire, a value
// input one source.
void connect_pins(Graph& graph, const PinRef& from, const PinRef& to, bool exec);
// The first link that ends at `pin`.
const Link* find_by_pin_ref(const Graph& graph, const PinRef& pin);
// Hands out a fresh id, one past the larger of next_id and the largest id, and
// stores it in next_id; fails, changing nothing, when no id is left below
// 4294967295 + 1.
Result<std::uint32_t> take_node_id(Graph& graph);
// Appends a node with a taken id and returns the id.
Result<std::uint32_t> add_node(Graph& graph, NodeKind kind, Vec2 pos);

// The first node with that id.
const Node* find_node(const Graph& graph, std::uint32_t id);

// An id that more than one node holds, and how many do.
struct RepeatedId {
  std::uint32_t id = 0;
  std::size_t nodes = 0;
  friend bool operator==(const RepeatedId&, const RepeatedId&) = default;
};
// The ids held by several nodes, in ascending order.
std::vector<RepeatedId> repeated_node_ids(const Graph& graph);

}  // namespace zub::diagram

template <>
struct std::hash<zub::diagram::PinRef> {
  std::size_t operator()(const zub::diagram::PinRef& p) const noexcept {
    return std::hash<std::string_view>()(p.pin) ^ (std::size_t(p.node) * 0x9E3779B97F4A7C15ull);
  }
};
template <>
struct std::hash<zub::diagram::Link> {
  std::size_t operator()(const zub::diagram::Link& l) const noexcept {
    std::hash<zub::diagram::PinRef> h;
    return h(l.from) * 31 ^ h(l.to);
  }
};
