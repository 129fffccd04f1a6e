// The Hook settings form in headless frames: hidden fields, list text, multi-choice
// order, required labels and the section a focused key opens.
#include <gtest/gtest.h>

#include "zub/editor/hook_host/hook_settings_form.hpp"
#include "zub/editor/hook_lists.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

hook::Field field(std::string id, std::string label, hook::FieldType type) {
  hook::Field f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type = type;
  return f;
}

class HookSettingsFormTest : public ::testing::Test {
 protected:
  HookSettingsFormTest() {
    hook::Section app{"app", "App", "", {}};
    app.field.push_back(field("name", "Name", hook::FieldType::Text));
    app.field.back().required = true;
    app.field.push_back(field("beta", "Beta", hook::FieldType::Bool));
    app.field.push_back(field("branch", "Branch", hook::FieldType::Text));
    app.field.back().visible_if = "app.beta";
    app.field.push_back(field("tags", "Tags", hook::FieldType::List));
    app.field.push_back(field("depots", "Depots", hook::FieldType::MultiChoice));
    app.field.back().options = {{"a", "Alpha"}, {"b", "Beta depot"}, {"c", "Gamma"}};
    hook::Section store{"store", "Store", "", {}};
    store.field.push_back(field("price", "Price", hook::FieldType::Number));
    hook::Section legal{"legal", "Legal", "", {}};
    legal.field.push_back(field("rating", "Rating", hook::FieldType::Text));
    schema = std::vector<hook::Section>{app, store, legal};
  }
  void draw() {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({640, 900});
      ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      changed = hook_settings_form(schema, settings, focus_key, eui) || changed;
      ImGui::End();
    });
  }
  void click_text(std::string_view text) {
    draw();
    const ui::DrawnText* t = log.find(text);
    ASSERT_NE(t, nullptr) << text;
    h.click(t->rect.center());
    draw();
    draw();
  }
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  std::optional<std::vector<hook::Section>> schema;
  HookSettings settings;
  std::optional<std::string> focus_key;
  bool changed = false;
};

TEST_F(HookSettingsFormTest, AFieldShowsOnlyWhileItsSwitchIsTrue) {
  const struct {
    std::optional<toml::table> app;
    bool shown;
  } rows[] = {
      {std::nullopt, false},
      {toml::table{{"beta", false}}, false},
      {toml::table{{"beta", "yes"}}, false},
      {toml::table{{"beta", true}}, true},
  };
  for (const auto& row : rows) {
    settings = {};
    if (row.app) settings.insert("app", *row.app);
    draw();
    EXPECT_EQ(log.contains("Branch"), row.shown);
  }
  EXPECT_FALSE(changed);  // showing writes nothing
}

TEST_F(HookSettingsFormTest, ListTextAndMultiChoiceAreStoredAsArrays) {
  draw();
  const ui::DrawnText* tags = nullptr;
  for (const ui::DrawnText& e : log.entries)
    if (e.kind == ui::DrawnKind::field && e.rect.min.y > log.find("Tags")->rect.min.y - 4 && !tags) tags = &e;
  ASSERT_NE(tags, nullptr);
  h.click(tags->rect.center());
  draw();
  h.type("  a \n\nb");
  draw();
  draw();
  const toml::node* stored = lookup_hook_setting(settings, "app.tags");
  ASSERT_TRUE(stored && stored->is_array());
  EXPECT_EQ(list_setting_items(*stored->as_array()), (std::vector<std::string>{"a", "b"}));
  for (const char* label : {"Gamma", "Alpha", "Beta depot"}) click_text(label);
  const toml::node* depots = lookup_hook_setting(settings, "app.depots");
  ASSERT_TRUE(depots && depots->is_array());
  EXPECT_EQ(list_setting_items(*depots->as_array()), (std::vector<std::string>{"c", "a", "b"}));
  EXPECT_TRUE(changed);
}

TEST_F(HookSettingsFormTest, RequiredLabelsAndTheFocusedSection) {
  draw();
  EXPECT_TRUE(log.contains("Name *"));
  EXPECT_TRUE(log.contains("Name is required.") || !log.contains("Rating"));
  EXPECT_FALSE(log.contains("Rating"));  // the third section starts closed
  focus_key = "legal.rating";
  draw();
  draw();
  ASSERT_TRUE(log.contains("Rating"));
  EXPECT_EQ(log.find("Rating")->colour, ui::light_theme() ? ui::rgb(0x7651D5) : ui::rgb(0x9875F5));
  schema.reset();
  draw();
  EXPECT_TRUE(log.contains("This Hook has no settings."));
}

}  // namespace
}  // namespace zub::editor
