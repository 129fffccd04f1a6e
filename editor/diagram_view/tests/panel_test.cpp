// The Diagram panel through several frames of the real UI in the headless harness:
// the toolbar's counts, node targets, the node settings' Target list, the file
// form's "Use on", the empty states, the palette and node drags with the pointer.

#include "zub/editor/diagram_view/panel.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "diagram_fixture.hpp"
#include "zub/editor/diagram_view/document.hpp"
#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/script.hpp"

namespace zub::editor::diagram_view {
namespace {

using testing::DiagramProject;

constexpr std::string_view logic_path = "diagrams/logic.zdiagram";

struct Panel : DiagramProject {
  ui::DrawnTextLog log;
  Panel() { ui::apply_theme(true); }

  void frame() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({1200, 800});
      ImGui::Begin("diagram", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      diagram_panel(s(), ui);
      ImGui::End();
    });
  }
  void frames(int n = 3) {
    for (int i = 0; i < n; ++i) frame();
  }
  const ui::DrawnText* find(std::string_view text) const { return log.find(text); }
  void click_text(std::string_view text) { h.click_text(log, text, [&] { frame(); }, {.frames_after = 3}); }
  bool shown(std::string_view text) const { return log.contains(text); }
  std::vector<std::string> texts_starting(std::string_view start) const {
    std::vector<std::string> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.text.starts_with(start)) out.push_back(e.text);
    return out;
  }
  // A point of a node in screen points, through the canvas's transform.
  Vec2 on_screen(Vec2 canvas) {
    EXPECT_TRUE(view.layer_transform);
    return to_screen(view.layer_transform.value_or(LayerTransform{}), canvas);
  }
  void write_graph(const diagram::Graph& g) { testing::write_file(file(logic_path), *diagram::graph_to_json(g)); }
  diagram::Node node(std::uint32_t id, diagram::NodeKind kind, Vec2 pos, diagram::TargetRef target = {}) {
    diagram::Node n;
    n.id = id;
    n.kind = std::move(kind);
    n.pos = pos;
    n.target = std::move(target);
    return n;
  }
};

TEST_F(Panel, ErrorCountInTheToolbar) {
  struct Case {
    int missing_variables;
    const char* text;
  } cases[] = {{0, nullptr}, {1, "● 1 error"}, {2, "● 2 errors"}};
  std::uint32_t round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing_variables);
    diagram::Graph g;
    g.nodes.push_back(node(1, diagram::kind::OnStart{}, {0, 0}));
    for (int i = 0; i < c.missing_variables; ++i)
      g.nodes.push_back(node(2 + i, diagram::kind::GetVariable{"gone"}, {0, 100.0f * float(i + 1)}));
    g.next_id = 9;
    // Another path each round, so the panel opens the file afresh.
    std::string path = fmt::format("diagrams/errors{}.zdiagram", round++);
    testing::write_file(file(path), *diagram::graph_to_json(g));
    w().insert(logic(), gamesys::bridge::Diagram{path});
    s().selected = logic();
    frames();
    EXPECT_TRUE(shown(fmt::format("Logic › {}", path)));
    std::vector<std::string> counts = texts_starting("● ");
    if (c.text) EXPECT_EQ(counts, std::vector<std::string>{c.text});
    else EXPECT_TRUE(counts.empty());
  }
  s().playing = true;
  frames();
  EXPECT_TRUE(shown("● live"));
}

TEST_F(Panel, NodeTargetsInTheHeaderAndTheSettings) {
  Entity scenery = scene::spawn_with_transform(w(), "Scenery", {});
  Entity props = scene::spawn_with_transform(w(), "Props", {});
  Entity lamp = scene::spawn_with_transform(w(), "Lamp", {});
  scene::set_parent(w(), props, scenery, scene::append_position);
  scene::set_parent(w(), lamp, props, scene::append_position);
  diagram::Graph g;
  g.nodes.push_back(node(1, diagram::kind::SetVisible{}, {0, 0}, diagram::Picked{"Scenery/Props/Lamp"}));
  g.next_id = 1;
  write_graph(g);
  s().selected = logic();
  frames();
  EXPECT_TRUE(shown("→ Lamp"));
  EXPECT_TRUE(shown("Scenery/Props/Lamp"));  // the unconnected target row shows the whole path

  // With the node selected the strip shows its settings; the target names a live object.
  view.selection = {1};
  frames();
  EXPECT_TRUE(shown("Set Visible"));
  EXPECT_TRUE(shown("Target"));
  EXPECT_FALSE(shown("Scenery/Props/Lamp (missing)"));
  // Renamed away: the stored path stays, marked missing.
  w().insert(lamp, scene::Name{"Lantern"});
  frames();
  EXPECT_TRUE(shown("Scenery/Props/Lamp (missing)"));
  EXPECT_TRUE(view.undo.empty());  // showing the settings changes nothing
}

// Tab leaves a text field of the settings strip, as it leaves any other field: what was
// typed before it is kept, and what is typed after it goes elsewhere.
TEST_F(Panel, TabLeavesATextFieldOfTheSettingsStrip) {
  const struct {
    diagram::NodeKind kind;
    const char* label;
  } cases[] = {{diagram::kind::EmitEvent{"", std::nullopt}, "Event"},
               {diagram::kind::OnCustomEvent{"", std::nullopt}, "Event"},
               {diagram::kind::RunScript{"", {}}, "Function"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    diagram::Graph g;
    g.nodes.push_back(node(1, c.kind, {0, 0}));
    g.next_id = 1;
    write_graph(g);
    view = DiagramEditState{};
    s().selected = logic();
    frames();
    view.selection = {1};
    frames();
    const ui::DrawnText* label = find(c.label);
    ASSERT_NE(label, nullptr);
    const Vec2 field{label->rect.max.x + 60, (label->rect.min.y + label->rect.max.y) / 2};
    h.click_by_hand(field, [&] { frame(); });
    frames(2);
    h.type("door7");
    frames(2);
    h.tap("Tab");
    frames(2);
    EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Tab left the field active";
    h.type(" ");
    frames(2);
    const diagram::Node* n = diagram::find_node(view.graph, 1);
    ASSERT_NE(n, nullptr);
    std::string text;
    if (const auto* e = std::get_if<diagram::kind::EmitEvent>(&n->kind)) text = e->event;
    if (const auto* e = std::get_if<diagram::kind::OnCustomEvent>(&n->kind)) text = e->event;
    if (const auto* e = std::get_if<diagram::kind::RunScript>(&n->kind)) text = e->function;
    EXPECT_EQ(text, "door7");
    EXPECT_NE(this->text(logic_path).find("\"door7\""), std::string::npos);
  }
}

TEST_F(Panel, UseOnInTheFileForm) {
  Entity camera = *scene::find_entity_by_name(w(), "Camera");
  struct Case {
    Entity selected;
    bool playing;
    bool offered;
    bool enabled;
  } cases[] = {{logic(), false, false, false}, {camera, false, true, true}, {camera, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(entity_display_name(w(), c.selected));
    s().selected = c.selected;
    s().playing = c.playing;
    view.file_path = std::string(logic_path);
    view.file_owner = c.selected;
    frames();
    EXPECT_TRUE(shown("DIAGRAM"));
    EXPECT_TRUE(shown(std::string(logic_path)));
    EXPECT_TRUE(shown("used by Logic"));
    const ui::DrawnText* use = find("Use on Camera");
    EXPECT_EQ(use != nullptr, c.offered);
    if (use) {
      EXPECT_EQ(use->enabled, c.enabled);
    }
  }
  // A click attaches the file to the selected object.
  s().playing = false;
  frames();
  click_text("Use on Camera");
  auto d = w().get<gamesys::bridge::Diagram>(camera);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->graph, logic_path);
  EXPECT_TRUE(shown("used by 2 objects"));
}

TEST_F(Panel, EmptyStates) {
  frames();
  EXPECT_TRUE(shown("Select an object to see its Diagram."));
  Entity camera = *scene::find_entity_by_name(w(), "Camera");
  s().selected = camera;
  frames();
  EXPECT_TRUE(shown("Camera has no Diagram yet."));
  ASSERT_TRUE(find("+ Add Diagram to Camera"));
  click_text("+ Add Diagram to Camera");
  EXPECT_EQ(view.path, "diagrams/camera.zdiagram");
  EXPECT_TRUE(shown("Camera › diagrams/camera.zdiagram"));
}

TEST_F(Panel, RightClickOpensThePaletteAndEnterAddsTheFirstMatch) {
  s().selected = logic();
  frames();
  Vec2 empty = on_screen({200, 300});
  h.click(empty, 1);
  frames(2);
  ASSERT_TRUE(view.palette_request);
  EXPECT_TRUE(shown("EVENTS"));
  h.type("physics");
  frames(2);
  EXPECT_FALSE(shown("EVENTS"));
  EXPECT_TRUE(shown("APPEARANCE & PHYSICS"));
  h.tap("Enter");
  frames(2);
  EXPECT_FALSE(view.palette_request);
  ASSERT_EQ(view.graph.nodes.size(), 4u);
  EXPECT_EQ(view.graph.nodes.back().id, 4u);
  EXPECT_EQ(diagram::kind_id(view.graph.nodes.back().kind), diagram::KindId::SetTint);
  EXPECT_EQ(view.selection, std::set<std::uint32_t>{4});
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);

  // A query that lists nothing: only "No matching nodes", and Enter adds nothing.
  h.click(on_screen({500, 200}), 1);
  frames(2);
  h.type("zzz");
  frames(2);
  EXPECT_TRUE(shown("No matching nodes"));
  h.tap("Enter");
  frames(2);
  EXPECT_EQ(view.graph.nodes.size(), 4u);
  // Escape closes it.
  h.tap("Escape");
  frames(2);
  EXPECT_FALSE(view.palette_request);
}

TEST_F(Panel, DraggingAHeaderMovesTheSelectionAndSnaps) {
  s().selected = logic();
  frames();
  view.selection = {1, 2};
  Vec2 grab = on_screen({60, 13});
  float scale = view.layer_transform->scale;
  h.move(grab);
  frames(1);
  h.button_down(0, grab);
  frames(1);
  for (int i = 1; i <= 5; ++i) {
    h.move({grab.x + 2.6f * float(i) * scale, grab.y + 4.0f * float(i) * scale});
    frames(1);
  }
  EXPECT_TRUE(view.dragging);
  h.button_up(0, {grab.x + 13 * scale, grab.y + 20 * scale});
  frames(2);
  EXPECT_FALSE(view.dragging);
  EXPECT_EQ(view.graph.nodes[0].pos, (Vec2{16, 24}));
  EXPECT_EQ(view.graph.nodes[1].pos, (Vec2{336, 24}));
  EXPECT_EQ(view.undo.size(), 1u);
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);
  undo_diagram(view, s());
  EXPECT_EQ(view.graph.nodes[0].pos, (Vec2{0, 0}));
  EXPECT_EQ(view.graph.nodes[1].pos, (Vec2{320, 0}));
}

// Undo while a node drag is still held sets the drag down first and takes back exactly
// it; the held button then moves nothing, and redo brings the drag's place back.
TEST_F(Panel, UndoDuringANodeDragTakesBackThatDrag) {
  s().selected = logic();
  frames();
  const std::string before = text(logic_path);
  const diagram::Graph opened = view.graph;
  Vec2 grab = on_screen({60, 13});
  float scale = view.layer_transform->scale;
  h.move(grab);
  frames(1);
  h.button_down(0, grab);
  frames(1);
  for (int i = 1; i <= 5; ++i) {
    h.move({grab.x + 4.0f * float(i) * scale, grab.y + 4.0f * float(i) * scale});
    frames(1);
  }
  ASSERT_TRUE(view.dragging);
  undo_diagram(view, s());
  EXPECT_FALSE(view.dragging);
  EXPECT_EQ(view.graph, opened);
  for (int i = 6; i <= 10; ++i) {
    h.move({grab.x + 4.0f * float(i) * scale, grab.y});
    frames(1);
  }
  h.button_up(0, {grab.x + 40 * scale, grab.y});
  frames(2);
  EXPECT_EQ(view.graph, opened) << "the drag went on after the undo";
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), *diagram::graph_from_json(before));
  redo_diagram(view, s());
  EXPECT_EQ(view.graph.nodes[0].pos, (Vec2{24, 24}));  // 20, 20 snapped
}

TEST_F(Panel, OnlyNodesOnScreenAreDrawnAndADragGoesOnOffIt) {
  diagram::Graph g;
  g.nodes.push_back(node(1, diagram::kind::OnStart{}, {0, 0}));
  g.nodes.push_back(node(2, diagram::kind::Branch{}, {0, 40000}));
  // Off to the left, but its title runs on into the shown part.
  g.nodes.push_back(node(3, diagram::kind::GetVariable{"a_variable_whose_name_runs_on_and_on_and_on"}, {-300, 100}));
  g.next_id = 3;
  write_graph(g);
  s().selected = logic();
  load_diagram_document(view, s(), logic_path);
  view.scene_rect = CanvasRect{{-30, -30}, {1000, 500}};
  frames();
  EXPECT_TRUE(shown("On Start"));
  EXPECT_FALSE(shown("Branch"));
  EXPECT_FALSE(shown("Condition"));
  EXPECT_TRUE(shown("Get a_variable_whose_name_runs_on_and_on_and_on"));

  // Dragged below the canvas and let go there: the drag ends, snapped and saved.
  Vec2 grab = on_screen({60, 13});
  h.move(grab);
  frames(1);
  h.button_down(0, grab);
  frames(1);
  for (float y : {grab.y + 40, grab.y + 300, 890.0f}) {
    h.move({grab.x, y});
    frames(1);
  }
  EXPECT_TRUE(view.dragging);
  h.button_up(0, {grab.x, 890});
  frames(2);
  EXPECT_FALSE(view.dragging);
  const Vec2 pos = view.graph.nodes[0].pos;
  EXPECT_GT(pos.y, 100);
  EXPECT_EQ(pos, snap_to_grid(pos));
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);
}

TEST_F(Panel, WiresDraggedFromAPin) {
  s().selected = logic();
  frames();
  // Drag from On Start's "then" output onto Set Visible's execution input: the output
  // keeps one wire, so its wire to Delay is replaced.
  auto drag = [&](Vec2 from, Vec2 to) {
    h.move(from);
    frames(1);
    h.button_down(0, from);
    frames(1);
    for (int i = 1; i <= 4; ++i) {
      h.move({from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4});
      frames(1);
    }
    h.button_up(0, to);
    frames(2);
  };
  drag(on_screen({230, 40}), on_screen({642, 44}));
  EXPECT_FALSE(view.wire_drag);
  ASSERT_EQ(view.graph.links.size(), 2u);
  EXPECT_EQ(view.graph.links.back(), (diagram::Link{{1, "then"}, {3, "exec"}}));
  EXPECT_EQ(view.undo.size(), 1u);

  // Let go over empty canvas: the palette opens with the pin pending.
  drag(on_screen({550, 40}), on_screen({600, 250}));
  ASSERT_TRUE(view.palette_request);
  ASSERT_TRUE(view.palette_request->pending_pin);
  EXPECT_EQ(view.palette_request->pending_pin->node, 2u);
  EXPECT_EQ(view.palette_request->pending_pin->side, PinSide::Output);
  std::vector<std::string> entries;
  for (const ui::DrawnText& e : log.entries)
    if (e.kind == ui::DrawnKind::selectable) entries.push_back(e.text);
  // Only templates with an execution input are listed: no "Self", no "On Start".
  EXPECT_NE(std::find(entries.begin(), entries.end(), "Delay"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "Self"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "On Start"), entries.end());

  // A right click on a pin takes its wires away.
  h.tap("Escape");
  frames(2);
  h.click(on_screen({230, 40}), 1);
  frames(2);
  EXPECT_EQ(view.graph.links.size(), 1u);
}

TEST_F(Panel, ARemovedVariableLeavesItsNodesFlagged) {
  diagram::Graph g;
  g.nodes.push_back(node(1, diagram::kind::GetVariable{"speed"}, {0, 0}));
  g.variables.push_back({"speed", diagram::VariableScope::Object, diagram::Value{2.0}});
  g.next_id = 1;
  write_graph(g);
  s().selected = logic();
  frames();
  EXPECT_TRUE(texts_starting("● ").empty());
  ASSERT_TRUE(find("🗑"));
  click_text("🗑");
  EXPECT_TRUE(view.graph.variables.empty());
  ASSERT_EQ(view.graph.nodes.size(), 1u);
  EXPECT_EQ(texts_starting("● "), std::vector<std::string>{"● 1 error"});
  undo_diagram(view, s());
  frames();
  EXPECT_TRUE(texts_starting("● ").empty());
}

// What the canvas keeps between frames follows the graph and the game data however
// they change: through the commit step, beside it with the edit counted, or by a node
// moved in place; the game data needs no telling.
TEST_F(Panel, ChangesMadeBesideTheCommitStepAreShown) {
  diagram::Graph g;
  g.nodes.push_back(node(1, diagram::kind::GetVariable{"speed"}, {0, 0}));
  g.nodes.push_back(node(2, diagram::kind::DatasetRow{"items", std::nullopt}, {0, 200}));
  // Off to the left, its title running on into the shown part.
  g.nodes.push_back(node(3, diagram::kind::GetVariable{"a_variable_whose_name_runs_on_and_on_and_on"}, {-300, 100}));
  g.variables.push_back({"speed", diagram::VariableScope::Object, diagram::Value{2.0}});
  g.variables.push_back({"a_variable_whose_name_runs_on_and_on_and_on", diagram::VariableScope::Object,
                         diagram::Value{2.0}});
  g.next_id = 3;
  write_graph(g);
  s().selected = logic();
  load_diagram_document(view, s(), logic_path);
  view.scene_rect = CanvasRect{{-30, -30}, {1000, 500}};
  frames();
  EXPECT_EQ(texts_starting("● "), std::vector<std::string>{"● 1 error"});  // no dataset "items"
  EXPECT_TRUE(shown("Get a_variable_whose_name_runs_on_and_on_and_on"));

  view.graph.variables.erase(view.graph.variables.begin());
  graph_edited(view);
  frames();
  EXPECT_EQ(texts_starting("● "), std::vector<std::string>{"● 2 errors"});

  gamedata::GameData data;
  data.datasets.push_back({"items", "Items", {}, {{"sword", "Sword", {}}}});
  w().insert_resource(std::move(data));
  frames();
  EXPECT_EQ(view.layout.problems.texts(diagram::IssueSeverity::Error),
            (std::vector<std::string>{"No variable named \"speed\". Add it in the graph's Variables.",
                                      "Pick a row of Items or connect a Row input."}));
  std::get<diagram::kind::DatasetRow>(view.graph.nodes[1].kind).row = "sword";
  graph_edited(view);
  frames();
  EXPECT_EQ(texts_starting("● "), std::vector<std::string>{"● 1 error"});
  EXPECT_TRUE(shown("Items"));

  // Moved away, the long title no longer reaches in; set down far off and moved back,
  // it does again.
  view.graph.nodes[2].pos = {-3000, 100};
  diagram_node_moved(view.layout, 2);
  frames();
  EXPECT_FALSE(shown("Get a_variable_whose_name_runs_on_and_on_and_on"));
  view.graph.nodes[2].pos = {-30000, 100};
  nodes_set_down(view);
  frames();
  EXPECT_FALSE(shown("Get a_variable_whose_name_runs_on_and_on_and_on"));
  view.graph.nodes[2].pos = {-300, 100};
  diagram_node_moved(view.layout, 2);
  frames();
  EXPECT_TRUE(shown("Get a_variable_whose_name_runs_on_and_on_and_on"));
}

TEST_F(Panel, DatasetAndRowChoices) {
  gamedata::GameData data;
  data.datasets.push_back({"items", "Items", {}, {{"sword", "Sword", {}}, {"shield", "Shield", {}}}});
  data.datasets.push_back({"empty", "Nothing yet", {}, {}});
  w().insert_resource(std::move(data));
  diagram::Graph g;
  g.nodes.push_back(node(1, diagram::kind::DatasetRow{"gone", std::nullopt}, {0, 0}));
  g.next_id = 1;
  write_graph(g);
  s().selected = logic();
  frames();
  view.selection = {1};
  frames();
  auto faces = [&] {
    std::vector<const ui::DrawnText*> out;
    for (const ui::DrawnText& e : log.entries)
      if (e.kind == ui::DrawnKind::field) out.push_back(&e);
    return out;
  };
  ASSERT_EQ(faces().size(), 2u);
  EXPECT_EQ(faces()[0]->text, "");  // a deleted dataset: an empty face
  EXPECT_EQ(faces()[1]->text, "From the Row input");

  // Picking a dataset selects its first row, or "From the Row input" without rows.
  const gamedata::GameData& game = *w().get_resource<gamedata::GameData>();
  struct Case {
    const char* dataset;
    std::optional<std::string> row;
  } cases[] = {{"items", "sword"}, {"empty", std::nullopt}, {"gone", std::nullopt}};
  for (const Case& c : cases) {
    diagram::kind::DatasetRow k{"other", "kept"};
    pick_dataset(k, game, c.dataset);
    EXPECT_EQ(k, (diagram::kind::DatasetRow{c.dataset, c.row})) << c.dataset;
  }
  // A stored row shows its name once the node names the dataset.
  commit_edit(view, s(), [](diagram::Graph& g) { g.nodes[0].kind = diagram::kind::DatasetRow{"items", "shield"}; });
  frames();
  ASSERT_EQ(faces().size(), 2u);
  EXPECT_EQ(faces()[0]->text, "Items");
  EXPECT_EQ(faces()[1]->text, "Shield");
}

TEST_F(Panel, VariablesAddButton) {
  s().selected = logic();
  frames();
  ASSERT_TRUE(find("+ Add"));
  EXPECT_FALSE(find("+ Add")->enabled);
  view.new_variable_name = "  speed ";
  frames();
  EXPECT_TRUE(find("+ Add")->enabled);
  click_text("+ Add");
  ASSERT_EQ(view.graph.variables.size(), 1u);
  EXPECT_EQ(view.graph.variables[0].name, "speed");
  EXPECT_EQ(view.graph.variables[0].default_, diagram::Value{0.0});
  EXPECT_TRUE(view.new_variable_name.empty());
  EXPECT_TRUE(shown("speed"));
  view.new_variable_name = "speed";
  frames();
  EXPECT_FALSE(find("+ Add")->enabled);
  view.new_variable_name = "Speed";
  frames();
  EXPECT_TRUE(find("+ Add")->enabled);
}

TEST_F(Panel, NewNodesNeverTakeAnIdInUse) {
  // The last id is held: a node added from the palette is refused, where it took id 0.
  diagram::Graph g;
  g.nodes.push_back(node(4294967295u, diagram::kind::OnStart{}, {0, 0}));
  g.next_id = 1;
  write_graph(g);
  const std::string before = text(logic_path);
  s().selected = logic();
  frames();
  for (int round = 0; round < 2; ++round) {
    h.click(on_screen({300, 300}), 1);
    frames(2);
    ASSERT_TRUE(view.palette_request);
    h.type("delay");
    frames(2);
    h.tap("Enter");
    frames(2);
  }
  EXPECT_EQ(view.graph.nodes.size(), 1u);
  EXPECT_EQ(text(logic_path), before);
  ASSERT_TRUE(s().status);
  EXPECT_NE(s().status->text.find("used up its node ids"), std::string::npos) << s().status->text;
}

// Numbers a float cannot hold, and positions further apart than it can measure, would
// show "inf" or a blank canvas and could never be saved: the file is refused by node.
TEST_F(Panel, NumbersPastTheFloatRangeAreRefusedNamingTheNode) {
  const struct {
    std::string_view text;
    std::string_view message;
  } cases[] = {
      {R"({"nodes":[{"id":4,"kind":{"type":"SetPosition","space":"World"},"pos":[0,0],)"
       R"("inputs":{"position":{"Vector3":[1e39,0,0]}}}],"next_id":4})",
       "node 4: the value of input `position` is beyond the range of a 32-bit float"},
      {R"({"nodes":[{"id":2,"kind":{"type":"OnStart"},"pos":[-3e38,0]},)"
       R"({"id":3,"kind":{"type":"OnStart"},"pos":[3e38,0]}],"next_id":3})",
       "node 3: it lies too far from node 2 for the canvas to show both"},
      {R"({"nodes":[{"id":7,"kind":{"type":"OnStart"},"pos":[0,1e39]}],"next_id":7})",
       "node 7: its position is beyond the range of a 32-bit float"},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // Another path each round, so the panel reads the file afresh.
    const std::string path = fmt::format("diagrams/far{}.zdiagram", round++);
    testing::write_file(file(path), std::string(c.text));
    w().insert(logic(), gamesys::bridge::Diagram{path});
    s().selected = logic();
    frames();
    EXPECT_EQ(texts_starting(fmt::format("{} can't be read: {} at line 1", path, c.message)).size(), 1u);
    EXPECT_FALSE(shown("inf"));
    // A click on "+ Node" and a pick change nothing on disk.
    if (find("+ Node")) click_text("+ Node");
    frames(2);
    EXPECT_EQ(text(path), c.text);
  }
}

TEST_F(Panel, RepeatedNodeIdsAreReportedAndTheFileIsLeftAlone) {
  diagram::Graph g;
  for (int i = 0; i < 3; ++i) g.nodes.push_back(node(2, diagram::kind::OnStart{}, {0, 100.0f * float(i)}));
  g.nodes.push_back(node(5, diagram::kind::Delay{}, {300, 0}));
  g.nodes.push_back(node(5, diagram::kind::Delay{}, {300, 100}));
  g.links.push_back({{2, "then"}, {5, "exec"}});
  g.next_id = 5;
  write_graph(g);
  const std::string before = text(logic_path);
  s().selected = logic();
  frames();
  EXPECT_TRUE(shown(std::string(logic_path) + " can't be edited: node ids 2, 5 are held by more than one node"));
  EXPECT_EQ(texts_starting("⚠ "), std::vector<std::string>{"⚠ 2"});  // one warning per repeated id
  // What the hand does changes nothing: a node dragged, a node deleted, one added.
  Vec2 grab = on_screen({60, 113});
  h.move(grab);
  frames(1);
  h.button_down(0, grab);
  frames(1);
  for (int i = 1; i <= 4; ++i) {
    h.move({grab.x + 10.0f * float(i), grab.y});
    frames(1);
  }
  h.button_up(0, {grab.x + 40, grab.y});
  frames(2);
  view.selection = {2};
  delete_diagram_selection(view, s());
  h.click(on_screen({400, 400}), 1);
  frames(2);
  h.type("delay");
  frames(2);
  h.tap("Enter");
  frames(2);
  EXPECT_EQ(view.graph, g);
  EXPECT_EQ(text(logic_path), before);
}

TEST_F(Panel, AVariablesDefaultIsTypedIntoItsField) {
  diagram::Graph g;
  g.variables.push_back({"speed", diagram::VariableScope::Object, diagram::Value{0.0}});
  write_graph(g);
  s().selected = logic();
  frames();
  // The default's field stands in the cell after the scope's drop-down.
  const ui::DrawnText* scope = find("Per object");
  ASSERT_TRUE(scope);
  h.type_into_field({scope->rect.max.x + 50, scope->rect.center().y}, "2.5", [&] { frame(); });
  ASSERT_EQ(view.graph.variables.size(), 1u);
  EXPECT_EQ(view.graph.variables[0].default_, diagram::Value{2.5});
  EXPECT_EQ(*diagram::graph_from_json(text(logic_path)), view.graph);
}

}  // namespace
}  // namespace zub::editor::diagram_view
