// The open diagram through every path that ends, replaces or hides it, as a hand
// clicks and types in the editor's frames: another project, another object while its
// save failed, the close, a change on disk by another program or a second editor, the
// file deleted or renamed in Assets, Play and Stop. No edit is lost without the user
// choosing so, and nothing of one project reaches another's files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iostream>

#include "editor_frames.hpp"
#include "editor_window.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/diagram_view/canvas.hpp"
#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/assets/rules.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

using player::testing::Launch;
using player::testing::Outcome;

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};

constexpr std::string_view one_node = R"({"version": 1, "nodes": [
  {"id": 1, "kind": {"type": "OnStart"}, "pos": [0.0, 0.0], "inputs": {}, "target": "SelfObject"}],
 "links": [], "variables": [], "next_id": 1})";

class DiagramPaths : public ScratchProjects {
 protected:
  // Two objects with a diagram each, of one node.
  fs::path make_project(std::string_view name) {
    const fs::path project = root_ / name;
    fs::create_directories(project / "diagrams");
    std::ofstream(project / "zub.project") << "[project]\ntitle = \"Two\"\n";
    std::ofstream(project / "main.zscene") << R"({"version": 1, "entities": [
  {"id": 1, "name": "Spinner", "diagram": {"graph": "diagrams/spinner.zdiagram"}},
  {"id": 2, "name": "Ball", "diagram": {"graph": "diagrams/ball.zdiagram"}}]})";
    std::ofstream(project / "diagrams/spinner.zdiagram") << one_node;
    std::ofstream(project / "diagrams/ball.zdiagram") << one_node;
    return project;
  }
  static std::size_t nodes_in(const fs::path& file) {
    auto graph = diagram::graph_from_json(file_text(file));
    return graph ? graph->nodes.size() : 0;
  }
  static std::size_t nodes_shown(EditorFrames& ed) { return ed.ui().diagram_view.graph.nodes.size(); }
  // The Diagram view open on the object, as its Objects row is clicked.
  static void show(EditorFrames& ed, std::string_view object) {
    ed.click_text(object);
    ed.frame(2);
  }
  // A node from the toolbar's "+ Node": the palette, a search, Enter.
  static void add_node(EditorFrames& ed) {
    ed.click_text("+ Node");
    ed.type("visible");
    ed.key("Enter");
  }
  // The pointer over the Diagram view, where Ctrl+Z undoes the diagram.
  static void over_canvas(EditorFrames& ed) {
    ASSERT_TRUE(ed.layout.diagram);
    const PanelRect d = *ed.layout.diagram;
    ed.h.move({(d.x0 + d.x1) / 2, d.y0 + d.height() * 0.6f});
    ed.frame();
  }
  static std::unique_ptr<EditorFrames> editor_on(const fs::path& settings, const fs::path& project) {
    auto ed = std::make_unique<EditorFrames>(settings);
    ed->open(project);
    ed->s().diagram_open = true;
    ed->frame(30);  // the Diagram view slides open
    show(*ed, "Spinner");
    return ed;
  }
};

TEST_F(DiagramPaths, NoPathLosesAnEditOrWritesAnotherProject) {
  struct Row {
    const char* label;
    // Runs the path after one node was added to Spinner's diagram (two nodes shown).
    std::function<void(EditorFrames&, const fs::path&)> path;
  };
  const fs::path spinner = "diagrams/spinner.zdiagram";
  const Row rows[] = {
      {"another project: its own graph and history",
       [&](EditorFrames& ed, const fs::path& project) {
         const fs::path other = make_project("other");
         ed.ui().requests.push_back({EditorRequest::Kind::switch_project, other});
         ed.frame(2);
         ASSERT_EQ(ed.s().project->resources.root, other) << ed.status();
         ed.s().diagram_open = true;
         ed.frame(30);
         show(ed, "Spinner");
         EXPECT_EQ(nodes_shown(ed), 1u);
         add_node(ed);
         EXPECT_EQ(nodes_in(other / spinner), 2u) << ed.status();
         over_canvas(ed);
         for (int i = 0; i < 3; ++i) ed.key("Z", ctrl);  // only the new project's one step
         EXPECT_EQ(nodes_in(other / spinner), 1u);
         EXPECT_EQ(nodes_shown(ed), 1u);
         EXPECT_EQ(nodes_in(project / spinner), 2u);
       }},
      {"two new projects from the Diagram Starter",
       [&](EditorFrames& ed, const fs::path&) {
         auto starter = [&](std::string_view name) {
           projects::NewProjectRequest request;
           request.folder = root_ / name;
           request.name = "Lift";
           request.template_ = projects::ProjectTemplate::diagram_starter;
           auto made = create_new_project(ed.app(), request);
           ASSERT_TRUE(made) << made.error().chain();
           ed.frame(30);
           ASSERT_TRUE(ed.ui().diagram_view.path);
           ASSERT_EQ(*ed.ui().diagram_view.path, "diagrams/lift.zdiagram");
         };
         const fs::path lift = "diagrams/lift.zdiagram";
         starter("first");
         const std::size_t made = nodes_in(root_ / "first" / lift);
         add_node(ed);
         ASSERT_EQ(nodes_in(root_ / "first" / lift), made + 1) << ed.status();
         starter("second");
         EXPECT_EQ(nodes_shown(ed), made);
         add_node(ed);
         EXPECT_EQ(nodes_in(root_ / "second" / lift), made + 1) << ed.status();
         over_canvas(ed);
         for (int i = 0; i < 3; ++i) ed.key("Z", ctrl);
         EXPECT_EQ(nodes_in(root_ / "second" / lift), made);
         EXPECT_EQ(nodes_in(root_ / "first" / lift), made + 1);
       }},
      {"failed save, another object and back, then Ctrl+S",
       [&](EditorFrames& ed, const fs::path& project) {
         read_only(project / spinner);
         add_node(ed);
         ASSERT_TRUE(ed.ui().diagram_view.save_error);
         show(ed, "Ball");
         EXPECT_EQ(*ed.ui().diagram_view.path, "diagrams/ball.zdiagram");
         EXPECT_TRUE(ed.find("\xE2\x97\x8F"));  // the header's unsaved mark
         show(ed, "Spinner");
         EXPECT_EQ(nodes_shown(ed), 3u);
         writable(project / spinner);
         show(ed, "Ball");
         ed.key("S", ctrl);
         EXPECT_EQ(nodes_in(project / spinner), 3u) << ed.status();
       }},
      {"failed save, another object, close without saving",
       [&](EditorFrames& ed, const fs::path& project) {
         read_only(project / spinner);
         add_node(ed);
         show(ed, "Ball");
         EXPECT_FALSE(close_requested(ed.app()));
         ASSERT_TRUE(ed.ui().close_refused);
         ASSERT_EQ(ed.ui().close_refused->size(), 1u);
         EXPECT_TRUE((*ed.ui().close_refused)[0].starts_with("Couldn't save diagrams/spinner.zdiagram: "));
         ed.frame(2);
         ed.click_mark("close_without_saving");
         EXPECT_TRUE(ed.app().exit_requested);
         EXPECT_TRUE(ed.app().exit_error);  // the run says it did not keep the work
         EXPECT_EQ(nodes_in(project / spinner), 2u);
       }},
      {"failed save, another project is refused",
       [&](EditorFrames& ed, const fs::path& project) {
         const fs::path other = make_project("other");
         read_only(project / spinner);
         add_node(ed);
         show(ed, "Ball");
         ed.ui().requests.push_back({EditorRequest::Kind::switch_project, other});
         ed.frame(2);
         EXPECT_EQ(ed.s().project->resources.root, project);
         EXPECT_EQ(ed.status(), "Could not save diagrams/spinner.zdiagram");  // as for every document
         writable(project / spinner);
         EXPECT_TRUE(close_requested(ed.app()));
         EXPECT_EQ(nodes_in(project / spinner), 3u);
       }},
      {"changed on disk, Reload",
       [&](EditorFrames& ed, const fs::path& project) {
         std::ofstream(project / spinner) << one_node;
         add_node(ed);
         EXPECT_EQ(file_text(project / spinner), one_node);
         ed.frame();
         EXPECT_TRUE(ed.find("Couldn't save diagrams/spinner.zdiagram: diagrams/spinner.zdiagram changed on disk "
                             "since Zub read it"));
         ed.click_mark("diagram_reload");
         EXPECT_EQ(nodes_shown(ed), 1u);
         EXPECT_TRUE(close_requested(ed.app()));
         EXPECT_EQ(file_text(project / spinner), one_node);
       }},
      {"changed on disk, Keep editing",
       [&](EditorFrames& ed, const fs::path& project) {
         std::ofstream(project / spinner) << one_node;
         add_node(ed);
         ed.frame();
         // The words every document's question has.
         EXPECT_TRUE(ed.find("diagrams/spinner.zdiagram changed on disk"));
         for (const char* button : {"Overwrite", "Reload", "Keep editing"}) EXPECT_TRUE(ed.find(button)) << button;
         ed.click_mark("diagram_keep");
         ed.frame();
         EXPECT_FALSE(ed.find("diagrams/spinner.zdiagram changed on disk"));
         EXPECT_EQ(nodes_shown(ed), 3u);
         EXPECT_EQ(file_text(project / spinner), one_node);
         EXPECT_FALSE(close_requested(ed.app()));  // still not written over without asking
         EXPECT_EQ(file_text(project / spinner), one_node);
       }},
      {"changed on disk, Overwrite",
       [&](EditorFrames& ed, const fs::path& project) {
         std::ofstream(project / spinner) << one_node;
         add_node(ed);
         EXPECT_FALSE(close_requested(ed.app()));  // asks rather than writing over it
         EXPECT_EQ(file_text(project / spinner), one_node);
         ed.frame(2);
         ed.click_mark("close_keep_editing");
         ed.click_mark("diagram_overwrite");
         EXPECT_EQ(nodes_in(project / spinner), 3u);
         EXPECT_TRUE(close_requested(ed.app()));
       }},
      {"a second zub-editor's edit",
       [&](EditorFrames& ed, const fs::path& project) {
         if (!have_window_tools()) {
           std::cout << "[ SKIPPED ROW ] Xvfb, xdotool, xprop or xwininfo is not installed\n";
           return;
         }
         // The second editor, a program of its own on the same project, shows Spinner's
         // diagram as this one does: its "+ Node" is where this one drew it.
         const ui::DrawnText* button = ed.find("+ Node");
         ASSERT_NE(button, nullptr);
         const Vec2 at = button->rect.center();
         const std::string command = fmt::format("\"{}\" --select Spinner --diagram \"{}\"", ZUB_EDITOR, project.string());
         // Two nodes: one alone would be the very node this editor adds next, and a file
         // already holding what a save writes is no change to ask about.
         const std::string add = fmt::format(
             "xdotool mousemove --window $wid --sync {} {} click 1; sleep 1.5; "
             "xdotool type --window $wid --delay 120 visible; sleep 1; xdotool key --window $wid Return; sleep 1.5; ",
             int(at.x), int(at.y));
         const std::string actions = "sleep 3; " + add + add;
         const fs::path home = root_ / "second_home";
         fs::create_directories(home);
         Outcome o = run_on_own_display(Launch{"/bin/sh",
                                               {"-c", editor_window_script(command, actions)},
                                               home,
                                               {{"SDL_VIDEODRIVER", "x11"},
                                                {"HOME", home.string()},
                                                {"ZUB_TORVEL_API", "http://127.0.0.1:9/api/v1"}}});
         EXPECT_NE(o.out.find("editor ended 0"), std::string::npos) << o.out << o.err;
         ASSERT_EQ(nodes_in(project / spinner), 4u) << o.err;
         const std::string by_second = file_text(project / spinner);
         // This editor's next edit finds the file changed and asks; nothing is written.
         add_node(ed);
         EXPECT_EQ(nodes_shown(ed), 3u) << ed.status();
         EXPECT_EQ(file_text(project / spinner), by_second);
         EXPECT_TRUE(ed.ui().diagram_view.changed_on_disk);
         EXPECT_TRUE(ed.find("Overwrite"));
       }},
      {"deleted in Assets",
       [&](EditorFrames& ed, const fs::path& project) {
         ed.ui().delete_confirm_path = "diagrams/spinner.zdiagram";
         assets::confirm_delete(ed.s(), ed.ui());
         ASSERT_FALSE(fs::exists(project / spinner)) << ed.status();
         EXPECT_EQ(ed.status(), "Deleted diagrams/spinner.zdiagram \xC2\xB7 1 object no longer uses it");
         ed.frame(2);
         EXPECT_TRUE(ed.find("Spinner has no Diagram yet."));
         EXPECT_TRUE(close_requested(ed.app()));
         EXPECT_FALSE(fs::exists(project / spinner));
         EXPECT_EQ(file_text(project / "main.zscene").find("spinner.zdiagram"), std::string::npos);
       }},
      {"renamed in Assets",
       [&](EditorFrames& ed, const fs::path& project) {
         begin_asset_rename(ed.ui(), "diagrams/spinner.zdiagram");
         ed.frame(2);
         ed.type("wheel");
         ed.key("Enter");
         add_node(ed);
         EXPECT_FALSE(fs::exists(project / spinner));
         EXPECT_EQ(nodes_in(project / "diagrams/wheel.zdiagram"), 3u) << ed.status();
       }},
      {"Play and Stop",
       [&](EditorFrames& ed, const fs::path& project) {
         ed.click_mark("header_play");
         ASSERT_TRUE(ed.s().playing);
         ed.frame(3);
         ed.click_mark("header_play");
         ASSERT_FALSE(ed.s().playing);
         EXPECT_EQ(nodes_shown(ed), 2u);
         over_canvas(ed);
         ed.key("Z", ctrl);
         EXPECT_EQ(nodes_in(project / spinner), 1u);
       }},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    const fs::path project = make_project(fmt::format("p{}", n++));
    std::error_code ec;
    for (const char* left : {"other", "first", "second"}) fs::remove_all(root_ / left, ec);
    auto ed = editor_on(root_ / "settings", project);
    ASSERT_TRUE(ed->ui().diagram_view.path);
    ASSERT_EQ(*ed->ui().diagram_view.path, "diagrams/spinner.zdiagram");
    add_node(*ed);
    ASSERT_EQ(nodes_in(project / spinner), 2u) << ed->status();
    row.path(*ed, project);
  }
}

// A node placed beyond what a float holds: the diagram says why it is not read, and
// the canvas stays in use: "+ Node" opens the palette and the keys typed next (the
// camera's W, A, S, D among them) go to its search, not to the camera.
TEST_F(DiagramPaths, ANodeBeyondTheFloatRangeSaysWhyAndTheCanvasStaysInUse) {
  const fs::path project = make_project("far");
  const std::string far = R"({"version": 1, "nodes": [
  {"id": 1, "kind": {"type": "OnStart"}, "pos": [1e39, 0], "inputs": {}, "target": "SelfObject"}],
 "links": [], "variables": [], "next_id": 1})";
  std::ofstream(project / "diagrams/spinner.zdiagram", std::ios::trunc) << far;
  auto ed = editor_on(root_ / "settings", project);
  ed->frame(3);
  EXPECT_TRUE(std::any_of(ed->drawn.begin(), ed->drawn.end(), [](const ui::DrawnText& t) {
    return t.text.starts_with("diagrams/spinner.zdiagram can't be read: ") && t.text.find("line 2") != std::string::npos;
  }));
  over_canvas(*ed);
  const EditorCamera camera = ed->s().editor_camera;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ed->click_text("+ Node");
    ASSERT_TRUE(ed->ui().diagram_view.palette_request);
    for (const char* key : {"W", "A", "S", "D"}) {
      const std::string text(1, char(std::tolower(key[0])));
      ed->h.press(key);
      ed->h.type(text);
      ed->h.release(key);
      ed->frame();
    }
    ed->frame(4);
    ASSERT_TRUE(ed->ui().diagram_view.palette_request);
    EXPECT_EQ(ed->ui().diagram_view.palette_request->search, "wasd");
    EXPECT_EQ(ed->s().editor_camera.target, camera.target);
    EXPECT_EQ(ed->s().editor_camera.yaw, camera.yaw);
    EXPECT_EQ(ed->s().editor_camera.distance, camera.distance);
    ed->key("Escape");
    EXPECT_FALSE(ed->ui().diagram_view.palette_request);
  }
  EXPECT_TRUE(close_requested(ed->app()));
  EXPECT_EQ(file_text(project / "diagrams/spinner.zdiagram"), far);  // never written
}

// Each edit made with the pointer and the keys shows in the frames right after it,
// although the canvas keeps between frames where it found the nodes and the wires: a
// node dragged far across the canvas, added and deleted, a wire removed, drawn again
// and undone.
TEST_F(DiagramPaths, EachEditOnTheCanvasShowsAtOnce) {
  const fs::path project = make_project("edits");
  std::ofstream(project / "diagrams/spinner.zdiagram", std::ios::trunc) << R"({"version": 1, "nodes": [
  {"id": 1, "kind": {"type": "OnStart"}, "pos": [0.0, 0.0], "inputs": {}, "target": "SelfObject"},
  {"id": 2, "kind": {"type": "SetVisible"}, "pos": [400.0, 0.0], "inputs": {}, "target": "SelfObject"}],
 "links": [{"from": {"node": 1, "pin": "then"}, "to": {"node": 2, "pin": "exec"}}],
 "variables": [], "next_id": 2})";
  auto ed = editor_on(root_ / "settings", project);
  ed->frame(3);
  const DiagramEditState& view = ed->ui().diagram_view;
  ASSERT_TRUE(view.layer_transform);
  auto screen = [&](Vec2 canvas) { return diagram_view::to_screen(*view.layer_transform, canvas); };
  // Whether the canvas drew the title of a node at `pos` (it starts 10 units in, 13 down).
  auto title_at = [&](std::string_view title, Vec2 pos) {
    const Vec2 at = screen({pos.x + 10, pos.y + 13});
    return std::any_of(ed->drawn.begin(), ed->drawn.end(), [&](const ui::DrawnText& t) {
      return t.text == title && std::abs(t.rect.min.x - at.x) < 2 && std::abs(t.rect.center().y - at.y) < 2;
    });
  };
  // Where the first execution pin of a node at `pos` sits, on its left or right edge.
  auto exec_pin = [](Vec2 pos, bool output) { return Vec2{pos.x + (output ? 230.0f : 0.0f), pos.y + 40}; };
  // Whether the pointer halfway along the wire from a node at `from` to one at `to`
  // finds a wire there.
  auto wire_between = [&](Vec2 from, Vec2 to) {
    const diagram_view::WireCurve curve = diagram_view::wire_curve(pin_anchor_at(from, 0, PinSide::Output),
                                                                   pin_anchor_at(to, 0, PinSide::Input));
    ed->h.move(screen(diagram_view::curve_point(curve, 0.5f)));
    ed->frame(2);
    return ed->find(diagram_view::wire_tooltip) != nullptr;
  };
  // `during` runs in each frame of the drag, after its move.
  auto press_drag_release = [&](Vec2 from, Vec2 to, int button, const std::function<void()>& during = {}) {
    ed->h.move(from);
    ed->frame();
    ed->h.button_down(button, from);
    ed->frame();
    for (int i = 1; i <= 4; ++i) {
      ed->h.move({from.x + (to.x - from.x) * float(i) / 4, from.y + (to.y - from.y) * float(i) / 4});
      ed->frame(2);
      if (during) during();
    }
    ed->h.button_up(button, to);
    ed->frame(2);
  };
  // Zoomed out with the wheel, so that a drag carries a node far.
  ed->h.move(screen({300, 100}));
  ed->frame();
  for (int notch = 0; notch < 8; ++notch) {
    ed->h.input([](ui::FrameInput& in) { in.wheel(0, -1); });
    ed->frame(2);
  }
  ed->frame(10);
  ASSERT_LT(view.layer_transform->scale, 0.5f);
  const Vec2 first{0, 0}, second{400, 0};
  EXPECT_TRUE(title_at("Set Visible", second));
  EXPECT_TRUE(wire_between(first, second));

  // Both picked, the second with Shift held, and dragged by a header across the canvas:
  // each drawn where it is at every frame of the drag and where it was let go, the wire
  // with them.
  ed->click_at(screen({60, 13}));
  ed->h.press("ShiftLeft", {.shift = true});
  ed->frame();
  ed->click_at(screen({460, 13}));
  ed->h.release("ShiftLeft");
  ed->frame();
  ASSERT_EQ(view.selection, (std::set<std::uint32_t>{1, 2}));
  const Vec2 grab = screen({460, 13});
  ASSERT_TRUE(ed->layout.diagram);
  const Vec2 drop{ed->layout.diagram->x1 - 60, grab.y + 150};
  press_drag_release(grab, drop, 0, [&] {
    EXPECT_TRUE(view.dragging);
    EXPECT_TRUE(title_at("On Start", view.graph.nodes[0].pos)) << "mid-drag";
    EXPECT_TRUE(title_at("Set Visible", view.graph.nodes[1].pos)) << "mid-drag";
  });
  const Vec2 start = view.graph.nodes[0].pos, moved = view.graph.nodes[1].pos;
  ASSERT_GT(start.x - first.x, 2 * CellIndex::cell) << "the drag must carry the nodes past the cells near them";
  EXPECT_TRUE(title_at("On Start", start));
  EXPECT_FALSE(title_at("On Start", first));
  EXPECT_TRUE(title_at("Set Visible", moved));
  EXPECT_FALSE(title_at("Set Visible", second));
  EXPECT_TRUE(wire_between(start, moved));

  // Added from the palette, then selected and deleted with the key.
  add_node(*ed);
  ASSERT_EQ(view.graph.nodes.size(), 3u);
  const Vec2 added = view.graph.nodes[2].pos;
  ed->frame();
  EXPECT_TRUE(title_at("Set Visible", added));
  ed->click_at(screen({added.x + 60, added.y + 13}));
  ASSERT_EQ(view.selection, (std::set<std::uint32_t>{view.graph.nodes[2].id}));
  ed->key("Delete");
  ASSERT_EQ(view.graph.nodes.size(), 2u);
  EXPECT_FALSE(title_at("Set Visible", added));
  EXPECT_TRUE(title_at("Set Visible", moved));

  // The wire removed by a right-click on its pin, drawn again pin to pin, then undone.
  ed->click_at(screen(exec_pin(moved, false)), 1);
  ASSERT_TRUE(view.graph.links.empty());
  EXPECT_FALSE(wire_between(start, moved));
  press_drag_release(screen(exec_pin(start, true)), screen(exec_pin(moved, false)), 0);
  ASSERT_EQ(view.graph.links.size(), 1u);
  EXPECT_TRUE(wire_between(start, moved));
  over_canvas(*ed);
  ed->key("Z", ctrl);
  ASSERT_TRUE(view.graph.links.empty());
  EXPECT_FALSE(wire_between(start, moved));
}

TEST_F(DiagramPaths, DeletingTheOpenInterfaceKeepsNoDraftAndNoCameraNamingIt) {
  struct Row {
    const char* label;
    bool draft;  // edited and not saved
  };
  const Row rows[] = {{"saved", false}, {"with a draft", true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::error_code ec;
    fs::remove_all(root_ / "garden", ec);
    const fs::path project = copy_sample("garden");
    EditorFrames ed(root_ / "settings");
    ed.open(project);
    open_interface_document(ed.s(), ed.ui(), "ui/hud.xui");
    ed.frame(2);
    ASSERT_TRUE(ed.ui().interface_document);
    if (row.draft) ed.ui().interface_document->text += "\n";
    const std::string text = ed.ui().interface_document->text;
    ed.ui().delete_confirm_path = "ui/hud.xui";
    assets::confirm_delete(ed.s(), ed.ui());
    if (row.draft) {
      EXPECT_TRUE(fs::exists(project / "ui/hud.xui"));
      ASSERT_TRUE(ed.ui().delete_error);
      EXPECT_EQ(*ed.ui().delete_error, "Save or revert the interface before deleting it.");
      ASSERT_TRUE(ed.ui().interface_document);
      EXPECT_EQ(ed.ui().interface_document->text, text);
      continue;
    }
    EXPECT_EQ(ed.status(), "Deleted ui/hud.xui \xC2\xB7 1 object no longer uses it");
    EXPECT_FALSE(ed.ui().interface_document);
    ed.frame(2);
    EXPECT_TRUE(close_requested(ed.app()));
    EXPECT_EQ(file_text(project / "main.zscene").find("ui/hud.xui"), std::string::npos);
  }
}

}  // namespace
}  // namespace zub::editor::testing
