// Physics, Collider and Terrain: velocities, forces, contacts and queries through
// the physics service, the body and collider settings, and ground heights.

#include <algorithm>
#include <array>
#include <cmath>

#include "members/common.hpp"
#include "zub/collider/service.hpp"
#include "zub/gamesys/components/physics.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/transform.hpp"

namespace zub::script::members {
namespace {

using collider::Physics;
using collider::PhysicsHit;
using gamesys::physics::BodyKind;
using gamesys::physics::Collider;
using gamesys::physics::RigidBody;

// Answers script calls on Physics, Collider and Terrain through two tables: rows that pair a
// module and member name with a handler, and rules that can attach a check to a module. A handler
// turns a bad argument into a refusal before it touches the world. Velocities and forces are
// queued with the physics service, while body kind, mass, gravity scale and collider settings are
// written straight into components. Handlers that use the service depend on needs_physics having
// passed first, through the second-stage rule or a call of their own.
constexpr std::string_view kNoPhysics = "the physics module is not loaded";

// Returns the refusal text, or nullopt when physics can be used. The resource and the pointer
// inside it are tested separately, because the resource can exist while its service is empty.
std::optional<std::string> needs_physics(const MemberCall& c) {
  auto physics = c.host.world.get_resource<Physics>();
  if (physics && physics->service) return std::nullopt;
  return std::string(kNoPhysics);
}
// Dereferences the resource and its service without a test, so needs_physics must have returned
// nullopt before this is called.
collider::PhysicsService& service(const MemberCall& c) { return *c.host.world.get_resource<Physics>()->service; }

// The four keys are what scripts read, so renaming one changes the script interface.
XValue hit_value(const PhysicsHit& hit) {
  return x::x_value_object({{"Entity", entity_value(hit.entity)},
                            {"Distance", XValue::number(hit.distance)},
                            {"Point", vector_value(hit.point)},
                            {"Normal", vector_value(hit.normal)}});
}
// A miss is an ordinary answer here, a default value and not a refusal.
XValue optional_hit(const std::optional<PhysicsHit>& hit) { return hit ? hit_value(*hit) : XValue(); }

// ---- second stage

HostResult p_velocity(const MemberCall& c) {
  // When the service has no velocity for this entity the script gets null, not a refusal.
  if (auto v = service(c).linear_velocity(c.entity)) return vector_value(*v);
  return null_value();
}
HostResult p_angular_velocity(const MemberCall& c) {
  if (auto v = service(c).angular_velocity(c.entity)) return vector_value(*v);
  return null_value();
}
// Queued for the next physics step: a read later in the same call sees the old state.
template <collider::BodyCommandKind Kind>
HostResult p_body_vector(const MemberCall& c) {
  // The vector is parsed before the service is borrowed, so a bad argument queues nothing. The
  // command kind is a template parameter, which lets one body serve every velocity, force and
  // impulse row.
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  c.host.world.get_resource_mut<Physics>()->service->queue_body_command(c.entity, {Kind, *v});
  return null_value();
}
HostResult p_gravity(const MemberCall& c) { return vector_value(service(c).gravity()); }
HostResult p_set_gravity(const MemberCall& c) {
  // Gravity belongs to the service and not to the calling entity. It is set directly, without
  // going through the body command queue.
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  c.host.world.get_resource_mut<Physics>()->service->set_gravity(*v);
  return null_value();
}
HostResult p_contacts(const MemberCall& c) {
  auto list = service(c).contacts(c.entity);
  // Sorting gives scripts an order that does not depend on how the service stores its contacts.
  std::sort(list.begin(), list.end());
  return entity_id_values(list);
}
HostResult p_touching(const MemberCall& c) {
  if (c.args.empty()) return refuse("Touching(id)");
  // The id is resolved first, so a bad id is refused instead of being answered with false.
  auto other = entity_id_argument(c.host.world, c.args[0]);
  if (!other) return refuse(other.error());
  auto list = service(c).contacts(c.entity);
  return XValue::boolean(std::find(list.begin(), list.end(), *other) != list.end());
}
HostResult p_raycast(const MemberCall& c) {
  const std::string usage = "Raycast(VECTOR origin, VECTOR direction[, FLOAT max])";
  // Both vector types are checked here, which is what allows origin and direction to be
  // dereferenced further down without looking at their errors.
  if ((c.args.size() != 2 && c.args.size() != 3) || !c.args[0].is(XKind::Vector) || !c.args[1].is(XKind::Vector))
    return refuse(usage);
  // Used when the script gives no third argument.
  float max_distance = 1000.0f;
  if (c.args.size() == 3) {
    auto n = number_argument(c.args[2], "maxDistance");
    if (!n) return refuse(n.error());
    max_distance = *n;
  }
  Vec3 origin = *vector_arg(c.args, 0, "origin"), direction = *vector_arg(c.args, 1, "direction");
  return optional_hit(service(c).raycast(origin, direction, max_distance, c.entity));
}

// ---- first stage: queries

std::expected<std::uint32_t, std::string> layer_bit(const XValue& v) {
  // Whole numbers outside 0-31 are clamped, not refused: -3 gives bit 0 (mask 1) and 40 gives bit
  // 31. The shifted 1 is unsigned so that bit 31 is representable.
  auto n = x::whole_number(v);
  if (!n) return std::unexpected(std::string("layers are numbers 0-31"));
  return 1u << std::clamp<std::int64_t>(*n, 0, 31);
}
std::expected<std::uint32_t, std::string> layer_mask_arg(const MemberCall& c, std::size_t i) {
  std::span<const XValue> args = c.args;
  // A missing or null argument means every layer. A list combines its layers, and a single number
  // selects just one.
  if (i >= args.size() || args[i].is_null()) return collider::all_layers;
  if (args[i].is(XKind::Index)) {
    // Each layer named is a step of the calling script.
    if (auto e = c.host.steps.spend(args[i].as_list().items.size())) return std::unexpected(std::move(*e));
    // The list has been charged by its length before any item is read. Bits are then joined with
    // OR, so {0, 3} gives 1 | 8 = 9, duplicates change nothing and an empty list leaves 0.
    std::uint32_t mask = 0;
    for (const XValue& item : args[i].as_list().items) {
      auto bit = layer_bit(item);
      // The first bad item ends the walk and its error is passed on; no partial mask is returned.
      if (!bit) return bit;
      mask |= *bit;
    }
    return mask;
  }
  return layer_bit(args[i]);
}

HostResult q_find_near(const MemberCall& c) {
  auto center = vector_arg(c.args, 0, "the center");
  if (!center) return refuse(center.error());
  auto radius = number_arg(c.args, 1, "the radius");
  if (!radius) return refuse(radius.error());
  auto mask = layer_mask_arg(c, 2);
  if (!mask) return refuse(mask.error());
  // The rules table has no first-stage entry for Physics, so the check is made here. It has to
  // come before service(c), and it comes after the arguments, whose errors are therefore reported
  // first.
  if (auto refused = needs_physics(c)) return refuse(*refused);
  // The floor keeps a zero or negative radius from reaching the service: -2 becomes 0.0001.
  auto found = service(c).overlap_sphere(*center, std::max(*radius, 0.0001f), c.entity, *mask);
  // std::unique drops only neighbouring duplicates, so the list must be sorted first. An entity
  // found several times is then returned once.
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  // The caller is removed from its own result here, whatever the query did with the id passed to
  // it.
  std::erase(found, c.entity);
  return entity_id_values(found);
}
HostResult q_sweep_sphere(const MemberCall& c) {
  auto start = vector_arg(c.args, 0, "the start");
  if (!start) return refuse(start.error());
  auto direction = vector_arg(c.args, 1, "the direction");
  if (!direction) return refuse(direction.error());
  auto radius = number_arg(c.args, 2, "the radius");
  if (!radius) return refuse(radius.error());
  // This optional distance is lenient: a missing, null or non-numeric value falls back to 1000
  // instead of being refused.
  float max_distance = c.args.size() > 3 && c.args[3].is_number() ? float(c.args[3].number_value()) : 1000.0f;
  auto mask = layer_mask_arg(c, 4);
  if (!mask) return refuse(mask.error());
  if (auto refused = needs_physics(c)) return refuse(*refused);
  return optional_hit(
      service(c).sphere_cast(*start, *direction, std::max(*radius, 0.0001f), max_distance, c.entity, *mask));
}
HostResult q_raycast(const MemberCall& c) {
  auto origin = vector_arg(c.args, 0, "the origin");
  if (!origin) return refuse(origin.error());
  auto direction = vector_arg(c.args, 1, "the direction");
  if (!direction) return refuse(direction.error());
  // Unlike p_raycast, this form requires the distance and accepts layers as an optional fourth
  // argument.
  auto max_distance = number_arg(c.args, 2, "the max distance");
  if (!max_distance) return refuse(max_distance.error());
  auto mask = layer_mask_arg(c, 3);
  if (!mask) return refuse(mask.error());
  if (auto refused = needs_physics(c)) return refuse(*refused);
  return optional_hit(service(c).raycast_layers(*origin, *direction, *max_distance, c.entity, *mask));
}

// ---- first stage: the rigid body

using BodyFn = HostResult (*)(const MemberCall&, RigidBody&);
// Adapts a body setter to the signature the table needs. It borrows the RigidBody mutably, refuses
// when there is none, and passes a reference that must not be kept after Run returns, because the
// borrow ends with this function.
template <BodyFn Run>
HostResult with_body(const MemberCall& c) {
  auto body = c.host.world.get_mut<RigidBody>(c.entity);
  if (!body) return refuse("this object has no Physics body");
  return Run(c, *body);
}
// Readers borrow the component shared: a mutable borrow counts as a change, which makes
// the physics bridge look at every body again.
using BodyReadFn = HostResult (*)(const RigidBody&);
// The read-only counterpart of with_body. The handler receives just the component, so arguments
// given to a getter are ignored.
template <BodyReadFn Run>
HostResult read_body(const MemberCall& c) {
  auto body = c.host.world.get<RigidBody>(c.entity);
  if (!body) return refuse("this object has no Physics body");
  return Run(*body);
}
// The order must match the numeric values of BodyKind: b_kind indexes this array with the enum and
// b_set_kind casts an index back to it.
constexpr std::array<std::string_view, 3> kKinds = {"Dynamic", "Kinematic", "Static"};
HostResult b_kind(const RigidBody& b) { return XValue::string(kKinds[std::size_t(b.kind)]); }
HostResult b_set_kind(const MemberCall& c, RigidBody& b) {
  // Names match without regard to case, so "static" stops at index 2 and stores BodyKind(2). A
  // missing or non-text argument matches no entry and reaches the refusal.
  for (std::size_t i = 0; i < kKinds.size(); ++i)
    if (is_text(c.args, 0) && ascii_iequal(c.args[0].as_text(), kKinds[i])) {
      b.kind = BodyKind(i);
      return null_value();
    }
  return refuse("Kind is \"Dynamic\", \"Kinematic\" or \"Static\"");
}
HostResult b_mass(const RigidBody& b) { return XValue::number(b.mass); }
HostResult b_set_mass(const MemberCall& c, RigidBody& b) {
  auto n = number_arg(c.args, 0, "the mass");
  if (!n) return refuse(n.error());
  // NaN is tested apart because std::max(NaN, 0.001f) would return NaN. Zero, negative and tiny
  // masses are raised to 0.001, so the stored mass is always positive.
  b.mass = std::isnan(*n) ? 0.001f : std::max(*n, 0.001f);
  return null_value();
}
HostResult b_gravity_scale(const RigidBody& b) { return XValue::number(b.gravity_scale); }
HostResult b_set_gravity_scale(const MemberCall& c, RigidBody& b) {
  auto n = number_arg(c.args, 0, "the gravity scale");
  if (!n) return refuse(n.error());
  // Stored without clamping, so zero and negative scales are accepted.
  b.gravity_scale = *n;
  return null_value();
}

// ---- Collider (owned whole by the first stage)

std::optional<std::string> needs_collider(const MemberCall& c) {
  // The collider handlers dereference their borrow without a test, so they depend on this check,
  // which the rules table attaches to the first stage.
  if (c.host.world.has<Collider>(c.entity)) return std::nullopt;
  return std::string("this object has no Collider");
}
// Each call takes a new exclusive borrow that lasts for the statement using it. Setters parse
// their argument first, so a refused call never borrows the collider mutably.
ecs::ExclusiveGuard<Collider> collider_of(const MemberCall& c) { return c.host.world.get_mut<Collider>(c.entity); }
ecs::SharedGuard<Collider> collider_read(const MemberCall& c) { return c.host.world.get<Collider>(c.entity); }
HostResult col_layer(const MemberCall& c) { return XValue::integer(collider_read(c)->layer); }
HostResult col_set_layer(const MemberCall& c) {
  auto n = c.args.empty() ? std::nullopt : x::whole_number(c.args[0]);
  if (!n) return refuse("SetLayer(0-31)");
  // Clamping happens in 64 bits before the cast to eight. Cast first, 256 would wrap round to
  // layer 0; clamped first, it becomes the highest layer.
  collider_of(c)->layer = static_cast<std::uint8_t>(
      std::clamp<std::int64_t>(*n, 0, gamesys::physics::max_collider_layer));
  return null_value();
}
HostResult col_trigger(const MemberCall& c) { return XValue::boolean(collider_read(c)->trigger); }
HostResult col_set_trigger(const MemberCall& c) {
  // A missing argument counts as false, so SetTrigger() switches the trigger off.
  collider_of(c)->trigger = !c.args.empty() && truth_value(c.args[0]);
  return null_value();
}
HostResult col_friction(const MemberCall& c) { return XValue::number(collider_read(c)->friction); }
HostResult col_set_friction(const MemberCall& c) {
  auto n = number_arg(c.args, 0, "friction");
  if (!n) return refuse(n.error());
  // NaN and negative values become 0; there is no upper limit.
  collider_of(c)->friction = std::isnan(*n) ? 0.0f : std::max(*n, 0.0f);
  return null_value();
}
HostResult col_bounciness(const MemberCall& c) { return XValue::number(collider_read(c)->restitution); }
HostResult col_set_bounciness(const MemberCall& c) {
  auto n = number_arg(c.args, 0, "bounciness");
  if (!n) return refuse(n.error());
  // std::clamp lets NaN through, hence the separate test. Other values are held to 0-1, so 1.5 is
  // stored as 1.
  collider_of(c)->restitution = std::isnan(*n) ? 0.0f : std::clamp(*n, 0.0f, 1.0f);
  return null_value();
}

// ---- Terrain

std::optional<float> terrain_height_at(const World& world, float x, float z) {
  auto terrains = world.storage_ref<gamesys::terrain::Terrain>();
  if (!terrains) return std::nullopt;
  // The two arrays run in parallel: values[i] is the terrain owned by entity dense[i].
  auto dense = terrains->dense();
  auto values = terrains->values();
  // The first terrain hit in storage order supplies the height. Terrains that have no global
  // transform, cannot be inverted or are missed by the ray are passed over.
  for (std::size_t i = 0; i < dense.size(); ++i) {
    auto global = world.get<scene::GlobalTransform>(dense[i]);
    if (!global) continue;
    Mat4 inverse;
    if (!scene::mat4_inverse(global->matrix, inverse)) continue;
    // The ray starts high above the point and runs straight down in world space, but the terrain
    // is tested in its own space, so both origin and direction go through the inverse matrix.
    Vec3 origin = transform_point(inverse, {x, 100000.0f, z});
    Vec3 direction = transform_vector(inverse, {0, -1, 0});
    auto t = gamesys::terrain::terrain_raycast(values[i], origin, direction, 1000000.0f);
    if (!t) continue;
    // A scaled terrain changes the length of the local direction, so it is normalized before being
    // multiplied by the hit distance. With uniform scale 2 and a local height of 3, the ray starts
    // at local y 50000, hits after 49997, gives local y 3 and returns world y 6.
    Vec3 local = origin + normalize(direction) * *t;
    return transform_point(global->matrix, local).y;
  }
  return std::nullopt;
}

HostResult terrain_height(const MemberCall& c) {
  float x = 0, z = 0;
  // In the single-vector form the y component is ignored.
  if (c.args.size() == 1 && c.args[0].is(XKind::Vector)) {
    x = float(c.args[0].as_vec().x);
    z = float(c.args[0].as_vec().z);
  } else if (c.args.size() == 2) {
    auto a = number_argument(c.args[0], "x");
    if (!a) return refuse(a.error());
    auto b = number_argument(c.args[1], "z");
    if (!b) return refuse(b.error());
    x = *a;
    z = *b;
  } else {
    return refuse("HeightAt(x, z)");
  }
  // No terrain under the point gives null, which a script can tell apart from a height of 0.
  if (auto h = terrain_height_at(c.host.world, x, z)) return XValue::number(*h);
  return null_value();
}

// Raycast has a row in both stages, each with its own handler and argument rules. Impulse and
// ApplyImpulse are two names for the same command.
constexpr auto kRows = std::to_array<MemberRow>({
    {Stage::Second, "Physics", "Velocity", p_velocity},
    {Stage::Second, "Physics", "AngularVelocity", p_angular_velocity},
    {Stage::Second, "Physics", "SetVelocity", p_body_vector<collider::BodyCommandKind::SetLinearVelocity>},
    {Stage::Second, "Physics", "SetAngularVelocity", p_body_vector<collider::BodyCommandKind::SetAngularVelocity>},
    {Stage::Second, "Physics", "AddForce", p_body_vector<collider::BodyCommandKind::AddForce>},
    {Stage::Second, "Physics", "Impulse", p_body_vector<collider::BodyCommandKind::ApplyImpulse>},
    {Stage::Second, "Physics", "ApplyImpulse", p_body_vector<collider::BodyCommandKind::ApplyImpulse>},
    {Stage::Second, "Physics", "Gravity", p_gravity},
    {Stage::Second, "Physics", "SetGravity", p_set_gravity},
    {Stage::Second, "Physics", "Contacts", p_contacts},
    {Stage::Second, "Physics", "Touching", p_touching},
    {Stage::Second, "Physics", "Raycast", p_raycast},
    {Stage::First, "Physics", "FindNear", q_find_near},
    {Stage::First, "Physics", "SweepSphere", q_sweep_sphere},
    {Stage::First, "Physics", "Raycast", q_raycast, 4},
    {Stage::First, "Physics", "Kind", read_body<b_kind>},
    {Stage::First, "Physics", "SetKind", with_body<b_set_kind>},
    {Stage::First, "Physics", "Mass", read_body<b_mass>},
    {Stage::First, "Physics", "SetMass", with_body<b_set_mass>},
    {Stage::First, "Physics", "GravityScale", read_body<b_gravity_scale>},
    {Stage::First, "Physics", "SetGravityScale", with_body<b_set_gravity_scale>},
    {Stage::First, "Collider", "Layer", col_layer},
    {Stage::First, "Collider", "SetLayer", col_set_layer},
    {Stage::First, "Collider", "Trigger", col_trigger},
    {Stage::First, "Collider", "SetTrigger", col_set_trigger},
    {Stage::First, "Collider", "Friction", col_friction},
    {Stage::First, "Collider", "SetFriction", col_set_friction},
    {Stage::First, "Collider", "Bounciness", col_bounciness},
    {Stage::First, "Collider", "SetBounciness", col_set_bounciness},
    {Stage::Second, "Terrain", "HeightAt", terrain_height},
});

// First-stage Physics has no entry because its needs differ: the queries call needs_physics
// themselves, while the body settings need just a RigidBody and work without the service.
constexpr auto kRules = std::to_array<ModuleRule>({
    {Stage::Second, "Physics", needs_physics},
    {Stage::Second, "Terrain"},
    {Stage::First, "Collider", needs_collider},
});

}  // namespace

// The span points at a table with static storage, so callers may keep it.
std::span<const MemberRow> physics_rows() { return kRows; }
std::span<const ModuleRule> physics_rules() { return kRules; }

}  // namespace zub::script::members
