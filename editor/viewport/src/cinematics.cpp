/*
 * Keeps cinematics as JSON records in an entity's ExtraData and builds the menu that lists,
 * creates and plays them. The listing and counting functions read those records from the World on
 * every call, so no separate list has to be kept in step. Creation goes through
 * EditorState::add_object, then adds names, poses and records and propagates the transforms.
 * Playback is only asked for here: the menu appends commands to the CinematicControl resource and
 * reads its current name back to show what is playing.
 */
#include "zub/editor/viewport/cinematics.hpp"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cmath>

#include "zub/editor/inspector/component_menu.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor::viewport {

namespace {

using gamesys::scene_file::ExtraData;

// Used for sort keys only; the names shown keep their case. The cast to unsigned char is needed
// because std::tolower is undefined for negative char values, which UTF-8 bytes can be.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// An empty string counts as blank too, since all_of is true over no characters.
bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// Copies the entity's whole ExtraData, replaces the one key and inserts it back, so records under
// other keys survive. An entity without ExtraData gets a fresh one.
void store_record(World& w, Entity e, std::string_view key, json::Object record) {
  ExtraData extra;
  if (auto old = w.get<ExtraData>(e)) extra = *old;
  extra.values[std::string(key)] = json::Value(std::move(record));
  w.insert(e, std::move(extra));
}

}  // namespace

std::string next_cinematic_name(std::size_t n) { return n == 0 ? "Cinematic" : "Cinematic " + std::to_string(n + 1); }

std::string shot_count_label(std::uint64_t n) { return std::to_string(n) + (n == 1 ? " shot" : " shots"); }

// A record name that is missing, not a string or blank falls through to the Name component. The
// chosen name is returned untrimmed.
std::string cinematic_display_name(const World& w, Entity e) {
  if (auto extra = w.get<ExtraData>(e)) {
    auto it = extra->values.find("cinematic");
    if (it != extra->values.end())
      if (const json::Value* name = it->second.find("name"); name && name->is_string() && !blank(name->as_string()))
        return name->as_string();
  }
  if (auto name = w.get<scene::Name>(e)) return name->value;
  return {};
}

// Having the "cinematic" key is enough to be listed, even when both names are missing and the
// label is empty. Names that differ only in case keep the order in which the World yields them.
std::vector<std::pair<Entity, std::string>> list_cinematics(const World& w) {
  std::vector<std::pair<Entity, std::string>> out;
  for (Entity e : w.entities_with<ExtraData>()) {
    bool is_cinematic = false;
    if (auto extra = w.get<ExtraData>(e)) is_cinematic = extra->values.contains("cinematic");
    if (is_cinematic) out.emplace_back(e, cinematic_display_name(w, e));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return lower(a.second) < lower(b.second); });
  return out;
}

std::uint64_t cinematic_shot_count(const World& w, Entity c) {
  return count_cinematic_shots(w, scene::collect_subtree(w, c), c, 0);
}

// The first match wins. A manifest with the right id but no such component does not end the
// search; later manifests are still tried.
json::Object torvel_component_defaults(std::span<const torvel::Manifest> manifests, std::string_view id,
                                       std::string_view component) {
  for (const torvel::Manifest& m : manifests) {
    if (m.torvel.id != id) continue;
    for (const torvel::ComponentDef& c : m.component)
      if (c.id == component || c.name == component) return inspector::torvel_component_defaults(c);
  }
  return {};
}

bool cinematics_available(std::span<const std::string> listed_torvels) {
  return std::find(listed_torvels.begin(), listed_torvels.end(), cinematics_torvel) != listed_torvels.end();
}

Entity new_cinematic(EditorState& state, std::span<const torvel::Manifest> manifests) {
  // Counted before the new entity gets its record, so it does not count itself: with two
  // cinematics present the name is "Cinematic 3".
  std::string name = next_cinematic_name(list_cinematics(state.world()).size());
  Entity e = state.add_object(7, std::nullopt);
  World& w = state.world();
  w.insert(e, scene::Name{name});
  if (auto t = w.get_mut<scene::Transform>(e)) t->translation = {0, 0, 0};
  json::Object record = torvel_component_defaults(manifests, cinematics_torvel, "cinematic");
  record["name"] = json::Value(name);
  store_record(w, e, "cinematic", std::move(record));
  // Must come before the first shot is added: add_cinematic_shot reads this entity's
  // GlobalTransform to place the camera relative to it.
  scene::propagate_transforms(w);
  add_cinematic_shot(state, e, manifests);
  // add_cinematic_shot leaves the shot selected, so the selection is moved back to the cinematic.
  state.selected = e;
  return e;
}

// Builds the camera pose in world space from the editor camera's eye and target, then converts it
// to the cinematic's local space. The new shot ends up selected.
Entity add_cinematic_shot(EditorState& state, Entity c, std::span<const torvel::Manifest> manifests) {
  // Taken before the camera exists, so the first shot is 1 and one added after two others is "Shot
  // 3".
  const std::uint64_t number = cinematic_shot_count(state.world(), c) + 1;
  const EditorCamera& cam = state.editor_camera;
  const Vec3 target = cam.target;
  const Vec3 eye = editor_camera_eye(cam);
  Entity shot = state.add_object(10, c);
  World& w = state.world();
  scene::Transform pose;
  pose.translation = eye;
  scene::transform_look_at(pose, target, {0, 1, 0});
  Mat4 local = scene::transform_matrix(pose);
  std::optional<Mat4> parent;
  if (auto g = w.get<scene::GlobalTransform>(c)) parent = g->matrix;
  Mat4 inverse;
  // Local = inverse(parent) × world: under an unrotated, unscaled cinematic at (10, 0, 0), an eye
  // at (12, 3, 5) is stored as (2, 3, 5). Without a GlobalTransform or an inverse, the world pose
  // is stored as the local one.
  if (parent && scene::mat4_inverse(*parent, inverse)) local = inverse * local;
  if (auto t = w.get_mut<scene::Transform>(shot)) *t = scene::transform_from_matrix(local);
  // The shot's camera starts inactive, so adding a shot does not bring another active camera into
  // the scene.
  if (auto camera = w.get_mut<gamesys::Camera>(shot)) camera->active = false;
  w.insert(shot, scene::Name{"Shot " + std::to_string(number)});
  json::Object record = torvel_component_defaults(manifests, cinematics_torvel, "cinematic_shot");
  // The first shot has nothing before it to blend from and keeps the declared defaults; later ones
  // override "transition".
  if (number > 1) record["transition"] = json::Value("blend");
  store_record(w, shot, "cinematic_shot", std::move(record));
  scene::propagate_transforms(w);
  state.selected = shot;
  return shot;
}

void push_cinematic_request(EditorState& state, gamesys::CinematicCommand request) {
  if (auto control = state.world().get_resource_mut<gamesys::CinematicControl>())
    control->commands.push_back(std::move(request));
}

void show_cinematic_menu(EditorState& state, EditorUi& ui, std::span<const std::string> listed_torvels,
                         std::span<const torvel::Manifest> manifests) {
  if (!cinematics_available(listed_torvels)) return;
  std::optional<std::string> playing;
  // A copy of the name, so the labels below stay the same for the whole frame even after a request
  // is pushed.
  if (auto control = state.world().get_resource<gamesys::CinematicControl>()) playing = control->current;
  const bool light = ui::light_theme();
  const ImU32 text = playing ? (light ? IM_COL32(118, 81, 213, 255) : IM_COL32(152, 117, 245, 255))
                             : (light ? IM_COL32(36, 33, 45, 255) : IM_COL32(240, 238, 245, 255));
  const ImU32 muted = light ? IM_COL32(111, 107, 122, 255) : IM_COL32(145, 141, 158, 255);
  std::string label = playing ? "🎬 " + *playing : std::string("🎬 Cinematic");
  ui::ButtonSpec spec;
  spec.text.colour = text;
  spec.frame_on_hover = true;
  const bool open = ui::button(label + "##cinematic_menu", spec);
  ui::mark_last_item("cinematic_menu");
  // The popup's id is fixed, unlike the button's label, so a change of the playing name does not
  // close an open menu.
  if (open) ImGui::OpenPopup("##cinematics");
  // ImGui wants EndPopup only after BeginPopup returned true, hence the early return.
  if (!ImGui::BeginPopup("##cinematics")) return;
  if (playing) {
    ui::label("Playing " + *playing, {11, muted});
    if (ui::button("⏭  Skip")) {
      push_cinematic_request(state, gamesys::SkipShot{});
      // Closing does not leave the function: the rest of the menu is still built this frame and
      // EndPopup still runs.
      ImGui::CloseCurrentPopup();
    }
    if (ui::button("■  Stop cinematic")) {
      push_cinematic_request(state, gamesys::StopCinematic{});
      ImGui::CloseCurrentPopup();
    }
    ImGui::Separator();
  }
  // A list of its own, so adding a shot inside the loop changes the World without disturbing the
  // iteration.
  auto cinematics = list_cinematics(state.world());
  if (cinematics.empty()) ui::label("No cinematics in this scene yet.", {11, muted});
  for (const auto& [entity, name] : cinematics) {
    // Rows can share a name, and their shot buttons have the same label; the entity index keeps
    // their ImGui ids apart.
    ImGui::PushID(static_cast<int>(entity.index));
    const std::uint64_t shots = cinematic_shot_count(state.world(), entity);
    ui::ButtonSpec play;
    play.enabled = shots > 0;
    if (ui::button("▶  " + name, play)) {
      // A running game is not restarted; the request is simply added to it.
      if (!state.playing) start_play(state, ui);
      // Play may be refused (a file it reads could not be saved): the status says why.
      if (state.playing) {
        state.game_camera = true;
        push_cinematic_request(state, gamesys::PlayCinematic{name});
      }
      ImGui::CloseCurrentPopup();
    }
    ui::tooltip_on_hover(shots > 0 ? "Play it (starts the game if it isn't running)" : "Add a shot first");
    ImGui::SameLine();
    ui::label(shot_count_label(shots), {11, muted});
    ui::ButtonSpec add;
    // Shots and new cinematics can be added only while the game is not playing.
    add.enabled = !state.playing;
    if (ui::button("     + Shot from this view", add)) {
      add_cinematic_shot(state, entity, manifests);
      state.game_camera = false;
      ImGui::CloseCurrentPopup();
    }
    ui::tooltip_on_hover("A camera framed like the Scene View right now, as the next shot");
    ImGui::PopID();
  }
  ImGui::Separator();
  ui::ButtonSpec create;
  create.enabled = !state.playing;
  // The result is held until the marker and tooltip are done, because both refer to the last item
  // drawn, which must still be this button.
  const bool made = ui::button("+ New cinematic", create);
  ui::mark_last_item("cinematic_new");
  ui::tooltip_on_hover("An Empty with a Cinematic, and a first shot framed like the Scene View");
  if (made) {
    new_cinematic(state, manifests);
    state.game_camera = false;
    ImGui::CloseCurrentPopup();
  }
  ui::label("Tip: select a shot and press 5 to draw its camera move.", {10.5f, muted});
  ImGui::EndPopup();
}

}  // namespace zub::editor::viewport
