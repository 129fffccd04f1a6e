#pragma once
// A loaded graph with its look-ups resolved to indices, and the frame context the
// evaluation, the actions and the flow share.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "zub/diagram/catalogue.hpp"
#include "zub/diagram/runtime.hpp"

namespace zub::diagram {

struct InputSource {
  int link = -1;                // the first link into the pin, -1 when unwired
  int source = -1;              // node index of the wire's start, -1 when no node has its id
  std::string source_pin;       // the wire's start pin id
  std::uint32_t source_slot = 0;
  bool source_is_value = false;
  Value fallback;               // unwired: the stored value of the pin's type, else the pin's default
  Value type_default;           // the default value of the pin's type
};

struct ExecEdge {
  std::uint32_t link;
  int dest;  // node index of the wire's end, -1 when no node has its id
};

struct CompiledNode {
  const Node* node = nullptr;
  KindId kind = KindId::OnStart;
  NodePins pins;
  bool value_node = false;
  std::vector<InputSource> inputs;            // parallel to pins.inputs
  std::vector<std::uint32_t> in_slots;        // parallel to pins.inputs
  std::vector<std::uint32_t> out_slots;       // parallel to pins.outputs
  std::vector<std::vector<ExecEdge>> exec_out;  // parallel to pins.outputs
  int target_input = -1;
  std::string title;
};

struct CompiledGraph {
  std::vector<CompiledNode> nodes;  // parallel to the graph's nodes
  std::unordered_map<std::uint32_t, std::uint32_t> index_of;  // first node with the id
  // Every pin address met, numbered. The pins of the first node of an id take the
  // slots from slot_base[node index] on, inputs then outputs; other pins named by
  // nodes or wires (another kind under a repeated id, a missing node or pin) are apart.
  std::vector<std::uint32_t> slot_base;
  std::unordered_map<PinRef, std::uint32_t> extra_slots;
  std::uint32_t slot_count = 0;
  // Link indices by the first node of their start's id, in stored order: node i's
  // are leaving[leaving_start[i] .. leaving_start[i + 1]).
  std::vector<std::uint32_t> leaving_start, leaving;
  // Event nodes by kind, in ascending id order.
  std::vector<std::uint32_t> on_start, on_custom, on_trigger_enter, on_trigger_exit, on_interact, on_timer;
  std::unordered_map<std::string, VariableScope> variable_scope;  // first declaration of each name

  std::optional<std::uint32_t> find_slot(const PinRef& pin) const;
  // The first link of the graph equal to `link`, among those that start at a node.
  std::optional<std::uint32_t> find_link(const Graph& graph, const Link& link) const;
};

CompiledGraph compile_graph(const Graph& graph, const gamedata::GameData& data);
int input_index(const CompiledNode& n, std::string_view id);
int output_index(const CompiledNode& n, std::string_view id);
// Sizes an instance's records for its compiled graph.
void prepare_instance(DiagramInstance& instance);
// Remembers the value seen on a pin slot.
void record_pin(DiagramInstance& instance, std::uint32_t slot, const Value& v);

// An object of the frame's active list: its place in the list and the index of its
// instance.
struct ActiveObject {
  std::size_t position = 0;
  std::optional<std::uint32_t> instance;
};

// The frame's active objects by entity: an open-addressed hash table in one block,
// so that thousands of objects cost no allocation each.
class ActiveObjects {
 public:
  // Object i of the list gets position i; an object listed twice keeps its first place.
  void assign(const std::vector<ecs::Entity>& objects) {
    std::size_t size = 16;
    shift_ = 60;
    while (size < objects.size() * 2) {
      size *= 2;
      --shift_;
    }
    slots_.assign(size, Slot{});
    for (std::size_t i = 0; i < objects.size(); ++i) {
      Slot& s = slot(objects[i]);
      if (!s.used) s = Slot{objects[i], true, ActiveObject{i, std::nullopt}};
    }
  }
  ActiveObject* find(ecs::Entity e) {
    if (slots_.empty()) return nullptr;
    Slot& s = slot(e);
    return s.used ? &s.object : nullptr;
  }
  const ActiveObject* find(ecs::Entity e) const { return const_cast<ActiveObjects*>(this)->find(e); }

 private:
  struct Slot {
    ecs::Entity entity;
    bool used = false;
    ActiveObject object;
  };
  // The slot that holds the entity, or the free slot where it would go; the table is
  // at most half full, so there always is one.
  Slot& slot(ecs::Entity e) {
    std::size_t mask = slots_.size() - 1;
    std::uint64_t key = (std::uint64_t(e.generation) << 32) | e.index;
    std::size_t at = std::size_t((key * 0x9E3779B97F4A7C15ull) >> shift_);  // Fibonacci hashing
    while (slots_[at].used && slots_[at].entity != e) at = (at + 1) & mask;
    return slots_[at];
  }
  std::vector<Slot> slots_;
  int shift_ = 60;
};

// What one frame's work shares.
struct Frame {
  DiagramRuntime& rt;
  ecs::World& world;
  const gamedata::GameData& data;
  float delta = 0;
  ActiveObjects objects = {};  // filled by the first phase of run_diagrams
};

using Outcome = std::expected<Value, std::string>;
using TargetOutcome = std::expected<ecs::Entity, std::string>;
using Outputs = std::vector<int>;  // output indices of the node, in the order to follow
using ActionOutcome = std::expected<Outputs, std::string>;

Outcome eval_input(Frame& f, std::size_t inst, std::uint32_t node, int input, int depth);
Outcome eval_named(Frame& f, std::size_t inst, std::uint32_t node, std::string_view pin, int depth);
TargetOutcome target_of(Frame& f, std::size_t inst, std::uint32_t node, int depth);
ActionOutcome act(Frame& f, std::size_t inst, std::uint32_t node);
void run_flow(Frame& f, std::size_t inst, std::uint32_t node, int output);
void report_node_error(Frame& f, std::size_t inst, std::uint32_t node_id, std::string_view message);

// Numeric readings of values; other kinds read as zero.
double as_f64(const Value& v);
float as_f32(const Value& v);
Vec3 as_vec(const Value& v);
bool as_flag(const Value& v);

ecs::Entity unpack_entity(std::uint64_t id);
std::uint64_t pack_entity(ecs::Entity e);
Vec3 world_position(const ecs::World& world, ecs::Entity e);

}  // namespace zub::diagram
