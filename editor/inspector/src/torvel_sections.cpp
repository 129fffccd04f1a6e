/*
 * Draws an inspector section for each component that an active Torvel declares and the entity
 * holds values for in its ExtraData. The main function edits a copy of that data, passes each
 * component through a frame callback and a body callback, and stores the copy once at the end if
 * something changed. The short overload fills in the installed manifests and the body held by
 * torvel_section_body.
 */
#include "zub/editor/inspector/torvel_sections.hpp"

#include <imgui.h>

#include <string>
#include <vector>

#include "zub/editor/inspector/inspector.hpp"
#include "zub/editor/installed_torvels_cache.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/editor/ui/settings_field.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"

namespace zub::editor::inspector {

// Returned by reference, so assigning to it replaces the body that later calls of the short
// overload use.
TorvelSectionBody& torvel_section_body() {
  static TorvelSectionBody body = torvel_component_section;
  return body;
}

void torvel_component_section(const torvel::ComponentDef& component, const torvel::Manifest& torvel,
                              json::Object& values, bool& changed) {
  const ui::TextSpec muted{11, ui::role_colour(ui::Role::muted_text)};
  ui::vspace(2);
  if (!component.description.empty()) ui::label(component.description, muted);
  for (std::size_t i = 0; i < torvel.presets.size(); ++i) {
    const torvel::Preset& preset = torvel.presets[i];
    if (i > 0) ui::same_line();
    // The index keeps two presets with the same name from sharing an ImGui id.
    ImGui::PushID(static_cast<int>(i));
    ui::ButtonSpec small;
    small.text.points = 11;
    small.padding = {6, 2};
    if (ui::button(preset.name + "##preset", small)) {
      // Keys the component does not declare are written too.
      for (const auto& [key, value] : preset.values) values.insert_or_assign(key, value);
      changed = true;
    }
    ImGui::PopID();
  }
  for (const torvel::NamedField& f : component.fields)
    if (ui::settings_field_widget(component.id, f.key, f.field, values)) changed = true;
  ui::label("From the " + torvel.torvel.name + " Torvel", {10.5f, muted.colour});
  ui::vspace(4);
}

bool torvel_section_frame(std::string_view key, std::string_view title, std::string_view icon, bool* disabled,
                          const std::function<void()>& body) {
  return ui::component_section(key, title, icon, true, true, disabled, body);
}

void torvel_component_sections(EditorState& state, Entity entity, std::span<const torvel::Manifest> active,
                               const TorvelSectionBody& body, const SectionFrame& frame) {
  using gamesys::scene_file::ExtraData;
  World& world = state.world();
  // The inner scope lets go of the stored component before the callbacks run, since they may touch
  // the world.
  ExtraData copy;
  {
    auto stored = world.get<ExtraData>(entity);
    if (!stored) return;
    copy = *stored;
  }
  // A copy: a body may change the project's Torvels while the sections are drawn.
  const std::vector<torvel::Manifest> torvels(active.begin(), active.end());
  bool any_change = false;
  for (const torvel::Manifest& t : torvels) {
    for (const torvel::ComponentDef& c : t.component) {
      auto it = copy.values.find(c.id);
      // Components without values on this entity, or whose value isn't a JSON object, get no
      // section.
      if (it == copy.values.end() || !it->second.is_object()) continue;
      bool disabled = gamesys::feature_disabled(world, entity, c.id);
      bool changed = false;
      json::Object& values = it->second.as_object();
      bool keep = frame("torvel_" + c.id, c.name, "⚡", &disabled, [&] {
        if (body) body(c, t, values, changed);
      });
      // Runs for a removed section too, with the switch as the frame left it.
      apply_feature_switch(world, entity, c.id, disabled, keep);
      if (keep) {
        any_change = any_change || changed;
      } else {
        // Drops the values together with edits made this frame. Both it and values dangle from
        // here on.
        copy.values.erase(c.id);
        any_change = true;
      }
    }
  }
  // A callback may have despawned the entity, so it is checked again before the write.
  if (any_change && world.is_alive(entity)) world.insert(entity, std::move(copy));
}

void torvel_component_sections(EditorState& state, Entity entity) {
  torvel_component_sections(state, entity, installed_torvel_manifests(), torvel_section_body());
}

}  // namespace zub::editor::inspector
