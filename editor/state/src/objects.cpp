// Adding, deleting, duplicating and moving objects of the editor world.

#include <array>
#include <chrono>
#include <cmath>

#include "zub/editor/asset_kinds.hpp"
#include "zub/editor/state.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/model/model_asset.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::editor {
namespace {

// The position in this list is the kind number that add_object takes for shapes, 0 to 6, and
// add_object also casts that number to gamesys::MeshShape, so the order here and in that enum must
// stay in step.
constexpr std::array<std::string_view, 7> shape_names = {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"};

// Gives the nanoseconds within the current second, 0 to 999999999, which fits 32 bits. A clock set
// before the epoch gives 1, since the remainder of a negative count would wrap in the cast.
std::uint32_t wall_clock_nanos() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 1;
  return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() % 1000000000);
}

// Gives the roots consecutive numbers from 0 in the order root_entities returns them, closing gaps
// left by an added, deleted or moved root.
void renumber_roots(World& world) {
  std::uint32_t i = 0;
  for (Entity root : scene::root_entities(world)) world.insert(root, scene::RootOrder{i++});
}

}  // namespace

// Drops the folders and the last extension: "models/tree.v2.glb" gives "tree.v2". A leading dot is
// part of the name, so ".hidden" stays whole. A path ending in a slash, an empty path and ".."
// have no stem.
std::optional<std::string> file_stem(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  auto dot = name.rfind('.');
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// An empty result means the path is of no known asset kind; keep_asset_files and
// asset_section_files use it as that test.
std::optional<std::string_view> asset_kind_label(std::string_view path) {
  const AssetKind* kind = asset_kind_of_path(path);
  if (!kind) return std::nullopt;
  return kind->label;
}

// The order of the tests decides for an entity with several components: a camera that also carries
// a script is a "CAMERA".
std::string_view object_kind_label(const World& world, Entity entity) {
  if (world.has<gamesys::Camera>(entity)) return "CAMERA";
  if (world.has<gamesys::Light>(entity)) return "LIGHT";
  if (world.has<gamesys::Sprite>(entity)) return "SPRITE";
  if (world.has<gamesys::Model>(entity)) return "MODEL";
  if (world.has<gamesys::audio::AudioSource>(entity)) return "SOUND";
  if (world.has<gamesys::post::PostVolume>(entity)) return "VOLUME";
  if (world.has<gamesys::Script>(entity)) return "SCRIPT";
  return "EMPTY";
}


// Kinds 0 to 6 are the shapes and 9 to 14 the cases below. Other numbers give an "Entity" with no
// component beyond the spawned ones, and add_sprite_object and place_model pass 7 to get such a
// blank object and fill it in. The new object ends up selected.
Entity EditorState::add_object(std::uint8_t kind, std::optional<Entity> parent) {
  World& w = world();
  Vec3 t = editor_camera.target;
  // The eye lies on a sphere around the target: with yaw and pitch 0 it is the camera distance
  // away along +Z.
  Vec3 eye = t + Vec3{std::sin(editor_camera.yaw) * std::cos(editor_camera.pitch), std::sin(editor_camera.pitch),
                      std::cos(editor_camera.yaw) * std::cos(editor_camera.pitch)} *
                     editor_camera.distance;
  scene::Transform transform;
  // New roots snap to whole units, so a 3D target of (2.4, 1, -3.6) gives (2, 0.5, -4). The
  // branches for single kinds below may replace this.
  if (!parent) {
    // std::round rounds halves away from zero.
    transform.translation = editor_camera.is_2d ? Vec3{std::round(t.x), std::round(t.y), 0.0f}
                                    : Vec3{std::round(t.x), 0.5f, std::round(t.z)};
  }
  std::string_view name = kind < shape_names.size() ? shape_names[kind]
                          : kind == 9             ? "Sprite"
                          : kind == 10            ? "Camera"
                          : kind == 11            ? "Camera (2D)"
                          : kind == 12            ? "Light"
                          : kind == 13            ? "Terrain"
                          : kind == 14            ? "Sound"
                                                  : "Entity";
  if (kind == 2) {
    transform.scale = {10.0f, 1.0f, 10.0f};
    transform.translation.y = 0.0f;
  } else if (kind == 10) {
    // In 3D the new camera takes the editor's own viewpoint, unsnapped; in 2D it stands 50 units
    // in front of the target and looks straight along -Z.
    transform.translation = editor_camera.is_2d ? Vec3{t.x, t.y, 50.0f} : eye;
    scene::transform_look_at(transform, editor_camera.is_2d ? Vec3{t.x, t.y, 0.0f} : t, {0.0f, 1.0f, 0.0f});
  } else if (kind == 11) {
    // Starts again from the default transform, so this camera stands at (0, 0, 10) wherever the
    // editor view is.
    transform = scene::Transform{};
    transform.translation = {0.0f, 0.0f, 10.0f};
  } else if (kind == 12) {
    transform.rotation = scene::quat_from_euler_degrees({-50.0f, 35.0f, 0.0f});
    transform.translation = {0.0f, 4.0f, 0.0f};
  } else if (kind == 13) {
    transform.translation = {0.0f, 0.0f, 0.0f};
  }
  Entity e = scene::spawn_with_transform(w, name, transform);

  if (kind < shape_names.size()) {
    gamesys::Model model;
    model.mesh = static_cast<gamesys::MeshShape>(kind);
    if (kind == 2) model.color = {0.25f, 0.22f, 0.33f, 1.0f};
    w.insert(e, std::move(model));
  } else if (kind == 9) {
    w.insert(e, gamesys::Sprite{});
  } else if (kind == 10) {
    w.insert(e, gamesys::Camera{});
  } else if (kind == 11) {
    gamesys::Camera camera;
    camera.projection = gamesys::Orthographic{10.0f, -100.0f, 100.0f};
    w.insert(e, std::move(camera));
  } else if (kind == 12) {
    w.insert(e, gamesys::Light{});
  } else if (kind == 13) {
    gamesys::terrain::Terrain terrain;
    // A hook, when set, supplies the seed in place of the clock, which lets its owner choose the
    // terrain's seed.
    std::uint32_t seed = hooks.terrain_seed ? hooks.terrain_seed() : wall_clock_nanos();
    gamesys::terrain::terrain_generate(terrain, seed, 6.0f, 0.5f, 0.0f, 0.0f);
    w.insert(e, std::move(terrain));
  } else if (kind == 14) {
    gamesys::audio::AudioSource source;
    source.spatial = true;
    w.insert(e, std::move(source));
  }

  // A parent that is no longer alive counts as none, and the object becomes a root.
  if (parent && w.is_alive(*parent)) {
    // This overrides the positions chosen above, also for cameras and lights, so a child starts at
    // its parent's origin. Its rotation and scale are kept.
    if (auto tr = w.get_mut<scene::Transform>(e)) tr->translation = {0.0f, 0.0f, 0.0f};
    scene::set_parent(w, e, *parent, scene::append_position);
  } else {
    auto roots = static_cast<std::uint32_t>(scene::root_entities(w).size());
    // A number far above the consecutive ones already given places the new root last;
    // renumber_roots then brings it down to the next free number.
    w.insert(e, scene::RootOrder{roots + 1000});
    renumber_roots(w);
  }
  scene::propagate_transforms(w);
  selected = e;
  return e;
}

// The blank object gets its name and sprite here. A path without a stem is named "Sprite", and a
// given position replaces the snapped one exactly as it is.
Entity EditorState::add_sprite_object(std::string_view path, std::optional<Vec3> position) {
  Entity e = add_object(7, std::nullopt);
  World& w = world();
  w.insert(e, scene::Name{file_stem(path).value_or("Sprite")});
  gamesys::Sprite sprite;
  sprite.texture = std::string(path);
  w.insert(e, std::move(sprite));
  if (position)
    if (auto tr = w.get_mut<scene::Transform>(e)) tr->translation = *position;
  selected = e;
  return e;
}

// Kind 14 already brings a spatial AudioSource, so only the clip is filled in, where
// add_sprite_object has to insert its component itself.
Entity EditorState::add_sound_object(std::string_view path, std::optional<Vec3> position) {
  Entity e = add_object(14, std::nullopt);
  World& w = world();
  w.insert(e, scene::Name{file_stem(path).value_or("Sound")});
  if (auto source = w.get_mut<gamesys::audio::AudioSource>(e)) source->clip = std::string(path);
  if (position)
    if (auto tr = w.get_mut<scene::Transform>(e)) tr->translation = *position;
  selected = e;
  return e;
}

// An existing source changes only its clip and keeps its other settings; an entity without one
// gets a new source.
void EditorState::assign_sound_clip(Entity entity, std::string_view path) {
  World& w = world();
  if (auto source = w.get_mut<gamesys::audio::AudioSource>(entity)) {
    source->clip = std::string(path);
  } else {
    gamesys::audio::AudioSource added;
    added.clip = std::string(path);
    // A new source on a camera is not spatial; on other entities it is.
    added.spatial = !w.has<gamesys::Camera>(entity);
    w.insert(entity, std::move(added));
  }
  selected = entity;
  set_status(fmt::format("{} now plays {}", entity_display_name(w, entity), path));
}

// The file is read before an object is added, so a model that can't be read leaves the world and
// the selection as they were.
Result<void> EditorState::place_model(std::string_view path) {
  if (playing) return fail("Stop play mode before placing a model");
  if (!project) return fail("No project open");
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto dot = name.rfind('.');
  // "tree.ZModel" gives "zmodel" after the lowering below. A name whose only dot comes first, such
  // as ".zmodel", has no extension and goes to the plain reader.
  std::string ext = dot == std::string_view::npos || dot == 0 ? std::string() : std::string(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  if (ext == "zmodel") {
    auto manifest = render::read_model_manifest(project->resources, path);
    if (!manifest) return std::unexpected(manifest.error());
    // Warnings don't stop the placement; they go to the log console.
    for (const std::string& warning : manifest->warnings) log_console().push(core::console_level::warning, "models", warning);
  } else {
    // Only a check, by the renderer's own reader; the geometry is loaded again for drawing.
    auto loaded = render::load_plain_model(project->resources, path);
    if (!loaded) return std::unexpected(loaded.error());
  }
  Entity e = add_object(7, std::nullopt);
  World& w = world();
  w.insert(e, scene::Name{file_stem(path).value_or("Model")});
  gamesys::Model model;
  model.mesh_asset = std::string(path);
  model.color = {1.0f, 1.0f, 1.0f, 1.0f};
  w.insert(e, std::move(model));
  // Works on the new object because add_object has selected it.
  focus_selection();
  return {};
}

void EditorState::delete_entity(Entity entity) {
  World& w = world();
  scene::despawn_recursive(w, entity);
  // The selection may be a descendant that went with the entity, so this asks whether it is still
  // alive instead of comparing it with the deleted one.
  if (selected && !w.is_alive(*selected)) selected.reset();
  renumber_roots(w);
}

void EditorState::duplicate_entity_into_scene(Entity entity) {
  World& w = world();
  auto copy = gamesys::duplicate_entity(w, entity);
  if (!copy) {
    report_error(std::optional<Error>(copy.error()));
    return;
  }
  // Nothing here makes the name unique: a copy called "Lamp" becomes "Lamp copy" even if another
  // object has that name.
  if (auto name = w.get_mut<scene::Name>(*copy)) name->value = fmt::format("{} copy", name->value);
  selected = *copy;
  renumber_roots(w);
}

// Keeps the object where it stands in the world: its world matrix is taken before it is relinked
// and written back under the new parent. The index counts positions among the parent's children,
// or among the roots when there is no parent.
void EditorState::move_entity(Entity entity, std::optional<Entity> parent, std::uint64_t index) {
  World& w = world();
  if (!w.is_alive(entity)) return;
  // Only the branches the move touches are brought up to date: the entity's old one
  // before, its new one after; the rest of the world is as the last frame left it.
  std::optional<Mat4> world_matrix = scene::propagate_transforms_above(w, entity);
  // Falls back to the last computed global matrix. If there is none either, the entity is still
  // relinked but its local transform stays unchanged.
  if (!world_matrix)
    if (auto g = w.get<scene::GlobalTransform>(entity)) world_matrix = g->matrix;
  if (parent) {
    // RootOrder is removed only once the new parent is accepted, so a refused move leaves a root
    // in its place.
    if (!scene::set_parent(w, entity, *parent, index)) return;
    w.remove<scene::RootOrder>(entity);
  } else {
    scene::remove_parent(w, entity);
    auto roots = scene::root_entities(w);
    // The entity is taken out first, so the index counts the other roots: moving A of A, B, C to
    // index 1 gives B, A, C. An index past the end means last.
    std::erase(roots, entity);
    roots.insert(roots.begin() + static_cast<std::ptrdiff_t>(std::min<std::uint64_t>(index, roots.size())), entity);
    for (std::uint32_t i = 0; i < roots.size(); ++i) w.insert(roots[i], scene::RootOrder{i});
  }
  if (world_matrix) {
    // The new branch has to be current before the saved matrix is written back. The entities below
    // are refreshed only if this walk gave a matrix.
    const bool reached = parent ? scene::propagate_transforms_above(w, *parent).has_value()
                                : scene::propagate_transforms_above(w, entity).has_value();
    scene::set_world_matrix(w, entity, *world_matrix);
    if (reached) scene::propagate_transforms_below(w, std::span(&entity, 1));
  }
}

}  // namespace zub::editor
