// Node actions: what a node that execution reaches does, and where the flow goes on.

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "exec/compiled.hpp"
#include "text.hpp"
#include "zub/collider/service.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/script/editor.hpp"

namespace zub::diagram {

namespace {

using gamesys::physics::BodyKind;
using gamesys::physics::RigidBody;

// Carries out one action node per call: act reads the target and inputs, changes the world or
// queues work, and returns the positions of the outputs to follow, or an error text. Most simple
// actions go on through output 0; Branch picks one of two, and Sequence lists its outputs in
// order. Delay and RunScript return no output and leave a PendingWait, while MoveOverTime leaves
// one and goes on at once. Sounds, events and script calls are pushed onto world resources instead
// of running here. Inputs are read before an action changes anything, so a failed input leaves the
// target as it was.
ActionOutcome fail(std::string message) { return std::unexpected(std::move(message)); }
// Builds messages that name the object: with the label Door and the tail "has no Transform" the
// text is "Door" has no Transform, with the quotes included.
std::string quoted_label(const ecs::World& w, ecs::Entity e, std::string_view tail) {
  return fmt::format("\"{}\" {}", object_label(w, e), tail);
}

// False both for an object without a Rigid Body and for one whose body is of another kind.
bool has_dynamic_body(const ecs::World& w, ecs::Entity e) {
  auto body = w.get<RigidBody>(e);
  return body && body->kind == BodyKind::Dynamic;
}

// Angles are degrees about x, y and z; k is pi / 180, so 90 becomes about 1.5708 radians.
// Quaternion products don't commute, so changing the order of the three factors changes the result
// for rotations about more than one axis.
Quat rotation_of_degrees(Vec3 deg) {
  const float k = 0.017453292f;
  Quat qx = quat_from_axis_angle({1, 0, 0}, deg.x * k);
  Quat qy = quat_from_axis_angle({0, 1, 0}, deg.y * k);
  Quat qz = quat_from_axis_angle({0, 0, 1}, deg.z * k);
  return qx * qy * qz;
}

Quat normalized(Quat q) {
  float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  // Written as !(l > 0) so that NaN is caught along with zero; an infinite length is caught by the
  // second test. All of them give the identity instead of a broken rotation. A normal case: (0, 0,
  // 3, 4) has length 5 and becomes (0, 0, 0.6, 0.8).
  if (!(l > 0) || !std::isfinite(l)) return Quat::identity();
  return {q.x / l, q.y / l, q.z / l, q.w / l};
}

// A value as an event payload or script argument; Vector2, Transform and Row have none.
bool sendable(const Value& v) {
  return !std::holds_alternative<Vec2>(v.data) && !std::holds_alternative<TransformValue>(v.data) &&
         !std::holds_alternative<RowRef>(v.data);
}

Outputs one(int output) { return Outputs{output}; }

}  // namespace

// Places an object at a world point by storing the matching local translation. With an unrotated,
// unscaled parent at (10, 0, 0), the point (12, 0, 0) gives the local translation (2, 0, 0).
// Objects lacking one of the two transform components simply skip that write.
void set_world_position(ecs::World& world, ecs::Entity object, Vec3 point) {
  Vec3 local = point;
  if (auto parent = scene::world_get_parent(world, object)) {
    std::optional<Mat4> parent_matrix;
    if (auto g = world.get<scene::GlobalTransform>(*parent)) parent_matrix = g->matrix;
    Mat4 inverse;
    // Without a parent, without a matrix on it, or when the matrix can't be inverted (a scale of
    // zero, say), `local` keeps the world point itself.
    if (parent_matrix && scene::mat4_inverse(*parent_matrix, inverse)) local = transform_point(inverse, point);
  }
  if (auto t = world.get_mut<scene::Transform>(object)) t->translation = local;
  // The world matrix is patched too, so that code reading it before transforms are next propagated
  // finds the new position. Elements 12 to 14 are the translation column; rotation and scale stay,
  // and matrices of children are not touched here.
  if (auto g = world.get_mut<scene::GlobalTransform>(object)) {
    g->matrix.m[12] = point.x;
    g->matrix.m[13] = point.y;
    g->matrix.m[14] = point.z;
  }
}

// `inst` selects the running instance and `ni` the node within its compiled graph. An error is
// returned as text, and outputs are returned as positions in the node's output list, not as pin
// names.
ActionOutcome act(Frame& f, std::size_t inst, std::uint32_t ni) {
  const CompiledNode& cn = f.rt.instances[inst].compiled->nodes[ni];
  const NodeKind& k = cn.node->kind;
  ecs::World& w = f.world;
  // Evaluates an input by pin id. The ids passed below must match those in the pin table of the
  // catalogue.
  auto input = [&](std::string_view pin) { return eval_named(f, inst, ni, pin, 0); };
  const int then = 0;  // "then" is the first output of every action that has it

  switch (cn.kind) {
    case KindId::SetPosition: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto p = input("position");
      if (!p) return fail(std::move(p.error()));
      Vec3 pos = as_vec(*p);
      // Local writes the translation relative to the parent directly; World goes through
      // set_world_position, which converts the point.
      if (std::get<kind::SetPosition>(k).space == Space::Local) {
        auto tr = w.get_mut<scene::Transform>(*t);
        if (!tr) return fail(quoted_label(w, *t, "has no Transform"));
        tr->translation = pos;
      } else {
        set_world_position(w, *t, pos);
      }
      // A dynamic body would otherwise carry its old velocity on from the new place. When physics
      // is not running there is nothing to stop, so that is not an error.
      if (has_dynamic_body(w, *t))
        if (auto physics = w.get_resource_mut<collider::Physics>(); physics && physics->service)
          (*physics)->set_linear_velocity(*t, Vec3{});
      return one(then);
    }
    case KindId::MoveOverTime: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto dest = input("destination");
      if (!dest) return fail(std::move(dest.error()));
      auto duration = input("duration");
      if (!duration) return fail(std::move(duration.error()));
      bool through_physics = false;
      if (has_dynamic_body(w, *t))
        if (auto physics = w.get_resource_mut<collider::Physics>(); physics && physics->service) {
          (*physics)->suspend_gravity(*t, true);
          through_physics = true;
        }
      // An object has one move at a time: a new one replaces any earlier one on the same target,
      // even if another instance started it. This must come before the push_back below, because
      // the new wait would match the same test.
      std::erase_if(f.rt.waits, [&](const PendingWait& x) { return x.kind == WaitKind::Move && x.target == *t; });
      PendingWait wait;
      wait.kind = WaitKind::Move;
      wait.owner = f.rt.instances[inst].owner;
      wait.node = cn.node->id;
      wait.through_physics = through_physics;
      // The move starts from where the object is now, so one that replaces another continues from
      // the point reached.
      wait.start = world_position(w, *t);
      wait.destination = as_vec(*dest);
      wait.target = *t;
      wait.start_time = f.rt.now;
      double d = as_f64(*duration);
      wait.duration = d > 0 ? d : 0;  // a negative or NaN duration is 0
      f.rt.waits.push_back(wait);
      // The flow continues at once while the wait carries the move; "completed", output 1, is not
      // part of this answer.
      return one(then);
    }
    case KindId::SetRotation: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto r = input("rotation");
      if (!r) return fail(std::move(r.error()));
      // A value that is not a Vector3 resets the rotation to the identity instead of failing the
      // node.
      Quat q = std::holds_alternative<Vec3>(r->data) ? rotation_of_degrees(as_vec(*r)) : Quat::identity();
      if (!w.has<scene::Transform>(*t)) return fail(quoted_label(w, *t, "has no Transform"));
      // Transform stores rotation relative to the parent, so a world rotation has to be converted.
      // If the parent has no world matrix, q is stored as it is.
      if (std::get<kind::SetRotation>(k).space == Space::World)
        if (auto parent = scene::world_get_parent(w, *t)) {
          std::optional<Mat4> pm;
          if (auto g = w.get<scene::GlobalTransform>(*parent)) pm = g->matrix;
          if (pm) {
            Quat p = rotation_from_matrix(*pm).rotation;
            // Negating x, y and z of a unit quaternion inverts it, so this is inverse(parent) *
            // world. A parent turned 30 degrees about y and a wanted 90 degrees about y leave 60
            // degrees for the child. Normalizing removes rounding drift.
            q = normalized(quat_mul(Quat{-p.x, -p.y, -p.z, p.w}, q));
          }
        }
      if (auto tr = w.get_mut<scene::Transform>(*t)) tr->rotation = q;
      return one(then);
    }
    case KindId::SetScale: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto s = input("scale");
      if (!s) return fail(std::move(s.error()));
      auto tr = w.get_mut<scene::Transform>(*t);
      if (!tr) return fail(quoted_label(w, *t, "has no Transform"));
      tr->scale = as_vec(*s);
      return one(then);
    }
    case KindId::SetTransform: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto v = input("transform");
      if (!v) return fail(std::move(v.error()));
      const auto* tv = std::get_if<TransformValue>(&v->data);
      if (!tv) return fail("needs a Transform");
      {
        // The block ends the mutable access to Transform before set_world_position below asks for
        // it again.
        auto tr = w.get_mut<scene::Transform>(*t);
        if (!tr) return fail(quoted_label(w, *t, "has no Transform"));
        tr->rotation = rotation_of_degrees(tv->rotation);
        tr->scale = tv->scale;
        tr->translation = tv->position;
      }
      if (std::get<kind::SetTransform>(k).space == Space::World) set_world_position(w, *t, tv->position);
      return one(then);
    }
    case KindId::SetVisible: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto v = input("visible");
      if (!v) return fail(std::move(v.error()));
      bool visible = as_flag(*v);
      // Model and Sprite are both updated when the object has both; the node fails only if it has
      // neither.
      bool model = false;
      if (auto m = w.get_mut<gamesys::Model>(*t)) {
        m->visible = visible;
        model = true;
      }
      bool sprite = false;
      if (auto s = w.get_mut<gamesys::Sprite>(*t)) {
        s->visible = visible;
        sprite = true;
      }
      if (!model && !sprite) return fail(quoted_label(w, *t, "has no Model or Sprite"));
      return one(then);
    }
    case KindId::SetTint: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto v = input("color");
      if (!v) return fail(std::move(v.error()));
      const auto* c = std::get_if<Vec4>(&v->data);
      if (!c) return fail("needs a Color");
      // Unlike SetVisible, this stops at the first match: on an object with both a Model and a
      // Sprite, only the Model is tinted.
      if (auto m = w.get_mut<gamesys::Model>(*t)) {
        m->color = *c;
        return one(then);
      }
      if (auto s = w.get_mut<gamesys::Sprite>(*t)) {
        s->color = *c;
        return one(then);
      }
      return fail(quoted_label(w, *t, "has no Model or Sprite to tint"));
    }
    case KindId::SetGravityScale: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto v = input("value");
      if (!v) return fail(std::move(v.error()));
      // Any kind of Rigid Body is accepted here, not just dynamic ones as for impulses and
      // velocities.
      auto body = w.get_mut<RigidBody>(*t);
      if (!body) return fail(quoted_label(w, *t, "has no Rigid Body (add Physics to it)"));
      body->gravity_scale = static_cast<float>(as_f64(*v));
      return one(then);
    }
    case KindId::SetSceneGravity: {
      auto v = input("gravity");
      if (!v) return fail(std::move(v.error()));
      auto physics = w.get_resource_mut<collider::Physics>();
      // Gravity belongs to the whole physics service, so there is no target. A resource that
      // exists but holds no service counts as physics being off.
      if (!physics || !physics->service) return fail("physics is off in this project");
      (*physics)->set_gravity(as_vec(*v));
      return one(then);
    }
    case KindId::ApplyImpulse:
    case KindId::SetVelocity: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      // The body is checked before the input is evaluated, so a wrong target is reported ahead of
      // a failing input.
      if (!has_dynamic_body(w, *t) || !w.has_resource<collider::Physics>())
        return fail(quoted_label(w, *t, "has no dynamic Rigid Body"));
      bool impulse = cn.kind == KindId::ApplyImpulse;
      auto v = input(impulse ? "impulse" : "velocity");
      if (!v) return fail(std::move(v.error()));
      auto physics = w.get_resource_mut<collider::Physics>();
      // Repeats part of the earlier test because the resource can be present without a service,
      // which has_resource doesn't show.
      if (!physics || !physics->service) return fail(quoted_label(w, *t, "has no dynamic Rigid Body"));
      if (impulse) (*physics)->apply_impulse(*t, as_vec(*v));
      else (*physics)->set_linear_velocity(*t, as_vec(*v));
      return one(then);
    }
    case KindId::SetVariable: {
      auto v = input("value");
      if (!v) return fail(std::move(v.error()));
      set_variable(f.rt, inst, std::get<kind::SetVariable>(k).name, std::move(*v));
      return one(then);
    }
    case KindId::Branch: {
      auto v = input("condition");
      if (!v) return fail(std::move(v.error()));
      // A true condition follows output 0 and a false one output 1, in the order of the Branch row
      // in the catalogue.
      return one(as_flag(*v) ? 0 : 1);
    }
    case KindId::Sequence: {
      Outputs outs;
      // Lists all outputs in pin order: three outputs give 0, 1, 2. This works because the outputs
      // of Sequence are all execution pins.
      for (int i = 0; i < int(cn.pins.outputs.size()); ++i) outs.push_back(i);
      return outs;
    }
    case KindId::Delay: {
      auto v = input("seconds");
      if (!v) return fail(std::move(v.error()));
      double s = as_f64(*v);
      PendingWait wait;
      wait.kind = WaitKind::Delay;
      wait.owner = f.rt.instances[inst].owner;
      wait.node = cn.node->id;
      // The comparison is false for negative numbers and NaN, so both are due immediately. With
      // now at 12.5 and 2 seconds the wait is due at 14.5.
      wait.due = f.rt.now + (s > 0 ? s : 0);
      f.rt.waits.push_back(wait);
      // No output is followed now; the flow stops here, and the stored owner and node id tell
      // where it has to resume.
      return Outputs{};
    }
    case KindId::SetScriptField: {
      const auto& field = std::get<kind::SetScriptField>(k).field;
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto v = input("value");
      if (!v) return fail(std::move(v.error()));
      // Stays empty for value types that script fields can't hold, such as colors, entities and
      // rows. A Vector3 is widened from float to double components. The visitor only reads `v`,
      // which is needed again for the last error message.
      std::optional<gamesys::FieldValue> fv;
      std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> ||
                          std::is_same_v<T, std::string>)
              fv = x;
            else if constexpr (std::is_same_v<T, Vec3>)
              fv = gamesys::FieldVector{double(x.x), double(x.y), double(x.z)};
          },
          v->data);
      if (!fv) return fail("this value can't be stored in a script field");
      auto rt = w.get_resource_mut<script::ScriptRuntime>();
      if (!rt) return fail("scripts are off");
      // The field is looked up before writing so that the three failures get their own messages:
      // no such field, a read-only one, or a value of the wrong type. `found` points into
      // `fields`, which must stay alive while it is used.
      auto fields = script::script_instance_fields(*rt, *t);
      const script::ScriptFieldInfo* found = nullptr;
      for (const auto& fi : fields)
        if (fi.name == field) {
          found = &fi;
          break;
        }
      if (!found) {
        return fail(fmt::format("\"{}\" has no running script with an EDIT field `{}`", object_label(w, *t), field));
      }
      if (found->marker == x::FieldMarker::Public)
        return fail(fmt::format("`{}` is PUBLIC (read-only); write EDIT in front of it in the script to set it", field));
      if (!script::set_script_edit_field(*rt, *t, field, *fv))
        return fail(fmt::format("`{}` can't take a {}", field,
                                gamedata::value_type_label(gamedata::value_type_of(*v))));
      return one(then);
    }
    case KindId::PlaySound: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto clip = input("clip");
      if (!clip) return fail(std::move(clip.error()));
      auto volume = input("volume");
      if (!volume) return fail(std::move(volume.error()));
      // Checked ahead of building the command; the unchecked access at the end of this case relies
      // on it.
      if (!w.has_resource<gamesys::SoundCommands>()) return fail("audio is off");
      const auto* text = std::get_if<std::string>(&clip->data);
      // A clip that is not text is treated like an empty one, which means the object's own Audio
      // Source is played.
      std::string path = text ? *text : std::string();
      bool blank = is_blank(path);
      gamesys::SoundCommand command;
      if (!blank) {
        gamesys::PlaySoundFile play;
        play.path = path;
        play.volume = static_cast<float>(as_f64(*volume));
        play.pitch = 1.0f;
        std::optional<gamesys::audio::AudioSource> source;
        if (auto s = w.get<gamesys::audio::AudioSource>(*t)) source = *s;
        // A sound file is placed in space only if the target has an Audio Source marked spatial,
        // which also supplies the distances. The position is taken once, now, so this command
        // doesn't record later movement of the object.
        if (source && source->spatial) {
          play.spatial = true;
          play.position = world_position(w, *t);
          play.range = {source->min_distance, source->max_distance};
        }
        command = std::move(play);
      } else {
        if (!w.has<gamesys::audio::AudioSource>(*t))
          return fail(quoted_label(w, *t, "has no Audio Source (or give Play Sound a sound file)"));
        // The source plays with its own settings: the volume input is not passed on, though a
        // failure to evaluate it still fails the node.
        command = gamesys::PlayEntitySound{*t};
      }
      w.get_resource_mut<gamesys::SoundCommands>()->commands.push_back(std::move(command));
      return one(then);
    }
    case KindId::StopSound: {
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      auto sounds = w.get_resource_mut<gamesys::SoundCommands>();
      if (!sounds) return fail("audio is off");
      sounds->commands.push_back(gamesys::StopEntitySound{*t});
      return one(then);
    }
    case KindId::EmitEvent: {
      const auto& e = std::get<kind::EmitEvent>(k);
      gamesys::DiagramValueSlot payload;
      // Without a declared payload the slot stays empty and the event is sent without a value.
      if (e.payload) {
        auto v = input("payload");
        if (!v) return fail(std::move(v.error()));
        if (!sendable(*v)) return fail("this payload type can't be sent");
        payload = std::move(*v);
      }
      auto events = w.get_resource_mut<gamesys::DiagramEvents>();
      if (!events) return fail("events are off");
      // The event is only queued, so no receiver runs inside this call. The owner of the instance
      // goes along as the sender.
      events->events.push_back(gamesys::DiagramEvent{e.event, std::move(payload), f.rt.instances[inst].owner});
      return one(then);
    }
    case KindId::RunScript: {
      const auto& r = std::get<kind::RunScript>(k);
      auto t = target_of(f, inst, ni, 0);
      if (!t) return fail(std::move(t.error()));
      if (!w.has<gamesys::Script>(*t)) return fail(quoted_label(w, *t, "has no Script to run"));
      std::vector<gamesys::DiagramValueSlot> args;
      for (std::size_t i = 0; i < r.args.size(); ++i) {
        // Reads the pins that the catalogue creates for `args`, in the same order. One failing or
        // unsendable argument cancels the call before anything is queued.
        auto v = input(fmt::format("arg{}", i));
        if (!v) return fail(std::move(v.error()));
        if (!sendable(*v)) return fail("this argument type can't be passed to a script");
        args.push_back(std::move(*v));
      }
      // The number ties the request to the wait below, so an answer can be matched to this node
      // even when several calls are open. It is raised before use: a counter at 0 gives the first
      // call id 1.
      std::uint64_t id = ++f.rt.call_counter;
      auto calls = w.get_resource_mut<gamesys::ScriptCalls>();
      if (!calls) return fail("scripts are off");
      calls->requests.push_back(gamesys::ScriptCallRequest{r.function, std::move(args), id, *t});
      PendingWait wait;
      wait.kind = WaitKind::ScriptCall;
      wait.owner = f.rt.instances[inst].owner;
      wait.node = cn.node->id;
      wait.call_id = id;
      f.rt.waits.push_back(wait);
      // Neither "then" nor "failed" is chosen yet, since the outcome of the call isn't known at
      // this point.
      return Outputs{};
    }
    // Event and value nodes end up here, as they have no action of their own.
    default: return fail(fmt::format("{} can't be run", cn.title));
  }
}

// --- quaternion helpers

Quat quat_mul(Quat a, Quat b) { return a * b; }

// Splits a matrix into scale, rotation and translation. The first three columns are the object's
// axes, and their lengths are the scale.
Decomposed rotation_from_matrix(const Mat4& m) {
  Vec3 x{m.m[0], m.m[1], m.m[2]}, y{m.m[4], m.m[5], m.m[6]}, z{m.m[8], m.m[9], m.m[10]};
  Vec3 scale{length(x), length(y), length(z)};
  // A negative triple product means the matrix mirrors, which no rotation can express, so the sign
  // goes to the x scale. For axes (-2,0,0), (0,3,0), (0,0,4) the product is -24; the scale becomes
  // (-2, 3, 4), and dividing by it leaves the identity rotation.
  if (dot(cross(x, y), z) < 0) scale.x = -scale.x;
  Decomposed d;
  d.scale = scale;
  d.translation = translation_of(m);
  // An axis of length zero has no direction and would cause a division by zero below. The rotation
  // falls back to the identity, while scale and translation are still returned.
  if (scale.x == 0 || scale.y == 0 || scale.z == 0) {
    d.rotation = Quat::identity();
    return d;
  }
  d.rotation = scene::quat_from_axes(x / scale.x, y / scale.y, z / scale.z);
  return d;
}

}  // namespace zub::diagram
