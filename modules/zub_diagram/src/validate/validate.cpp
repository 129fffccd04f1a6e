/*
 * Checks a graph against the game data and gathers the problems in one list instead of stopping at
 * the first. validate_graph first builds look-up tables by node id, then makes its passes over
 * node settings, typed-in values, wires, loops among value nodes, untriggered nodes and repeated
 * ids. The tables, with their link flags, must be complete before the passes start, because
 * check_kind and the trigger check read them. Problems are errors or warnings, and has_errors
 * looks at errors alone.
 */
#include "zub/diagram/validate.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

#include "text.hpp"
#include "zub/diagram/catalogue.hpp"

namespace zub::diagram {

namespace {

using gamedata::GameData;

std::string_view label(const ValueType& t) { return gamedata::value_type_label(t); }

// What the checks look up by node id, gathered once so that they stay linear in the
// size of the graph: the pin table's entry (the pins of the last node with the id, a
// later node replacing an earlier one), the first node with the id, and whether a link
// ends at the id's "row" and "exec" inputs.
struct IdEntry {
  std::size_t first = 0, last = 0;  // node indices
  bool row_linked = false, exec_linked = false;
};

// The two members belong together: an entry in ids holds indices into pins. find gives null for an
// unknown id, whereas pins_of throws for one, so it is meant for ids taken from the graph's own
// nodes.
struct Tables {
  std::vector<NodePins> pins;  // by node index; only the last node of each id is filled
  std::unordered_map<std::uint32_t, IdEntry> ids;

  const IdEntry* find(std::uint32_t id) const {
    auto it = ids.find(id);
    return it == ids.end() ? nullptr : &it->second;
  }
  // The pin table entry of an id that a node has.
  const NodePins& pins_of(std::uint32_t id) const { return pins[ids.at(id).last]; }
};

// An empty pin means that the issue concerns the node as a whole.
void error(std::vector<DiagramIssue>& out, std::uint32_t node, std::optional<std::string> pin, std::string message) {
  out.push_back({node, std::move(pin), IssueSeverity::Error, std::move(message)});
}

// Checks the settings stored in the node itself: names that must not be blank, and references to
// constants, variables, datasets and rows that must still exist. A kind without a branch here
// passes unchecked.
void check_kind(const Graph& g, const GameData& data, const Tables& tables, const Node& n,
                std::vector<DiagramIssue>& out) {
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, kind::OnCustomEvent> || std::is_same_v<K, kind::EmitEvent>) {
          if (is_blank(k.event)) error(out, n.id, std::nullopt, "Name the event.");
        } else if constexpr (std::is_same_v<K, kind::RunScript>) {
          if (is_blank(k.function)) error(out, n.id, std::nullopt, "Name the script function to run.");
        } else if constexpr (std::is_same_v<K, kind::Constant>) {
          if (!gamedata::find_constant(data, k.constant)) error(out, n.id, std::nullopt, "This constant was deleted.");
        } else if constexpr (std::is_same_v<K, kind::GetVariable> || std::is_same_v<K, kind::SetVariable>) {
          bool found = std::any_of(g.variables.begin(), g.variables.end(), [&](const Variable& v) { return v.name == k.name; });
          if (!found)
            error(out, n.id, std::nullopt,
                  fmt::format("No variable named \"{}\". Add it in the graph's Variables.", k.name));
        } else if constexpr (std::is_same_v<K, kind::DatasetRow>) {
          const auto* d = gamedata::find_dataset(data, k.dataset);
          if (!d) {
            error(out, n.id, std::nullopt, "This dataset was deleted. Pick another or remove the node.");
            return;
          }
          // A wire into "row" takes the place of the picked row, so an absent or deleted pick is
          // not reported then. The look-up cannot be null, since n is a node of the graph the
          // tables were built from.
          if (tables.find(n.id)->row_linked) return;
          if (!k.row) {
            error(out, n.id, "row", fmt::format("Pick a row of {} or connect a Row input.", d->name));
          } else if (std::none_of(d->rows.begin(), d->rows.end(), [&](const auto& r) { return r.id == *k.row; })) {
            error(out, n.id, "row", fmt::format("The row picked here was deleted from {}.", d->name));
          }
        }
      },
      n.kind);
}

}  // namespace

bool has_errors(const std::vector<DiagramIssue>& issues) {
  return std::any_of(issues.begin(), issues.end(), [](const DiagramIssue& i) { return i.severity == IssueSeverity::Error; });
}

std::vector<DiagramIssue> validate_graph(const Graph& g, const GameData& data) {
  std::vector<DiagramIssue> out;
  Tables tables;
  tables.pins.resize(g.nodes.size());
  tables.ids.reserve(g.nodes.size());
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    // try_emplace leaves an existing entry alone, so first stays at the earliest node while last
    // moves on. With the ids 7, 3, 7 the entry for 7 ends as first 0, last 2; pins[1] and pins[2]
    // are filled below and pins[0] stays empty.
    auto [it, fresh] = tables.ids.try_emplace(g.nodes[i].id, IdEntry{i, i});
    it->second.last = i;
  }
  for (const auto& [id, entry] : tables.ids) {
    const Node& n = g.nodes[entry.last];
    tables.pins[entry.last] = node_pins(n.kind, data, g);
  }
  for (const Link& l : g.links) {
    auto it = tables.ids.find(l.to.node);
    // Wires to unknown nodes are passed over here and reported by the wire pass.
    if (it == tables.ids.end()) continue;
    // The flags look at the receiving end alone. A wire into "exec" from a deleted node still sets
    // exec_linked, so that node gets the wire error but no warning that nothing triggers it.
    if (l.to.pin == "row") it->second.row_linked = true;
    if (l.to.pin == "exec") it->second.exec_linked = true;
  }
  // Gives the first node with the id, used for titles and kinds in messages, whereas pins come
  // from the last one. The two differ just when an id is repeated.
  auto find_first = [&](std::uint32_t id) -> const Node* {
    const IdEntry* e = tables.find(id);
    return e ? &g.nodes[e->first] : nullptr;
  };

  // N: node checks.
  for (const Node& n : g.nodes) {
    check_kind(g, data, tables, n, out);
    const NodePins& p = tables.pins_of(n.id);
    for (const auto& [pin_id, value] : n.inputs) {
      const PinDef* pin = find_pin(p.inputs, pin_id);
      // A stored value whose pin is unknown or carries execution is skipped without an issue.
      if (!pin || pin->kind.exec) continue;
      ValueType t = gamedata::value_type_of(value);
      if (t != pin->kind.type)
        out.push_back({n.id, pin_id, IssueSeverity::Warning,
                       fmt::format("Value is {} but {} expects {}; using a default.", label(t), pin_id,
                                   label(pin->kind.type))});
    }
  }

  // W: wire checks.
  std::set<std::pair<std::uint32_t, std::string>> fed;
  for (const Link& l : g.links) {
    const IdEntry* from = tables.find(l.from.node);
    const IdEntry* to = tables.find(l.to.node);
    if (!from || !to) {
      // The issue needs one node to hang on, and the smaller id is used: a wire from 9 to 4 is
      // reported on 4, whichever end is gone.
      error(out, std::min(l.from.node, l.to.node), std::nullopt, "A wire points to a node that no longer exists.");
      continue;
    }
    const PinDef* out_pin = find_pin(tables.pins[from->last].outputs, l.from.pin);
    if (!out_pin) {
      const Node* source = find_first(l.from.node);
      bool dataset = source && std::holds_alternative<kind::DatasetRow>(source->kind);
      const Node* dest = find_first(l.to.node);
      error(out, l.from.node, l.from.pin,
            fmt::format("{}; {} is no longer fed.",
                        dataset ? "That field was deleted from the dataset" : "This output no longer exists",
                        dest ? node_title(dest->kind, data) : std::string()));
      continue;
    }
    const PinDef* in_pin = find_pin(tables.pins[to->last].inputs, l.to.pin);
    if (!in_pin) {
      error(out, l.to.node, l.to.pin, "This input no longer exists.");
      continue;
    }
    // Execution wires leave here, before the one-wire rule, so several of them may enter the same
    // input.
    if (out_pin->kind.exec && in_pin->kind.exec) continue;
    if (out_pin->kind.exec != in_pin->kind.exec) {
      error(out, l.to.node, l.to.pin, "Execution and value pins can't be connected.");
    } else if (out_pin->kind.type != in_pin->kind.type) {
      error(out, l.to.node, l.to.pin,
            fmt::format("{} gives {} but {} needs {}. Add a conversion node.", out_pin->label,
                        label(out_pin->kind.type), in_pin->label, label(in_pin->kind.type)));
    }
    // emplace fails when this node and pin already took a wire, so three wires into one input give
    // two errors. A wire with a type mismatch counts as well, but one whose node or pin is gone
    // was dropped above and does not.
    if (!in_pin->kind.exec && !fed.emplace(l.to.node, l.to.pin).second)
      error(out, l.to.node, l.to.pin, "An input can only take one wire.");
  }

  // L: loops among value nodes, searched depth first from each id in ascending order
  // with an explicit stack, so long chains cannot exhaust the call stack.
  std::set<std::uint32_t> value_nodes;
  for (const Node& n : g.nodes)
    if (is_value_node(n.kind, data)) value_nodes.insert(n.id);
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> feeds;
  // The edges are stored against the flow, from a node to the nodes that feed it, so the search
  // walks upstream. Wires with an end outside the value nodes cannot be part of such a loop and
  // are left out.
  for (const Link& l : g.links)
    if (value_nodes.count(l.to.node) && value_nodes.count(l.from.node)) feeds[l.to.node].push_back(l.from.node);
  enum class Mark : std::uint8_t { InProgress, Done };
  // An id without a mark has not been visited. InProgress means it is on the current path, Done
  // that everything upstream of it was searched without finding a loop.
  std::unordered_map<std::uint32_t, Mark> marks;
  std::optional<std::uint32_t> loop;
  for (std::uint32_t start : value_nodes) {
    if (loop) break;
    if (marks.count(start)) continue;
    struct Frame {
      std::uint32_t id;
      std::size_t next;
    };
    std::vector<Frame> stack{{start, 0}};
    marks[start] = Mark::InProgress;
    while (!stack.empty() && !loop) {
      // f refers into the stack, and push_back below may move the elements. That is why f.next is
      // advanced before the push and f is not touched after it.
      Frame& f = stack.back();
      auto it = feeds.find(f.id);
      if (it == feeds.end() || f.next >= it->second.size()) {
        marks[f.id] = Mark::Done;
        stack.pop_back();
        continue;
      }
      std::uint32_t next = it->second[f.next++];
      auto m = marks.find(next);
      if (m == marks.end()) {
        marks[next] = Mark::InProgress;
        stack.push_back({next, 0});
      } else if (m->second == Mark::InProgress) {
        // Meeting an id that is still on the path closes a loop. If 1 is fed by 2, 2 by 3 and 3 by
        // 1, the search from 1 stacks 1, 2, 3 and then meets 1 again. A node reached twice by
        // separate branches is already Done the second time and does not count.
        loop = next;
      }
    }
  }
  // The search ends at the first loop, so one run reports at most one; another may show up once
  // that is broken.
  if (loop) error(out, *loop, std::nullopt, "These value nodes feed into each other in a loop; break the cycle.");

  // T: nodes that nothing triggers.
  for (const Node& n : g.nodes) {
    // Nodes without an "exec" input, such as ones that start a flow, have nothing to be triggered
    // by.
    if (!find_pin(tables.pins_of(n.id).inputs, "exec")) continue;
    if (!tables.find(n.id)->exec_linked)
      out.push_back({n.id, "exec", IssueSeverity::Warning, "Nothing triggers this node: connect an event's white wire."});
  }

  // R: ids held by several nodes; every look-up by id finds the first of them.
  for (const RepeatedId& r : repeated_node_ids(g))
    out.push_back({r.id, std::nullopt, IssueSeverity::Warning,
                   fmt::format("{} nodes have the id {}: wires and look-ups reach only the first.", r.nodes, r.id)});
  return out;
}

}  // namespace zub::diagram
