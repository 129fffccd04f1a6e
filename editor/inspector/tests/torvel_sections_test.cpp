/*
 * Checks the inspector sections that Torvel manifests add for their components, whose values are
 * JSON objects in the entity's ExtraData, keyed by component id. Most tests call
 * torvel_component_sections with a stub frame and a stub body, which play the user by flipping a
 * switch, removing a section or editing a value. Afterwards they compare ExtraData and the
 * disabled features with what should be left. The last tests use the real panel, which takes its
 * manifests from the installed Torvels cache, so the fixture fills that cache and empties it
 * again. The section body is shared state too, and the test that replaces it puts it back.
 */
#include "zub/editor/inspector/torvel_sections.hpp"

#include <gtest/gtest.h>

#include "inspector_frames.hpp"
#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::DisabledFeatures;
using gamesys::scene_file::ExtraData;
using ui::testing::UiHarness;

// Builds a manifest whose components have an id and a name but no description or fields, which is
// enough for the section list.
torvel::Manifest torvel_with(std::string id, std::vector<std::pair<std::string, std::string>> components) {
  torvel::Manifest m;
  m.torvel.id = std::move(id);
  for (auto& [cid, name] : components) m.component.push_back({cid, name, "", {}});
  return m;
}

// What the stub frame does with each section, by key; untouched: kept, switch as it was.
struct Script {
  // Keyed by component id, without the torvel_ prefix. This Script is the stub's plan and record,
  // not the gamesys component.
  std::map<std::string, bool> switch_to;
  std::set<std::string> remove;
  std::set<std::string> edit;
  std::vector<std::string> shown;  // "key:title"
};

struct Sections {
  UiHarness h;
  // Initialised from h, so it must stay declared after it: members are set up in declaration
  // order.
  Entity e = h.state->world().spawn();
  // The order here is the order the sections must appear in: by manifest, then by component within
  // it.
  std::vector<torvel::Manifest> active{torvel_with("acme.rain", {{"rain_zone", "Rain zone"}, {"puddle", "Puddle"}}),
                                       torvel_with("acme.wind", {{"gust", "Gust"}})};
  World& world() { return h.state->world(); }

  // Plays one frame of user input from s and records what was shown. The callbacks hold s and the
  // locals by reference, so they are valid only during this call.
  void run(Script& s) {
    TorvelSectionBody body = [&](const torvel::ComponentDef& c, const torvel::Manifest&, json::Object& values,
                                 bool& changed) {
      // Returns with changed untouched, which tells the caller there is nothing to write back.
      if (!s.edit.contains(c.id)) return;
      values["edited"] = json::Value(true);
      changed = true;
    };
    SectionFrame frame = [&](std::string_view key, std::string_view title, std::string_view icon, bool* disabled,
                             const std::function<void()>& draw_body) {
      EXPECT_EQ(icon, "⚡");
      // Cuts the prefix to get the component id: torvel_gust gives gust.
      std::string id(key.substr(std::string_view("torvel_").size()));
      s.shown.push_back(std::string(key) + ":" + std::string(title));
      // Without an entry the switch keeps the state it was passed in with, as in an ordinary
      // frame.
      if (auto it = s.switch_to.find(id); it != s.switch_to.end()) *disabled = it->second;
      draw_body();
      // The result says whether the section stays; false asks for its removal.
      return !s.remove.contains(id);
    };
    torvel_component_sections(*h.state, e, active, body, frame);
  }
  void extra(json::Object values) { world().insert(e, ExtraData{std::move(values)}); }
  // Tells a missing component, nullptr, from one that is present but empty. The tests rely on the
  // difference.
  const json::Object* values() {
    auto x = world().get<ExtraData>(e);
    return x ? &x->values : nullptr;
  }
};

TEST(TorvelSections, ShownInListAndDeclarationOrderForObjectEntriesOnly) {
  struct Row {
    const char* what;
    json::Object extra;
    std::vector<std::string> shown;
  };
  const Row rows[] = {
      {"all three",
       {{"gust", json::Object{}}, {"puddle", json::Object{}}, {"rain_zone", json::Object{}}},
       {"torvel_rain_zone:Rain zone", "torvel_puddle:Puddle", "torvel_gust:Gust"}},
      {"non-objects hidden",
       {{"gust", json::Value(3)}, {"puddle", json::Value("x")}, {"rain_zone", json::Array{}}},
       {}},
      {"null hidden", {{"gust", json::Value(nullptr)}, {"puddle", json::Object{}}}, {"torvel_puddle:Puddle"}},
      {"undeclared keys stay", {{"snow", json::Object{}}, {"gust", json::Object{}}}, {"torvel_gust:Gust"}},
  };
  for (const Row& r : rows) {
    // A fresh entity and world for each row, so nothing carries over from the one before.
    Sections t;
    t.extra(r.extra);
    Script s;
    t.run(s);
    EXPECT_EQ(s.shown, r.shown) << r.what;
    EXPECT_EQ(*t.values(), r.extra) << r.what;  // nothing edited: nothing written
  }
}

TEST(TorvelSections, NoExtraDataStaysNone) {
  Sections t;
  Script s;
  t.run(s);
  EXPECT_TRUE(s.shown.empty());
  // Drawing must not create the component just to look into it.
  EXPECT_EQ(t.values(), nullptr);
}

TEST(TorvelSections, SwitchingOffRemovingAndEditing) {
  {  // Switching off lists the id in DisabledFeatures and leaves ExtraData as it was.
    Sections t;
    t.extra({{"gust", json::Object{{"speed", json::Value(2)}}}});
    Script s{.switch_to = {{"gust", true}}};
    t.run(s);
    EXPECT_TRUE(gamesys::feature_disabled(t.world(), t.e, "gust"));
    EXPECT_EQ(*t.values(), (json::Object{{"gust", json::Object{{"speed", json::Value(2)}}}}));
    // Runs on the same entity, so it proves that the switch also goes back.
    Script on{.switch_to = {{"gust", false}}};
    t.run(on);
    EXPECT_FALSE(gamesys::feature_disabled(t.world(), t.e, "gust"));
  }
  {  // Removing the last one leaves an empty ExtraData and clears the switch.
    Sections t;
    t.extra({{"gust", json::Object{}}});
    gamesys::set_feature_disabled(t.world(), t.e, "gust", true);
    // A switched-off feature that is not a Torvel component. It must outlast the removal of gust.
    gamesys::set_feature_disabled(t.world(), t.e, "Light", true);
    Script s{.remove = {"gust"}};
    t.run(s);
    ASSERT_NE(t.values(), nullptr);
    EXPECT_TRUE(t.values()->empty());
    EXPECT_FALSE(gamesys::feature_disabled(t.world(), t.e, "gust"));
    EXPECT_TRUE(gamesys::feature_disabled(t.world(), t.e, "Light"));
  }
  {  // A switched-off section removed in the same frame is not switched off after.
    Sections t;
    // snow is declared by no manifest, so removing gust must leave it in place even though it is
    // not an object.
    t.extra({{"gust", json::Object{}}, {"snow", json::Value(1)}});
    Script s{.switch_to = {{"gust", true}}, .remove = {"gust"}};
    t.run(s);
    // The whole component must be absent, which is stricter than gust not being listed in it.
    EXPECT_FALSE(t.world().has<DisabledFeatures>(t.e));
    EXPECT_EQ(*t.values(), (json::Object{{"snow", json::Value(1)}}));
  }
  {  // An edit is written into the component's object; the others are kept as they were.
    Sections t;
    t.extra({{"puddle", json::Object{{"depth", json::Value(0.5)}}}, {"rain_zone", json::Object{}}});
    // rain_zone gets a section as well but no edit, so its empty object must come back unchanged.
    Script s{.edit = {"puddle"}};
    t.run(s);
    EXPECT_EQ(*t.values(), (json::Object{{"puddle", json::Object{{"depth", json::Value(0.5)}, {"edited", json::Value(true)}}},
                                         {"rain_zone", json::Object{}}}));
  }
}

TEST(TorvelSections, DrawnByTheInspectorsDefaultWithTheSectionHeader) {
  Sections t;
  ui::apply_theme(false);
  t.extra({{"rain_zone", json::Object{}}});
  // Created ahead of the frame so that it records the text drawn there.
  ui::DrawnTextLog log;
  bool body_ran = false;
  // The body is shared by the whole program. The replacement captures body_ran by reference, so
  // the installed one must be back before this test's locals are gone.
  const TorvelSectionBody installed = torvel_section_body();
  torvel_section_body() = [&](const torvel::ComponentDef& c, const torvel::Manifest& m, json::Object&, bool&) {
    // Checks the component and its manifest together, to show that the body receives the matching
    // pair.
    body_ran = c.id == "rain_zone" && m.torvel.id == "acme.rain";
  };
  ASSERT_TRUE(inspector_bodies().torvel_sections);
  t.h.frame([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({360, 800});
    ImGui::Begin("inspector", nullptr, ImGuiWindowFlags_NoDecoration);
    // The panel's default reads the cache, which is empty here: nothing is drawn.
    inspector_bodies().torvel_sections(*t.h.state, t.e);
    EXPECT_EQ(log.find("Rain zone"), nullptr);
    // Passes the manifests directly, past the empty cache, with the body installed above.
    torvel_component_sections(*t.h.state, t.e, t.active, torvel_section_body());
    ImGui::End();
  });
  EXPECT_NE(log.find("Rain zone"), nullptr);
  EXPECT_TRUE(body_ran);
  torvel_section_body() = installed;
}

// The real panel over the cached Torvels: the add-component entry, then the section's body.
struct TorvelPanel : InspectorFrames {
  TorvelPanel() {
    torvel::Manifest m;
    m.torvel.id = "acme.weather";
    m.torvel.name = "Weather Kit";
    torvel::ComponentDef c{"weather", "Weather", "Rain and snow.", {}};
    // Appends to c, so all fields must be added before c is copied into the manifest below.
    auto add = [&](std::string name, std::string type, std::vector<std::string> options = {}) {
      torvel::NamedField f;
      f.key = std::move(name);
      f.field.type = std::move(type);
      f.field.options = std::move(options);
      c.fields.push_back(std::move(f));
    };
    add("tint", "color");
    add("mode", "choice", {"rain", "snow"});
    add("drops", "integer");
    add("wet", "boolean");
    add("note", "string");
    m.component = {c};
    // thunder is not a field of the component; it shows that a preset also copies keys the
    // manifest does not declare.
    m.presets = {{"storm", "Storm", {{"drops", json::Value(40)}, {"thunder", json::Value(true)}}}};
    installed_torvels_cache().manifests = {m};
  }
  // The cache outlives the fixture. Left filled, it would show these manifests to other tests in
  // the same run, one of which expects it to be empty.
  ~TorvelPanel() override { installed_torvels_cache().manifests.clear(); }
  // Needs an ExtraData on e with an object under weather; at() throws if the key is missing.
  const json::Object& weather() { return world().get<ExtraData>(e)->values.at("weather").as_object(); }
};

TEST_F(TorvelPanel, AddedWithTheEffectiveDefaultsThenEditedThroughItsBody) {
  frame();
  // Opens the menu, whose entry for the component the next press then picks.
  press_mark("add_component_menu");
  press("⚡ Weather");
  ASSERT_TRUE(world().has<ExtraData>(e));
  // The manifest sets no defaults, so each comes from the field's type: 0, the first option, empty
  // text, white and false.
  EXPECT_EQ(weather(), (json::Object{{"drops", json::Value(0)},
                                     {"mode", json::Value("rain")},
                                     {"note", json::Value("")},
                                     {"tint", json::Value("#ffffff")},
                                     {"wet", json::Value(false)}}));
  frame();
  EXPECT_TRUE(log.contains("Rain and snow."));
  EXPECT_TRUE(log.contains("From the Weather Kit Torvel"));
  EXPECT_TRUE(log.contains("⚡"));
  // An untouched body writes nothing.
  const auto before = world().get<ExtraData>(e)->values;
  // Several idle frames, compared with a copy of the map taken before them.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(world().get<ExtraData>(e)->values, before);

  // A preset copies all its values, undeclared keys too; twice gives the same map.
  press("Storm");
  EXPECT_EQ(weather().at("drops"), json::Value(40));
  EXPECT_EQ(weather().at("thunder"), json::Value(true));
  press("Storm");
  // Six keys are the five declared fields plus thunder; the second press overwrites and adds none.
  EXPECT_EQ(weather().size(), 6u);

  // Pressing the caption of the boolean field flips it from false to true.
  press("wet");
  EXPECT_EQ(weather().at("wet"), json::Value(true));
}

TEST_F(TorvelPanel, BodyWithoutDescriptionOrPresetsStartsWithTheRows) {
  // Edits the cached manifest in place, before the first frame, so the panel never draws the
  // preset or the description.
  installed_torvels_cache().manifests.front().presets.clear();
  installed_torvels_cache().manifests.front().component.front().description.clear();
  // An empty object is still an object, so the section is shown although no field has a value yet.
  world().insert(e, ExtraData{{{"weather", json::Object{}}}});
  frame();
  // Missing values are shown at their defaults; only an edit writes them.
  EXPECT_EQ(weather().size(), 0u);
  frame();
  EXPECT_FALSE(log.contains("Storm"));
  EXPECT_TRUE(log.contains("tint"));
}

}  // namespace
}  // namespace zub::editor::inspector
