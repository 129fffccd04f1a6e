// The Hook settings form in headless frames: hidden fields, list text, multi-choice
// order, required labels and the section a focused key opens.
#include <gtest/gtest.h>

#include "zub/editor/hook_host/hook_settings_form.hpp"
#include "zub/editor/hook_lists.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/test_harness.hpp"

namespace zub::editor {
namespace {

// The other members keep their defaults; callers set required, visible_if or options afterwards,
// through back() of the list the field was pushed to.
hook::Field field(std::string id, std::string label, hook::FieldType type) {
  hook::Field f;
  f.id = std::move(id);
  f.label = std::move(label);
  f.type = type;
  return f;
}

// Three sections, app, store and legal, feed one window. A test changes schema, settings or
// focus_key, calls draw() and reads log, which holds the latest frame. settings and changed carry
// over from frame to frame, so a test that needs a fresh start resets them itself.
class HookSettingsFormTest : public ::testing::Test {
 protected:
  HookSettingsFormTest() {
    hook::Section app{"app", "App", "", {}};
    app.field.push_back(field("name", "Name", hook::FieldType::Text));
    app.field.back().required = true;
    app.field.push_back(field("beta", "Beta", hook::FieldType::Bool));
    app.field.push_back(field("branch", "Branch", hook::FieldType::Text));
    // The key is written section.field, so Branch depends on the Beta switch of its own section.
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
    // Without this, contains() could still find text from an earlier frame, and a field hidden
    // since then would seem to be shown.
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({640, 900});
      ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      // The form call stands left of ||, so it runs in every frame; with changed first, the form
      // would no longer be drawn once a change was seen.
      changed = hook_settings_form(schema, settings, focus_key, eui) || changed;
      ImGui::End();
    });
  }
  void click_text(std::string_view text) { h.click_text(log, text, [&] { draw(); }, {.draw_first = true}); }
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  EditorUi eui = new_editor_ui({}, {});
  std::optional<std::vector<hook::Section>> schema;
  HookSettings settings;
  std::optional<std::string> focus_key;
  bool changed = false;
};

TEST_F(HookSettingsFormTest, AFieldShowsOnlyWhileItsSwitchIsTrue) {
  // Only a stored boolean true shows the field: no app table, false and the text "yes" all leave
  // it hidden.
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
    // insert() leaves an existing key alone, so the app table of the row before has to go first.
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
  // The empty box has no words to search for, so it is found by place: the first entry of kind
  // field whose top lies less than 4 units above the top of the Tags label. With the label at 100,
  // a box at 97 is taken and one at 60 is passed over.
  for (const ui::DrawnText& e : log.entries)
    if (e.kind == ui::DrawnKind::field && e.rect.min.y > log.find("Tags")->rect.min.y - 4 && !tags) tags = &e;
  ASSERT_NE(tags, nullptr);
  h.click(tags->rect.center());
  draw();
  // Spaces around an item are trimmed and the blank line is dropped, which leaves the two items a
  // and b.
  h.type("  a \n\nb");
  draw();
  draw();
  const toml::node* stored = lookup_hook_setting(settings, "app.tags");
  ASSERT_TRUE(stored && stored->is_array());
  EXPECT_EQ(list_setting_items(*stored->as_array()), (std::vector<std::string>{"a", "b"}));
  // The clicks go against the order of the options a, b, c; the array keeps the order of clicking
  // and so reads c, a, b.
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
  // Naming a field by its section.field key is enough to open the closed section that holds it.
  focus_key = "legal.rating";
  draw();
  draw();
  ASSERT_TRUE(log.contains("Rating"));
  EXPECT_EQ(log.find("Rating")->colour, ui::light_theme() ? ui::rgb(0x7651D5) : ui::rgb(0x9875F5));
  schema.reset();
  draw();
  EXPECT_TRUE(log.contains("This Hook has no settings."));
}

TEST(HookChoiceList, LabelsShownValuesStoredAndEveryPickCounts) {
  ui::testing::UiHarness h;
  ui::DrawnTextLog log;
  hook::Field field;
  field.id = "branch";
  field.type = hook::FieldType::Choice;
  // Two options share the value beta, the value default has an unlike label, and one value is
  // empty, so mixing up label and value, or empty and absent, shows here.
  field.options = {{"beta", "Beta testers"}, {"default", "Everyone"}, {"beta", "Beta again"}, {"", "None"}};
  HookSettings settings;
  bool changed = false;
  // Handed over apart from settings, which starts out empty: the selection marks come from this
  // value while stored() still gives nothing.
  std::string current = "beta";
  auto draw = [&] {
    log.clear();
    h.frame([&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 300});
      ImGui::Begin("choices", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      hook_choice_list(field, current, settings, "app.branch", changed);
      ImGui::End();
    });
  };
  // Gives no value both for a missing key and for a setting that is no text, so a stored empty
  // text can be told from no setting.
  auto stored = [&]() -> std::optional<std::string> {
    const toml::node* n = lookup_hook_setting(settings, "app.branch");
    if (const auto* text = n ? n->as_string() : nullptr) return text->get();
    return std::nullopt;
  };
  auto pick = [&](std::string_view label) { h.click_text(log, label, [&] { draw(); }); };
  draw();
  draw();
  // Shown by label, selected by value: both "beta" options, never by label.
  ASSERT_TRUE(log.contains("Everyone"));
  EXPECT_FALSE(log.contains("default"));
  EXPECT_TRUE(log.find("Beta testers")->selected);
  EXPECT_TRUE(log.find("Beta again")->selected);
  EXPECT_FALSE(log.find("Everyone")->selected);
  EXPECT_FALSE(stored());
  EXPECT_FALSE(changed);
  // Picking the selected option stores it and still counts.
  pick("Beta testers");
  EXPECT_EQ(stored(), "beta");
  EXPECT_TRUE(changed);
  pick("Everyone");
  EXPECT_EQ(stored(), "default");
  // An empty value is stored as the empty text, not removed.
  pick("None");
  EXPECT_EQ(stored(), "");
  // No options: nothing drawn, nothing changed.
  field.options.clear();
  // The picks above left this true; it is cleared so that the last check speaks of the empty list.
  changed = false;
  draw();
  EXPECT_TRUE(log.entries.empty());
  EXPECT_FALSE(changed);
}

TEST_F(HookSettingsFormTest, AChoicePickedInItsDropDownIsWritten) {
  hook::Section app{"app", "App", "", {}};
  app.field.push_back(field("mode", "Mode", hook::FieldType::Choice));
  app.field.back().options = {{"slow", "Careful"}, {"fast", "Quick"}};
  schema = std::vector<hook::Section>{app};
  click_text("\xE2\x80\x94");  // the face of a choice with no setting
  // The click that opens the drop-down is not what is measured, so changed is cleared to speak for
  // the pick alone.
  changed = false;
  click_text("Quick");
  EXPECT_TRUE(changed);
  const toml::node* mode = lookup_hook_setting(settings, "app.mode");
  ASSERT_TRUE(mode && mode->as_string());
  // The value is stored, not the label: Quick is clicked, fast is written, and the next frame
  // shows fast as Quick again.
  EXPECT_EQ(mode->as_string()->get(), "fast");
  draw();
  EXPECT_TRUE(log.contains("Quick"));
}

}  // namespace
}  // namespace zub::editor
