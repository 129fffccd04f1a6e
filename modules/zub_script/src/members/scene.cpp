// Scene, Entity and Transform: names, ids, queued destruction and scene loads,
// local placement, and the world-space members (points, directions, look-at, turning).

#include <algorithm>
#include <array>
#include <cmath>

#include "members/common.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::script::members {
namespace {

using scene::Transform;

// ---- Scene

HostResult scene_find(const MemberCall& c) {
  // A non-text argument is refused, but a name that matches nothing gives null.
  if (!is_text(c.args, 0)) return refuse("Find(\"Name\")");
  if (auto found = scene::find_entity_by_name(c.host.world, c.args[0].as_text())) return entity_value(*found);
  return null_value();
}

HostResult scene_request(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse(fmt::format("Scene.{}(\"scenes/name\")", c.member));
  // Three rows share this handler and the member name selects the kind. Any name other than Load
  // or LoadAdditive means Unload, so a new row pointing here needs its own case.
  auto kind = c.member == "Load"           ? gamesys::SceneRequestKind::Switch
              : c.member == "LoadAdditive" ? gamesys::SceneRequestKind::Add
                                           : gamesys::SceneRequestKind::Unload;
  // A scene path that leaves the project is refused here, not when it is loaded.
  auto path = project_path_argument(c.host.resources, c.args[0].as_text());
  // The path error counts only when the host has resources. Without them the request is queued
  // unchecked.
  if (!path && c.host.resources) return refuse(path.error());
  // The request carries the text as the script wrote it; the resolved path serves just for the
  // check above.
  c.host.requests.push_back(SceneChange{gamesys::SceneRequest{kind, c.args[0].as_text()}});
  return null_value();
}

HostResult scene_name(const MemberCall& c) {
  if (c.args.empty()) return refuse("Name(id)");
  auto e = entity_id_argument(c.host.world, c.args[0]);
  if (!e) return refuse(e.error());
  // An entity that exists but has no Name gives an empty string, so null is not a case scripts
  // must handle here.
  if (auto name = c.host.world.get<scene::Name>(*e)) return XValue::string(name->value);
  return XValue::string("");
}

HostResult scene_exists(const MemberCall& c) {
  // A missing or dead id is answered with false; this member does not refuse.
  return XValue::boolean(!c.args.empty() && is_live_entity_id(c.host.world, c.args[0]));
}

HostResult scene_current(const MemberCall& c) {
  auto loaded = c.host.world.get_resource<gamesys::LoadedScenes>();
  // With no scene loaded the answer is an empty string. Otherwise the first entry counts as the
  // current scene, however many were added after it.
  if (!loaded || loaded->scenes.empty()) return XValue::string("");
  std::string_view path = loaded->scenes.front().path;
  // The suffix is seven characters long, so "scenes/town.zscene" is reported as "scenes/town", the
  // form the load members show in their usage text.
  if (path.ends_with(".zscene")) path.remove_suffix(7);
  return XValue::string(path);
}

HostResult scene_destroy(const MemberCall& c) {
  if (c.args.empty()) return refuse("Destroy(id)");
  // The id is resolved at once, so a bad one is refused in this call even though the destruction
  // itself is only queued.
  auto e = entity_id_argument(c.host.world, c.args[0]);
  if (!e) return refuse(e.error());
  c.host.requests.push_back(DestroyRequest{*e});
  return null_value();
}

// Scene.{Transform member}(id, ...).
HostResult scene_other(const MemberCall& c);

// ---- Entity

HostResult entity_id_member(const MemberCall& c) { return entity_value(c.entity); }
HostResult entity_name(const MemberCall& c) { return XValue::string(entity_label(c.host.world, c.entity)); }
HostResult entity_parent(const MemberCall& c) {
  // An entity without a Parent component gives null.
  if (auto p = c.host.world.get<scene::Parent>(c.entity)) return entity_value(p->entity);
  return null_value();
}
HostResult entity_set_name(const MemberCall& c) {
  if (c.args.empty()) return refuse("SetName(\"Name\")");
  auto text = value_text(c.host, c.args[0]);
  if (!text) return refuse(std::move(text.error()));
  // Only an existing Name is changed. An entity without one is left as it is, and the call still
  // succeeds.
  if (auto name = c.host.world.get_mut<scene::Name>(c.entity)) name->value = std::move(*text);
  return null_value();
}
HostResult entity_destroy(const MemberCall& c) {
  c.host.requests.push_back(DestroyRequest{c.entity});
  return null_value();
}
HostResult entity_children(const MemberCall& c) {
  auto children = scene::children_of(c.host.world, c.entity);
  return entity_id_values(children);
}

// ---- Transform (local)

// Euler degrees without negative zeros.
XValue angles_value(Quat q) { return vector_value(scene::transform_euler_degrees(q) + Vec3{0, 0, 0}); }

Vec3 local_axis(const MemberCall& c, Vec3 axis) {
  // The borrow is dereferenced unchecked, relying on the needs_transform rule. Only the local
  // rotation is applied, so a rotated parent does not affect Up, Right or Forward.
  return rotate(c.host.world.get<Transform>(c.entity)->rotation, axis);
}
HostResult t_up(const MemberCall& c) { return vector_value(local_axis(c, {0, 1, 0})); }
HostResult t_right(const MemberCall& c) { return vector_value(local_axis(c, {1, 0, 0})); }
// Forward is negative Z. facing_rotation follows the same convention, and the two must stay in
// agreement.
HostResult t_forward(const MemberCall& c) { return vector_value(local_axis(c, {0, 0, -1})); }

std::optional<std::string> no_arguments(const MemberCall& c) {
  // Getters refuse extra arguments, so Position(1, 2, 3) fails visibly instead of being answered
  // as a read.
  if (c.args.empty()) return std::nullopt;
  return fmt::format("{} takes no arguments", c.member);
}

HostResult t_position(const MemberCall& c) {
  if (auto refused = no_arguments(c)) return refuse(*refused);
  return vector_value(c.host.world.get<Transform>(c.entity)->translation);
}
HostResult t_scale(const MemberCall& c) {
  if (auto refused = no_arguments(c)) return refuse(*refused);
  return vector_value(c.host.world.get<Transform>(c.entity)->scale);
}
HostResult t_rotation(const MemberCall& c) {
  if (auto refused = no_arguments(c)) return refuse(*refused);
  return angles_value(c.host.world.get<Transform>(c.entity)->rotation);
}
HostResult t_world_position(const MemberCall& c) {
  if (auto refused = no_arguments(c)) return refuse(*refused);
  // Reads the matrix stored by the last propagation. Move and SetPosition do not refresh it, while
  // SetWorldPosition and SetWorldRotation do. Without the component the answer is the origin.
  if (auto g = c.host.world.get<scene::GlobalTransform>(c.entity)) return vector_value(translation_of(g->matrix));
  return vector_value({0, 0, 0});
}

// Turns a small function on a Transform into a table handler. The vector is parsed before the
// mutable borrow, so a refused call leaves the component untouched.
template <void (*Apply)(Transform&, Vec3)>
HostResult t_set_vector(const MemberCall& c) {
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  Apply(*c.host.world.get_mut<Transform>(c.entity), *v);
  return null_value();
}
// The offset is added in the parent's space and is not turned by the object's own rotation.
void apply_move(Transform& t, Vec3 v) { t.translation += v; }
void apply_position(Transform& t, Vec3 v) { t.translation = v; }
void apply_rotation(Transform& t, Vec3 v) { t.rotation = scene::quat_from_euler_degrees(v); }
Quat normalized(Quat q) {
  float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as !(n > 0) so that NaN is caught along with zero; the second test catches infinity.
  // Identity is returned in these cases, which keeps an unusable rotation out of the Transform.
  if (!(n > 0) || !std::isfinite(n)) return Quat::identity();
  return {q.x / n, q.y / n, q.z / n, q.w / n};
}
// Multiplying on the right turns the object about its own axes. Normalizing afterwards stops
// rounding errors from building up over many small turns.
void apply_rotate(Transform& t, Vec3 v) { t.rotation = normalized(t.rotation * scene::quat_from_euler_degrees(v)); }

HostResult t_set_scale(const MemberCall& c) {
  Vec3 scale;
  // One number scales all axes alike, so 2 becomes {2, 2, 2}; anything else must parse as a
  // vector.
  if (c.args.size() == 1 && c.args[0].is_number()) {
    auto s = number_argument(c.args[0], "scale");
    scale = {*s, *s, *s};
  } else {
    auto v = vector_argument(c.args);
    if (!v) return refuse(v.error());
    scale = *v;
  }
  c.host.world.get_mut<Transform>(c.entity)->scale = scale;
  return null_value();
}

HostResult t_look_at(const MemberCall& c) {
  auto target = vector_argument(c.args);
  if (!target) return refuse(target.error());
  // This form fixes up as +Y; t_look_at_up lets the script choose it.
  scene::transform_look_at(*c.host.world.get_mut<Transform>(c.entity), *target, {0, 1, 0});
  return null_value();
}

std::optional<std::string> needs_transform(const MemberCall& c) {
  // Second-stage handlers dereference the Transform without testing it, so this rule must run
  // before them. It is not registered for the first stage, where handlers that borrow a Transform
  // test it themselves.
  if (c.host.world.has<Transform>(c.entity)) return std::nullopt;
  return std::string("entity has no transform");
}

// ---- Transform (world space)

Mat4 inverse_or_identity(const Mat4& m) {
  Mat4 out;
  // A matrix with a zero scale on some axis has no inverse. Identity is used then, so callers
  // treat the coordinates as already local.
  if (!scene::mat4_inverse(m, out)) return Mat4::identity();
  return out;
}

// Four rows come from this one function. ToWorld selects the matrix or its inverse, and Point
// decides whether translation applies. For an unrotated, unscaled entity at (10, 0, 0), the point
// (1, 0, 0) becomes (11, 0, 0) in the world, while the direction (1, 0, 0) stays the same.
template <bool ToWorld, bool Point>
HostResult t_convert(const MemberCall& c) {
  auto v = vector_arg(c.args, 0, Point ? "the point" : "the direction");
  if (!v) return refuse(v.error());
  Mat4 m = world_matrix(c.host.world, c.entity);
  if (!ToWorld) m = inverse_or_identity(m);
  return vector_value(Point ? transform_point(m, *v) : transform_vector(m, *v));
}

HostResult t_world_rotation(const MemberCall& c) {
  return angles_value(matrix_rotation(world_matrix(c.host.world, c.entity)));
}

Mat4 parent_matrix(const World& world, Entity e) {
  // An entity with no parent, or with one that is no longer alive, is treated as a root, for which
  // local and world space are the same.
  if (auto p = world.get<scene::Parent>(e); p && world.is_alive(p->entity)) return world_matrix(world, p->entity);
  return Mat4::identity();
}

HostResult t_set_world_position(const MemberCall& c) {
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  // The Transform holds a position relative to the parent, so the wanted world point is taken
  // through the parent's inverse. With an unrotated, unscaled parent at (5, 0, 0), a request for
  // (7, 0, 0) stores (2, 0, 0).
  Mat4 inv = inverse_or_identity(parent_matrix(c.host.world, c.entity));
  if (auto t = c.host.world.get_mut<Transform>(c.entity)) t->translation = transform_point(inv, *v);
  // Refreshes the stored world matrices, so that a WorldPosition read later in the same script
  // sees the move. The borrow above ends with its if statement, before the propagation works on
  // the world.
  scene::propagate_transforms(c.host.world);
  return null_value();
}

// Equals the inverse only for a unit quaternion, so pass it nothing else.
Quat conjugate(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

HostResult t_set_world_rotation(const MemberCall& c) {
  auto v = vector_argument(c.args);
  if (!v) return refuse(v.error());
  Quat wanted = scene::quat_from_euler_degrees(*v);
  Quat parent = matrix_rotation(parent_matrix(c.host.world, c.entity));
  // World rotation is parent times local, so local is the parent's inverse times the wanted
  // rotation, in that order. With both turns about Y, a parent at 90 degrees and a wanted 120
  // store 30.
  if (auto t = c.host.world.get_mut<Transform>(c.entity)) t->rotation = normalized(conjugate(parent) * wanted);
  scene::propagate_transforms(c.host.world);
  return null_value();
}

std::optional<Quat> facing_rotation(Vec3 direction, Vec3 up) {
  Vec3 f = normalize(direction);
  // A zero or non-finite direction has no facing. Callers take nullopt to mean that the current
  // rotation stays.
  if (!is_finite(f) || dot(direction, direction) == 0) return std::nullopt;
  Vec3 right = cross(f, up);
  // The cross product vanishes when up is zero or parallel to the direction, so another axis is
  // used: Y unless the direction is nearly vertical, otherwise Z. Looking straight up with up (0,
  // 1, 0) takes Z and gives right (1, 0, 0).
  if (dot(right, right) < 1e-8f) {
    Vec3 fallback = std::fabs(f.y) < 0.9f ? Vec3{0, 1, 0} : Vec3{0, 0, 1};
    right = cross(f, fallback);
  }
  right = normalize(right);
  // Up is rebuilt from the other two axes, since the one passed in need not be perpendicular to
  // the direction. The third axis is -f because objects face along negative Z.
  Vec3 u = cross(right, f);
  return normalized(scene::quat_from_axes(right, u, -f));
}

HostResult t_look_at_up(const MemberCall& c) {
  auto target = vector_arg(c.args, 0, "the target");
  if (!target) return refuse(target.error());
  auto up = vector_arg(c.args, 1, "up");
  if (!up) return refuse(up.error());
  auto t = c.host.world.get_mut<Transform>(c.entity);
  if (!t) return refuse("no transform");
  // The target is compared with the local translation, so it must be given in the parent's space.
  // A target at the object's own position changes nothing.
  if (auto q = facing_rotation(*target - t->translation, *up)) t->rotation = *q;
  return null_value();
}

HostResult t_turn_toward(const MemberCall& c) {
  auto target = vector_arg(c.args, 0, "the target");
  if (!target) return refuse(target.error());
  auto most = number_arg(c.args, 1, "the most degrees to turn");
  if (!most) return refuse(most.error());
  auto t = c.host.world.get_mut<Transform>(c.entity);
  if (!t) return refuse("no transform");
  auto desired = facing_rotation(*target - t->translation, {0, 1, 0});
  if (!desired) return null_value();
  Quat cur = t->rotation, want = *desired;
  // For unit quaternions this dot product is the cosine of half the angle between the two
  // rotations.
  float d = cur.x * want.x + cur.y * want.y + cur.z * want.z + cur.w * want.w;
  // A quaternion and its negation describe the same rotation, so flipping the sign selects the
  // shorter way round: -0.5 would mean a turn of 240 degrees, 0.5 means 120.
  if (d < 0) {
    want = {-want.x, -want.y, -want.z, -want.w};
    d = -d;
  }
  // Rounding can push the dot product just above 1, where acos returns NaN, hence the min. The
  // factor converts radians to degrees.
  float angle = 2.0f * std::acos(std::min(d, 1.0f)) * 57.29578f;
  float step = std::max(*most, 0.0f);
  // Share of the turn to make now: 90 degrees apart with a limit of 30 gives 1/3. A limit at or
  // above the angle lands exactly on the target, and this test also avoids dividing by an angle of
  // 0. Negative limits were raised to 0, so they never turn the object away.
  float k = step >= angle ? 1.0f : step / angle;
  Quat blend;
  // For nearly equal rotations sin(theta) approaches 0 and the division below would break down, so
  // the components are blended linearly.
  if (d > 0.9999999f) {
    blend = {cur.x + (want.x - cur.x) * k, cur.y + (want.y - cur.y) * k, cur.z + (want.z - cur.z) * k,
             cur.w + (want.w - cur.w) * k};
  } else {
    // Spherical interpolation, which keeps the turn proportional to k. For 90 degrees apart theta
    // is 45 degrees, and k = 1/3 gives the weights sin 30 and sin 15 over sin 45, a turn of 30
    // degrees.
    float theta = std::acos(d);
    float a = std::sin((1 - k) * theta), b = std::sin(k * theta), s = std::sin(theta);
    blend = {(a * cur.x + b * want.x) / s, (a * cur.y + b * want.y) / s, (a * cur.z + b * want.z) / s,
             (a * cur.w + b * want.w) / s};
  }
  t->rotation = normalized(blend);
  return null_value();
}

constexpr auto kRows = std::to_array<MemberRow>({
    {Stage::Second, "Scene", "Find", scene_find},
    {Stage::Second, "Scene", "Load", scene_request},
    {Stage::Second, "Scene", "LoadAdditive", scene_request},
    {Stage::Second, "Scene", "Unload", scene_request},
    {Stage::Second, "Scene", "Name", scene_name},
    {Stage::Second, "Scene", "Exists", scene_exists},
    {Stage::Second, "Scene", "Current", scene_current},
    {Stage::Second, "Scene", "Destroy", scene_destroy},
    {Stage::Second, "Entity", "Id", entity_id_member},
    {Stage::Second, "Entity", "Name", entity_name},
    {Stage::Second, "Entity", "Parent", entity_parent},
    {Stage::Second, "Entity", "SetName", entity_set_name},
    {Stage::Second, "Entity", "Destroy", entity_destroy},
    {Stage::Second, "Entity", "Children", entity_children},
});

// LookAt appears in both stages: the second-stage handler takes a target alone, the first-stage
// one a target and an up vector.
constexpr auto kTransformRows = std::to_array<MemberRow>({
    {Stage::Second, "Transform", "Up", t_up},
    {Stage::Second, "Transform", "Right", t_right},
    {Stage::Second, "Transform", "Forward", t_forward},
    {Stage::Second, "Transform", "Position", t_position},
    {Stage::Second, "Transform", "Scale", t_scale},
    {Stage::Second, "Transform", "Rotation", t_rotation},
    {Stage::Second, "Transform", "WorldPosition", t_world_position},
    {Stage::Second, "Transform", "Move", t_set_vector<apply_move>},
    {Stage::Second, "Transform", "SetPosition", t_set_vector<apply_position>},
    {Stage::Second, "Transform", "SetRotation", t_set_vector<apply_rotation>},
    {Stage::Second, "Transform", "Rotate", t_set_vector<apply_rotate>},
    {Stage::Second, "Transform", "SetScale", t_set_scale},
    {Stage::Second, "Transform", "LookAt", t_look_at},
    {Stage::First, "Transform", "LookAt", t_look_at_up, 2},
    {Stage::First, "Transform", "TurnToward", t_turn_toward},
    {Stage::First, "Transform", "ToWorld", t_convert<true, true>},
    {Stage::First, "Transform", "ToLocal", t_convert<false, true>},
    {Stage::First, "Transform", "ToWorldDirection", t_convert<true, false>},
    {Stage::First, "Transform", "ToLocalDirection", t_convert<false, false>},
    {Stage::First, "Transform", "WorldRotation", t_world_rotation},
    {Stage::First, "Transform", "SetWorldPosition", t_set_world_position},
    {Stage::First, "Transform", "SetWorldRotation", t_set_world_rotation},
});

// The Scene entry carries scene_other, which lets a Scene call reach a Transform member of another
// entity.
constexpr auto kRules = std::to_array<ModuleRule>({
    {Stage::Second, "Scene", nullptr, nullptr, scene_other},
    {Stage::Second, "Entity"},
    {Stage::Second, "Transform", needs_transform},
});

HostResult scene_other(const MemberCall& c) {
  if (c.args.empty()) return refuse(fmt::format("Scene.{}(id, ...)", c.member));
  auto e = entity_id_argument(c.host.world, c.args[0]);
  if (!e) return refuse(e.error());
  // The leading id picks the entity and is then cut off, so Scene.Position(id) runs Position on
  // that entity with no arguments, as its getter demands.
  return transform_member(MemberCall{c.host, *e, "Transform", c.member, c.args.subspan(1)});
}

}  // namespace

std::span<const MemberRow> scene_rows() { return kRows; }
std::span<const MemberRow> transform_rows() { return kTransformRows; }
std::span<const ModuleRule> scene_rules() { return kRules; }

}  // namespace zub::script::members
