// The feature functions of the language (GetFeature, AddFeature, RemoveFeature,
// HasFeature, BeActive, IsActive) and the Enabled switch of a feature value.

#include <algorithm>
#include <array>

#include "members/common.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/script/extensions.hpp"
#include "zub/script/members.hpp"

namespace zub::script {
namespace members {
namespace {

using namespace gamesys;
using physics::Collider;
using physics::PathFollow;
using physics::RigidBody;

// ---- the built-in features

template <class C>
bool holds(const World& w, Entity e) {
  return w.has<C>(e);
}
// Has the same signature as holds<C>, so that features every object has fit into the table like
// the others.
bool always(const World&, Entity) { return true; }
template <class C>
bool take(World& w, Entity e) {
  // True only if the component was there to be removed; this becomes the answer of RemoveFeature.
  return w.remove<C>(e).has_value();
}

// The function pointers hide the component type, so the feature functions can work from a name
// alone. `remove` is null for features that can't be removed, and remove_feature must refuse those
// before calling it.
struct BuiltinFeature {
  std::string_view name;
  bool (*present)(const World&, Entity);
  bool (*remove)(World&, Entity);
};

// These spellings are the canonical ones that the code below compares with literals such as
// "Audio". A new feature needs the array size raised, and its own branch in add_feature, or adding
// it would end in the "unknown feature" answer.
constexpr std::array<BuiltinFeature, 13> kBuiltins = {{
    {"Transform", always, nullptr},
    {"Entity", always, nullptr},
    {"Model", holds<Model>, take<Model>},
    {"Sprite", holds<Sprite>, take<Sprite>},
    {"Physics", holds<RigidBody>, take<RigidBody>},
    {"Collider", holds<Collider>, take<Collider>},
    {"Audio", holds<audio::AudioSource>, take<audio::AudioSource>},
    {"Path", holds<PathFollow>, take<PathFollow>},
    {"Light", holds<Light>, take<Light>},
    {"Camera", holds<Camera>, take<Camera>},
    {"Terrain", holds<terrain::Terrain>, take<terrain::Terrain>},
    {"Diagram", holds<bridge::Diagram>, take<bridge::Diagram>},
    {"Particles", holds<particles::ParticleEmitter>, take<particles::ParticleEmitter>},
}};

// The comparison is exact, so the name must have gone through canonical_feature_name first:
// "model" finds nothing, "Model" does. The pointer refers to the static table and stays valid.
const BuiltinFeature* builtin(std::string_view canonical) {
  for (const BuiltinFeature& f : kBuiltins)
    if (f.name == canonical) return &f;
  return nullptr;
}

// Builds "Transform, Entity, Model, ..." from the table, so the error text of add_feature follows
// any change to it.
std::string builtin_name_list() {
  std::string out;
  for (std::size_t i = 0; i < kBuiltins.size(); ++i) out += fmt::format("{}{}", i ? ", " : "", kBuiltins[i].name);
  return out;
}

// The position of a name is cast to MeshShape, so the order must match that enum.
constexpr std::array<std::string_view, 7> kShapes = {"cube", "sphere", "plane", "quad", "cylinder", "torus", "pyramid"};

// An explicitly named shape wins, then the mesh of the object's Model, then a cube. Text that
// names no shape is not an error: AddFeature("Physics", "static") passes "static" here and so gets
// the shape of the existing Model.
MeshShape primitive_shape_for(const World& world, const std::optional<std::string>& extra, Entity object) {
  if (extra)
    for (std::size_t i = 0; i < kShapes.size(); ++i)
      if (ascii_iequal(*extra, kShapes[i])) return MeshShape(i);
  if (auto model = world.get<Model>(object)) return model->mesh;
  return MeshShape::Cube;
}

// Flat meshes get thin boxes: the plane is thin along y, the quad along z. A torus is approximated
// by a low cylinder, without its hole, and shapes with no case of their own, such as the pyramid,
// use the unit box.
physics::ColliderShape collider_shape_for(MeshShape mesh) {
  switch (mesh) {
    case MeshShape::Sphere: return physics::SphereShape{0.5f};
    case MeshShape::Plane: return physics::BoxShape{{1, 0.02f, 1}};
    case MeshShape::Quad: return physics::BoxShape{{1, 1, 0.02f}};
    case MeshShape::Cylinder: return physics::CylinderShape{1.0f, 0.5f};
    case MeshShape::Torus: return physics::CylinderShape{0.3f, 0.5f};
    default: return physics::BoxShape{{1, 1, 1}};
  }
}

Collider default_collider(MeshShape mesh) {
  Collider c;
  c.shape = collider_shape_for(mesh);
  c.friction = 0.6f;
  c.restitution = 0.1f;
  return c;
}

// Only queues the request; nothing is stopped at this point. Without the SoundCommands resource it
// does nothing.
void queue_stop(World& world, Entity e) {
  if (auto commands = world.get_resource_mut<SoundCommands>()) commands->commands.push_back(StopEntitySound{e});
}

bool is_script_path(std::string_view name) { return has_script_extension(name) || name == ".x" || name == ".zx"; }
// ".zdiagram" is nine characters long, so the bare extension counts as a path too.
bool is_diagram_path(std::string_view name) { return name.size() >= 9 && name.ends_with(".zdiagram"); }

// `instances` may be null, in which case no running script matches and callers are left with the
// Script component.
bool runtime_instance_matches(HostContext& host, Entity object, std::string_view name) {
  if (!host.instances) return false;
  auto it = host.instances->find(object);
  return it != host.instances->end() && script_instance_matches(it->second, name);
}

// Accepts an object's name, a feature value or an id. A feature value holds only the id of its
// object, which may have been destroyed since, so that case is checked for life separately.
std::expected<Entity, std::string> resolve_object_argument(HostContext& host, const XValue& v) {
  if (v.is(XKind::String)) {
    if (auto found = scene::find_entity_by_name(host.world, v.as_text())) return *found;
    return std::unexpected(fmt::format("no object named \"{}\"", v.as_text()));
  }
  if (v.is(XKind::Feature)) {
    Entity e = entity_from_id(v.as_feature().object);
    if (host.world.is_alive(e)) return e;
    return std::unexpected(std::string("that object no longer exists"));
  }
  return entity_id_argument(host.world, v);
}

// The value carries a name and an id, not the component. Later uses look the feature up again, so
// it can outlive what it refers to.
XValue feature_value(Entity e, std::string_view name) { return x::x_value_feature(name, entity_id(e)); }

// ---- the six functions

HostResult is_active(HostContext& host, std::span<XValue> args) {
  Entity object = host.entity;
  if (args.size() == 1) {
    auto e = resolve_object_argument(host, args[0]);
    if (!e) return refuse(e.error());
    object = *e;
  } else if (!args.empty()) {
    return refuse("IsActive() or IsActive(object)");
  }
  // Asks about the whole hierarchy rather than testing this object for the Inactive marker alone.
  return XValue::boolean(scene::is_active_in_hierarchy(host.world, object));
}

// With one argument it is always the flag, for the running object; with two, the object comes
// first.
HostResult be_active(HostContext& host, std::span<XValue> args) {
  Entity object = host.entity;
  const XValue* flag = nullptr;
  if (args.size() == 1) {
    flag = &args[0];
  } else if (args.size() == 2) {
    auto e = resolve_object_argument(host, args[0]);
    if (!e) return refuse(e.error());
    object = *e;
    flag = &args[1];
  } else {
    return refuse("BeActive(TRUE/FALSE) or BeActive(object, TRUE/FALSE)");
  }
  // Being active is the absence of the Inactive marker, so switching on removes it.
  if (truth_value(*flag)) {
    host.world.remove<scene::Inactive>(object);
  } else {
    host.world.insert(object, scene::Inactive{});
    // The marker goes on this object alone, but sounds are stopped for its whole subtree. Testing
    // for the queue first avoids collecting the subtree for nothing. Switching the object on again
    // doesn't restart them.
    if (host.world.has_resource<SoundCommands>())
      for (Entity e : scene::collect_subtree(host.world, object)) queue_stop(host.world, e);
  }
  return null_value();
}

// Both spellings are kept because they serve different look-ups: built-in features are found by
// `canonical`, scripts and diagram paths by `name` as the script wrote it.
struct FeatureTarget {
  Entity object;
  std::string name;
  std::string canonical;
  std::optional<std::string> extra;  // AddFeature's extra text
};

// Works out whether the first argument is the feature or the object. HasFeature("Door") asks the
// running object for "Door", while HasFeature("Door", "Light") looks for an object named Door.
std::expected<FeatureTarget, std::string> feature_target(HostContext& host, std::string_view function,
                                                         std::span<XValue> args) {
  if (args.empty() || (args.size() == 1 && !args[0].is(XKind::String)))
    return std::unexpected(fmt::format("{0}(\"Feature\") or {0}(object, \"Feature\")", function));
  FeatureTarget t;
  std::size_t extra_at = 0;
  if (args[0].is(XKind::String)) {
    const std::string& first = args[0].as_text();
    // The feature reading wins over the object reading: ("Light", "Audio") means the feature Light
    // with extra text "Audio", even if an object is called Light. Such an object can still be
    // given by its id.
    if (is_builtin_feature(canonical_feature_name(first)) || is_script_path(first) || is_diagram_path(first) ||
        ascii_iequal(first, "script") || args.size() == 1) {
      t.object = host.entity;
      t.name = first;
      extra_at = 1;
    }
  }
  // 0 means the first argument wasn't taken as a feature; otherwise it is the index where the
  // extra text would stand.
  if (extra_at == 0) {
    auto e = resolve_object_argument(host, args[0]);
    if (!e) return std::unexpected(e.error());
    if (!is_text(args, 1)) return std::unexpected(std::string("the feature's name must be a STRING"));
    t.object = *e;
    t.name = args[1].as_text();
    extra_at = 2;
  }
  // Extra text is optional, and a value of another kind in its place is ignored.
  if (is_text(args, extra_at)) t.extra = args[extra_at].as_text();
  t.canonical = canonical_feature_name(t.name);
  return t;
}

HostResult has_feature(HostContext& host, const FeatureTarget& t) {
  if (const BuiltinFeature* f = builtin(t.canonical)) return XValue::boolean(f->present(host.world, t.object));
  // Two sources are asked because they know different names: the Script component knows its path,
  // a running instance also knows the name of its class.
  return XValue::boolean(has_script_feature(host.world, t.object, t.name) ||
                         runtime_instance_matches(host, t.object, t.name));
}

HostResult get_feature(HostContext& host, const FeatureTarget& t) {
  bool present = false;
  if (const BuiltinFeature* f = builtin(t.canonical))
    present = f->present(host.world, t.object);
  else
    present = runtime_instance_matches(host, t.object, t.name) || has_script_feature(host.world, t.object, t.name);
  // A missing feature gives null rather than an error, so scripts can test the result.
  return present ? feature_value(t.object, t.canonical) : XValue();
}

HostResult remove_feature(HostContext& host, const FeatureTarget& t) {
  // These two have no remove function in the table, so this refusal must stay ahead of the call
  // through the pointer below.
  if (t.canonical == "Transform" || t.canonical == "Entity")
    return refuse(fmt::format("every object has a {}; destroy the object instead", t.canonical));
  if (const BuiltinFeature* f = builtin(t.canonical)) {
    // The stop request is queued before the component goes away.
    if (t.canonical == "Audio") queue_stop(host.world, t.object);
    return XValue::boolean(f->remove(host.world, t.object));
  }
  if (has_script_feature(host.world, t.object, t.name) || t.object != host.entity)
    return XValue::boolean(host.world.remove<Script>(t.object).has_value());
  return XValue::boolean(false);
}

HostResult add_feature(HostContext& host, const FeatureTarget& t) {
  World& world = host.world;
  const std::string& c = t.canonical;
  const std::string extra = t.extra.value_or(std::string());
  // Every object already has these, so adding them just hands back the feature value.
  if (c == "Transform" || c == "Entity") return feature_value(t.object, c);
  if (c == "Terrain") return refuse("add terrain in the editor; scripts can sculpt it with the Terrain module");
  if (c == "Model") {
    Model m;
    // ".zmodel" is seven characters. A model asset starts out white, while a primitive gets the
    // default tint; the cube set beside the asset is only the primitive mesh field's value.
    if (extra.size() >= 7 && extra.ends_with(".zmodel")) {
      m.mesh = MeshShape::Cube;
      m.mesh_asset = extra;
      m.color = {1, 1, 1, 1};
    } else {
      // The optional itself is passed, not `extra`, so that "no text" falls through to the mesh of
      // an existing Model.
      m.mesh = primitive_shape_for(world, t.extra, t.object);
      m.color = {0.76f, 0.66f, 1.0f, 1.0f};
    }
    world.insert(t.object, std::move(m));
  } else if (c == "Sprite") {
    Sprite s;
    s.texture = extra;
    world.insert(t.object, std::move(s));
  } else if (c == "Audio") {
    audio::AudioSource a;
    a.clip = extra;
    world.insert(t.object, std::move(a));
  } else if (c == "Light") {
    world.insert(t.object, Light{});
  } else if (c == "Camera") {
    world.insert(t.object, Camera{});
  } else if (c == "Path") {
    world.insert(t.object, PathFollow{});
  } else if (c == "Particles") {
    world.insert(t.object, particles::ParticleEmitter{});
  } else if (c == "Collider") {
    world.insert(t.object, default_collider(primitive_shape_for(world, t.extra, t.object)));
  } else if (c == "Physics") {
    // An existing Collider is kept. Otherwise one is made before the body is inserted, so an
    // object doesn't end up with a RigidBody and no Collider.
    if (!world.has<Collider>(t.object))
      world.insert(t.object, default_collider(primitive_shape_for(world, t.extra, t.object)));
    // Any other extra text, or none, leaves the default kind of RigidBody, so
    // AddFeature("Physics", "sphere") chooses a collider shape and not a body kind.
    RigidBody body;
    if (ascii_iequal(extra, "static"))
      body.kind = physics::BodyKind::Static;
    else if (ascii_iequal(extra, "kinematic"))
      body.kind = physics::BodyKind::Kinematic;
    world.insert(t.object, body);
  } else if (c == "Diagram") {
    world.insert(t.object, bridge::Diagram{extra});
  } else if (is_diagram_path(t.name)) {
    world.insert(t.object, bridge::Diagram{t.name});
    // For a path, `canonical` is the path itself, so the feature's name is given explicitly.
    return feature_value(t.object, "Diagram");
  } else if (is_script_path(t.name)) {
    // Only other objects can be given a script this way; the running object is refused before
    // anything is loaded or inserted.
    if (t.object == host.entity) return refuse("an object runs one script; this one already runs this script");
    // A script from outside the project is never loaded.
    if (auto inside = project_path_argument(host.resources, t.name); !inside) return refuse(inside.error());
    world.insert(t.object, Script{t.name, {}});
    ScriptInstance instance = load_script_instance(world, t.object, t.name, host.resources);
    // The display name must be read before the instance is moved into the map on the next line.
    std::string display = script_display_name(instance);
    // Replaces an instance the object already had. With no instance map, the new instance is
    // dropped and only the Script component remains.
    if (host.instances) host.instances->insert_or_assign(t.object, std::move(instance));
    return feature_value(t.object, display);
  } else {
    return refuse(fmt::format("unknown feature \"{}\": use one of {} or a script (\"scripts/Name.x\")", t.name,
                              builtin_name_list()));
  }
  return feature_value(t.object, c);
}

}  // namespace

// Matches without regard to case, so "light" becomes "Light". Names that aren't built in, such as
// script paths, come back unchanged, which means the result alone doesn't prove that a feature
// exists.
std::string canonical_feature_name(std::string_view name) {
  for (const BuiltinFeature& f : kBuiltins)
    if (ascii_iequal(name, f.name)) return std::string(f.name);
  return std::string(name);
}

bool is_builtin_feature(std::string_view canonical) { return builtin(canonical) != nullptr; }

bool has_script_feature(const World& world, Entity object, std::string_view name) {
  auto script = world.get<Script>(object);
  if (!script) return false;
  std::string path = trim_path(script->path);
  if (path.empty()) return false;
  // For the path "scripts/Door.x" the names "script", "door" and the full path all match, in any
  // case. A Script with an empty path counts as none.
  return ascii_iequal(name, "script") || ascii_iequal(name, file_stem(path)) || ascii_iequal(name, path);
}

// Prefers the name of the class the script created; if it has no instance value, the file name
// without its extension is used.
std::string script_display_name(const ScriptInstance& instance) {
  if (instance.value && instance.value->is(XKind::Instance)) return instance.value->as_instance().cls->name();
  return file_stem(instance.path());
}

bool script_instance_matches(const ScriptInstance& instance, std::string_view name) {
  return ascii_iequal(name, "script") || ascii_iequal(name, script_display_name(instance)) ||
         ascii_iequal(name, file_stem(instance.path())) || ascii_iequal(name, instance.path());
}

// Model, Sprite and Camera keep their own switch, and a missing component reads as FALSE. Other
// features are looked up by name among the disabled ones, without checking that the object has
// them.
HostResult read_feature_enabled(HostContext& host, Entity object, std::string_view name) {
  World& world = host.world;
  std::string canonical = canonical_feature_name(name);
  if (canonical == "Model") {
    auto m = world.get<Model>(object);
    return XValue::boolean(m && m->visible);
  }
  if (canonical == "Sprite") {
    auto s = world.get<Sprite>(object);
    return XValue::boolean(s && s->visible);
  }
  if (canonical == "Camera") {
    auto cam = world.get<Camera>(object);
    return XValue::boolean(cam && cam->active);
  }
  // Every name that isn't built in shares the key "Script"; write_feature_enabled must build the
  // same key for the two to agree.
  std::string key = is_builtin_feature(canonical) ? canonical : std::string("Script");
  return XValue::boolean(!feature_disabled(world, object, key));
}

HostResult write_feature_enabled(HostContext& host, Entity object, std::string_view name, const XValue& value) {
  World& world = host.world;
  bool on = truth_value(value);
  std::string canonical = canonical_feature_name(name);
  if (canonical == "Transform" || canonical == "Entity")
    return refuse(fmt::format("{} can't be switched off; use BeActive(FALSE) for the whole object", name));
  if (canonical == "Model") {
    auto m = world.get_mut<Model>(object);
    if (!m) return refuse("no Model");
    m->visible = on;
    return null_value();
  }
  if (canonical == "Sprite") {
    auto s = world.get_mut<Sprite>(object);
    if (!s) return refuse("no Sprite");
    s->visible = on;
    return null_value();
  }
  if (canonical == "Camera") {
    auto cam = world.get_mut<Camera>(object);
    if (!cam) return refuse("no Camera");
    cam->active = on;
    return null_value();
  }
  std::string key = is_builtin_feature(canonical) ? canonical : std::string("Script");
  // The list of disabled names is created on first use, so get_mut below can rely on it.
  if (!world.has<DisabledFeatures>(object)) world.insert(object, DisabledFeatures{});
  {
    // The inner block releases the component before queue_stop goes back to the world.
    auto disabled = world.get_mut<DisabledFeatures>(object);
    // Old entries are erased before one is added, so a name is listed at most once however often
    // it is switched off, and switching on is simply the erasure.
    std::erase_if(disabled->names, [&](const std::string& n) { return ascii_iequal(n, key); });
    if (!on) disabled->names.push_back(key);
  }
  if (!on && key == "Audio") queue_stop(world, object);
  return null_value();
}

}  // namespace members

x::HostResult call_feature_function(HostContext& host, std::string_view function, std::span<XValue> args) {
  using namespace members;
  if (function == "IsActive") return is_active(host, args);
  if (function == "BeActive") return be_active(host, args);
  using Fn = x::HostResult (*)(HostContext&, const FeatureTarget&);
  Fn run = function == "HasFeature"      ? has_feature
           : function == "GetFeature"    ? get_feature
           : function == "AddFeature"    ? add_feature
           : function == "RemoveFeature" ? remove_feature
                                         : nullptr;
  // The function name is settled before the arguments are parsed, so an unknown function is
  // reported as such whatever was passed. IsActive and BeActive were answered earlier because
  // their arguments name no feature.
  if (!run) return refuse(fmt::format("unknown feature function {}", function));
  auto target = feature_target(host, function, args);
  if (!target) return refuse(target.error());
  return run(host, *target);
}

}  // namespace zub::script
