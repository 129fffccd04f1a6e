#pragma once
// Scene and prefab files (.zscene, .zfab): the document, its entity records, the
// JSON reader and writer, and the conversions between a document and the world.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/boxed.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/components.hpp"

namespace zub::resource { struct Resources; }

namespace zub::gamesys {

// The version this engine writes, and the newest it reads.
inline constexpr std::uint32_t SCENE_FILE_VERSION = 1;

// One entity record. `id` is an identity inside the document only; `parent` names
// another record of the same document by its id. Components are boxed: a record
// holds only what is present at its full size.
struct EntityData {
  std::uint32_t id = 0;
  std::string name;
  std::optional<std::uint32_t> parent;
  std::optional<bool> enabled;  // false: the entity starts switched off
  std::vector<std::string> disabled;
  scene::Transform transform;
  Boxed<Camera> camera;
  Boxed<InterfaceAttachment> interface;
  Boxed<Model> model;
  Boxed<Sprite> sprite;
  Boxed<particles::ParticleEmitter> particle_emitter;
  Boxed<fog::FogEmitter> fog_emitter;
  Boxed<Light> light;
  Boxed<Script> script;
  Boxed<physics::Collider> collider;
  Boxed<physics::RigidBody> rigid_body;
  Boxed<physics::PathFollow> path;
  Boxed<terrain::Terrain> terrain;
  Boxed<audio::AudioSource> audio;
  Boxed<post::PostVolume> post_volume;
  Boxed<bridge::Diagram> diagram;
  Boxed<rig::Rig> rig;
  Boxed<rig::RigVolume> rig_volume;
  Boxed<shadow::ShadowCaster> shadow_caster;
  Boxed<shadow::ShadowSettings> shadow_settings;
  std::vector<std::string> tags;
  scene_file::ExtraData extra;  // unclaimed keys; members of the entity object itself

  friend bool operator==(const EntityData&, const EntityData&) = default;
};

struct SceneFile {
  std::uint32_t version = SCENE_FILE_VERSION;
  std::vector<EntityData> entities;  // document order

  friend bool operator==(const SceneFile&, const SceneFile&) = default;
};

// The component members of an entity record with their keys, in file order. Reading,
// writing, spawning and capturing all walk this one list.
template <class C>
struct ComponentSlot {
  using Component = C;
  std::string_view key;
  Boxed<C> EntityData::*member;
};

inline constexpr auto component_slots = std::make_tuple(
    ComponentSlot<Camera>{"camera", &EntityData::camera},
    ComponentSlot<InterfaceAttachment>{"interface", &EntityData::interface},
    ComponentSlot<Model>{"model", &EntityData::model},
    ComponentSlot<Sprite>{"sprite", &EntityData::sprite},
    ComponentSlot<particles::ParticleEmitter>{"particle_emitter", &EntityData::particle_emitter},
    ComponentSlot<fog::FogEmitter>{"fog_emitter", &EntityData::fog_emitter},
    ComponentSlot<Light>{"light", &EntityData::light},
    ComponentSlot<Script>{"script", &EntityData::script},
    ComponentSlot<physics::Collider>{"collider", &EntityData::collider},
    ComponentSlot<physics::RigidBody>{"rigid_body", &EntityData::rigid_body},
    ComponentSlot<physics::PathFollow>{"path", &EntityData::path},
    ComponentSlot<terrain::Terrain>{"terrain", &EntityData::terrain},
    ComponentSlot<audio::AudioSource>{"audio", &EntityData::audio},
    ComponentSlot<post::PostVolume>{"post_volume", &EntityData::post_volume},
    ComponentSlot<bridge::Diagram>{"diagram", &EntityData::diagram},
    ComponentSlot<rig::Rig>{"rig", &EntityData::rig},
    ComponentSlot<rig::RigVolume>{"rig_volume", &EntityData::rig_volume},
    ComponentSlot<shadow::ShadowCaster>{"shadow_caster", &EntityData::shadow_caster},
    ComponentSlot<shadow::ShadowSettings>{"shadow_settings", &EntityData::shadow_settings});

// --- text ---

// Parses a document. Failures: "invalid scene file" (the JSON error, with its line and
// column, as cause) or "scene file version {} is newer than this Zub ({})".
Result<SceneFile> read_scene_file(std::string_view bytes);
// The same document out of a JSON value tree (consumed): the same records, defaults
// and version limit, with the tree reader's messages, which carry no position.
Result<SceneFile> scene_file_from_value(json::Value tree);

// The document as a JSON value tree: the scene writer's keys and omissions, every
// f32 widened exactly (0.1f is 0.100000001490116119384765625), a float that is not
// finite as null (which scene_file_from_value then refuses), the extras beside the
// components. Never fails: every map of a scene is keyed by text.
json::Value scene_file_to_value(const SceneFile& file);

// The document as pretty-printed JSON, ending with the closing brace. Fails only when
// a value has no JSON form (a float that is not finite, a text that is not UTF-8);
// the error names the entity, the component and the field, and no text is produced.
Result<std::string> write_scene_file(const SceneFile& file);

// Writes the document to a project path; the file is left untouched when the
// document cannot be written.
Result<void> save_scene_file(const resource::Resources& resources, std::string_view path, const SceneFile& file);

// --- loading ---

// Trims white space, drops leading "./" pairs, turns '\' into '/', appends ".zscene"
// unless present. Never fails.
std::string normalize_scene_path(std::string_view path);

// Refuses a path that would leave the project: absolute, with a drive prefix, or
// with a ".." component.
Result<void> check_scene_path(std::string_view path);

// Reads and parses a scene through the world's `Resources`; changes nothing in the world.
Result<SceneFile> load_scene_file(ecs::World& world, std::string_view path);
// The same, staged (see StagedScene below), with the same failures.
struct StagedScene;
Result<StagedScene> load_staged_scene(ecs::World& world, std::string_view path);

// --- world conversion ---

// Checks what spawning needs of a document: unique ids and parents that name a
// record ("duplicate entity id {} in scene", "entity {} has unknown parent {}").
Result<void> check_scene_links(const SceneFile& file);

// Creates one entity per record (entry i of the result belongs to record i), links
// parents, numbers new roots after the existing ones and propagates transforms. A
// document that fails check_scene_links creates nothing.
Result<std::vector<ecs::Entity>> spawn_scene(ecs::World& world, const SceneFile& file);
// The same for a document that is no longer needed: its values move into the world.
Result<std::vector<ecs::Entity>> spawn_scene(ecs::World& world, SceneFile&& file);

// A scene read straight into staging worlds, each record spawned as soon as it is
// read, so no document of every record is ever held; place_scene then moves it into
// a world in one step. A long entity list (a few megabytes of text) is read on up to
// eight worker threads, in pieces cut at the records, each piece spawned into a world
// of its own on the thread that read it.
// `worlds` hold the records in order (entity i of the first for record 0, then on
// through the next); `ids` and `parents` are the records' own.
struct StagedScene {
  std::vector<ecs::World> worlds;
  std::vector<std::uint32_t> ids;
  std::vector<std::optional<std::uint32_t>> parents;

  std::size_t size() const { return ids.size(); }
};

// read_scene_file followed by spawning into a staging world: the same failures, and
// then nothing staged.
Result<StagedScene> stage_scene(std::string_view bytes);

// check_scene_links for a staged scene.
Result<void> check_scene_links(const StagedScene& scene);

// What spawn_scene(world, file) does for the document that staged the scene: the same
// entities, handles, components and links. A scene that fails check_scene_links
// leaves the world untouched. The staging world is left empty.
Result<std::vector<ecs::Entity>> place_scene(ecs::World& world, StagedScene&& scene);

// Records for the given entities and their subtrees, parents before children; ids
// count from 0 over the whole capture.
std::vector<EntityData> capture_scene(ecs::World& world, std::span<const ecs::Entity> entities);

// capture_scene in two halves, for a caller that keeps a capture and renews only some
// of its records: which entity each record is made of, with its id and its parent's
// id, and the records of some of those entries.
struct CapturedEntity {
  ecs::Entity entity;
  std::uint32_t id = 0;
  std::optional<std::uint32_t> parent;

  friend bool operator==(const CapturedEntity&, const CapturedEntity&) = default;
};
std::vector<CapturedEntity> capture_order(const ecs::World& world, std::span<const ecs::Entity> entities);
std::vector<EntityData> capture_records(ecs::World& world, std::span<const CapturedEntity> entries);
// capture_records cut into pieces of `piece_size` records each (the last may hold
// fewer), in order; a long list is captured on a few threads.
std::vector<std::vector<EntityData>> capture_record_pieces(ecs::World& world, std::span<const CapturedEntity> entries,
                                                           std::size_t piece_size);

// Version 1 and every root's subtree, in root order.
SceneFile capture_world(ecs::World& world);

// write_scene_file(capture_world(world)) in one pass, without the document between.
Result<std::string> capture_world_text(ecs::World& world);

// Copies the entity with its subtree and places the copy right after it, at the same level.
Result<ecs::Entity> duplicate_entity(ecs::World& world, ecs::Entity source);

// Despawns a scene's entities with everything below them; stale handles are skipped.
void despawn_scene_entity(ecs::World& world, std::span<const ecs::Entity> entities);

}  // namespace zub::gamesys
