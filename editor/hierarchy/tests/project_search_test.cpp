/*
 * Checks the project search from both ends: collecting results for a query and a filter number,
 * and running the action that a chosen result carries. Most tests build a Palette, whose harness
 * state and world feed the search, then compare kinds, titles and order. The action tests call
 * run_search_action directly and read back the selection, status text and query it left. Steps
 * inside a test build on each other, so fields are refilled or reset between them. The filter bar
 * test instead feeds mouse and keyboard input between whole ImGui frames.
 */
#include "zub/editor/hierarchy/project_search.hpp"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::hierarchy {
namespace {

using ui::testing::UiHarness;

struct Palette {
  UiHarness h;
  EditorUi ui = new_editor_ui({}, {});
  Palette() {
    h.state->project_files = {"scenes/main.zscene", "scripts/player.x", "scripts/player.zx", "ui/hud.xui",
                              "sounds/view.wav"};
  }
  World& world() { return h.state->world(); }
  Entity object(std::string_view name) { return scene::spawn_with_transform(world(), name, scene::Transform{}); }
  // Lower-cases the query before collecting, passes no installed Torvels, and keeps the result
  // order, so the comparisons also check ordering. Filter 0 accepts every kind.
  std::vector<std::pair<std::string, std::string>> found(std::string_view query, std::uint8_t kind = 0) {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& r : collect_search_results(*h.state, ui::search_query_lower(query), kind, {}))
      out.emplace_back(std::string(r.kind), r.title);
    return out;
  }
};

using Found = std::vector<std::pair<std::string, std::string>>;

TEST(ProjectSearch, MatchingAndKinds) {
  Palette p;
  p.object("Main Camera");
  struct Case {
    const char* query;
    std::uint8_t kind;
    Found found;
  };
  // Words may match in the kind as well as the title: "cam comp" finds Camera through "Component",
  // while the object "Main Camera" lacks "comp". "hud" is empty under filter 2 because that filter
  // leaves out Interface.
  const Case cases[] = {
      {"   ", 0, {}},
      {"cam comp", 0, {{"Component", "Camera"}}},
      {"SCENE", 0, {{"Scene", "scenes/main.zscene"}}},
      {"player", 0, {{"Script", "scripts/player.x"}, {"Script", "scripts/player.zx"}}},
      {"hud", 0, {{"Interface", "ui/hud.xui"}}},
      {"hud", 2, {}},
      {"view", 2, {{"Asset", "sounds/view.wav"}}},
      {"torvel", 5, {{"Torvel", "Torvel Manager"}}},
      {"main", 1, {{"Object", "Main Camera"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(p.found(c.query, c.kind), c.found) << c.query << " / " << int(c.kind);

  // "Objects" and "Console" do not contain the query; they match through their kind, "View". The
  // asset comes first because files are collected before views.
  auto views = p.found("view");
  Found expected = {{"Asset", "sounds/view.wav"}};
  for (const char* v : {"Objects", "Assets", "Inspector", "Diagram", "Game View", "Console", "Quib"})
    expected.emplace_back("View", v);
  EXPECT_EQ(views, expected);
}

TEST(ProjectSearch, KindFilterTable) {
  const char* kinds[] = {"Object", "Asset", "Scene", "Script", "Interface", "View", "Torvel", "Component"};
  // One row per filter number, one column per entry of kinds. Row 2, "01110000", keeps Asset,
  // Scene and Script; Interface passes under filter 0 alone.
  const char* kept[7] = {"11111111", "10000000", "01110000", "00100000", "00000100", "00000010", "00000001"};
  for (std::uint8_t f = 0; f < 7; ++f)
    for (std::size_t k = 0; k < 8; ++k)
      EXPECT_EQ(kind_filter_accepts(f, kinds[k]), kept[f][k] == '1') << int(f) << " " << kinds[k];
  EXPECT_EQ(search_kind_labels()[6], "Components");
}

TEST(ProjectSearch, AtMostThirtyInCollectionOrder) {
  Palette p;
  for (int i = 0; i < 40; ++i) p.object("Component " + std::to_string(i));
  auto results = collect_search_results(*p.h.state, "component", 0, {});
  ASSERT_EQ(results.size(), 30u);
  EXPECT_EQ(results.front().title, "Component 0");
  EXPECT_EQ(results.back().title, "Component 29");  // the objects hide the component kinds
}

TEST(ProjectSearch, ObjectsInIndexOrder) {
  Palette p;
  Entity a = p.object("Box A");
  Entity b = p.object("Box B");
  // Leaves a free slot and a dead "Box A" that must not be listed. Results follow the slot index,
  // not the spawn order, so C comes before B if it took A's slot.
  p.world().despawn(a);
  Entity c = p.object("Box C");  // may reuse A's slot with a higher generation
  auto results = collect_search_results(*p.h.state, "box", 1, {});
  ASSERT_EQ(results.size(), 2u);
  Entity first = std::get<search_action::SelectObject>(results[0].action).entity;
  EXPECT_EQ(first, c.index < b.index ? c : b);
}

TEST(ProjectSearch, AddComponentNeedsALiveSelectionAndEmptiesTheQuery) {
  Palette p;
  p.ui.search_query = "light";
  run_search_action(*p.h.state, p.ui, search_action::AddComponent{"Light"});
  ASSERT_TRUE(p.h.state->status);
  EXPECT_EQ(p.h.state->status->text, "Select an object before adding a component.");
  EXPECT_TRUE(p.ui.search_query.empty());

  Entity gone = p.object("Gone");
  // The selection still holds a value after the despawn, so testing that it is set is not enough;
  // the entity must also be alive.
  p.h.state->selected = gone;
  p.world().despawn(gone);
  // Without this reset the message of the first refusal would satisfy the next check.
  p.h.state->status.reset();
  run_search_action(*p.h.state, p.ui, search_action::AddComponent{"Light"});
  EXPECT_EQ(p.h.state->status->text, "Select an object before adding a component.");

  Entity lamp = p.object("Lamp");
  gamesys::Light bright;
  // A marker value: replacing the existing Light with a default one would lose the 7.
  bright.intensity = 7;
  p.world().insert(lamp, bright);
  p.h.state->selected = lamp;
  // The earlier runs emptied the query, so it is filled again to give the later check something to
  // prove.
  p.ui.search_query = "light";
  run_search_action(*p.h.state, p.ui, search_action::AddComponent{"Light"});
  EXPECT_EQ(p.world().get<gamesys::Light>(lamp)->intensity, 7);  // already had one
  EXPECT_TRUE(p.ui.search_query.empty());
  run_search_action(*p.h.state, p.ui, search_action::AddComponent{"Camera"});
  EXPECT_TRUE(p.world().has<gamesys::Camera>(lamp));
}

TEST(ProjectSearch, TorvelManagerWantsAProject) {
  Palette p;
  p.ui.search_query = "torvel";
  run_search_action(*p.h.state, p.ui, search_action::OpenTorvelManager{});
  EXPECT_EQ(p.h.state->status->text, "Open or create a project first (Project menu)");
  EXPECT_FALSE(p.ui.torvel_manager_open);
  EXPECT_TRUE(p.ui.search_query.empty());
  TorvelEntry t{"zub.clouds", "Clouds"};
  auto results = collect_search_results(*p.h.state, "clouds", 0, std::span(&t, 1));
  EXPECT_TRUE(results.empty());  // installed Torvels only with an open project
}

TEST(ProjectSearch, SelectObjectIgnoresADeadEntity) {
  Palette p;
  Entity e = p.object("Crate");
  run_search_action(*p.h.state, p.ui, search_action::SelectObject{e});
  EXPECT_EQ(p.h.state->selected, e);
  p.world().despawn(e);
  // Clears the selection made by the first run, so a value found afterwards could come only from
  // the dead entity.
  p.h.state->selected.reset();
  run_search_action(*p.h.state, p.ui, search_action::SelectObject{e});
  EXPECT_FALSE(p.h.state->selected);
}

}  // namespace
}  // namespace zub::editor::hierarchy

namespace zub::editor::hierarchy {
namespace {

TEST(ProjectFilterBar, ClearButtonIsGreyedUntilTypedAndClearsIntoTheField) {
  UiHarness h;
  ui::DrawnTextLog log;
  std::string text;
  std::uint8_t kind = 0;
  bool field_active = false;
  // The log is emptied first so that it describes one frame. The active ID is compared before End
  // because GetID hashes the name with the current window's ID stack.
  auto frame = [&] {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({500, 60});
      ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration);
      project_filter_bar(text, kind);
      field_active = ImGui::GetActiveID() == ImGui::GetID("##project_filter");
      ImGui::End();
    });
  };
  auto clear_button = [&] { return log.find("\xC3\x97"); };
  frame();
  ASSERT_TRUE(clear_button());
  EXPECT_FALSE(clear_button()->enabled);
  // The mark exists only once a frame has drawn the field, so this lookup must follow the first
  // frame.
  auto field = ui::ui_mark(h.ui, "project_filter");
  ASSERT_TRUE(field);
  h.click(field->center());
  frame();
  frame();
  h.type("c");
  frame();
  frame();
  EXPECT_EQ(text, "c");
  EXPECT_TRUE(clear_button()->enabled);
  h.click_text(log, "\xC3\x97", frame, {.frames_after = 4});
  EXPECT_EQ(text, "");
  EXPECT_TRUE(field_active);  // typing goes on in the field
  // Typed without clicking the field again. An active ImGui text field edits its own buffer, so
  // clearing text alone could bring the "c" back; exactly "d" shows that both were emptied.
  h.type("d");
  frame();
  frame();
  EXPECT_EQ(text, "d");
}

}  // namespace
}  // namespace zub::editor::hierarchy
