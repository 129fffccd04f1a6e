#pragma once
// The node catalogue: the pins and the title of every node. Pins are never stored;
// every user asks here.

#include <optional>
#include <string>
#include <vector>

#include "zub/diagram/graph.hpp"
#include "zub/gamedata/gamedata.hpp"

namespace zub::diagram {

using gamedata::GameData;

// An execution pin, or a value pin of one type.
struct PinKind {
  bool exec = true;
  ValueType type;  // value pins only

  static PinKind execution() { return {}; }
  static PinKind value(ValueType t) { return {false, std::move(t)}; }
  friend bool operator==(const PinKind&, const PinKind&) = default;
};

struct PinDef {
  std::string id;
  std::string label;  // empty for "exec" and "then"
  PinKind kind;
  std::optional<Value> default_value;
  friend bool operator==(const PinDef&, const PinDef&) = default;
};

struct NodePins {
  std::vector<PinDef> inputs;
  std::vector<PinDef> outputs;
};

PinDef exec_pin(std::string id, std::string label);
PinDef value_pin(std::string id, std::string label, ValueType type);
PinDef value_pin_with_default(std::string id, std::string label, Value value);

// The pins of a kind; the "value" pins of the variable kinds are provisional.
NodePins kind_pins(const NodeKind& kind, const GameData& data);
// The pins of a node of `graph`, the variable kinds typed from the graph's variable.
NodePins node_pins(const NodeKind& kind, const GameData& data, const Graph& graph);
std::string node_title(const NodeKind& kind, const GameData& data);
// True when no pin of the kind is an execution pin.
bool is_value_node(const NodeKind& kind, const GameData& data);

// The first pin of a list with that id.
const PinDef* find_pin(const std::vector<PinDef>& pins, std::string_view id);

}  // namespace zub::diagram
