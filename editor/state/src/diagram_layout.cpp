/*
 * Works out which pin rows a diagram's nodes have, which wires end on them and which problems
 * belong to which node, and answers lookups from the stored result. update_diagram_layout rebuilds
 * it when the graph's edit count, a digest of the game data or the list sizes change, and must run
 * before the lookups. A slot stands for one node id, so nodes that share an id share a slot;
 * several lookups read the graph again and need the one the layout was built from. Separately,
 * CellIndex finds boxes near a rectangle through a sorted grid, and Places joins its hits with the
 * items moved since it was laid.
 */
#include "zub/editor/diagram_layout.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

namespace zub::editor {

namespace {

// A 64-bit digest fed word by word: each word is folded in by a full 64 x 64 bit
// multiply whose halves are xored (as wyhash mixes), one multiply a word, since the
// game data goes through it every frame.
struct Digest {
  // Carried from word to word, so the same values in another order give another digest.
  std::uint64_t h = 0x243F6A8885A308D3ull;

  // Folding the high half of the product into the low one lets the upper input bits reach the
  // whole result; the low half alone would lose most of their effect.
  void word(std::uint64_t v) {
    const unsigned __int128 m = static_cast<unsigned __int128>(h ^ v ^ 0xA0761D6478BD642Full) * 0xE7037ED1A0B428DBull;
    h = static_cast<std::uint64_t>(m) ^ static_cast<std::uint64_t>(m >> 64);
  }

  // A string literal passed to add would land here, because the built-in pointer-to-bool
  // conversion outranks the one to string_view. Pass a std::string or string_view instead.
  void add(bool b) { word(b ? 1 : 0); }
  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  void add(T v) {
    word(static_cast<std::uint64_t>(v));
  }
  // Uses the bit pattern, not the value: 0.0 and -0.0 give different digests, and a NaN with
  // unchanged bits gives the same one. At worst that costs a rebuild, while comparing NaN by value
  // would cause one every time.
  void add(float f) { word(std::bit_cast<std::uint32_t>(f)); }
  void add(double d) { word(std::bit_cast<std::uint64_t>(d)); }
  void add(std::string_view s) {
    // The length goes first so that neighbouring texts cannot run together: "ab" then "c" differs
    // from "a" then "bc". It also tells a short text from the same text with zero bytes after it,
    // since the parts below are zero-filled.
    word(s.size());
    // std::hash promises equal results just within one run of the program, so the digest must not
    // be saved to disk or compared across runs.
    if (s.size() > 16) return word(std::hash<std::string_view>{}(s));
    // Short texts (ids and names) go in as their bytes.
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
    // Presence is its own word, so an empty optional differs from one that holds zero.
    add(o.has_value());
    if (o) add(*o);
  }
  template <class T>
  void add(const std::vector<T>& list) {
    // The count marks where a list ends. Without it, moving an item from the end of one list to
    // the start of the next would feed the same words.
    word(list.size());
    for (const T& item : list) add(item);
  }
  template <class K, class V>
  void add(const std::map<K, V>& map) {
    // std::map iterates in key order, so equal maps give equal digests however they were filled.
    // An unordered map could not be fed this way.
    word(map.size());
    for (const auto& [k, v] : map) add(k), add(v);
  }
  template <class... T>
  void add(const std::variant<T...>& v) {
    // The index separates alternatives whose contents feed the same word, such as true and the
    // integer 1.
    word(v.index());
    std::visit([&](const auto& alternative) { add(alternative); }, v);
  }

  void add(const gamedata::ValueType& t) { add(t.kind), add(t.dataset); }
  void add(const gamedata::TransformValue& t) { add(t.position), add(t.rotation), add(t.scale); }
  void add(const gamedata::EntityRef& e) { add(e.id); }
  void add(const gamedata::RowRef& r) { add(r.dataset), add(r.row); }
  void add(const gamedata::Value& v) { add(v.data); }

  void add(const gamedata::Field& f) { add(f.id), add(f.name), add(f.value_type); }
  void add(const gamedata::Row& r) { add(r.id), add(r.name), add(r.values); }
  void add(const gamedata::Dataset& d) { add(d.id), add(d.name), add(d.fields), add(d.rows); }
  void add(const gamedata::Constant& c) { add(c.id), add(c.name), add(c.value); }
};

// A field added to one of these must join the digest above; the sizes (those of
// libstdc++ on x86-64) say when one was.
#if defined(__GLIBCXX__) && defined(__x86_64__)
static_assert(sizeof(gamedata::Value) == 80 && sizeof(gamedata::GameData) == 64 &&
              sizeof(gamedata::Dataset) == 112 && sizeof(gamedata::Row) == 112 && sizeof(gamedata::Field) == 104 &&
              sizeof(gamedata::Constant) == 144);
#endif

// Cell coordinates stay well inside the 29 bits a key gives each; a box reaching
// further is listed everywhere.
constexpr double farthest_cell = 1 << 27;
// Makes negative cells positive before they are packed. Cells run from -2^27 to 2^27, so the
// biased value lies between 2^27 and 3 * 2^27, below the 2^29 limit, and unsigned order agrees
// with signed order.
constexpr std::int64_t key_bias = std::int64_t(1) << 28;

// Cells grow eightfold with each level: level 1 is 8 times CellIndex::cell and level 2 is 64
// times.
float level_cell(int level) { return CellIndex::cell * float(1 << (3 * level)); }

// Level from bit 58 up, row in the next 29 bits, column in the lowest 29. Sorted keys therefore
// run by level, then row, then column, which the skipping in CellIndex::find depends on.
std::uint64_t cell_key(int level, std::int64_t column, std::int64_t row) {
  return std::uint64_t(level) << 58 | static_cast<std::uint64_t>(row + key_bias) << 29 |
         static_cast<std::uint64_t>(column + key_bias);
}

// The cell of a coordinate at a level; false when it lies too far out or is not finite.
bool cell_of(float at, int level, std::int64_t& cell) {
  // Rounds down, so a coordinate just below zero falls in cell -1; truncation would put it in cell
  // 0 with the positive ones. The negated test on the next line also refuses NaN, for which both
  // comparisons are false.
  const double c = std::floor(double(at) / level_cell(level));
  if (!(c >= -farthest_cell && c <= farthest_cell)) return false;
  cell = static_cast<std::int64_t>(c);
  return true;
}

// The cells of a level a query covers, clamped to those there can be; false when none.
bool query_span(float from, float to, int level, std::int64_t& first, std::int64_t& last) {
  double a = std::floor(double(from) / level_cell(level)), b = std::floor(double(to) / level_cell(level));
  // Infinite and NaN bounds widen to the farthest cell on their side, so an open-ended query still
  // gets a finite span. A range that ends before it starts, or lies wholly beyond the limit, ends
  // up with a > b.
  a = std::isnan(a) ? -farthest_cell : std::max(a, -farthest_cell);
  b = std::isnan(b) ? farthest_cell : std::min(b, farthest_cell);
  if (a > b) return false;
  first = static_cast<std::int64_t>(a);
  last = static_cast<std::int64_t>(b);
  return true;
}

}  // namespace

// update_diagram_layout compares this with the stored key on each call. A member of GameData left
// out here could change without the layout being rebuilt.
std::uint64_t game_data_key(const diagram::GameData& data) {
  Digest d;
  d.add(data.version), d.add(data.datasets), d.add(data.constants), d.add(data.next_id);
  return d.h;
}

// Lists each item once, in the cell of its top left corner, and numbers it by its position i. An
// item for which box returns false is left out, so find never reports it.
void CellIndex::lay(std::size_t count, const std::function<bool(std::size_t, CanvasRect&)>& box) {
  *this = CellIndex{};
  std::vector<std::pair<std::uint64_t, std::uint32_t>> listed;
  listed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    CanvasRect b;
    if (!box(i, b)) continue;
    const auto item = static_cast<std::uint32_t>(i);
    // Picks the smallest level whose cell is at least as wide and as tall as the box. A box three
    // cells wide and half a cell tall goes past level 0 to level 1, whose cells are eight times
    // larger. The negated comparison sends a NaN size past the last level and so into everywhere.
    int level = 0;
    while (level < levels && !(b.width() <= level_cell(level) && b.height() <= level_cell(level))) ++level;
    std::int64_t x = 0, y = 0;
    if (level < levels && cell_of(b.min.x, level, x) && cell_of(b.min.y, level, y)) {
      listed.emplace_back(cell_key(level, x, y), item);
      levels_used |= 1u << level;
    } else {
      everywhere.push_back(item);
    }
  }
  // Brings the items of one cell together, in ascending item order. They are then packed into
  // three arrays: (k1,3), (k1,7), (k2,5) become keys {k1,k2}, begin {0,2,3} and items {3,7,5}.
  std::sort(listed.begin(), listed.end());
  items.reserve(listed.size());
  for (const auto& [key, item] : listed) {
    if (keys.empty() || keys.back() != key) {
      keys.push_back(key);
      begin.push_back(static_cast<std::uint32_t>(items.size()));
    }
    items.push_back(item);
  }
  // A closing entry, so that begin[k + 1] is the end of cell k for the last cell too.
  begin.push_back(static_cast<std::uint32_t>(items.size()));
  keys.shrink_to_fit(), begin.shrink_to_fit(), everywhere.shrink_to_fit();
}

// Appends candidates to out without clearing it. The test is by whole cells, so a result may lie
// outside the rectangle, and callers that need an exact hit must check the box themselves.
void CellIndex::find(const CanvasRect& r, std::vector<std::uint32_t>& out) const {
  out.insert(out.end(), everywhere.begin(), everywhere.end());
  constexpr std::uint64_t coordinate = (std::uint64_t(1) << 29) - 1;
  for (int level = 0; level < levels; ++level) {
    if (!(levels_used >> level & 1)) continue;
    // An item is listed where its top left lies, at most a cell before the rectangle.
    const float c = level_cell(level);
    // With a rectangle starting at 2.5 cells, the search starts from 1.5 and so covers cell 1. An
    // item at 1.9 that is one cell wide reaches 2.9 and would be missed without that step back.
    std::int64_t x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!query_span(r.min.x - c, r.max.x, level, x0, x1) || !query_span(r.min.y - c, r.max.y, level, y0, y1)) continue;
    // Row by row over the cells there are, skipping ahead past the columns not asked for.
    const auto end = std::lower_bound(keys.begin(), keys.end(), std::uint64_t(level + 1) << 58);
    auto at = std::lower_bound(keys.begin(), end, cell_key(level, x0, y0));
    while (at != end) {
      // Undoes cell_key: the mask drops the level bits above the row, and taking off the bias
      // restores the sign.
      const std::int64_t row = std::int64_t(*at >> 29 & coordinate) - key_bias;
      const std::int64_t column = std::int64_t(*at & coordinate) - key_bias;
      // Keys of a level ascend by row first, so nothing after this one can be in range.
      if (row > y1) break;
      if (column < x0) {
        // Still before the wanted columns: jump to the first one in the same row. Both jumps aim
        // at a key greater than the current one, so the loop always moves forward.
        at = std::lower_bound(at, end, cell_key(level, x0, row));
      } else if (column > x1) {
        at = std::lower_bound(at, end, cell_key(level, x0, row + 1));
      } else {
        // The position in keys is also the index into begin, whose entries k and k + 1 bound the
        // cell's items.
        const auto k = static_cast<std::size_t>(at - keys.begin());
        out.insert(out.end(), items.begin() + begin[k], items.begin() + begin[k + 1]);
        ++at;
      }
    }
  }
}

// In a run, the node field holds the index of its first issue, not a node id. With runs starting
// at 0, 4 and 9, i = 5 finds the run at 9 and steps back to the one at 4; the field is then
// overwritten with the real node id. The index must be below size().
DiagramProblems::Problem DiagramProblems::at(std::size_t i) const {
  auto run = std::upper_bound(runs.begin(), runs.end(), i, [](std::size_t v, const Problem& r) { return v < r.node; });
  Problem p = *std::prev(run);
  p.node = nodes[i];
  return p;
}

std::vector<std::string> DiagramProblems::texts(diagram::IssueSeverity severity) const {
  std::vector<std::string> out;
  const bool error = severity == diagram::IssueSeverity::Error;
  for (std::size_t r = 0; r < runs.size(); ++r) {
    // A run ends where the next begins, and the last ends with the list. Its message is repeated
    // once per issue, so the result has one text for each problem of that severity.
    const std::size_t end = r + 1 < runs.size() ? runs[r + 1].node : nodes.size();
    if (bool(runs[r].error) == error) out.insert(out.end(), end - runs[r].node, message(runs[r]));
  }
  return out;
}

// Stores each distinct message once and joins consecutive issues with equal message, severity and
// has_node into a run. Three such issues on nodes 4, 5 and 6 make one run starting at 0 and the
// node list {4, 5, 6}.
DiagramProblems diagram_problems(const std::vector<diagram::DiagramIssue>& issues) {
  DiagramProblems out;
  out.nodes.reserve(issues.size());
  // The keys view the messages in issues, which stay put during the loop. Views into out.messages
  // could dangle when that vector grows.
  std::unordered_map<std::string_view, std::uint32_t> known;
  for (const diagram::DiagramIssue& issue : issues) {
    auto [it, fresh] = known.try_emplace(issue.message, static_cast<std::uint32_t>(out.messages.size()));
    if (fresh) out.messages.push_back(issue.message);
    DiagramProblems::Problem p;
    p.node = static_cast<std::uint32_t>(out.nodes.size());
    p.message = it->second;
    p.has_node = issue.node.has_value();
    p.error = issue.severity == diagram::IssueSeverity::Error;
    const DiagramProblems::Problem* last = out.runs.empty() ? nullptr : &out.runs.back();
    if (!last || last->message != p.message || last->has_node != p.has_node || last->error != p.error)
      out.runs.push_back(p);
    // The 0 for an issue without a node is a placeholder; has_node is what tells it from a node
    // whose id is 0.
    out.nodes.push_back(issue.node.value_or(0));
    ++(p.error ? out.errors : out.warnings);
  }
  out.messages.shrink_to_fit();
  out.runs.shrink_to_fit();
  return out;
}

std::uint32_t DiagramLayout::slot(const diagram::Graph& graph, std::uint32_t id) const {
  // Ids mostly run on one by one, so the id's distance from the first id is tried first.
  auto find = [&](const auto& list, auto id_of) -> std::uint32_t {
    if (list.empty()) return none;
    const std::uint32_t base = id_of(list.front());
    // With ids 10, 11, 12 the id 12 is found at offset 2. With 10, 11, 15 the id 15 gives offset
    // 5, past the end, and the binary search finds it at 2. Testing id >= base first keeps the
    // unsigned subtraction from wrapping.
    if (id >= base && id - base < list.size() && id_of(list[id - base]) == id) return id - base;
    auto it = std::lower_bound(list.begin(), list.end(), id, [&](const auto& e, std::uint32_t v) { return id_of(e) < v; });
    return it != list.end() && id_of(*it) == id ? static_cast<std::uint32_t>(it - list.begin()) : none;
  };
  // With ids strictly ascending, the slot is the node's own index and no separate id list is kept.
  if (ids_in_order) return find(graph.nodes, [](const diagram::Node& n) { return n.id; });
  return find(ids, [](const IdNodes& e) { return e.id; });
}

std::vector<PinRow> slot_pin_rows(const DiagramLayout& layout, std::uint32_t slot, const diagram::Graph& graph,
                                  const diagram::GameData& data) {
  // When several nodes share an id, the last one decides the kind, and so the rows, for the whole
  // slot.
  return node_pin_rows(diagram::node_pins(graph.nodes[layout.last(slot)].kind, data, graph));
}

std::uint32_t DiagramLayout::wire_row(std::size_t link, PinSide side) const {
  if (link >= wire_rows.size()) return none;
  const std::uint8_t row = side == PinSide::Input ? wire_rows[link].to : wire_rows[link].from;
  // A byte equal to kept_aside means the row did not fit and is looked up in the side map, whose
  // key is the link number doubled, plus 1 for the input end. No entry there gives none.
  if (row != kept_aside) return row;
  auto far = far_wire_rows.find(std::uint64_t(link) << 1 | (side == PinSide::Input ? 1 : 0));
  return far == far_wire_rows.end() ? none : far->second;
}

bool DiagramLayout::wired_row(std::uint32_t slot, std::size_t row, PinSide side) const {
  const bool input = side == PinSide::Input;
  // The first four rows sit in one byte per slot, inputs in bits 0 to 3 and outputs in bits 4 to
  // 7, so output row 2 is bit 6. Later rows are searched in more_wired, which must be sorted.
  if (row < 4) return slot < wired.size() && (wired[slot] >> (row + (input ? 0 : 4)) & 1);
  const std::uint64_t key = std::uint64_t(slot) << 32 | std::uint64_t(row) << 1 | (input ? 1 : 0);
  return std::binary_search(more_wired.begin(), more_wired.end(), key);
}

// Returns positions in the problem list, in validation order, not node ids. Slots are worked out
// again from the graph during the search, so it must be the one the layout was built from.
std::vector<std::uint32_t> DiagramLayout::problems_of(const diagram::Graph& graph, std::uint32_t s) const {
  auto slot_of_problem = [&](std::uint32_t i) {
    const DiagramProblems::Problem p = problems.at(i);
    return p.has_node ? slot(graph, p.node) : none;
  };
  std::vector<std::uint32_t> out;
  if (problems_in_slot_order) {
    // A lower bound over the problem numbers themselves: when the list is already in slot order no
    // index list is stored that a library search could run over.
    std::uint32_t lo = 0, hi = static_cast<std::uint32_t>(problems.size());
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (slot_of_problem(mid) < s) lo = mid + 1;
      else hi = mid;
    }
    for (std::uint32_t i = lo; i < problems.size() && slot_of_problem(i) == s; ++i) out.push_back(i);
    return out;
  }
  auto first = std::partition_point(problems_by_slot.begin(), problems_by_slot.end(),
                                    [&](std::uint32_t i) { return slot_of_problem(i) < s; });
  for (; first != problems_by_slot.end() && slot_of_problem(*first) == s; ++first) out.push_back(*first);
  return out;
}

// Calls f with node indices in ascending order. For ids 5, 7, 5 the range for 5 is 0 to 2, and the
// id test skips node 1, which merely lies between.
void DiagramLayout::for_nodes_of_id(const diagram::Graph& graph, std::uint32_t id,
                                    const std::function<void(std::size_t)>& f) const {
  const std::uint32_t s = slot(graph, id);
  if (s == none) return;
  // The nodes of an id lie between its first and its last.
  for (std::size_t i = first(s); i <= last(s) && i < graph.nodes.size(); ++i)
    if (graph.nodes[i].id == id) f(i);
}

namespace {
// Starts with all moved items, wherever they now are, because the index still lists them at their
// old place. One found there as well would appear twice, so the sort and unique leave each number
// once, ascending.
std::vector<std::uint32_t> near(const CellIndex& index, const std::vector<std::uint32_t>& moved, const CanvasRect& r) {
  std::vector<std::uint32_t> out = moved;
  index.find(r, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}
}  // namespace

std::vector<std::uint32_t> DiagramLayout::Places::nodes_near(const CanvasRect& r) const {
  return near(nodes, moved, r);
}
// Expects moved_wires to match the moved nodes; diagram_node_moved clears moved_wires_known when
// that list has to be worked out again.
std::vector<std::uint32_t> DiagramLayout::Places::wires_near(const CanvasRect& r) const {
  return near(wires, moved_wires, r);
}

// Lets a drag go on without laying the index again: the node is noted once and near adds it to the
// results. Without a laid index there is nothing to correct.
void diagram_node_moved(DiagramLayout& layout, std::size_t node) {
  DiagramLayout::Places& places = layout.places;
  if (!places.laid) return;
  // Grows to the full node count at the first move, so later moves in the same layout seldom need
  // another resize.
  if (places.is_moved.size() <= node) places.is_moved.resize(std::max(node + 1, layout.node_rows.size()));
  if (places.is_moved[node]) return;
  places.is_moved[node] = true;
  places.moved.push_back(static_cast<std::uint32_t>(node));
  places.moved_wires_known = false;
}

const DiagramLayout& update_diagram_layout(DiagramLayout& layout, const diagram::Graph& graph, DiagramEdits edits,
                                           const diagram::GameData& data) {
  const std::uint64_t data_key = game_data_key(data);
  // The sizes guard against a change that was not counted reaching past the layout.
  if (layout.built && layout.edits.graph == edits.graph && layout.data_key == data_key &&
      layout.node_rows.size() == graph.nodes.size() && layout.wire_rows.size() == graph.links.size()) {
    // When just the places count changed, the grid is dropped and the rows, wires and problems are
    // kept, since they do not depend on positions.
    if (layout.edits.places != edits.places) {
      layout.places = {};
      layout.edits.places = edits.places;
    }
    return layout;
  }
  layout = DiagramLayout{};
  layout.edits = edits;
  layout.data_key = data_key;
  layout.built = true;
  layout.problems = diagram_problems(diagram::validate_graph(graph, data));
  const std::vector<diagram::Node>& nodes = graph.nodes;
  const std::size_t n = nodes.size();

  // Strictly ascending is required, so a repeated id also counts as out of order. The loop stops
  // at the first break.
  for (std::size_t i = 1; i < n && layout.ids_in_order; ++i) layout.ids_in_order = nodes[i - 1].id < nodes[i].id;
  if (!layout.ids_in_order) {
    // Ids ascending; the nodes of one id stay in node order, so the first and last are its ends.
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = static_cast<std::uint32_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nodes[a].id < nodes[b].id; });
    layout.slot_of_node.resize(n);
    for (std::uint32_t i : order) {
      // Ids 5, 7, 5 give the order 0, 2, 1, then the entries {5, 0, 2} and {7, 1, 1}, and
      // slot_of_node {0, 1, 0}.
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
  // Entry 2i is the output end of link i and 2i + 1 its input end. An end whose node is not in the
  // graph gets none and is skipped below.
  std::vector<std::uint32_t> end_slot(2 * links.size());
  std::vector<std::uint32_t> ends_begin(slots + 1, 0);
  for (std::size_t i = 0; i < links.size(); ++i) {
    end_slot[2 * i] = layout.slot(graph, links[i].from.node);
    end_slot[2 * i + 1] = layout.slot(graph, links[i].to.node);
    for (std::size_t e = 2 * i; e < 2 * i + 2; ++e)
      if (end_slot[e] != DiagramLayout::none) ++ends_begin[end_slot[e] + 1];
  }
  // Turns counts into start positions. Slots with 2, 0 and 1 ends give {0, 2, 2, 3}, so the ends
  // of slot s lie from ends_begin[s] up to ends_begin[s + 1].
  for (std::size_t s = 0; s < slots; ++s) ends_begin[s + 1] += ends_begin[s];
  std::vector<End> ends(ends_begin[slots]);
  {
    // A copy whose entries advance as ends are placed; ends_begin itself is needed unchanged in
    // the row loop.
    std::vector<std::uint32_t> fill(ends_begin.begin(), ends_begin.end() - 1);
    for (std::size_t e = 0; e < end_slot.size(); ++e)
      if (end_slot[e] != DiagramLayout::none)
        ends[fill[end_slot[e]]++] = {static_cast<std::uint32_t>(e / 2), e % 2 ? PinSide::Input : PinSide::Output};
  }
  end_slot = {};

  std::vector<std::uint32_t> slot_rows(slots);
  layout.wired.assign(slots, 0);
  // Rows follow from the kind alone, and neighbours often share one: laid out once for a run.
  const diagram::NodeKind* rows_kind = nullptr;
  std::vector<PinRow> rows;
  for (std::uint32_t s = 0; s < slots; ++s) {
    const diagram::NodeKind& kind = nodes[layout.last(s)].kind;
    // The rows are reused while the kind equals that of the slot before. The pointer refers into
    // graph.nodes, which does not change during the build.
    if (!rows_kind || !(*rows_kind == kind)) rows = slot_pin_rows(layout, s, graph, data);
    rows_kind = &kind;
    slot_rows[s] = static_cast<std::uint32_t>(rows.size());
    for (std::uint32_t e = ends_begin[s]; e < ends_begin[s + 1]; ++e) {
      const diagram::Link& link = links[ends[e].link];
      const bool output = ends[e].side == PinSide::Output;
      std::optional<std::size_t> row = pin_row(rows, output ? link.from.pin : link.to.pin, ends[e].side);
      // A wire to a pin the node does not have marks no row as wired, and its entry stays as
      // resize made it.
      if (!row) continue;
      // The bit layout here and the key on the next line must match what wired_row reads.
      if (*row < 4) layout.wired[s] |= std::uint8_t(1u << (*row + (output ? 4 : 0)));
      else layout.more_wired.push_back(std::uint64_t(s) << 32 | std::uint64_t(*row) << 1 | (output ? 0 : 1));
      DiagramLayout::WireRows& w = layout.wire_rows[ends[e].link];
      (output ? w.from : w.to) = static_cast<std::uint8_t>(std::min<std::size_t>(*row, DiagramLayout::kept_aside));
      if (*row >= DiagramLayout::kept_aside) layout.far_wire_rows.emplace(std::uint64_t(ends[e].link) << 1 | (output ? 0 : 1), *row);
      if (output) {
        // The wire takes its kind from the output pin, so one whose output end has no row gets
        // none set here.
        const diagram::PinKind& kind = rows[*row].output->kind;
        layout.wire_kind[ends[e].link] =
            kind.exec ? DiagramLayout::wire_exec : static_cast<std::uint8_t>(kind.type.kind);
      }
    }
  }
  // Row counts are stored per node as one byte, and counts of kept_aside or more go to many_rows
  // in full.
  layout.node_rows.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t rows = slot_rows[layout.slot_of(i)];
    layout.node_rows[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(rows, DiagramLayout::kept_aside));
    if (rows >= DiagramLayout::kept_aside) layout.many_rows.emplace(static_cast<std::uint32_t>(i), rows);
  }
  // wired_row uses a binary search on this list. Several wires can end on one pin, so equal keys
  // are dropped.
  std::sort(layout.more_wired.begin(), layout.more_wired.end());
  layout.more_wired.erase(std::unique(layout.more_wired.begin(), layout.more_wired.end()), layout.more_wired.end());
  layout.more_wired.shrink_to_fit();

  // Each node's problems are found by its slot; validation lists them node by node,
  // so mostly the list is in slot order already and needs no order of its own.
  const DiagramProblems& list = layout.problems;
  // Worked out once per problem, so that the sort below compares plain numbers instead of
  // searching for a slot at each comparison.
  std::vector<std::uint32_t> problem_slot(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const DiagramProblems::Problem p = list.at(i);
    problem_slot[i] = p.has_node ? layout.slot(graph, p.node) : DiagramLayout::none;
    if (i > 0 && problem_slot[i] < problem_slot[i - 1]) layout.problems_in_slot_order = false;
  }
  if (!layout.problems_in_slot_order) {
    layout.problems_by_slot.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) layout.problems_by_slot[i] = static_cast<std::uint32_t>(i);
    // Stable, so the problems of one slot keep the order in which validation reported them.
    std::stable_sort(layout.problems_by_slot.begin(), layout.problems_by_slot.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return problem_slot[a] < problem_slot[b]; });
  }
  return layout;
}

}  // namespace zub::editor
