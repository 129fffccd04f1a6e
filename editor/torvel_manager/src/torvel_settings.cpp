/*
 * Draws the settings window of one Torvel at a time, and the menu entries that open it. A shared
 * optional slot carries the state: a clicked entry fills it with the manifest and the values read
 * from disk, each frame edits those values in place, and a successful Save writes them and empties
 * the slot. An empty slot means that no window is drawn.
 */
#include "zub/editor/torvel_manager/torvel_settings.hpp"

#include <imgui.h>

#include "zub/editor/torvel_secrets.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/settings_field.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/editor/ui/widgets.hpp"
#include "zub/torvel/settings.hpp"

namespace zub::editor {

namespace {

ImU32 note_colour() { return ui::role_colour(ui::Role::muted_text); }

bool web_address(std::string_view url) { return url.starts_with("https://") || url.starts_with("http://"); }

}  // namespace

// The static is built on the first call and handed out by reference, so callers share one slot.
std::optional<TorvelSettingsWindow>& torvel_settings_slot() {
  static std::optional<TorvelSettingsWindow> slot;
  return slot;
}

// A failed read goes to the status and leaves the slot untouched, so a Torvel already open stays
// open with its edits.
void choose_torvel_settings(EditorState& state, std::optional<TorvelSettingsWindow>& slot,
                            const torvel::Manifest& manifest) {
  if (!state.project) return;
  auto read = torvel::read_settings(state.project->resources.root, secret_settings_path(state), manifest);
  if (!read) {
    state.set_status_owned(read.error().chain());
    return;
  }
  // The Torvel shown before is dropped unsaved.
  slot = TorvelSettingsWindow{manifest, json::Object(read->begin(), read->end()), std::nullopt};
}

void torvel_settings_window(EditorState& state, EditorUi& ui, std::optional<TorvelSettingsWindow>& slot) {
  if (!slot) return;
  TorvelSettingsWindow& window = *slot;
  const torvel::Info& info = window.manifest.torvel;
  // The id scopes the widget IDs to this Torvel. The matching PopID must be reached on every path,
  // so nothing returns in between.
  ImGui::PushID(("torvel_settings" + info.id).c_str());
  ui::label(info.name, {20, ui::role_colour(ui::Role::primary_text)});
  ui::label(info.description, {12, note_colour(), ui::FontFamily::proportional, 0});
  ui::vspace(6);
  const auto& config = window.manifest.config;
  if (!config.empty()) {
    ui::panel_caption("THIS PROJECT");
    for (const auto& [key, field] : config) {
      ui::settings_field_widget(info.id, key, field, window.values);
      if (!field.description.empty())
        ui::label(field.description, {10.5f, note_colour(), ui::FontFamily::proportional, 0});
    }
    ui::label("Saved in torvels.settings.toml (secret fields stay on this computer).", {10.5f, note_colour()});
  }
  if (info.dashboard) {
    ui::vspace(8);
    ui::panel_caption("HOSTED SERVICE");
    ui::label("Usage, keys, limits and live data are on your Zub account.", {12});
    // Only a web address is opened.
    if (ui::soft_button("Open dashboard \xE2\x86\x97") && web_address(*info.dashboard))
      ui.requests.push_back({EditorRequest::Kind::open_link, {}, *info.dashboard});
  }
  // Save sets this text further down, after the drawing, so it shows from the next frame on.
  if (window.error) ui::label(*window.error, {12, IM_COL32(255, 122, 138, 255), ui::FontFamily::proportional, 0});
  ui::vspace(8);
  // The click is only noted here and acted on after PopID, where returning early is fine.
  bool save = false;
  if (!config.empty()) {
    save = ui::title_with_note("Save", std::nullopt);
    ui::log_drawn_text({"Save", ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
    ui::mark_last_item("torvel_settings_save");
  }
  ImGui::PopID();
  if (!save || !state.project) return;
  const torvel::Settings values(window.values.begin(), window.values.end());
  auto written = torvel::write_settings(state.project->resources.root, secret_settings_path(state), window.manifest,
                                        values);
  if (!written) {
    // The slot stays filled, so the window keeps the typed values and Save can be tried again.
    window.error = written.error().chain();
    return;
  }
  // info refers into the slot, so its name must be used before the reset below destroys it.
  state.set_status_owned(info.name + " settings saved");
  slot.reset();
}

void torvel_settings_entries(EditorState& state, std::optional<TorvelSettingsWindow>& slot,
                             std::span<const torvel::Manifest> manifests) {
  const std::vector<torvel::Manifest> list(manifests.begin(), manifests.end());  // choosing may change the list
  for (std::size_t i = 0; i < list.size(); ++i) {
    const torvel::Info& t = list[i].torvel;
    // The publishing Torvel has its own "Publish…" entry.
    if (t.id == "zub.publish") continue;
    std::string text = t.name + "\xE2\x80\xA6";
    // The index keeps two Torvels with the same name from sharing one ImGui ID.
    ImGui::PushID(static_cast<int>(i));
    bool clicked = ImGui::MenuItem(text.c_str());
    ImGui::PopID();
    ui::log_drawn_text({text, ui::DrawnKind::button, 13, 0, ui::last_item_rect()});
    ui::tooltip_on_hover(t.name + " settings for this project");
    if (clicked) {
      choose_torvel_settings(state, slot, list[i]);
      // The menu closes even when the settings could not be read.
      ImGui::CloseCurrentPopup();
    }
  }
}

}  // namespace zub::editor
