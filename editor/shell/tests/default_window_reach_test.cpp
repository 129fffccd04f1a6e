// The whole editor interface, headless, at the default window size of 1480 x 900 on a
// copy of the garden sample: controls a pointer has to reach there. Drop-downs of the
// node settings that open over the diagram canvas, every entry of the add-component
// menu, inspector rows against the panel's edge and the interface element palette in
// the default left panel.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "zub/diagram/graph.hpp"
#include "zub/editor/diagram_view/geometry.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/emitters.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

std::string read_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DefaultWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
    ui::apply_theme(false);
    std::random_device rd;
    root_ = fs::temp_directory_path() / ("zub_default_window_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(root_);
    fs::copy(fs::path(ZUB_SOURCE_DIR) / "samples/garden", project(), fs::copy_options::recursive);
    reopen();
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void reopen() {
    auto opened = s().open_project(project());
    ASSERT_TRUE(opened) << opened.error().chain();
  }

  fs::path project() const { return root_ / "garden"; }
  EditorState& s() { return *h_.state; }
  World& w() { return s().world(); }
  Entity named(std::string_view name) { return *scene::find_entity_by_name(w(), name); }
  void select(std::string_view name) { s().selected = named(name); }

  void frames(int n = 1) {
    for (int i = 0; i < n; ++i) {
      log_.clear();
      h_.frame([&] { build_editor_ui(s(), ui_, layout_); });
    }
  }
  // Moves there, presses and releases, a frame each, then lets what the click did show.
  void click_at(Vec2 at, int button = 0) {
    h_.click_by_hand(at, [&] { frames(); }, button);
    frames();
  }
  void click_text(std::string_view text) {
    const ui::DrawnText* t = log_.find(text);
    ASSERT_TRUE(t) << "nothing drew " << text;
    click_at(t->rect.center());
  }
  void click_mark(std::string_view name) {
    auto r = ui::ui_mark(h_.ui, name);
    ASSERT_TRUE(r) << "no mark " << name;
    click_at(r->center());
  }
  // Turns the wheel over the inspector, as a user would, until the marked item shows
  // whole inside the inspector's scrolling list.
  void scroll_into_view(std::string_view name) {
    for (int turns = 0; turns < 40; ++turns) {
      auto r = ui::ui_mark(h_.ui, name);
      ImGuiWindow* list = window_named("##inspector_scroll");
      ASSERT_TRUE(r && list) << "no mark " << name << " in the inspector";
      if (r->max.y <= list->InnerClipRect.Max.y && r->min.y >= list->InnerClipRect.Min.y) return;
      h_.move({list->Pos.x + 20, list->Pos.y + 20});
      h_.input([&](ui::FrameInput& in) { in.wheel(0, r->max.y > list->InnerClipRect.Max.y ? -1 : 1); });
      frames(2);
    }
    FAIL() << name << " never came into view in the inspector";
  }
  // A button drawn whole inside the display.
  const ui::DrawnText* button_on_screen(std::string_view text) const {
    for (const ui::DrawnText& t : log_.entries)
      if (t.kind == ui::DrawnKind::button && t.text == text && t.rect.min.y >= 0 && t.rect.max.y <= 900 &&
          t.rect.min.x >= 0 && t.rect.max.x <= 1480)
        return &t;
    return nullptr;
  }
  // Opens the add-component menu and clicks the entry, turning the wheel over the menu
  // while the entry lies outside what the menu shows; the number of turns it took. The
  // menu lies inside the window all along.
  int choose_component(std::string_view text) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    scroll_into_view("add_component_menu");
    click_mark("add_component_menu");
    auto shown = [&]() -> const ui::DrawnText* {
      ImGuiWindow* menu = window_named("##Popup_");
      EXPECT_TRUE(menu) << "the menu is not open";
      if (!menu) return nullptr;
      EXPECT_GE(menu->Pos.y, 0);
      EXPECT_LE(menu->Pos.y + menu->Size.y, display.y);
      EXPECT_LE(menu->Pos.x + menu->Size.x, display.x);
      for (const ui::DrawnText& t : log_.entries)
        if (t.kind == ui::DrawnKind::button && t.text == text && menu->InnerClipRect.Contains(ImRect(
                                                                       {t.rect.min.x, t.rect.min.y}, {t.rect.max.x, t.rect.max.y})))
          return &t;
      return nullptr;
    };
    const ui::DrawnText* entry = shown();
    int turns = 0;
    for (; !entry && turns < 40; ++turns) {
      if (ImGuiWindow* menu = window_named("##Popup_")) h_.move({menu->Pos.x + 20, menu->Pos.y + 20});
      h_.input([](ui::FrameInput& in) { in.wheel(0, -1); });
      frames(2);
      entry = shown();
    }
    EXPECT_TRUE(entry) << text << " never came into view";
    if (!entry) return turns;
    EXPECT_TRUE(entry->enabled) << text;
    click_at(entry->rect.center());
    EXPECT_FALSE(window_named("##Popup_")) << "the menu stayed open";
    return turns;
  }
  // The window ImGui laid out under that name (a child's name ends with its own).
  static ImGuiWindow* window_named(std::string_view part) {
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
      if (w->Active && std::string_view(w->Name).find(part) != std::string_view::npos) return w;
    return nullptr;
  }

  fs::path root_;
  ui::testing::UiHarness h_{{1480, 900}};
  EditorUi ui_ = new_editor_ui({}, {});
  FrameLayout layout_;
  ui::DrawnTextLog log_;
};

// --- the node settings' drop-downs over the canvas ---

TEST_F(DefaultWindow, NodeSettingsDropDownsOpenedOverTheCanvasTakeTheClick) {
  namespace dk = diagram::kind;
  struct Case {
    const char* name;
    diagram::NodeKind kind;
    const char* face;    // the closed drop-down
    const char* choice;  // an entry of its list
    std::function<bool(const diagram::Node&)> picked;
  };
  const Case cases[] = {
      {"target", dk::SetVisible{}, "Self", "Ball",
       [](const diagram::Node& n) { return n.target == diagram::TargetRef(diagram::Picked{"Ball"}); }},
      {"payload", dk::EmitEvent{"hit", std::nullopt}, "None", "Vector3",
       [](const diagram::Node& n) {
         return std::get<dk::EmitEvent>(n.kind).payload == diagram::ValueType::of(diagram::ValueKind::Vector3);
       }},
      {"compare", dk::Compare{}, "=", "≥",
       [](const diagram::Node& n) { return std::get<dk::Compare>(n.kind).op == diagram::CompareOp::GreaterOrEqual; }},
  };
  select("Spinner");
  s().diagram_open = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    diagram::Graph g;
    g.nodes.push_back(diagram::Node{1, c.kind, {40, 40}, {}, diagram::SelfObject{}});
    g.next_id = 1;
    const std::string path = fmt::format("diagrams/{}.zdiagram", c.name);
    fs::create_directories(project() / "diagrams");
    std::ofstream(project() / path, std::ios::binary) << *diagram::graph_to_json(g);
    w().insert(named("Spinner"), gamesys::bridge::Diagram{path});
    frames(30);  // the bottom panel has slid in
    ASSERT_TRUE(ui_.diagram_view.layer_transform);
    // Select the node by its header, then open the drop-down at the bottom of the strip.
    click_at(diagram_view::to_screen(*ui_.diagram_view.layer_transform, {100, 53}));
    ASSERT_EQ(ui_.diagram_view.selection, std::set<std::uint32_t>{1});
    ASSERT_TRUE(layout_.diagram);
    const ui::DrawnText* face = nullptr;
    for (const ui::DrawnText& t : log_.entries)
      if (t.kind == ui::DrawnKind::field && t.text == c.face && t.rect.min.y > layout_.diagram->y1 - 110) face = &t;
    ASSERT_TRUE(face) << "no drop-down shows " << c.face;
    const float left = face->rect.min.x;
    click_at(face->rect.center());
    // The list's entry, under the drop-down's left edge.
    const ui::DrawnText* entry = nullptr;
    for (const ui::DrawnText& t : log_.entries)
      if (t.kind == ui::DrawnKind::selectable && t.text == c.choice && std::abs(t.rect.min.x - left) < 20) entry = &t;
    ASSERT_TRUE(entry) << "the list shows no " << c.choice;
    // The list has no room below the strip: it lies over the canvas.
    EXPECT_LT(entry->rect.max.y, layout_.diagram->y1 - 96) << "the list did not open over the canvas";
    click_at(entry->rect.center());
    EXPECT_EQ(ui_.diagram_view.selection, std::set<std::uint32_t>{1});
    auto saved = diagram::graph_from_json(read_bytes(project() / path));
    ASSERT_TRUE(saved) << saved.error().chain();
    ASSERT_EQ(saved->nodes.size(), 1u);
    EXPECT_TRUE(c.picked(saved->nodes[0])) << read_bytes(project() / path);
  }
}

// --- the add-component menu ---

TEST_F(DefaultWindow, EveryAddComponentEntryCanBeReachedAndChosen) {
  using namespace gamesys;
  struct Case {
    const char* entry;
    std::function<bool(World&, Entity)> added;
  };
  const Case cases[] = {
      {"Sprite", [](World& w, Entity e) { return w.has<Sprite>(e); }},
      {"Camera", [](World& w, Entity e) { return w.has<Camera>(e); }},
      {"Particle Emitter", [](World& w, Entity e) { return w.has<particles::ParticleEmitter>(e); }},
      {"Fog Emitter", [](World& w, Entity e) { return w.has<fog::FogEmitter>(e); }},
      {"Light", [](World& w, Entity e) { return w.has<Light>(e); }},
      {"Diagram (visual logic)", [](World& w, Entity e) { return w.has<bridge::Diagram>(e); }},
      {"⬚ Collider only (touch / trigger)", [](World& w, Entity e) { return w.has<physics::Collider>(e); }},
      {"⚛ Physics (rigid body + collider)", [](World& w, Entity e) { return w.has<physics::RigidBody>(e); }},
      {"⛰ Terrain", [](World& w, Entity e) { return w.has<terrain::Terrain>(e); }},
      {"✨ Post-Processing Volume", [](World& w, Entity e) { return w.has<post::PostVolume>(e); }},
      {"🌓 Shadow Settings (scene)", [](World& w, Entity e) { return w.has<gamesys::shadow::ShadowSettings>(e); }},
      {"♪ Audio Source", [](World& w, Entity e) { return w.has<audio::AudioSource>(e); }},
      {"✏ Path (sketch in Canvas)", [](World& w, Entity e) { return w.has<physics::PathFollow>(e); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    reopen();
    select("Spinner");
    frames(3);
    choose_component(c.entry);
    EXPECT_TRUE(c.added(w(), named("Spinner")));
  }
}

TEST_F(DefaultWindow, InAShortWindowTheAddComponentMenuScrollsWithTheWheel) {
  // An object with a Transform only: its button sits high, with room for neither the
  // whole menu above it nor below.
  ImGui::GetIO().DisplaySize = {1480, 560};
  s().selected = scene::spawn_with_transform(w(), "Probe", scene::Transform{});
  frames(3);
  EXPECT_GT(choose_component("✏ Path (sketch in Canvas)"), 0) << "all of the menu fitted: nothing to scroll";
  EXPECT_TRUE(w().has<gamesys::physics::PathFollow>(*s().selected));
}

// --- rows against the inspector's edge ---

TEST_F(DefaultWindow, InspectorRowsStayInsideThePanel) {
  using namespace gamesys;
  struct Case {
    const char* name;
    std::function<void(World&, Entity)> add;
  };
  const Case cases[] = {
      {"rigid body", [](World& w, Entity e) { w.insert(e, physics::RigidBody{}); }},
      {"sprite", [](World& w, Entity e) { w.insert(e, Sprite{}); }},
      {"camera", [](World& w, Entity e) { w.insert(e, Camera{}); }},
      {"light", [](World& w, Entity e) { w.insert(e, Light{}); }},
      {"particles", [](World& w, Entity e) { w.insert(e, particles::ParticleEmitter{}); }},
      {"fog", [](World& w, Entity e) { w.insert(e, fog::FogEmitter{}); }},
      {"audio", [](World& w, Entity e) { w.insert(e, audio::AudioSource{}); }},
      {"post", [](World& w, Entity e) { w.insert(e, post::PostVolume{}); }},
      {"shadow", [](World& w, Entity e) { w.insert(e, gamesys::shadow::ShadowSettings{}); }},
      {"collider", [](World& w, Entity e) { w.insert(e, physics::Collider{}); }},
      {"path", [](World& w, Entity e) { w.insert(e, physics::PathFollow{}); }},
      {"model", [](World& w, Entity e) { w.insert(e, Model{}); }},
      {"script", [](World& w, Entity e) { w.insert(e, Script{}); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    reopen();
    Entity e = scene::spawn_with_transform(w(), "Probe", scene::Transform{});
    c.add(w(), e);
    s().selected = e;
    frames(3);
    ImGuiWindow* scroll = window_named("##inspector_scroll");
    ASSERT_TRUE(scroll);
    const float right = scroll->InnerRect.Max.x;
    for (const ui::DrawnText& t : log_.entries)
      if (scroll->InnerRect.Contains(ImVec2(t.rect.min.x, t.rect.min.y))) {
        EXPECT_LE(t.rect.max.x, right + 0.5f) << t.text;
      }
    // Fields log no text: nothing laid out in the panel may reach past its edge.
    EXPECT_LE(scroll->ContentSize.x, scroll->InnerRect.GetWidth() + 0.5f);
  }
}

// --- the interface element palette in the left panel ---

TEST_F(DefaultWindow, TheElementPaletteFitsTheLeftPanel) {
  open_interface_document(s(), ui_, "ui/hud.xui");
  ASSERT_TRUE(ui_.interface_document);
  frames(3);
  ASSERT_TRUE(layout_.left_dock);
  for (std::string_view entry : {"Panel", "Row", "Label", "Button", "Sprite"}) {
    auto r = ui::ui_mark(h_.ui, "interface_palette:" + std::string(entry));
    ASSERT_TRUE(r) << entry;
    EXPECT_LE(r->max.x, layout_.left_dock->x1) << entry;
  }
  ui_.interface_document->selected_path.reset();
  const std::size_t before = ui_.interface_document->tree->children.size();
  click_mark("interface_palette:Sprite");
  ASSERT_EQ(ui_.interface_document->tree->children.size(), before + 1);
  EXPECT_EQ(ui_.interface_document->tree->children.back().name, "image");
}

}  // namespace
}  // namespace zub::editor
