#include <cmath>
#include <limits>

#include "exec/compiled.hpp"

namespace zub::diagram {

namespace {

std::uint32_t slot_of(CompiledGraph& c, const PinRef& p) {
  auto [it, fresh] = c.slots.try_emplace(p, c.slot_count);
  if (fresh) ++c.slot_count;
  return it->second;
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

CompiledGraph compile_graph(const Graph& g, const gamedata::GameData& data) {
  CompiledGraph c;
  c.nodes.resize(g.nodes.size());
  for (std::size_t i = 0; i < g.nodes.size(); ++i) c.index_of.try_emplace(g.nodes[i].id, std::uint32_t(i));
  for (std::size_t i = 0; i < g.links.size(); ++i) c.link_index.try_emplace(g.links[i], std::uint32_t(i));
  for (const Variable& v : g.variables) c.variable_scope.try_emplace(v.name, v.scope);
  auto index = [&](std::uint32_t id) {
    auto it = c.index_of.find(id);
    return it == c.index_of.end() ? -1 : int(it->second);
  };

  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const Node& n = g.nodes[i];
    CompiledNode& cn = c.nodes[i];
    cn.node = &n;
    cn.kind = kind_id(n.kind);
    cn.pins = node_pins(n.kind, data, g);
    cn.value_node = is_value_node(n.kind, data);
    cn.title = node_title(n.kind, data);
    cn.target_input = input_index(cn, "target");
    for (const PinDef& p : cn.pins.inputs) {
      cn.in_slots.push_back(slot_of(c, PinRef{n.id, p.id}));
      InputSource src;
      if (!p.kind.exec) {
        src.type_default = gamedata::default_value(p.kind.type);
        auto stored = n.inputs.find(p.id);
        if (stored != n.inputs.end() && gamedata::value_type_of(stored->second) == p.kind.type)
          src.fallback = stored->second;
        else
          src.fallback = p.default_value ? *p.default_value : src.type_default;
      }
      for (std::size_t l = 0; l < g.links.size(); ++l) {
        const Link& link = g.links[l];
        if (link.to.node != n.id || link.to.pin != p.id) continue;
        src.link = int(l);
        src.source = index(link.from.node);
        src.source_pin = link.from.pin;
        src.source_slot = slot_of(c, link.from);
        break;
      }
      cn.inputs.push_back(std::move(src));
    }
    cn.exec_out.resize(cn.pins.outputs.size());
    for (std::size_t o = 0; o < cn.pins.outputs.size(); ++o) {
      cn.out_slots.push_back(slot_of(c, PinRef{n.id, cn.pins.outputs[o].id}));
      if (!cn.pins.outputs[o].kind.exec) continue;
      // Only the first node of an id owns the wires that leave that id.
      if (c.index_of.at(n.id) != i) continue;
      for (std::size_t l = 0; l < g.links.size(); ++l) {
        const Link& link = g.links[l];
        if (link.from.node == n.id && link.from.pin == cn.pins.outputs[o].id)
          cn.exec_out[o].push_back(ExecEdge{std::uint32_t(l), index(link.to.node)});
      }
    }
  }
  // Sources known only now: whether each wired input comes from a value node.
  for (CompiledNode& cn : c.nodes)
    for (InputSource& src : cn.inputs)
      if (src.source >= 0) src.source_is_value = c.nodes[src.source].value_node;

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

void prepare_instance(DiagramInstance& inst) {
  const double never = std::numeric_limits<double>::quiet_NaN();
  const CompiledGraph& c = *inst.compiled;
  inst.node_times.assign(c.nodes.size(), never);
  inst.pin_times.assign(inst.diagram->links.size(), never);
  inst.pin_values.assign(c.slot_count, PinRecord{});
  inst.pin_overflow.clear();
  inst.event_values.assign(c.slot_count, std::nullopt);
  inst.timer_due.assign(c.nodes.size(), never);
}

// --- accessors by id

std::optional<double> node_time(const DiagramInstance& inst, std::uint32_t node) {
  if (!inst.compiled) return std::nullopt;
  auto it = inst.compiled->index_of.find(node);
  if (it == inst.compiled->index_of.end() || std::isnan(inst.node_times[it->second])) return std::nullopt;
  return inst.node_times[it->second];
}

std::optional<double> pin_time(const DiagramInstance& inst, const Link& link) {
  if (!inst.compiled) return std::nullopt;
  auto it = inst.compiled->link_index.find(link);
  if (it == inst.compiled->link_index.end() || std::isnan(inst.pin_times[it->second])) return std::nullopt;
  return inst.pin_times[it->second];
}

std::optional<Value> pin_value(const DiagramInstance& inst, const PinRef& pin) {
  if (!inst.compiled) return std::nullopt;
  auto it = inst.compiled->slots.find(pin);
  if (it == inst.compiled->slots.end()) return std::nullopt;
  const PinRecord& r = inst.pin_values[it->second];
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
      r.u.entity = e.id.value_or(0);
      return;
    }
    default:
      if (r.overflow == PinRecord::no_overflow) {
        r.overflow = static_cast<std::uint32_t>(inst.pin_overflow.size());
        inst.pin_overflow.push_back(v);
      } else {
        inst.pin_overflow[r.overflow] = v;
      }
  }
}

const Value* event_value(const DiagramInstance& inst, const PinRef& pin) {
  if (!inst.compiled) return nullptr;
  auto it = inst.compiled->slots.find(pin);
  if (it == inst.compiled->slots.end() || !inst.event_values[it->second]) return nullptr;
  return &*inst.event_values[it->second];
}

const DiagramInstance* find_instance(const DiagramRuntime& rt, ecs::Entity owner) {
  for (const DiagramInstance& i : rt.instances)
    if (i.owner == owner) return &i;
  return nullptr;
}

}  // namespace zub::diagram
