// Renaming a sound while the diagram that plays it is open in the Diagram view: the
// next edit of the diagram, and an undo, keep the new name in its file.
#include <gtest/gtest.h>

#include "editor_frames.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

constexpr KeyModifiers ctrl{.ctrl = true, .command = true};

class RenameWithOpenDiagram : public ScratchProjects {
 protected:
  void SetUp() override {
    ScratchProjects::SetUp();
    project_ = root_ / "speaker";
    fs::create_directories(project_ / "diagrams");
    fs::create_directories(project_ / "sounds");
    std::ofstream(project_ / "zub.project") << "[project]\ntitle = \"Speaker\"\n";
    std::ofstream(project_ / "main.zscene") << R"({"version": 1, "entities": [
  {"id": 1, "name": "Speaker", "diagram": {"graph": "diagrams/speaker.zdiagram"}}]})";
    std::ofstream(project_ / "diagrams/speaker.zdiagram") << R"({"version": 1, "nodes": [
  {"id": 1, "kind": {"type": "OnStart"}, "pos": [0.0, 0.0], "inputs": {}, "target": "SelfObject"},
  {"id": 2, "kind": {"type": "PlaySound"}, "pos": [320.0, 0.0],
   "inputs": {"clip": {"Text": "sounds/beep.wav"}}, "target": "SelfObject"}],
 "links": [{"from": {"node": 1, "pin": "then"}, "to": {"node": 2, "pin": "exec"}}],
 "variables": [], "next_id": 2})";
    std::ofstream(project_ / "sounds/beep.wav", std::ios::binary) << "RIFF";
  }
  // The project open with the Speaker's diagram in the Diagram view.
  void show_speaker_diagram(EditorFrames& ed) {
    ed.open(project_);
    ed.s().selected = scene::find_entity_by_name(ed.s().world(), "Speaker");
    ed.s().diagram_open = true;
    ed.frame(30);  // the Diagram view slides open
  }
  std::string diagram() const { return file_text(project_ / "diagrams/speaker.zdiagram"); }
  // An empty spot of the canvas: near the lower left corner of what it shows.
  static Vec2 empty_canvas(const EditorFrames& ed) {
    const DiagramEditState& v = ed.app_ui().diagram_view;
    EXPECT_TRUE(v.scene_rect && v.layer_transform);
    if (!v.scene_rect || !v.layer_transform) return {};
    const Vec2 at{v.scene_rect->min.x + 20, v.scene_rect->max.y - 20};
    return {at.x * v.layer_transform->scale + v.layer_transform->translation.x,
            at.y * v.layer_transform->scale + v.layer_transform->translation.y};
  }
  // A node from the canvas's palette, as a hand adds one: right-click, a search, Enter.
  static void add_node(EditorFrames& ed, std::string_view search) {
    ed.click_at(empty_canvas(ed), 1);
    ed.type(search);
    ed.key("Enter");
  }

  fs::path project_;
};

TEST_F(RenameWithOpenDiagram, TheOpenDiagramAndItsHistoryNameTheNewFile) {
  EditorFrames ed(root_ / "settings");
  show_speaker_diagram(ed);
  ASSERT_TRUE(ed.ui().diagram_view.path);
  ASSERT_EQ(*ed.ui().diagram_view.path, "diagrams/speaker.zdiagram");

  // The rename window as Assets' Rename (and --rename) opens it; a new name and Enter.
  begin_asset_rename(ed.ui(), "sounds/beep.wav");
  ed.frame(2);
  ed.type("boop");
  ed.key("Enter");
  EXPECT_EQ(ed.status(), "Renamed to boop.wav \xC2\xB7 1 reference updated");
  EXPECT_EQ(diagram().find("sounds/beep.wav"), std::string::npos);

  // Then a node added from the canvas's palette writes the whole graph.
  const Vec2 canvas = empty_canvas(ed);
  add_node(ed, "visible");
  EXPECT_NE(diagram().find("SetVisible"), std::string::npos) << ed.status();
  EXPECT_NE(diagram().find("sounds/boop.wav"), std::string::npos) << diagram();
  EXPECT_EQ(diagram().find("sounds/beep.wav"), std::string::npos) << diagram();

  // Undo over the Diagram view goes back to the graph before the node, under the new name.
  ed.h.move(canvas);
  ed.frame();
  ed.key("Z", ctrl);
  EXPECT_EQ(diagram().find("SetVisible"), std::string::npos) << diagram();
  EXPECT_NE(diagram().find("sounds/boop.wav"), std::string::npos) << diagram();
}

// Renaming the open diagram file itself keeps it open with its history.
TEST_F(RenameWithOpenDiagram, TheRenamedDiagramStaysOpenWithItsHistory) {
  EditorFrames ed(root_ / "settings");
  show_speaker_diagram(ed);
  const Vec2 canvas = empty_canvas(ed);
  add_node(ed, "visible");
  ASSERT_EQ(ed.ui().diagram_view.undo.size(), 1u);

  begin_asset_rename(ed.ui(), "diagrams/speaker.zdiagram");
  ed.frame(2);
  ed.type("loud");
  ed.key("Enter");
  ed.frame(2);
  ASSERT_TRUE(ed.ui().diagram_view.path);
  EXPECT_EQ(*ed.ui().diagram_view.path, "diagrams/loud.zdiagram");
  EXPECT_EQ(ed.ui().diagram_view.undo.size(), 1u);
  ed.h.move(canvas);
  ed.frame();
  ed.key("Z", ctrl);
  EXPECT_EQ(file_text(project_ / "diagrams/loud.zdiagram").find("SetVisible"), std::string::npos);
  EXPECT_FALSE(fs::exists(project_ / "diagrams/speaker.zdiagram"));
}

// A rename whose scene cannot be written is taken back whole: the diagram keeps its
// name, so the open diagram's next edit still reaches its file.
TEST_F(RenameWithOpenDiagram, ARenameThatFailsHalfWayIsTakenBack) {
  EditorFrames ed(root_ / "settings");
  show_speaker_diagram(ed);
  ASSERT_TRUE(ed.ui().diagram_view.path);
  // The scene is written first, then the script, which cannot be.
  fs::create_directories(project_ / "scripts");
  std::ofstream(project_ / "scripts/talk.x") << "let d = \"diagrams/speaker.zdiagram\"\n";
  read_only(project_ / "scripts/talk.x");
  const std::string scene_before = file_text(project_ / "main.zscene");
  begin_asset_rename(ed.ui(), "diagrams/speaker.zdiagram");
  ed.frame(2);
  ed.type("talker");
  ed.key("Enter");
  // The rename window stays with the reason.
  ASSERT_TRUE(ed.ui().rename_error);
  EXPECT_NE(ed.ui().rename_error->find("scripts/talk.x"), std::string::npos) << *ed.ui().rename_error;
  ed.key("Escape");
  EXPECT_TRUE(fs::exists(project_ / "diagrams/speaker.zdiagram"));
  EXPECT_FALSE(fs::exists(project_ / "diagrams/talker.zdiagram"));
  EXPECT_EQ(file_text(project_ / "main.zscene"), scene_before);
  EXPECT_EQ(*ed.ui().diagram_view.path, "diagrams/speaker.zdiagram");
  EXPECT_FALSE(ed.s().scene_is_dirty());
  add_node(ed, "visible");
  EXPECT_NE(diagram().find("SetVisible"), std::string::npos) << ed.status();
}

}  // namespace
}  // namespace zub::editor::testing
