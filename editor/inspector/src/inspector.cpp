/*
 * Runs the inspector panel for one entity. Each component section copies the component out of the
 * World, lets a replaceable body from InspectorBodies edit the copy, and then writes it back or
 * removes it. Effects that reach beyond the component, such as opening a script or playing a
 * sound, are collected in locals while the body draws and carried out after it. The object
 * sections come first, then the numbered ones, then the add-component button. A selected rig
 * volume outside play mode gets a shorter panel.
 */
#include "zub/editor/inspector/inspector.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "zub/audio/audio.hpp"
#include "zub/collider/service.hpp"
#include "zub/editor/stitched_terrain.hpp"
#include "zub/editor/inspector/audio_section.hpp"
#include "zub/editor/inspector/component_menu.hpp"
#include "zub/editor/inspector/diagram_section.hpp"
#include "zub/editor/inspector/object_sections.hpp"
#include "zub/editor/inspector/post_section.hpp"
#include "zub/editor/inspector/rig_section.hpp"
#include "zub/editor/inspector/script_section.hpp"
#include "zub/editor/inspector/terrain_section.hpp"
#include "zub/editor/inspector/torvel_sections.hpp"
#include "zub/editor/project_lists.hpp"
#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/draw.hpp"
#include "zub/editor/ui/memory.hpp"
#include "zub/editor/ui/queries.hpp"
#include "zub/editor/ui/search.hpp"
#include "zub/editor/ui/section.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys;
using rig::Rig;
using rig::RigVolume;

// One section: copy, header with body, feature rule, then write-back or removal.
template <class C, class Body>
SectionOutcome section(EditorState& state, Entity entity, std::string_view key, std::string_view title,
                       std::string_view icon, std::string_view feature, Body&& body,
                       const std::function<void(C&, bool keep)>& after_header = {}) {
  World& world = state.world();
  std::optional<C> copy;
  // The body edits this copy and not the stored component, so the old value can still be compared
  // with it until the write-back.
  if (auto stored = world.get<C>(entity)) copy = *stored;
  if (!copy) return SectionOutcome::vanished;
  bool disabled = feature_disabled(world, entity, feature);
  bool keep = ui::component_section(key, title, icon, true, true, &disabled, [&] { body(*copy); });
  // The hook runs before finish_section, so the World still holds the old component here, and
  // anything the hook changes in the copy is stored with the other edits.
  if (after_header) after_header(*copy, keep);
  return finish_section<C>(world, entity, feature, *copy, disabled, keep);
}

}  // namespace

// The table is built on the first call and shared afterwards. The reference is mutable, so an
// entry replaced through it stays replaced for later callers. inspector_panel tests each entry
// before calling it, so an empty one just leaves its body out.
InspectorBodies& inspector_bodies() {
  static InspectorBodies bodies = [] {
    InspectorBodies b;
    b.object_sections = inspector_object_sections;
    b.collider = collider_section;
    b.add_physics_offer = [](EditorState& state, Entity entity) { add_physics_row(state.world(), entity); };
    b.rigid_body = rigid_body_section;
    b.add_component_button = add_component_button;
    b.path = path_section;
    b.audio_source = audio_source_section;
    b.terrain = terrain_section;
    b.post_volume = post_volume_section;
    b.diagram = [](bridge::Diagram& copy, std::span<const std::string> files, bool& open, const Controls& controls) {
      diagram_section(copy.graph, files, open, controls);
    };
    b.script = script_section;
    b.rig_section = rig_section;
    b.rig_volume_section = rig_volume_section;
    b.torvel_sections = [](EditorState& state, Entity entity) { torvel_component_sections(state, entity); };
    return b;
  }();
  return bodies;
}

// Removing a component also clears its switch: with disabled true and keep false, wanted is false,
// so the same component added again later does not start switched off. The World is written only
// when the stored switch differs from the wanted one.
void apply_feature_switch(World& world, Entity entity, std::string_view feature, bool disabled, bool keep) {
  if (!world.is_alive(entity)) return;
  const bool wanted = disabled && keep;
  if (wanted != feature_disabled(world, entity, feature)) set_feature_disabled(world, entity, feature, wanted);
}

// An object named "Red Door" gives "red_door". Only spaces are replaced; other characters pass
// through as lower_text returns them.
std::string new_script_name(const World& world, Entity entity) {
  std::string name = ui::lower_text(entity_display_name(world, entity));
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

// Entering rig mode also leaves canvas mode, resets the sculpt tool to the value used when a
// Terrain is removed, and returns the editor camera to 3D, so the modes do not overlap.
void create_rig(EditorState& state, Entity entity) {
  if (!state.world().is_alive(entity)) return;
  state.world().insert(entity, Rig{});
  state.canvas_mode = false;
  state.rig_mode = true;
  state.sculpt_tool = 255;
  state.editor_camera.is_2d = false;
}

InspectorRequests inspector_panel(EditorState& state, Entity entity, std::span<const std::string> images,
                                  std::span<const std::string> models, bool pose_mode,
                                  const InspectorBodies& bodies) {
  InspectorRequests requests;
  World& world = state.world();
  ui::UiContext* ctx = ui::current_ui();
  // This push needs a matching PopItemWidth on both ways out of the function, the early return for
  // rig volumes included.
  ImGui::PushItemWidth(std::max(ImGui::GetContentRegionAvail().x - 12, 1.0f));

  const std::optional<Entity> rig_owner = selected_rig_owner(state);
  const std::optional<Entity> model = selected_model(state);
  // A selected rig volume gets its object sections and the volume section, and nothing else. In
  // play mode this branch is skipped and the full panel is drawn.
  if (!state.playing && (rig_owner || model) && world.has<RigVolume>(entity)) {
    if (bodies.object_sections) bodies.object_sections(state, entity, images, models, pose_mode);
    if (bodies.rig_volume_section) bodies.rig_volume_section(state, entity, pose_mode);
    ImGui::PopItemWidth();
    return requests;
  }

  if (!state.playing) {
    // Comparing an empty optional with an entity gives false, so the Rig section appears only on
    // the rig's owner. The button below is for the selected model when that owner is not this
    // entity.
    if ((rig_owner || model) && rig_owner == entity) {
      bool disabled = feature_disabled(world, entity, "Rig");
      bool keep = true;
      if (bodies.rig_section) bodies.rig_section(state, entity, disabled, keep);
      // The panel never removes the Rig itself; the section does.
      apply_feature_switch(world, entity, "Rig", disabled, keep);
    } else if (model == entity) {
      bool clicked = ui::button("Create rig");
      // A press counts either through the button itself or through the UI context's pointer state
      // while the button is hovered, so both kinds of input create the rig.
      if (clicked || (ImGui::IsItemHovered() && ctx && ui::pointer_button_clicked(*ctx, 0))) create_rig(state, entity);
    }
  }

  if (bodies.object_sections) bodies.object_sections(state, entity, images, models, pose_mode);

  // 1 Terrain
  {
    // Hill settings are kept in the UI context, not in the Terrain. Without a context the body
    // gets defaults, and they are not stored afterwards.
    TerrainHillSettings hills = ctx ? ui::read_terrain_hill_settings(*ctx, entity) : TerrainHillSettings{};
    // The tool and brush values are edited as locals and go back to the state in the hook, so an
    // entity without a Terrain leaves them untouched.
    std::uint8_t tool = state.sculpt_tool;
    float radius = state.brush_size, strength = state.brush_strength;
    // The stored heights are still the old ones when the hook after the header runs, so
    // no copy of a large grid is kept to notice a change.
    const bool stitched = world.has<terrain::Terrain>(entity) && is_stitched(world, entity);
    bool heights_changed = false;
    auto outcome = section<terrain::Terrain>(
        state, entity, "terrain", "Terrain", "⛰", "Terrain",
        [&](terrain::Terrain& copy) {
          TerrainExtras extras{tool, radius, strength, hills, stitched, &state.controls, &world, entity};
          if (bodies.terrain) bodies.terrain(copy, extras);
        },
        [&](const terrain::Terrain& copy, bool) {
          if (ctx) ui::store_terrain_hill_settings(*ctx, entity, hills);
          state.sculpt_tool = tool;
          state.brush_size = radius;
          state.brush_strength = strength;
          // The grids are compared only for a stitched tile, because only there does a height
          // change concern other tiles.
          if (auto stored = world.get<terrain::Terrain>(entity); stored && stitched)
            heights_changed = copy.heights != stored->heights;
        });
    // With its Terrain gone there is nothing left to sculpt here, so the tool is reset.
    if (outcome == SectionOutcome::removed) state.sculpt_tool = 255;
    // New heights on a stitched tile: its group's shared edges follow this tile.
    if (outcome == SectionOutcome::written && heights_changed && stitched) {
      std::vector<StitchTile> group = collect_stitch_group(world, entity);
      weld_stitch_group(world, entity, group);
    }
  }

  // 2 Collider, with the Add Physics offer while there is no RigidBody
  {
    // 255 is what the collider body receives when the entity has no Model.
    std::uint8_t mesh = 255;
    if (auto m = world.get<Model>(entity)) mesh = static_cast<std::uint8_t>(m->mesh);
    section<physics::Collider>(
        state, entity, "collider", "Collider", "⬚", "Collider",
        [&](physics::Collider& copy) {
          if (bodies.collider) bodies.collider(copy, mesh);
        },
        [&](const physics::Collider&, bool keep) {
          // The offer appears under a Collider that stays and has no RigidBody beside it. The
          // check reads the World after the body has drawn.
          if (keep && !world.has<physics::RigidBody>(entity) && bodies.add_physics_offer) {
            bodies.add_physics_offer(state, entity);
            ImGui::Separator();
          }
        });
  }

  // 3 Physics
  {
    // Read after the Collider section has finished, so a Collider removed there already counts as
    // missing.
    bool has_collider = world.has<physics::Collider>(entity);
    bool open_settings = false;
    // Stays empty outside play mode, without a RigidBody, or when no physics service is running,
    // so the body can tell "no live value" from a velocity of zero.
    std::optional<Vec3> live;
    if (state.playing && world.has<physics::RigidBody>(entity))
      if (auto physics = world.get_resource<collider::Physics>(); physics && physics->service)
        live = physics->service->linear_velocity(entity);
    section<physics::RigidBody>(state, entity, "rigid_body", "Physics", "⚛", "Physics",
                                [&](physics::RigidBody& copy) {
                                  if (bodies.rigid_body) bodies.rigid_body(copy, has_collider, live, open_settings);
                                });
    if (open_settings) requests.open_project_settings = true;
  }

  // 4 Path
  {
    // The body can only ask for path drawing. A false value leaves canvas_mode as it was, so
    // drawing this section does not switch the canvas off.
    bool draw_path = false;
    section<physics::PathFollow>(state, entity, "path", "Path", "✏", "Path", [&](physics::PathFollow& copy) {
      if (bodies.path) bodies.path(copy, draw_path);
    });
    if (draw_path) state.canvas_mode = true;
  }

  // 5 Audio Source
  {
    // The handle stays in a named local because the reference below points into what it holds; the
    // same goes for the diagram and script lists further down.
    const auto sounds_held = project_picker_files(state, picker_extensions::audio_clip);
    const std::vector<std::string>& sounds = *sounds_held;
    bool has_voice = false;
    if (state.playing)
      if (auto voices = world.get_resource<::zub::audio::Audio>()) has_voice = voices->emitters.contains(entity);
    AudioExtras extras{sounds, state.previewed_sound, state.playing, has_voice, entity};
    AudioRequests asked;
    auto outcome = section<gamesys::audio::AudioSource>(state, entity, "audio", "Audio Source", "♪", "Audio",
                                               [&](gamesys::audio::AudioSource& copy) {
                                                 if (bodies.audio_source) bodies.audio_source(copy, extras, asked);
                                               });
    // Requests from the body are dropped when the AudioSource was removed in this pass or was not
    // there, so no sound starts for a component that is gone.
    if (outcome != SectionOutcome::removed && outcome != SectionOutcome::vanished) {
      if (asked.sound)
        if (auto queue = world.get_resource_mut<SoundCommands>()) queue->commands.push_back(std::move(*asked.sound));
      if (asked.preview) state.sound_preview(*asked.preview);
    }
  }

  // 6 Post-Processing Volume
  section<post::PostVolume>(state, entity, "post_volume", "Post-Processing Volume", "✨", "PostVolume",
                            [&](post::PostVolume& copy) {
                              if (bodies.post_volume) bodies.post_volume(copy);
                            });

  // 7 Diagram
  {
    const auto diagrams_held = project_picker_files(state, picker_extensions::diagram);
    const std::vector<std::string>& diagrams = *diagrams_held;
    section<bridge::Diagram>(state, entity, "diagram", "Diagram", "◫", "Diagram", [&](bridge::Diagram& copy) {
      if (bodies.diagram) bodies.diagram(copy, diagrams, state.diagram_open, state.controls);
    });
  }

  // 8 Script
  {
    const auto scripts_held = project_picker_files(state, picker_extensions::script);
    const std::vector<std::string>& scripts = *scripts_held;
    ScriptRequests asked;
    auto outcome = section<Script>(
        state, entity, "script", "Script", "✏", "Script",
        [&](Script& copy) {
          if (bodies.script) bodies.script(copy, scripts, state, entity, asked);
        },
        [&](Script& copy, bool keep) {
          // A Script being removed must not leave a newly created file behind. When create_script
          // returns a path, it goes into the copy here, in time for the write-back.
          if (!keep) return;
          if (asked.new_script)
            if (auto path = state.create_script(new_script_name(world, entity))) copy.path = *path;
        });
    // Opened after the write-back, so the tab shows the path just chosen.
    if (outcome != SectionOutcome::removed && asked.open) state.open_script(*asked.open);
  }

  if (bodies.torvel_sections) bodies.torvel_sections(state, entity);

  ui::vspace(8);
  bool new_diagram = false, draw_path = false;
  if (bodies.add_component_button) {
    ImGui::PushID("add_component");
    bodies.add_component_button(state, entity, new_diagram, draw_path);
    ImGui::PopID();
  }
  // The diagram view opens only when the asset was really created; a failed creation leaves the
  // view as it was.
  if (new_diagram && state.create_diagram_asset(entity)) state.diagram_open = true;
  if (draw_path) state.canvas_mode = true;
  ImGui::PopItemWidth();
  return requests;
}

// Has to be called while the inspector's window is the current ImGui window, because the active
// field is matched against that window.
void note_inspector_typing(EditorState& state, std::optional<Entity> shown) {
  const ImGuiContext* g = ImGui::GetCurrentContext();
  const ImGuiWindow* here = ImGui::GetCurrentWindowRead();
  // A field inside the inspector's window or one of its children; not the Objects list
  // or a search box, whose typing is no scene edit.
  const bool open = shown && g && here && g->ActiveId != 0 && g->ActiveIdWindow &&
                    (g->ActiveIdWindow == here || ImGui::IsWindowChildOf(g->ActiveIdWindow, const_cast<ImGuiWindow*>(here), false));
  // Reported even when no field is open, so the state also learns that typing has ended.
  note_typed_field(state, shown, open, open && g->ActiveIdHasBeenEditedThisFrame);
}

}  // namespace zub::editor::inspector
