#include "zub/editor/inspector/torvel_sections.hpp"

#include <gtest/gtest.h>

#include "zub/editor/inspector/inspector.hpp"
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

torvel::Manifest torvel_with(std::string id, std::vector<std::pair<std::string, std::string>> components) {
  torvel::Manifest m;
  m.torvel.id = std::move(id);
  for (auto& [cid, name] : components) m.component.push_back({cid, name, "", {}});
  return m;
}

// What the stub frame does with each section, by key; untouched: kept, switch as it was.
struct Script {
  std::map<std::string, bool> switch_to;
  std::set<std::string> remove;
  std::set<std::string> edit;
  std::vector<std::string> shown;  // "key:title"
};

struct Sections {
  UiHarness h;
  Entity e = h.state->world().spawn();
  std::vector<torvel::Manifest> active{torvel_with("acme.rain", {{"rain_zone", "Rain zone"}, {"puddle", "Puddle"}}),
                                       torvel_with("acme.wind", {{"gust", "Gust"}})};
  World& world() { return h.state->world(); }

  void run(Script& s) {
    TorvelSectionBody body = [&](const torvel::ComponentDef& c, const torvel::Manifest&, json::Object& values,
                                 bool& changed) {
      if (!s.edit.contains(c.id)) return;
      values["edited"] = json::Value(true);
      changed = true;
    };
    SectionFrame frame = [&](std::string_view key, std::string_view title, std::string_view icon, bool* disabled,
                             const std::function<void()>& draw_body) {
      EXPECT_EQ(icon, "⚡");
      std::string id(key.substr(std::string_view("torvel_").size()));
      s.shown.push_back(std::string(key) + ":" + std::string(title));
      if (auto it = s.switch_to.find(id); it != s.switch_to.end()) *disabled = it->second;
      draw_body();
      return !s.remove.contains(id);
    };
    torvel_component_sections(*h.state, e, active, body, frame);
  }
  void extra(json::Object values) { world().insert(e, ExtraData{std::move(values)}); }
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
    Script on{.switch_to = {{"gust", false}}};
    t.run(on);
    EXPECT_FALSE(gamesys::feature_disabled(t.world(), t.e, "gust"));
  }
  {  // Removing the last one leaves an empty ExtraData and clears the switch.
    Sections t;
    t.extra({{"gust", json::Object{}}});
    gamesys::set_feature_disabled(t.world(), t.e, "gust", true);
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
    t.extra({{"gust", json::Object{}}, {"snow", json::Value(1)}});
    Script s{.switch_to = {{"gust", true}}, .remove = {"gust"}};
    t.run(s);
    EXPECT_FALSE(t.world().has<DisabledFeatures>(t.e));
    EXPECT_EQ(*t.values(), (json::Object{{"snow", json::Value(1)}}));
  }
  {  // An edit is written into the component's object; the others are kept as they were.
    Sections t;
    t.extra({{"puddle", json::Object{{"depth", json::Value(0.5)}}}, {"rain_zone", json::Object{}}});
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
  ui::DrawnTextLog log;
  bool body_ran = false;
  torvel_section_body() = [&](const torvel::ComponentDef& c, const torvel::Manifest& m, json::Object&, bool&) {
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
    torvel_component_sections(*t.h.state, t.e, t.active, torvel_section_body());
    ImGui::End();
  });
  EXPECT_NE(log.find("Rain zone"), nullptr);
  EXPECT_TRUE(body_ran);
  torvel_section_body() = {};
}

}  // namespace
}  // namespace zub::editor::inspector
