#include "zub/editor/diagram_layout.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <map>
#include <tuple>

namespace zub::editor {

namespace {

// A 64-bit digest fed word by word: each word is folded in by a full 64 x 64 bit
// multiply whose halves are xored (as wyhash mixes), one multiply a word, since the
// whole graph goes through it every frame.
struct Digest {
  std::uint64_t h = 0x243F6A8885A308D3ull;

  void word(std::uint64_t v) {
    const unsigned __int128 m = static_cast<unsigned __int128>(h ^ v ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
    h = static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  }

  void add(bool b) { word(b ? 1 : 0); }
  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  void add(T v) {
    word(static_cast<std::uint64_t>(v));
  }
  void add(float f) { word(std::bit_cast<std::uint32_t>(f)); }
  void add(double d) { word(std::bit_cast<std::uint64_t>(d)); }
  void add(std::string_view s) {
    word(s.size());
    if (s.size() > 16) return word(std::hash<std::string_view>{}(s));
    // Short texts (pin and variable names) go in as their bytes.
    std::uint64_t part[2] = {0, 0};
    if (!s.empty()) std::memcpy(part, s.data(), s.size());
    word(part[0]);
    if (s.size() > 8) word(part[1]);
  }
  void add(const std::string& s) { add(std::string_view(s)); }
  void add(Vec2 v) { add(v.x), add(v.y); }
  void add(Vec3 v) { add(v.x), add(v.y), add(v.z); }
  void add(Vec4 v) { add(v.x), add(v.y), add(v.z), add(v.w); }

  template <class T>
  void add(const std::optional<T>& o) {
    add(o.has_value());
    if (o) add(*o);
  }
  template <class T>
  void add(const std::vector<T>& list) {
    word(list.size());
    for (const T& item : list) add(item);
  }
  template <class K, class V>
  void add(const std::map<K, V>& map) {
    word(map.size());
    for (const auto& [k, v] : map) add(k), add(v);
  }
  template <class... T>
  void add(const std::variant<T...>& v) {
    word(v.index());
    std::visit([&](const auto& alternative) { add(alternative); }, v);
  }

  void add(const gamedata::ValueType& t) { add(t.kind), add(t.dataset); }
  void add(const gamedata::TransformValue& t) { add(t.position), add(t.rotation), add(t.scale); }
  void add(const gamedata::EntityRef& e) { add(e.id); }
  void add(const gamedata::RowRef& r) { add(r.dataset), add(r.row); }
  void add(const gamedata::Value& v) { add(v.data); }

  // A node kind by its field table, the one its file form is written from.
  void add(const diagram::NodeKind& kind) {
    word(kind.index());
    std::visit(
        [&](const auto& k) {
          using K = std::decay_t<decltype(k)>;
          std::apply([&](const auto&... field) { (add(k.*(field.member)), ...); }, diagram::KindFields<K>::fields);
        },
        kind);
  }
  void add(const diagram::SelfObject&) {}
  void add(const diagram::Picked& p) { add(p.path); }
  void add(const diagram::PinRef& p) { add(p.node), add(p.pin); }
  void add(const diagram::Link& l) { add(l.from), add(l.to); }
  void add(const diagram::Variable& v) { add(v.name), add(v.scope), add(v.default_); }
  // Everything of a node but where it stands.
  void add(const diagram::Node& n) { add(n.id), add(n.kind), add(n.inputs), add(n.target); }

  void add(const gamedata::Field& f) { add(f.id), add(f.name), add(f.value_type); }
  void add(const gamedata::Row& r) { add(r.id), add(r.name), add(r.values); }
  void add(const gamedata::Dataset& d) { add(d.id), add(d.name), add(d.fields), add(d.rows); }
  void add(const gamedata::Constant& c) { add(c.id), add(c.name), add(c.value); }
};

// A field added to one of these must join the digest above; the sizes (those of
// libstdc++ on x86-64) say when one was.
#if defined(__GLIBCXX__) && defined(__x86_64__)
static_assert(sizeof(diagram::Node) == 192 && sizeof(diagram::Graph) == 88 && sizeof(diagram::Link) == 80 &&
              sizeof(diagram::Variable) == 120 && sizeof(gamedata::Value) == 80 &&
              sizeof(gamedata::GameData) == 64 && sizeof(gamedata::Dataset) == 112 &&
              sizeof(gamedata::Row) == 112 && sizeof(gamedata::Field) == 104 && sizeof(gamedata::Constant) == 144);
#endif

}  // namespace

std::uint64_t diagram_layout_key(const diagram::Graph& graph, const diagram::GameData& data) {
  // Nodes and links in two digests side by side: two chains of multiplies in flight.
  Digest nodes, links;
  nodes.word(graph.nodes.size());
  links.word(graph.links.size());
  for (std::size_t i = 0; i < std::max(graph.nodes.size(), graph.links.size()); ++i) {
    if (i < graph.nodes.size()) nodes.add(graph.nodes[i]);
    if (i < graph.links.size()) links.add(graph.links[i]);
  }
  Digest d;
  d.word(nodes.h), d.word(links.h);
  d.add(graph.version), d.add(graph.variables), d.add(graph.next_id);
  d.add(data.version), d.add(data.datasets), d.add(data.constants), d.add(data.next_id);
  return d.h;
}

std::vector<std::string> DiagramProblems::texts(diagram::IssueSeverity severity) const {
  std::vector<std::string> out;
  const bool error = severity == diagram::IssueSeverity::Error;
  for (const Problem& p : list)
    if (bool(p.error) == error) out.push_back(message(p));
  return out;
}

DiagramProblems diagram_problems(const std::vector<diagram::DiagramIssue>& issues) {
  DiagramProblems out;
  out.list.reserve(issues.size());
  std::unordered_map<std::string_view, std::uint32_t> known;
  for (const diagram::DiagramIssue& issue : issues) {
    auto [it, fresh] = known.try_emplace(issue.message, static_cast<std::uint32_t>(out.messages.size()));
    if (fresh) out.messages.push_back(issue.message);
    DiagramProblems::Problem p;
    p.node = issue.node.value_or(0);
    p.message = it->second;
    p.has_node = issue.node.has_value();
    p.error = issue.severity == diagram::IssueSeverity::Error;
    out.list.push_back(p);
    ++(p.error ? out.errors : out.warnings);
  }
  out.messages.shrink_to_fit();
  return out;
}

std::uint32_t DiagramLayout::slot(const diagram::Graph& graph, std::uint32_t id) const {
  // Ids mostly run on one by one, so the id's distance from the first id is tried first.
  auto find = [&](const auto& list, auto id_of) -> std::uint32_t {
    if (list.empty()) return none;
    const std::uint32_t base = id_of(list.front());
    if (id >= base && id - base < list.size() && id_of(list[id - base]) == id) return id - base;
    auto it = std::lower_bound(list.begin(), list.end(), id, [&](const auto& e, std::uint32_t v) { return id_of(e) < v; });
    return it != list.end() && id_of(*it) == id ? static_cast<std::uint32_t>(it - list.begin()) : none;
  };
  if (ids_in_order) return find(graph.nodes, [](const diagram::Node& n) { return n.id; });
  return find(ids, [](const IdNodes& e) { return e.id; });
}

std::vector<PinRow> slot_pin_rows(const DiagramLayout& layout, std::uint32_t slot, const diagram::Graph& graph,
                                  const diagram::GameData& data) {
  return node_pin_rows(diagram::node_pins(graph.nodes[layout.last(slot)].kind, data, graph));
}

const DiagramLayout& update_diagram_layout(DiagramLayout& layout, const diagram::Graph& graph,
                                           const diagram::GameData& data) {
  const std::uint64_t key = diagram_layout_key(graph, data);
  if (layout.built && layout.key == key) return layout;
  layout = DiagramLayout{};
  layout.key = key;
  layout.built = true;
  layout.problems = diagram_problems(diagram::validate_graph(graph, data));
  const std::vector<diagram::Node>& nodes = graph.nodes;
  const std::size_t n = nodes.size();

  for (std::size_t i = 1; i < n && layout.ids_in_order; ++i) layout.ids_in_order = nodes[i - 1].id < nodes[i].id;
  if (!layout.ids_in_order) {
    // Ids ascending; the nodes of one id stay in node order, so the first and last are its ends.
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nodes[a].id < nodes[b].id; });
    layout.slot_of_node.resize(n);
    for (std::uint32_t i : order) {
      if (layout.ids.empty() || layout.ids.back().id != nodes[i].id) layout.ids.push_back({nodes[i].id, i, i});
      layout.ids.back().last = i;
      layout.slot_of_node[i] = static_cast<std::uint32_t>(layout.ids.size() - 1);
    }
    layout.ids.shrink_to_fit();
  }
  const std::size_t slots = layout.slot_count(graph);

  // The wire ends by slot, so each id's rows are laid out once and let go at once.
  struct End {
    std::uint32_t link;
    PinSide side;
  };
  const std::vector<diagram::Link>& links = graph.links;
  layout.wire_rows.resize(links.size());
  layout.wire_kind.resize(links.size());
  std::vector<std::uint32_t> end_slot(2 * links.size());
  std::vector<std::uint32_t> ends_begin(slots + 1, 0);
  for (std::size_t i = 0; i < links.size(); ++i) {
    end_slot[2 * i] = layout.slot(graph, links[i].from.node);
    end_slot[2 * i + 1] = layout.slot(graph, links[i].to.node);
    for (std::size_t e = 2 * i; e < 2 * i + 2; ++e)
      if (end_slot[e] != DiagramLayout::none) ++ends_begin[end_slot[e] + 1];
  }
  for (std::size_t s = 0; s < slots; ++s) ends_begin[s + 1] += ends_begin[s];
  std::vector<End> ends(ends_begin[slots]);
  {
    std::vector<std::uint32_t> fill(ends_begin.begin(), ends_begin.end() - 1);
    for (std::size_t e = 0; e < end_slot.size(); ++e)
      if (end_slot[e] != DiagramLayout::none)
        ends[fill[end_slot[e]]++] = {static_cast<std::uint32_t>(e / 2), e % 2 ? PinSide::Input : PinSide::Output};
  }
  end_slot = {};

  std::vector<std::uint32_t> slot_rows(slots);
  // Rows follow from the kind alone, and neighbours often share one: laid out once for a run.
  const diagram::NodeKind* rows_kind = nullptr;
  std::vector<PinRow> rows;
  for (std::uint32_t s = 0; s < slots; ++s) {
    const diagram::NodeKind& kind = nodes[layout.last(s)].kind;
    if (!rows_kind || !(*rows_kind == kind)) rows = slot_pin_rows(layout, s, graph, data);
    rows_kind = &kind;
    slot_rows[s] = static_cast<std::uint32_t>(rows.size());
    for (std::uint32_t e = ends_begin[s]; e < ends_begin[s + 1]; ++e) {
      const diagram::Link& link = links[ends[e].link];
      const bool output = ends[e].side == PinSide::Output;
      std::optional<std::size_t> row = pin_row(rows, output ? link.from.pin : link.to.pin, ends[e].side);
      if (!row) continue;
      DiagramLayout::WireRows& w = layout.wire_rows[ends[e].link];
      (output ? w.from : w.to) = static_cast<std::uint32_t>(*row);
      if (output) {
        const diagram::PinKind& kind = rows[*row].output->kind;
        layout.wire_kind[ends[e].link] =
            kind.exec ? DiagramLayout::wire_exec : static_cast<std::uint8_t>(kind.type.kind);
      }
    }
  }
  layout.node_rows.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t rows = slot_rows[layout.slot_of(i)];
    layout.node_rows[i] = static_cast<std::uint16_t>(std::min<std::uint32_t>(rows, 0xFFFF));
    if (rows >= 0xFFFF) layout.many_rows.emplace(static_cast<std::uint32_t>(i), rows);
  }
  return layout;
}

}  // namespace zub::editor
