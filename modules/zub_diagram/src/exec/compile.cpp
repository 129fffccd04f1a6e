/*
 * Turns a graph into tables of indices for nodes, links and pin slots, and reads and writes the
 * records that each instance keeps under those indices. compile_graph groups the links by node,
 * then reads the pins and numbers their slots, then wires inputs and flow outputs, and last lists
 * the event nodes. Wiring can still add slots, so slot_count is final only when compile_graph
 * returns. prepare_instance sizes an instance's records from that count and has to run before
 * record_pin or the accessors index into them. The accessors lead from an id back to a record
 * through index_of, find_slot and find_link.
 */
#include <cmath>
#include <limits>

#include "exec/compiled.hpp"

namespace zub::diagram {

namespace {

// The place of the first pin with that id among a node's inputs and then outputs.
int own_pin(const CompiledNode& n, std::string_view pin) {
  // Inputs are tried first, so an id used on both sides leads to the input. With 2 inputs, output
  // 1 has place 3.
  int k = input_index(n, pin);
  if (k >= 0) return k;
  k = output_index(n, pin);
  return k < 0 ? -1 : int(n.pins.inputs.size()) + k;
}

// Gives the slot of a pin address and numbers a new one if the address has none yet. A pin that
// the first node of the id really has lies in that node's run; any other address goes to
// extra_slots, where asking again returns the same number.
std::uint32_t slot_of(CompiledGraph& c, std::uint32_t node, std::string_view pin) {
  auto first = c.index_of.find(node);
  if (first != c.index_of.end())
    if (int k = own_pin(c.nodes[first->second], pin); k >= 0) return c.slot_base[first->second] + std::uint32_t(k);
  auto [it, fresh] = c.extra_slots.try_emplace(PinRef{node, std::string(pin)}, c.slot_count);
  if (fresh) ++c.slot_count;
  return it->second;
}

// Link indices grouped by the node index of one end (the first node of that end's id),
// in stored order within each group; links whose end names no node are left out.
void group_links(const CompiledGraph& c, const Graph& g, bool by_from, std::vector<std::uint32_t>& start,
                 std::vector<std::uint32_t>& links) {
  std::vector<int> owner(g.links.size(), -1);
  // A counting sort: sizes are counted one place to the right, so the running sum turns them into
  // start offsets. For 3 nodes and links owned by nodes 2, 0, 2, start goes from 0,1,0,2 to
  // 0,1,1,3 and links becomes 1,0,2. The extra last entry lets the last node's range be read like
  // the others.
  start.assign(c.nodes.size() + 1, 0);
  for (std::size_t l = 0; l < g.links.size(); ++l) {
    auto it = c.index_of.find(by_from ? g.links[l].from.node : g.links[l].to.node);
    if (it == c.index_of.end()) continue;
    owner[l] = int(it->second);
    ++start[it->second + 1];
  }
  for (std::size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
  links.assign(start.back(), 0);
  // A copy of the offsets serves as write positions, since start itself has to stay intact for the
  // readers.
  std::vector<std::uint32_t> next(start.begin(), start.end() - 1);
  for (std::size_t l = 0; l < g.links.size(); ++l)
    if (owner[l] >= 0) links[next[owner[l]]++] = std::uint32_t(l);
}

}  // namespace

int input_index(const CompiledNode& n, std::string_view id) {
  for (std::size_t i = 0; i < n.pins.inputs.size(); ++i)
    if (n.pins.inputs[i].id == id) return static_cast<int>(i);
  return -1;
}

int output_index(const CompiledNode& n, std::string_view id) {
  for (std::size_t i = 0; i < n.pins.outputs.size(); ++i)
    if (n.pins.outputs[i].id == id) return static_cast<int>(i);
  return -1;
}

// The result keeps pointers to the nodes of g, so g must outlive it and its node list must not be
// reallocated.
CompiledGraph compile_graph(const Graph& g, const gamedata::GameData& data) {
  CompiledGraph c;
  c.nodes.resize(g.nodes.size());
  c.slot_base.assign(g.nodes.size(), 0);
  c.index_of.reserve(g.nodes.size());
  // try_emplace does not overwrite, so a repeated id keeps pointing to its first node; the same
  // holds for a variable name declared twice.
  for (std::size_t i = 0; i < g.nodes.size(); ++i) c.index_of.try_emplace(g.nodes[i].id, std::uint32_t(i));
  for (const Variable& v : g.variables) c.variable_scope.try_emplace(v.name, v.scope);
  auto index = [&](std::uint32_t id) {
    auto it = c.index_of.find(id);
    return it == c.index_of.end() ? -1 : int(it->second);
  };
  // Links grouped by the node at each end, so that wiring the nodes is linear in the
  // size of the graph. Every node of an id reads the group of the first one.
  std::vector<std::uint32_t> into_start, into;
  group_links(c, g, false, into_start, into);
  group_links(c, g, true, c.leaving_start, c.leaving);

  // The pins of each node first: the first node of an id numbers the slots of its own
  // pins in one run, so wiring can find the slot of any pin it names.
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const Node& n = g.nodes[i];
    CompiledNode& cn = c.nodes[i];
    cn.node = &n;
    cn.kind = kind_id(n.kind);
    cn.pins = node_pins(n.kind, data, g);
    cn.value_node = is_value_node(n.kind, data);
    cn.title = node_title(n.kind, data);
    cn.target_input = input_index(cn, "target");
    // A later node with a repeated id gets no run of its own. Its slot_base stays 0 and is not
    // read, because slot look-ups go through index_of to the first node.
    if (c.index_of.at(n.id) != i) continue;
    c.slot_base[i] = c.slot_count;
    c.slot_count += std::uint32_t(cn.pins.inputs.size() + cn.pins.outputs.size());
  }

  // This needs a second pass: a wire may start at a node further down the list, whose slots must
  // already be numbered.
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const Node& n = g.nodes[i];
    CompiledNode& cn = c.nodes[i];
    cn.inputs.reserve(cn.pins.inputs.size());
    cn.in_slots.reserve(cn.pins.inputs.size());
    cn.out_slots.reserve(cn.pins.outputs.size());
    for (const PinDef& p : cn.pins.inputs) {
      cn.in_slots.push_back(slot_of(c, n.id, p.id));
      InputSource src;
      // Flow pins carry no value, so both defaults stay empty for them.
      if (!p.kind.exec) {
        src.type_default = gamedata::default_value(p.kind.type);
        auto stored = n.inputs.find(p.id);
        // A stored value counts only if its type is still the pin's type; otherwise the pin's own
        // default is used, and failing that the type's default.
        if (stored != n.inputs.end() && gamedata::value_type_of(stored->second) == p.kind.type)
          src.fallback = stored->second;
        else
          src.fallback = p.default_value ? *p.default_value : src.type_default;
      }
      const std::uint32_t first = c.index_of.at(n.id);
      for (std::uint32_t k = into_start[first]; k < into_start[first + 1]; ++k) {
        const Link& link = g.links[into[k]];
        if (link.to.pin != p.id) continue;
        // Only the first link into a pin is kept. If its start node does not exist, source becomes
        // -1 but link is set, so eval_input reports an error instead of using the fallback.
        src.link = int(into[k]);
        src.source = index(link.from.node);
        src.source_pin = link.from.pin;
        src.source_slot = slot_of(c, link.from.node, link.from.pin);
        break;
      }
      cn.inputs.push_back(std::move(src));
    }
    cn.exec_out.resize(cn.pins.outputs.size());
    for (std::size_t o = 0; o < cn.pins.outputs.size(); ++o) {
      const std::string& pin = cn.pins.outputs[o].id;
      cn.out_slots.push_back(slot_of(c, n.id, pin));
      if (!cn.pins.outputs[o].kind.exec) continue;
      // A flow follows every wire from the pin address, whichever node of that id fired.
      const std::uint32_t first = c.index_of.at(n.id);
      for (std::uint32_t k = c.leaving_start[first]; k < c.leaving_start[first + 1]; ++k)
        if (g.links[c.leaving[k]].from.pin == pin) cn.exec_out[o].push_back(ExecEdge{c.leaving[k], index(g.links[c.leaving[k]].to.node)});
    }
  }
  // Sources known only now: whether each wired input comes from a value node.
  for (CompiledNode& cn : c.nodes)
    for (InputSource& src : cn.inputs)
      if (src.source >= 0) src.source_is_value = c.nodes[src.source].value_node;

  // Sorting indices leaves c.nodes parallel to g.nodes. The sort is stable, so nodes with the same
  // id stay in stored order: ids 5, 2, 5 give the order 1, 0, 2.
  std::vector<std::uint32_t> order(g.nodes.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = std::uint32_t(i);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return g.nodes[a].id < g.nodes[b].id; });
  for (std::uint32_t i : order) {
    switch (c.nodes[i].kind) {
      case KindId::OnStart: c.on_start.push_back(i); break;
      case KindId::OnCustomEvent: c.on_custom.push_back(i); break;
      case KindId::OnTriggerEnter: c.on_trigger_enter.push_back(i); break;
      case KindId::OnTriggerExit: c.on_trigger_exit.push_back(i); break;
      case KindId::OnInteract: c.on_interact.push_back(i); break;
      case KindId::OnTimer: c.on_timer.push_back(i); break;
      default: break;
    }
  }
  return c;
}

// Looks in the same two places as slot_of, in the same order, but never adds a slot; an address
// that compiling did not meet gives nullopt.
std::optional<std::uint32_t> CompiledGraph::find_slot(const PinRef& pin) const {
  auto first = index_of.find(pin.node);
  if (first != index_of.end())
    if (int k = own_pin(nodes[first->second], pin.pin); k >= 0) return slot_base[first->second] + std::uint32_t(k);
  auto it = extra_slots.find(pin);
  return it == extra_slots.end() ? std::nullopt : std::optional(it->second);
}

// Compares whole links, but only those leaving the first node of the start id. The result is an
// index into g.links, so g has to be the graph that was compiled.
std::optional<std::uint32_t> CompiledGraph::find_link(const Graph& g, const Link& link) const {
  auto first = index_of.find(link.from.node);
  if (first == index_of.end()) return std::nullopt;
  for (std::uint32_t k = leaving_start[first->second]; k < leaving_start[first->second + 1]; ++k)
    if (g.links[leaving[k]] == link) return leaving[k];
  return std::nullopt;
}

void prepare_instance(DiagramInstance& inst) {
  // NaN marks a time that has not been set. It is not equal even to itself, so readers must test
  // it with isnan.
  const double never = std::numeric_limits<double>::quiet_NaN();
  const CompiledGraph& c = *inst.compiled;
  inst.node_times.assign(c.nodes.size(), never);
  inst.pin_times.assign(inst.diagram->links.size(), never);
  inst.pin_values.assign(c.slot_count, PinRecord{});
  // Pin records hold positions in this list, so the two are reset together.
  inst.pin_overflow.clear();
  inst.event_values.assign(c.slot_count, std::nullopt);
  inst.timer_due.assign(c.nodes.size(), never);
}

// --- accessors by id

std::optional<double> node_time(const DiagramInstance& inst, std::uint32_t node) {
  // An instance that is not compiled, an unknown id and a node without a time all give nullopt.
  if (!inst.compiled) return std::nullopt;
  auto it = inst.compiled->index_of.find(node);
  if (it == inst.compiled->index_of.end() || std::isnan(inst.node_times[it->second])) return std::nullopt;
  return inst.node_times[it->second];
}

std::optional<double> pin_time(const DiagramInstance& inst, const Link& link) {
  if (!inst.compiled) return std::nullopt;
  auto l = inst.compiled->find_link(*inst.diagram, link);
  if (!l || std::isnan(inst.pin_times[*l])) return std::nullopt;
  return inst.pin_times[*l];
}

std::optional<Value> pin_value(const DiagramInstance& inst, const PinRef& pin) {
  if (!inst.compiled) return std::nullopt;
  auto slot = inst.compiled->find_slot(pin);
  if (!slot) return std::nullopt;
  // The record's kind tells which union member is valid, so this switch and the one in record_pin
  // must treat the same kinds alike. A negative kind means nothing was recorded.
  const PinRecord& r = inst.pin_values[*slot];
  if (r.kind < 0) return std::nullopt;
  switch (static_cast<ValueKind>(r.kind)) {
    case ValueKind::Bool: return Value{r.u.b};
    case ValueKind::Int: return Value{r.u.i};
    case ValueKind::Float: return Value{r.u.d};
    case ValueKind::Color: return Value{r.u.v4};
    case ValueKind::Vector2: return Value{r.u.v2};
    case ValueKind::Vector3: return Value{r.u.v3};
    case ValueKind::Entity:
      return Value{EntityRef{r.has_entity ? std::optional<std::uint64_t>(r.u.entity) : std::nullopt}};
    default: return inst.pin_overflow[r.overflow];
  }
}

void record_pin(DiagramInstance& inst, std::uint32_t slot, const Value& v) {
  PinRecord& r = inst.pin_values[slot];
  r.kind = static_cast<std::int8_t>(v.kind());
  switch (v.kind()) {
    case ValueKind::Bool: r.u.b = std::get<bool>(v.data); return;
    case ValueKind::Int: r.u.i = std::get<std::int64_t>(v.data); return;
    case ValueKind::Float: r.u.d = std::get<double>(v.data); return;
    case ValueKind::Color: r.u.v4 = std::get<Vec4>(v.data); return;
    case ValueKind::Vector2: r.u.v2 = std::get<Vec2>(v.data); return;
    case ValueKind::Vector3: r.u.v3 = std::get<Vec3>(v.data); return;
    case ValueKind::Entity: {
      const auto& e = std::get<EntityRef>(v.data);
      r.has_entity = e.id.has_value();
      // The 0 is only a filler; has_entity tells an empty reference from a real id.
      r.u.entity = e.id.value_or(0);
      return;
    }
    default:
      // Kinds without a union member, such as text, are kept in pin_overflow. A slot takes a place
      // there once and reuses it, even after holding a number in between, so the list has at most
      // one entry per slot.
      if (r.overflow == PinRecord::no_overflow) {
        r.overflow = static_cast<std::uint32_t>(inst.pin_overflow.size());
        inst.pin_overflow.push_back(v);
      } else {
        inst.pin_overflow[r.overflow] = v;
      }
  }
}

// The pointer leads into the instance's own storage and is valid only until that event value is
// replaced or the records are prepared again.
const Value* event_value(const DiagramInstance& inst, const PinRef& pin) {
  if (!inst.compiled) return nullptr;
  auto slot = inst.compiled->find_slot(pin);
  if (!slot || !inst.event_values[*slot]) return nullptr;
  return &*inst.event_values[*slot];
}

// Searches in list order and returns the first match. The pointer leads into rt.instances, so it
// should not be kept across changes to that list.
const DiagramInstance* find_instance(const DiagramRuntime& rt, ecs::Entity owner) {
  for (const DiagramInstance& i : rt.instances)
    if (i.owner == owner) return &i;
  return nullptr;
}

}  // namespace zub::diagram
