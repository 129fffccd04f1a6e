#pragma once
// The inspector's sections for components that active Torvels declare. The engine
// does not know them as types: an entity carries one as an ExtraData entry (a JSON
// object) under the component's id. Each section edits a working copy of ExtraData,
// which is written back only when a body changed something or a section was removed.
//
//   torvel_section_body() = [](const torvel::ComponentDef& c, const torvel::Manifest& t,
//                              json::Object& values, bool& changed) { ... };

#include <functional>
#include <span>
#include <string_view>

#include "zub/editor/state.hpp"
#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor::inspector {

// The body of one section: edits the component's values in place, sets `changed`.
using TorvelSectionBody =
    std::function<void(const torvel::ComponentDef&, const torvel::Manifest&, json::Object& values, bool& changed)>;
// The body the editor draws with: torvel_component_section.
TorvelSectionBody& torvel_section_body();

// One section's body: the description, a button per preset of the Torvel (a click
// copies the preset's values into `values`), a settings row per declared field and
// "From the <name> Torvel". Sets `changed` on a preset or an edit.
void torvel_component_section(const torvel::ComponentDef& component, const torvel::Manifest& torvel,
                              json::Object& values, bool& changed);

// The collapsible frame around a body: returns keep, may flip `disabled`. The
// editor's is ui::component_section (removable, open at first).
using SectionFrame = std::function<bool(std::string_view key, std::string_view title, std::string_view icon,
                                        bool* disabled, const std::function<void()>& body)>;
bool torvel_section_frame(std::string_view key, std::string_view title, std::string_view icon, bool* disabled,
                          const std::function<void()>& body);

// One section per declared component (Torvels in list order, components in declaration
// order) that the entity holds as a JSON object in ExtraData.
void torvel_component_sections(EditorState& state, Entity entity, std::span<const torvel::Manifest> active,
                               const TorvelSectionBody& body, const SectionFrame& frame = torvel_section_frame);
// With the cached active Torvels and the installed body: the panel's default.
void torvel_component_sections(EditorState& state, Entity entity);

}  // namespace zub::editor::inspector
