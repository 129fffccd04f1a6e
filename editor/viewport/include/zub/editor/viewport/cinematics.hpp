#pragma once
// The cinematics menu beside the view tabs: the scene's cinematics (Empties with a
// "cinematic" record) with their shots (cameras inside with a "cinematic_shot"
// record), playing, skipping and stopping, a new cinematic and a new shot framed like
// the Scene View. Shown only when the project's torvels.lock switches zub.cinematics on.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "zub/editor/editor_ui.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/json/value.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::editor::viewport {

inline constexpr std::string_view cinematics_torvel = "zub.cinematics";

// "Cinematic" for the first, "Cinematic {n + 1}" after n others.
std::string next_cinematic_name(std::size_t existing);
// "1 shot", "0 shots", "2 shots".
std::string shot_count_label(std::uint64_t count);
// The record's non-blank name, else the entity's Name, else empty.
std::string cinematic_display_name(const World& world, Entity cinematic);
// Every cinematic, stably sorted by the lowercase display name.
std::vector<std::pair<Entity, std::string>> list_cinematics(const World& world);
// Descendants (not the cinematic itself) with a "cinematic_shot" record.
std::uint64_t cinematic_shot_count(const World& world, Entity cinematic);

// The declared defaults of a Torvel's component (by id or name); an empty object
// when the Torvel or the component is not listed.
json::Object torvel_component_defaults(std::span<const torvel::Manifest> manifests, std::string_view torvel_id,
                                       std::string_view component);
// Whether the project's list of Torvels (those its torvels.lock switches on) has one named exactly zub.cinematics.
bool cinematics_available(std::span<const std::string> listed_torvels);

Entity new_cinematic(EditorState& state, std::span<const torvel::Manifest> manifests);
// A camera framed like the Scene View camera, as the cinematic's last child.
Entity add_cinematic_shot(EditorState& state, Entity cinematic, std::span<const torvel::Manifest> manifests);
// Dropped without a message when the store has no CinematicControl.
void push_cinematic_request(EditorState& state, gamesys::CinematicCommand request);

// The menu button and its content (ImGui, one UiContext bound); the manifests give the
// new records their defaults.
void show_cinematic_menu(EditorState& state, EditorUi& ui, std::span<const std::string> listed_torvels,
                         std::span<const torvel::Manifest> manifests);

}  // namespace zub::editor::viewport
