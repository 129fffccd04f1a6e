// INSTANTIATE and INVOKE: a new object from a shape, a model file, a Fab or a copy
// of an object, placed by the script's position, rotation and scale.

#include <algorithm>
#include <array>

#include "members/common.hpp"
#include "zub/core/error_naming.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/script/members.hpp"

namespace zub::script {
namespace {

using members::refuse;
using x::HostResult;
using x::XKind;

// The position in this list is also the MeshShape value, since find_source casts the index:
// "Torus" at index 5 becomes MeshShape(5). The order must stay that of the enum.
constexpr std::array<std::string_view, 7> kShapes = {"Cube", "Sphere", "Plane", "Quad", "Cylinder", "Torus", "Pyramid"};

std::string shape_name_list() {
  std::string out;
  for (std::size_t i = 0; i < kShapes.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", kShapes[i]);
  return out;
}

gamesys::Model primitive_model(gamesys::MeshShape mesh) {
  gamesys::Model m;
  m.mesh = mesh;
  m.color = {0.76f, 0.66f, 1.0f, 1.0f};
  return m;
}

// The path is only stored in mesh_asset; the file isn't opened at this point.
gamesys::Model model_file_model(std::string_view path) {
  gamesys::Model m;
  m.mesh = gamesys::MeshShape::Cube;
  m.mesh_asset = std::string(path);
  m.color = {1, 1, 1, 1};
  return m;
}

// What the script asked for, checked before anything is created.
struct Placement {
  std::optional<Vec3> position;
  std::optional<Vec3> rotation_degrees;
  std::optional<Vec3> scale;
};

// Reads the arguments after the first, each of them optional. A field left empty means "don't
// touch", so the new object keeps the value it was made with: a copy called with a position alone
// keeps its own rotation and scale.
std::expected<Placement, std::string> read_placement(std::span<const XValue> args) {
  Placement p;
  if (args.size() > 1) {
    if (!args[1].is(XKind::Vector)) return std::unexpected(std::string("position must be a VECTOR"));
    // The kind was tested just above, so value() has a vector to give. The one-element subspan
    // keeps the arguments that follow out of reach of vector_argument.
    p.position = vector_argument(args.subspan(1, 1)).value();
  }
  if (args.size() > 2) {
    auto r = vector_argument(args.subspan(2, 1));
    if (!r) return std::unexpected(std::string("rotation must be a VECTOR (degrees)"));
    p.rotation_degrees = *r;
  }
  if (args.size() > 3) {
    // A single number scales evenly, so 2 becomes (2, 2, 2). It is tested first so that a number
    // takes this route and only other kinds go to vector_argument.
    if (args[3].is_number()) {
      float s = static_cast<float>(args[3].number_value());
      p.scale = Vec3{s, s, s};
    } else {
      auto v = vector_argument(args.subspan(3, 1));
      if (!v) return std::unexpected(std::string("scale must be a number or a VECTOR"));
      p.scale = *v;
    }
  }
  return p;
}

// What a spawn makes, found and checked before anything is created: a one-record
// document for a shape or model file, a Fab's document, or an object to copy.
struct Source {
  // Decides which of the other fields count: Model uses name and model, Fab uses name and fab,
  // Copy uses original alone.
  enum class Kind { Model, Fab, Copy } kind = Kind::Model;
  std::string name;  // Model: the new object's name; Fab: its path, for messages
  gamesys::Model model;
  gamesys::SceneFile fab;
  Entity original;
};

Source model_source(std::string_view name, gamesys::Model model) {
  Source s;
  s.kind = Source::Kind::Model;
  s.name = std::string(name);
  s.model = std::move(model);
  return s;
}

Source copy_source(Entity original) {
  Source s;
  s.kind = Source::Kind::Copy;
  s.original = original;
  return s;
}

// Reads and checks a Fab, so that spawning it cannot fail half way.
std::expected<Source, std::string> fab_source(const std::optional<resource::Resources>& resources, std::string_view path) {
  if (!resources) return std::unexpected(std::string("no project files to load Fabs from"));
  // The path is checked before the read, and the text is parsed before its links are looked at.
  // Each failure carries the path, so the script's author can tell which Fab it concerns.
  auto inside = project_path_argument(resources, path);
  if (!inside) return std::unexpected(fmt::format("{}: {}", path, inside.error()));
  auto text = resource::read_resource_text(*resources, path);
  if (!text) return std::unexpected(context_naming(text.error(), std::string(path), path).chain());
  auto file = gamesys::read_scene_file(*text);
  if (!file) return std::unexpected(fmt::format("{}: {}", path, file.error().chain()));
  if (auto links = gamesys::check_scene_links(*file); !links)
    return std::unexpected(fmt::format("{}: {}", path, links.error().chain()));
  // An empty document is refused here because the spawn hands back the first entity it made, and
  // there would be none.
  if (file->entities.empty()) return std::unexpected(fmt::format("{} is empty", path));
  Source s;
  s.kind = Source::Kind::Fab;
  s.name = std::string(path);
  s.fab = std::move(*file);
  return s;
}

// Tells whether a bare name stands for a Fab, so "Tree" is looked for as fabs/Tree.zfab. A refused
// path or a failed read both count as "no", which lets find_source go on to its general message.
bool prefab_exists(std::string_view name, const std::optional<resource::Resources>& resources) {
  if (!resources) return false;
  std::string path = fmt::format("fabs/{}.zfab", name);
  if (!project_path_argument(resources, path)) return false;
  return resource::read_resource_text(*resources, path).has_value();
}

// Turns the first argument into a Source without creating anything. For text the order settles
// clashes: shape names, then file endings, then objects in the scene, then Fabs by bare name. A
// scene object called "Cube" is thus not found by name, but can still be copied through a value
// that isn't text.
std::expected<Source, std::string> find_source(HostContext& host, const XValue& what) {
  World& world = host.world;
  if (!what.is(XKind::String)) {
    auto original = entity_id_argument(world, what);
    if (!original)
      return std::unexpected(fmt::format("expected a shape name, a .zmodel path, or an object (name or id), got {}",
                                         x::x_value_type_name(what)));
    return copy_source(*original);
  }
  const std::string& t = what.as_text();
  // The match ignores case, but the new object takes the spelling of the list: "sphere" makes an
  // object named "Sphere".
  for (std::size_t i = 0; i < kShapes.size(); ++i)
    if (members::ascii_iequal(t, kShapes[i])) return model_source(kShapes[i], primitive_model(gamesys::MeshShape(i)));
  if (t.size() >= 5 && t.ends_with(".zfab")) return fab_source(host.resources, t);
  if (t.size() >= 7 && t.ends_with(".zmodel")) {
    std::string name = file_stem(t);
    // If the path has no stem, the whole path serves as the name, so the object isn't left
    // nameless.
    if (name.empty()) name = t;
    return model_source(name, model_file_model(t));
  }
  if (auto found = scene::find_entity_by_name(world, t)) return copy_source(*found);
  if (prefab_exists(t, host.resources)) return fab_source(host.resources, fmt::format("fabs/{}.zfab", t));
  return std::unexpected(fmt::format(
      "nothing called \"{}\": use a shape ({}), a .zmodel or .zfab file, or the name of an object or Fab", t,
      shape_name_list()));
}

// The entities one spawn created, so that a failure can take them back.
struct Created {
  // The object that is placed, parented and returned to the script.
  Entity object;
  std::vector<Entity> all;
};

// Wraps the model in a one-record document, so shapes and model files go through spawn_scene just
// as a Fab does.
std::expected<Created, std::string> spawn_model_object(World& world, std::string_view name, gamesys::Model model) {
  gamesys::SceneFile file;
  gamesys::EntityData record;
  record.name = std::string(name);
  record.model = std::move(model);
  file.entities.push_back(std::move(record));
  auto made = gamesys::spawn_scene(world, std::move(file));
  if (!made) return std::unexpected(made.error().chain());
  if (made->empty()) return std::unexpected(std::string("nothing was spawned"));
  return Created{made->front(), *made};
}

std::expected<Created, std::string> spawn_prefab(World& world, std::string_view path, gamesys::SceneFile file) {
  auto made = gamesys::spawn_scene(world, std::move(file));
  if (!made) return std::unexpected(fmt::format("{}: {}", path, made.error().chain()));
  if (made->empty()) return std::unexpected(fmt::format("{} is empty", path));
  return Created{made->front(), *made};
}

// Only the top of the copy is recorded; take_back despawns recursively, which reaches what hangs
// below it.
std::expected<Created, std::string> duplicate(World& world, Entity original) {
  auto copy = gamesys::duplicate_entity(world, original);
  if (!copy) return std::unexpected(copy.error().chain());
  return Created{*copy, {*copy}};
}

std::expected<Created, std::string> create(World& world, Source&& source) {
  switch (source.kind) {
    case Source::Kind::Model: return spawn_model_object(world, source.name, std::move(source.model));
    case Source::Kind::Fab: return spawn_prefab(world, source.name, std::move(source.fab));
    case Source::Kind::Copy: return duplicate(world, source.original);
  }
  return std::unexpected(std::string("nothing was spawned"));
}

void take_back(World& world, const Created& created) {
  // Despawning one entity also removes its descendants, which may come later in the same list,
  // hence the check before each one.
  for (Entity e : created.all)
    if (world.is_alive(e)) scene::despawn_recursive(world, e);
}

// Gives 0 when no root has a RootOrder, so the first object placed after it gets 1.
std::uint32_t max_root_order(const World& world) {
  std::uint32_t best = 0;
  for (Entity root : scene::root_entities(world))
    if (auto order = world.get<scene::RootOrder>(root)) best = std::max(best, order->value);
  return best;
}

}  // namespace

// Works in stages: find the source, read the placement, create, place, then parent or detach.
// Failures after creation call take_back before refusing, so a new early return past that point
// must do the same.
x::HostResult spawn_object(HostContext& host, std::span<XValue> args, bool under_caller) {
  if (args.empty()) return refuse("(\"Sphere\"[, position[, rotation[, scale]]])");
  if (args.size() > 4) return refuse("expects at most (what, position, rotation, scale)");
  World& world = host.world;
  // If the calling object is already gone, the request to go under it is ignored and the new
  // object is handled as a root.
  bool under = under_caller && world.is_alive(host.entity);
  // What to make, then the placement, are checked before anything exists, so a bad
  // argument leaves no stray object.
  auto source = find_source(host, args[0]);
  if (!source) return refuse(source.error());
  auto placement = read_placement(args);
  if (!placement) return refuse(placement.error());
  auto created = create(world, std::move(*source));
  if (!created) return refuse(created.error());
  Entity object = created->object;
  {
    auto t = world.get_mut<scene::Transform>(object);
    if (!t) {
      take_back(world, *created);
      return refuse("the new object has no transform");
    }
    // These are local values. When the object goes under the caller they are measured from the
    // caller, since set_parent runs afterwards.
    if (placement->position) t->translation = *placement->position;
    if (placement->rotation_degrees) t->rotation = scene::quat_from_euler_degrees(*placement->rotation_degrees);
    if (placement->scale) t->scale = *placement->scale;
  }
  if (under) {
    if (!scene::set_parent(world, object, host.entity, scene::append_position)) {
      // The object already exists by now, so a refused parent link has to be undone by removing
      // everything the spawn made.
      take_back(world, *created);
      return refuse("an object can't be placed inside its own copy");
    }
    // RootOrder only has meaning for objects at the top level, and this one has just become a
    // child.
    world.remove<scene::RootOrder>(object);
  } else if (world.has<scene::Parent>(object)) {
    // Reached when the new object came out of its source with a Parent. It is detached and put
    // after the existing roots: if the highest order is 4, it gets 5.
    scene::remove_parent(world, object);
    std::uint32_t next = max_root_order(world) + 1;
    world.insert(object, scene::RootOrder{next});
  }
  // Comes last because world transforms depend on both the placement and the parent link set
  // above.
  scene::propagate_transforms(world);
  return entity_value(object);
}

}  // namespace zub::script
