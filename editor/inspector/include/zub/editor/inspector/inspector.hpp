#pragma once
// The inspector panel: the rig block, the object sections, eight component sections
// it drives itself (Terrain ... Script), the Torvel sections and the add-component
// button. Each section edits a working copy; the panel writes it back only when it
// differs, removes the component when the header asked, and keeps DisabledFeatures in
// step with the header's switch.
//
// The sections' bodies are plugged in through InspectorBodies; an empty body draws
// nothing.
//
//   InspectorRequests r = inspector_panel(state, entity, images, models, pose_mode);
//   if (r.open_project_settings) ui.project_settings_open = true;

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/editor/state.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/editor/rig_tools/rig_mode.hpp"
#include "zub/editor/ui/ui_values.hpp"

namespace zub::editor::inspector {

// The Terrain section's generator values, kept per entity in UI memory.
using ui::TerrainHillSettings;

struct TerrainExtras {
  std::uint8_t& tool;  // 255: no brush
  float& brush_radius;
  float& brush_strength;
  TerrainHillSettings& hills;
  bool in_stitch_group = false;
  const Controls* controls = nullptr;  // the sculpt gesture named in the hint
  // A stitched tile regenerates from its group's field.
  const World* world = nullptr;
  Entity entity;
};

struct AudioExtras {
  std::span<const std::string> files;
  std::optional<std::string> previewing;
  bool playing = false;
  bool has_voice = false;
  Entity entity;
};
struct AudioRequests {
  std::optional<std::string> preview;
  // For the running game's sound queue; dropped when the world has none.
  std::optional<gamesys::SoundCommand> sound;
};

struct ScriptRequests {
  bool new_script = false;
  std::optional<std::string> open;
};

// The bodies of the sections; the Inspector's section widgets fill them.
struct InspectorBodies {
  std::function<void(EditorState&, Entity, std::span<const std::string> images, std::span<const std::string> models,
                     bool pose_mode)>
      object_sections;
  std::function<void(EditorState&, Entity, bool& disabled, bool& keep)> rig_section;
  std::function<void(EditorState&, Entity, bool pose_mode)> rig_volume_section;
  std::function<void(gamesys::terrain::Terrain&, TerrainExtras&)> terrain;
  std::function<void(gamesys::physics::Collider&, std::uint8_t model_mesh)> collider;
  // Shown under the Collider section of an entity without a RigidBody.
  std::function<void(EditorState&, Entity)> add_physics_offer;
  std::function<void(gamesys::physics::RigidBody&, bool has_collider, std::optional<Vec3> live, bool& open_settings)>
      rigid_body;
  std::function<void(gamesys::physics::PathFollow&, bool& draw_path)> path;
  std::function<void(gamesys::audio::AudioSource&, const AudioExtras&, AudioRequests&)> audio_source;
  std::function<void(gamesys::post::PostVolume&)> post_volume;
  std::function<void(gamesys::bridge::Diagram&, std::span<const std::string> files, bool& diagram_open,
                     const Controls&)>
      diagram;
  std::function<void(gamesys::Script&, std::span<const std::string> files, EditorState&, Entity, ScriptRequests&)>
      script;
  std::function<void(EditorState&, Entity)> torvel_sections;
  std::function<void(EditorState&, Entity, bool& new_diagram, bool& draw_path)> add_component_button;
};
// The bodies the editor draws with; empty until the section widgets are installed,
// except the Torvel sections (torvel_sections.hpp), whose own body is the hook there.
InspectorBodies& inspector_bodies();

struct InspectorRequests {
  bool open_project_settings = false;
};

// The header's switch after a section ran, for a live entity: a kept, switched-off
// component is listed in DisabledFeatures, a removed one never is.
void apply_feature_switch(World& world, Entity entity, std::string_view feature, bool disabled, bool keep);

// What the panel must do after a section's header and body ran.
enum class SectionOutcome : std::uint8_t { unchanged, written, removed, vanished };
// The copy replaces the stored C only when a field differs (same_value); write access
// is taken only then. The one write-back rule of every section.
template <class C>
SectionOutcome write_if_changed(World& world, Entity entity, const C& copy);
// The feature rule, then write-back or removal, for a component of type C.
template <class C>
SectionOutcome finish_section(World& world, Entity entity, std::string_view feature, const C& copy, bool disabled,
                              bool keep);

// --- the names the panel hands its sections ---
// (The file lists are project_files_with_extensions with a picker_extensions set.)
// The display name lower-cased with every blank as "_": "Big Enemy" gives "big_enemy".
std::string new_script_name(const World& world, Entity entity);

// --- rig look-ups (Rig mode's own rules) ---
using rig_tools::selected_model;
using rig_tools::selected_rig_owner;
// "Create rig": a default Rig, Rig mode on, Canvas off, no terrain brush, the 3D view.
void create_rig(EditorState& state, Entity entity);

// Draws the panel for a live entity (ImGui, one UiContext bound).
InspectorRequests inspector_panel(EditorState& state, Entity entity, std::span<const std::string> images,
                                  std::span<const std::string> models, bool pose_mode,
                                  const InspectorBodies& bodies = inspector_bodies());

// Once a frame, inside the inspector's window after its fields (or with no object
// shown): tells the state whether one of them is still open for typing and changed a
// value this frame, so the change counts as unsaved and commits when the field closes.
void note_inspector_typing(EditorState& state, std::optional<Entity> shown);

}  // namespace zub::editor::inspector

#include "zub/editor/inspector/finish_section.inl"
