// The open diagram as a document on a temporary project: every change is one undo
// step saved at once, a history with no step limit, node drags with snapping, duplication and
// node ids, and the files that cannot be read or written.

#include "zub/editor/diagram_view/document.hpp"

#include <gtest/gtest.h>

#include "diagram_fixture.hpp"
#include "zub/editor/diagram_view/palette.hpp"

namespace zub::editor::diagram_view {
namespace {

using testing::DiagramProject;
namespace fs = std::filesystem;

constexpr std::string_view logic_path = "diagrams/logic.zdiagram";
constexpr std::string_view sentinel = "written by the test\n";

diagram::Node node_with_id(std::uint32_t id) {
  diagram::Node n;
  n.id = id;
  return n;
}

struct Document : DiagramProject {
  void open(std::string_view path = logic_path) { load_diagram_document(view, s(), path); }
  // Replaces the file behind the open document, so that a later write shows; the
  // document takes it as read, or the next save would ask before writing over it.
  void mark_file() {
    testing::write_file(file(logic_path), sentinel);
    view.file_seen = file_seen_now(s().project->resources, logic_path).value();
  }
  bool file_rewritten() { return text(logic_path) != sentinel; }
  diagram::Node& node(std::uint32_t id) {
    for (diagram::Node& n : view.graph.nodes)
      if (n.id == id) return n;
    ADD_FAILURE() << "no node " << id;
    return view.graph.nodes.front();
  }
};

TEST_F(Document, EveryEditIsOneSavedStep) {
  open();
  ASSERT_EQ(view.graph.nodes.size(), 3u);
  struct Case {
    const char* what;
    std::function<void(diagram::Graph&)> change;
    bool writes;
  };
  const Case cases[] = {
      {"moving a node", [](diagram::Graph& g) { g.nodes[0].pos = {40, 8}; }, true},
      {"choosing the value a node already has", [](diagram::Graph& g) { g.nodes[1].kind = diagram::kind::Delay{}; },
       false},
      {"adding a variable", [](diagram::Graph& g) { g.variables.push_back({"speed", {}, diagram::Value{0.0}}); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mark_file();
    std::size_t steps = view.undo.size();
    diagram::Graph before = view.graph;
    EXPECT_EQ(commit_edit(view, s(), c.change), c.writes);
    EXPECT_EQ(file_rewritten(), c.writes);
    EXPECT_EQ(view.undo.size(), steps + (c.writes ? 1 : 0));
    if (c.writes) {
      EXPECT_EQ(view.undo.back(), before);
      EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);
    }
  }
}

TEST_F(Document, UndoAndRedo) {
  open();
  mark_file();
  undo_diagram(view, s());  // nothing to undo: nothing written
  EXPECT_FALSE(file_rewritten());
  diagram::Graph original = view.graph;
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].pos = {8, 8}; });
  diagram::Graph moved = view.graph;
  undo_diagram(view, s());
  EXPECT_EQ(view.graph, original);
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), original);
  ASSERT_EQ(view.redo.size(), 1u);
  redo_diagram(view, s());
  EXPECT_EQ(view.graph, moved);
  undo_diagram(view, s());
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[1].pos = {16, 16}; });
  EXPECT_TRUE(view.redo.empty());  // a new edit after undo drops what was undone
}

// The steps are counted in bytes, not waited on until memory runs out: past the budget
// the oldest go, what is kept still undoes step by step, and the count stays true
// through undo, redo and a new edit that drops the redo steps.
TEST_F(Document, HistoryKeepsToItsByteBudget) {
  open();
  auto held = [&] {
    std::size_t bytes = 0;
    for (const diagram::Graph& g : view.undo) bytes += graph_history_bytes(g);
    for (const diagram::Graph& g : view.redo) bytes += graph_history_bytes(g);
    return bytes;
  };
  const std::size_t step = graph_history_bytes(diagram::Graph(view.graph));  // a step is a copy
  view.history_budget = step * 10;
  std::vector<diagram::Graph> states{view.graph};
  for (int i = 1; i <= 40; ++i) {
    commit_edit(view, s(), [i](diagram::Graph& g) { g.nodes[0].pos = {float(i), 0}; });
    states.push_back(view.graph);
    EXPECT_LE(view.history_bytes, view.history_budget);
    EXPECT_EQ(view.history_bytes, held());
  }
  const std::size_t kept = view.undo.size();
  EXPECT_EQ(kept, 10u);
  for (std::size_t i = 1; i <= kept; ++i) {
    undo_diagram(view, s());
    EXPECT_EQ(view.graph, states[40 - i]);
    EXPECT_EQ(view.history_bytes, held());
  }
  undo_diagram(view, s());  // the oldest steps are gone: nothing more to undo
  EXPECT_EQ(view.graph, states[40 - kept]);
  redo_diagram(view, s());
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].pos = {-8, -8}; });
  EXPECT_TRUE(view.redo.empty());
  EXPECT_EQ(view.history_bytes, held());
  // A step larger than the whole budget still stays, alone: the edit can be undone.
  view.history_budget = 1;
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].pos = {-16, -16}; });
  EXPECT_EQ(view.undo.size(), 1u);
  EXPECT_EQ(view.history_bytes, held());
}

TEST_F(Document, HistoryHasNoStepLimit) {
  open();
  const diagram::Graph opened = view.graph;
  for (int i = 1; i <= 450; ++i)
    commit_edit(view, s(), [i](diagram::Graph& g) { g.nodes[0].pos = {float(i), 0}; });
  ASSERT_EQ(view.undo.size(), 450u);
  for (int i = 0; i < 450; ++i) undo_diagram(view, s());
  EXPECT_EQ(view.graph, opened);
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), opened);
}

TEST_F(Document, DraggedNodesSnapToTheGridAndUndoInOneStep) {
  open();
  view.selection = {1, 2};
  const Vec2 start1 = node(1).pos, start2 = node(2).pos;
  struct Case {
    Vec2 moved_to;
    Vec2 lands_at;
  };
  const Case cases[] = {{{13, 20}, {16, 24}}, {{-4, 4}, {-8, 8}}, {{12, -12}, {16, -16}}, {{3.9f, 4.1f}, {0, 8}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.moved_to.x << "," << c.moved_to.y);
    diagram::Graph before = view.graph;
    std::size_t steps = view.undo.size();
    mark_file();
    begin_node_drag(view, s());
    Vec2 at = node(1).pos;
    move_dragged_node(view, 1, {c.moved_to.x - at.x, c.moved_to.y - at.y});
    EXPECT_FALSE(file_rewritten());  // nothing is saved during the drag
    end_node_drag(view, s());
    EXPECT_EQ(node(1).pos, c.lands_at);
    EXPECT_TRUE(file_rewritten());
    EXPECT_EQ(view.undo.size(), steps + 1);
    undo_diagram(view, s());
    EXPECT_EQ(view.graph, before);  // both selected nodes back where they were
    redo_diagram(view, s());
  }
  EXPECT_NE(node(2).pos, start2);

  // A drag that ends in its own grid cell still makes one step and saves.
  view.graph.nodes[0].pos = start1;
  std::size_t steps = view.undo.size();
  mark_file();
  begin_node_drag(view, s());
  move_dragged_node(view, 1, {2, 1});
  move_dragged_node(view, 1, {-2, -1});
  end_node_drag(view, s());
  EXPECT_EQ(view.undo.size(), steps + 1);
  EXPECT_TRUE(file_rewritten());
}

TEST_F(Document, DuplicateCopiesTheNodesAndTheWiresBetweenThem) {
  open();
  // 1 -> 2 -> 3; duplicating 1 and 2 copies the wire between them, not the one to 3.
  view.graph.next_id = 2;  // smaller than the largest id: numbering goes on after 3
  view.selection = {1, 2};
  duplicate_diagram_selection(view, s());
  ASSERT_EQ(view.graph.nodes.size(), 5u);
  EXPECT_EQ(view.graph.nodes[3].id, 4u);
  EXPECT_EQ(view.graph.nodes[4].id, 5u);
  EXPECT_EQ(view.graph.next_id, 5u);
  EXPECT_EQ(view.graph.nodes[3].pos, (Vec2{30, 30}));
  EXPECT_EQ(view.graph.nodes[4].pos, (Vec2{350, 30}));
  EXPECT_EQ(view.graph.nodes[4].kind, view.graph.nodes[1].kind);
  ASSERT_EQ(view.graph.links.size(), 3u);
  EXPECT_EQ(view.graph.links[2], (diagram::Link{{4, "then"}, {5, "exec"}}));
  EXPECT_EQ(view.selection, (std::set<std::uint32_t>{4, 5}));
  EXPECT_EQ(view.undo.size(), 1u);

  s().playing = true;
  duplicate_diagram_selection(view, s());
  delete_diagram_selection(view, s());
  EXPECT_EQ(view.graph.nodes.size(), 5u);  // neither acts during play
}

TEST_F(Document, DeleteTakesTheWireFirstThenTheNodes) {
  open();
  view.selection = {2};
  view.selected_wire = diagram::Link{{1, "then"}, {2, "exec"}};
  delete_diagram_selection(view, s());
  EXPECT_EQ(view.graph.links.size(), 1u);
  EXPECT_EQ(view.graph.nodes.size(), 3u);
  delete_diagram_selection(view, s());
  EXPECT_EQ(view.graph.nodes.size(), 2u);
  EXPECT_TRUE(view.graph.links.empty());
  EXPECT_EQ(view.undo.size(), 2u);
}

TEST_F(Document, NewNodeIds) {
  struct Case {
    std::vector<std::uint32_t> ids;
    std::uint32_t next_id;
    std::optional<std::uint32_t> expected;  // none: no id is left
  };
  const Case cases[] = {{{}, 0, 1}, {{7}, 3, 8}, {{2}, 9, 10}, {{}, 0xFFFFFFFFu, std::nullopt}};
  for (const Case& c : cases) {
    diagram::Graph g;
    for (std::uint32_t id : c.ids) g.nodes.push_back(node_with_id(id));
    g.next_id = c.next_id;
    auto id = diagram::take_node_id(g);
    EXPECT_EQ(id ? std::optional<std::uint32_t>(*id) : std::nullopt, c.expected) << c.next_id;
  }
  open("diagrams/new.zdiagram");  // no such file: a new, empty, writable diagram
  EXPECT_FALSE(view.message);
  PaletteRequest at{"", std::nullopt, {40, 56}, {0, 0}, true};
  EXPECT_EQ(add_palette_node(view, s(), diagram::kind::OnStart{}, at, {}), 1u);
  EXPECT_EQ(view.graph.next_id, 1u);
  EXPECT_EQ(view.selection, std::set<std::uint32_t>{1});
  EXPECT_EQ(view.graph.nodes[0].pos, (Vec2{40, 56}));
  EXPECT_EQ(*diagram::graph_from_json(text("diagrams/new.zdiagram")), view.graph);
}

TEST_F(Document, AddedNodeIsWiredToThePendingPin) {
  open();
  // From node 2's "then" output: the new Delay's first execution input is wired.
  PaletteRequest request{"", WireDrag{"then", 2, diagram::PinKind::execution(), PinSide::Output}, {0, 200}, {}, true};
  auto id = add_palette_node(view, s(), diagram::kind::Delay{}, request, {});
  ASSERT_EQ(id, 4u);
  // An execution output keeps one wire: the old one to node 3 was replaced.
  EXPECT_EQ(view.graph.links.back(), (diagram::Link{{2, "then"}, {4, "exec"}}));
  EXPECT_EQ(view.graph.links.size(), 2u);
  // One undo takes the node and its wire away together.
  undo_diagram(view, s());
  EXPECT_EQ(view.graph.nodes.size(), 3u);
  EXPECT_EQ(view.graph.links.size(), 2u);
  EXPECT_EQ(view.graph.links[1].to.node, 3u);
}

TEST_F(Document, AFileThatCannotBeReadOpensReadOnly) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    const char* message_start;
  };
  const Case cases[] = {
      {"not JSON", [](const fs::path& p) { testing::write_file(p, "{\"nodes\": [oops"); },
       "diagrams/broken.zdiagram can't be read: "},
      {"a folder", [](const fs::path& p) { fs::create_directories(p / "inside"); },
       "diagrams/broken.zdiagram can't be read: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path p = file("diagrams/broken.zdiagram");
    std::error_code ec;
    fs::remove_all(p, ec);
    c.make(p);
    std::string before = fs::is_regular_file(p) ? testing::read_file(p) : "";
    view = DiagramEditState{};
    load_diagram_document(view, s(), "diagrams/broken.zdiagram");
    ASSERT_TRUE(view.message);
    EXPECT_TRUE(view.message->starts_with(c.message_start)) << *view.message;
    EXPECT_TRUE(view.graph.nodes.empty());
    // Every way of changing the diagram is refused with the reason on the status line.
    s().status.reset();
    EXPECT_FALSE(commit_edit(view, s(), [](diagram::Graph& g) { g.nodes.push_back(node_with_id(1)); }));
    EXPECT_FALSE(add_palette_node(view, s(), diagram::kind::OnStart{}, PaletteRequest{}, {}));
    begin_node_drag(view, s());
    end_node_drag(view, s());
    ASSERT_TRUE(s().status);
    EXPECT_EQ(s().status->text, *view.message);
    EXPECT_TRUE(view.graph.nodes.empty());
    EXPECT_TRUE(view.undo.empty());
    if (fs::is_regular_file(p)) EXPECT_EQ(testing::read_file(p), before);
    else EXPECT_TRUE(fs::is_directory(p / "inside"));
  }
}

TEST_F(Document, AFailedSaveKeepsTheChange) {
  open();
  // A file that may not be written: the save is refused.
  fs::permissions(file(logic_path), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_TRUE(commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].pos = {64, 64}; }));
  ASSERT_TRUE(view.message);
  EXPECT_TRUE(view.message->starts_with("Couldn't save diagrams/logic.zdiagram: ")) << *view.message;
  EXPECT_EQ(view.graph.nodes[0].pos, (Vec2{64, 64}));
  EXPECT_EQ(view.undo.size(), 1u);
  // The next save that succeeds writes the whole graph.
  fs::permissions(file(logic_path), fs::perms::owner_write, fs::perm_options::add);
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[1].pos = {8, 8}; });
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);
}

TEST_F(Document, TheSamePathKeepsTheDocumentAnotherStartsAfresh) {
  open();
  view.selection = {2};
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].pos = {8, 0}; });
  view.scene_rect = CanvasRect{{0, 0}, {100, 100}};
  open();
  EXPECT_EQ(view.selection, std::set<std::uint32_t>{2});
  EXPECT_EQ(view.undo.size(), 1u);
  EXPECT_TRUE(view.scene_rect);
  open("diagrams/other.zdiagram");
  EXPECT_TRUE(view.undo.empty());
  EXPECT_TRUE(view.selection.empty());
  EXPECT_FALSE(view.scene_rect);
  EXPECT_TRUE(view.graph.nodes.empty());
}

}  // namespace
}  // namespace zub::editor::diagram_view
