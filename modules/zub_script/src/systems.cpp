#include "zub/script/systems.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "members/common.hpp"
#include "zub/collider/service.hpp"
#include "zub/core/app.hpp"
#include "zub/core/process_end.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"
#include "zub/script/conversions.hpp"
#include "zub/script/events.hpp"
#include "zub/script/host.hpp"
#include "zub/script/runtime.hpp"

namespace zub::script {

namespace {

// An instance loaded where it is constructed: the map makes its value in its own node
// from this, with no instance made first and moved in.
struct LoadedInstance {
  World& world;
  Entity entity;
  const std::string& path;
  const std::optional<resource::Resources>& resources;
  ProgramCache* programs;
  operator ScriptInstance() const { return load_script_instance(world, entity, path, resources, programs); }
};

using Res = std::optional<resource::Resources>;

// The argument of "FixedUpdate": the single-precision step, widened.
const double kFixedStepArgument = static_cast<double>(fixed_step);

Res copy_resources(World& world) {
  if (auto r = world.get_resource<resource::Resources>()) return *r;
  return std::nullopt;
}

// Takes the entity's instance out of the map for `f`, and puts it back only when
// the entity is still alive afterwards.
template <class F>
void with_instance(World& world, InstanceMap& instances, Entity e, F&& f) {
  auto node = instances.extract(e);
  if (node.empty()) return;
  f(node.mapped());
  if (world.is_alive(e)) instances.insert(std::move(node));
}

// The arguments are moved from.
void call_event(World& world, InstanceMap& instances, Entity e, std::string_view function, std::span<XValue> args,
                const Res& res) {
  with_instance(world, instances, e, [&](ScriptInstance& inst) {
    call_script_event(world, e, inst, function, args, res, &instances);
  });
}

// The per-frame events, given one number: made where it is used, so that no call allocates.
void call_event(World& world, InstanceMap& instances, Entity e, std::string_view function, double number,
                const Res& res) {
  XValue argument = XValue::number(number);
  call_event(world, instances, e, function, std::span<XValue>(&argument, 1), res);
}

// ---- collisions and triggers

void deliver_collisions(World& world, ScriptRuntime& rt, const Res& res) {
  std::vector<collider::CollisionEvent> events;
  {
    auto list = world.get_resource<collider::CollisionEvents>();
    if (!list) return;
    events = list->events;
  }
  for (const collider::CollisionEvent& ev : events) {
    std::string_view function = ev.trigger ? (ev.started ? "OnTrigger" : "OnTriggerEnd")
                                           : (ev.started ? "OnCollision" : "OnCollisionEnd");
    for (int side = 0; side < 2; ++side) {
      Entity self = side == 0 ? ev.entity_a : ev.entity_b;
      Entity other = side == 0 ? ev.entity_b : ev.entity_a;
      Vec3 normal = side == 0 ? Vec3{-ev.normal.x, -ev.normal.y, -ev.normal.z} : ev.normal;
      auto it = rt.instances.find(self);
      if (it == rt.instances.end() || !it->second.init_done || !entity_runnable(world, self)) continue;
      with_instance(world, rt.instances, self, [&](ScriptInstance& inst) {
        std::vector<XValue> args{entity_value(other)};
        bool class_instance = inst.value && inst.value->is(x::XKind::Instance);
        if (ev.started && class_instance && instance_function_arity(inst, function).value_or(0) >= 2)
          args.push_back(x::x_value_object({{"Point", vector_value(ev.point)},
                                            {"Normal", vector_value(normal)},
                                            {"Strength", XValue::number(ev.impulse)}}));
        call_script_event(world, self, inst, function, args, res, &rt.instances);
      });
    }
  }
}

// ---- click

std::optional<collider::PhysicsHit> cast_pointer_ray(World& world, Vec2 cursor, Vec2 screen) {
  auto camera_entity = gamesys::find_active_camera(world);
  if (!camera_entity) return std::nullopt;
  gamesys::Projection projection;
  {
    auto camera = world.get<gamesys::Camera>(*camera_entity);
    if (!camera) return std::nullopt;
    projection = camera->projection;
  }
  // The camera as it stands now, not as of the last propagation; the same view
  // the Camera members use, with the same stand-in screen when none is known.
  Mat4 matrix = members::world_matrix(world, *camera_entity);
  Quat r = members::matrix_rotation(matrix);
  Vec3 p = translation_of(matrix);
  float w = 1280, h = 720;
  if (screen.x > 0 && screen.y > 0) {
    w = screen.x;
    h = screen.y;
  }
  float ndc_x = 2 * cursor.x / w - 1;
  float ndc_y = 1 - 2 * cursor.y / h;
  float aspect = w / std::max(h, 1.0f);
  Vec3 origin = p, direction;
  if (const auto* persp = std::get_if<gamesys::Perspective>(&projection)) {
    float t = std::tan(persp->fov_y * 0.017453292f * 0.5f);
    direction = normalize(rotate(r, Vec3{ndc_x * aspect * t, ndc_y * t, -1}));
  } else {
    float half = std::get<gamesys::Orthographic>(projection).height * 0.5f;
    origin = p + rotate(r, Vec3{ndc_x * aspect * half, ndc_y * half, 0});
    direction = rotate(r, Vec3{0, 0, -1});
  }
  auto physics = world.get_resource<collider::Physics>();
  if (!physics || !physics->service) return std::nullopt;
  return physics->service->raycast(origin, direction, 10000.0f, std::nullopt);
}

void deliver_click(World& world, ScriptRuntime& rt, const Res& res) {
  Vec2 cursor, viewport;
  {
    auto in = world.get_resource<input::Input>();
    if (!in || !input::input_was_pressed(*in, "MouseLeft")) return;
    cursor = in->mouse_position;
    viewport = in->screen_size;
  }
  auto hit = cast_pointer_ray(world, cursor, viewport);
  if (!hit || !entity_runnable(world, hit->entity)) return;
  auto it = rt.instances.find(hit->entity);
  if (it == rt.instances.end() || !it->second.init_done || !instance_has_function(it->second, "OnClick")) return;
  with_instance(world, rt.instances, hit->entity, [&](ScriptInstance& inst) {
    std::vector<XValue> args;
    bool class_instance = inst.value && inst.value->is(x::XKind::Instance);
    if (class_instance && instance_function_arity(inst, "OnClick").value_or(0) >= 1)
      args.push_back(x::x_value_object({{"Point", vector_value(hit->point)},
                                        {"Normal", vector_value(hit->normal)},
                                        {"Distance", XValue::number(hit->distance)}}));
    call_script_event(world, hit->entity, inst, "OnClick", args, res, &rt.instances);
  });
}

// ---- calls from diagrams

gamesys::ScriptCallResult answer_script_call(World& world, ScriptRuntime& rt, const Res& res,
                                             gamesys::ScriptCallRequest& request) {
  using Failed = gamesys::ScriptCallFailed;
  gamesys::ScriptCallResult result{request.call_id, Failed{}};
  Entity target = request.target;
  if (!rt.instances.contains(target)) {
    std::string name;
    if (world.is_alive(target))
      if (auto n = world.get<scene::Name>(target)) name = n->value;
    result.outcome = Failed{fmt::format("{} has no script running", name)};
    return result;
  }
  if (!entity_runnable(world, target)) {
    result.outcome = Failed{"that object or its script is switched off"};
    return result;
  }
  std::vector<XValue> args;
  for (const auto& slot : request.arguments) args.push_back(diagram_value_to_x(slot));
  with_instance(world, rt.instances, target, [&](ScriptInstance& inst) {
    if (inst.failed) {
      result.outcome = Failed{fmt::format("{} stopped after an error", inst.path())};
      return;
    }
    std::vector<HostRequest> requests;
    HostContext host(world, target, res, requests, &rt.instances);
    auto returned = call_instance_function(inst, request.function, args, host);
    if (!returned) {
      result.outcome = Failed{fmt::format("{} has no function `{}`", inst.path(), request.function)};
      return;
    }
    apply_instance_requests(inst, requests);
    apply_world_requests(world, requests);
    if (!*returned) {
      result.outcome = Failed{x::fmt_x_error(returned->error())};
      return;
    }
    gamesys::ScriptCallDone done;
    if (auto v = event_value_from_x(**returned)) done.value = std::move(*v);
    result.outcome = std::move(done);
  });
  return result;
}

void answer_script_calls(World& world, ScriptRuntime& rt, const Res& res) {
  std::vector<gamesys::ScriptCallRequest> requests;
  {
    auto calls = world.get_resource_mut<gamesys::ScriptCalls>();
    if (!calls) return;
    requests = std::move(calls->requests);
    calls->requests.clear();
  }
  for (auto& request : requests) {
    auto result = answer_script_call(world, rt, res, request);
    if (auto calls = world.get_resource_mut<gamesys::ScriptCalls>()) calls->results.push_back(std::move(result));
  }
}

// ---- timers and coroutines

void fire_timers(World& world, ScriptRuntime& rt, const Res& res, Entity e, double now) {
  std::vector<ScriptTimer> due;
  {
    auto it = rt.instances.find(e);
    if (it == rt.instances.end()) return;
    auto& timers = it->second.timers;
    std::vector<ScriptTimer> rest;
    for (ScriptTimer& t : timers) (now >= t.due ? due : rest).push_back(std::move(t));
    for (const ScriptTimer& t : due)
      if (t.repeat) {
        ScriptTimer again = t;
        again.due = std::max(t.interval, 0.001) + t.due;
        rest.push_back(std::move(again));
      }
    timers = std::move(rest);
  }
  for (ScriptTimer& t : due) {
    if (!entity_runnable(world, e)) break;
    call_event(world, rt.instances, e, t.function, t.arguments, res);
  }
}

void run_coroutines(World& world, ScriptRuntime& rt, const Res& res, Entity e, double now) {
  with_instance(world, rt.instances, e, [&](ScriptInstance& inst) {
    if (inst.failed) return;
    std::vector<PendingCoroutineStart> starts = std::move(inst.pending_starts);
    inst.pending_starts.clear();
    for (PendingCoroutineStart& start : starts) {
      std::vector<HostRequest> requests;
      HostContext host(world, e, res, requests, &rt.instances);
      const XValue* receiver = inst.value ? &*inst.value : nullptr;
      auto co = inst.interpreter.start_coroutine(receiver, start.function, std::move(start.arguments), host);
      apply_instance_requests(inst, requests);
      apply_world_requests(world, requests);
      if (!co)
        report_script_error(world, inst.path(), co.error());
      else
        inst.running.push_back(RunningCoroutine{std::move(*co), start.id, now});
    }
    std::size_t i = 0;
    while (i < inst.running.size() && world.is_alive(e)) {
      if (inst.running[i].wake > now) {
        ++i;
        continue;
      }
      RunningCoroutine co = std::move(inst.running[i]);
      inst.running.erase(inst.running.begin() + static_cast<std::ptrdiff_t>(i));
      std::vector<HostRequest> requests;
      HostContext host(world, e, res, requests, &rt.instances);
      auto outcome = inst.interpreter.resume_coroutine(co.state, host);
      apply_instance_requests(inst, requests);
      apply_world_requests(world, requests);
      if (!outcome) {
        report_script_error(world, inst.path(), outcome.error());
      } else if (!outcome->is_finished()) {
        double s = outcome->seconds;
        co.wake = s <= 0 ? now + 0.000000001 : now + s;
        i = std::min(i, inst.running.size());
        inst.running.insert(inst.running.begin() + static_cast<std::ptrdiff_t>(i), std::move(co));
        ++i;
      }
    }
  });
}

// Asks for what a scripted entity's load reads first, its path and its saved names,
// while the entities before it load: a scene's parse threads made them, scattered over
// their heaps, and each is a wait for memory at its first touch. In two steps, one
// entity apart, as reaching the last saved entry reads the tree's root: the first step
// asks for the path and the first entry (the root of a map of up to two names saved in
// order), the second, when that has come, for the last entry. Only addresses are read,
// from a storage nobody is writing; nothing is borrowed or changed.
const gamesys::Script* stored_script(const World& world, Entity entity) {
  const auto* cell = world.storage<gamesys::Script>();
  if (!cell || cell->state() < 0) return nullptr;
  return cell->value_unchecked().get(entity);
}

void prefetch_script_first(const World& world, Entity entity) {
  const gamesys::Script* script = stored_script(world, entity);
  if (!script) return;
  __builtin_prefetch(script->path.data());
  if (script->values.empty()) return;
  const auto* node = &*script->values.begin();
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
}

void prefetch_script_last(const World& world, Entity entity) {
  const gamesys::Script* script = stored_script(world, entity);
  if (!script || script->values.size() < 2) return;
  const auto* node = &*std::prev(script->values.end());
  __builtin_prefetch(node);
  __builtin_prefetch(reinterpret_cast<const char*>(node) + 64);
}

}  // namespace

bool entity_runnable(World& world, Entity entity) {
  return world.is_alive(entity) && scene::is_active_in_hierarchy(world, entity) &&
         !gamesys::feature_disabled(world, entity, "Script");
}

void run_x_scripts(World& world) {
  // Taken out while scripts run; back in the world on every way out, a failure included.
  auto taken = world.take_resource<ScriptRuntime>();
  if (!taken) return;
  ScriptRuntime& rt = *taken;
  Res res = copy_resources(world);
  double now;
  float delta;
  {
    auto time = world.resource<core::Time>();
    now = time->elapsed;
    delta = time->delta;
  }

  bool examine = now < rt.last_reload_check || now - rt.last_reload_check > reload_check_interval;
  if (examine) rt.last_reload_check = now;
  rt.programs.start_pass();

  deliver_collisions(world, rt, res);

  std::vector<Entity> scripted = world.entities_with<gamesys::Script>();
  // A storage filled in entity order (a scene's load) lists them sorted already.
  if (!std::is_sorted(scripted.begin(), scripted.end())) std::sort(scripted.begin(), scripted.end());

  // Retire the instances of entities that lost their script.
  std::vector<Entity> retired;
  for (const auto& [e, inst] : rt.instances)
    if (!std::binary_search(scripted.begin(), scripted.end(), e)) retired.push_back(e);
  bool ended = !retired.empty();
  for (Entity e : retired) {
    auto node = rt.instances.extract(e);
    if (world.is_alive(e))
      call_script_event(world, e, node.mapped(), "Final", {}, res, &rt.instances);
  }

  // Load and reload. Room for every scripted entity first: a scene's start adds an
  // instance for each, and the map would rehash all it holds as it doubles.
  rt.instances.reserve(scripted.size());
  std::vector<Entity> runnable;
  runnable.reserve(scripted.size());
  std::string path;  // reused: no allocation per entity once it has grown
  for (std::size_t i = 0; i < scripted.size(); ++i) {
    const Entity e = scripted[i];
    if (i + 2 < scripted.size()) prefetch_script_first(world, scripted[i + 2]);
    if (i + 1 < scripted.size()) prefetch_script_last(world, scripted[i + 1]);
    {
      auto script = world.is_alive(e) ? world.get<gamesys::Script>(e) : ecs::SharedGuard<gamesys::Script>();
      if (script) path.assign(trim_view(script->path));
      else {
        ended |= rt.instances.erase(e) > 0;
        continue;
      }
    }
    if (path.empty()) {
      ended |= rt.instances.erase(e) > 0;
      continue;
    }
    auto it = rt.instances.find(e);
    bool keep = false;
    if (it != rt.instances.end() && it->second.path() == path) {
      keep = true;
      if (examine) {
        std::optional<FileTime> modified;
        if (res) modified = rt.programs.file_facts(*res, path).modified;
        keep = modified == it->second.modified;
      }
    }
    if (!keep) {
      if (it != rt.instances.end()) {
        ended = true;
        auto old = rt.instances.extract(it);
        call_script_event(world, e, old.mapped(), "Final", {}, res, &rt.instances);
        if (old.mapped().path() == path) push_console(world, core::console_level::info, fmt::format("reloaded {}", path));
      }
      if (!world.is_alive(e)) continue;
      // Made in the map's node: the load runs no code that holds the map, so `e` is
      // not in it until the node goes in, and an instance is too large to move in cheaply.
      auto made = rt.instances.try_emplace(e, LoadedInstance{world, e, path, res, &rt.programs}).first;
      if (!world.is_alive(e)) {
        rt.instances.erase(made);
        continue;
      }
    }
    if (entity_runnable(world, e)) runnable.push_back(e);
  }
  // Values of ended instances (a scene switch, a reload) that only cycles
  // still hold go now rather than at the next threshold.
  if (ended) x::x_collect_cycles();

  // Init, once per instance.
  for (Entity e : runnable) {
    auto it = rt.instances.find(e);
    if (it == rt.instances.end() || it->second.init_done) continue;
    with_instance(world, rt.instances, e, [&](ScriptInstance& inst) {
      inst.init_done = true;
      call_script_event(world, e, inst, "Init", {}, res, &rt.instances);
    });
  }

  deliver_click(world, rt, res);
  answer_script_calls(world, rt, res);

  for (Entity e : runnable) fire_timers(world, rt, res, e, now);

  for (Entity e : runnable) {
    if (!entity_runnable(world, e)) continue;
    auto it = rt.instances.find(e);
    if (it == rt.instances.end() || (it->second.pending_starts.empty() && it->second.running.empty())) continue;
    run_coroutines(world, rt, res, e, now);
  }

  rt.fixed_accumulator = std::min(rt.fixed_accumulator + delta, fixed_accumulator_cap);
  while (rt.fixed_accumulator >= fixed_step) {
    rt.fixed_accumulator -= fixed_step;
    for (Entity e : runnable) {
      if (!entity_runnable(world, e)) continue;
      auto it = rt.instances.find(e);
      if (it == rt.instances.end() || !instance_has_function(it->second, "FixedUpdate")) continue;
      call_event(world, rt.instances, e, "FixedUpdate", kFixedStepArgument, res);
    }
  }

  for (Entity e : runnable) {
    if (!entity_runnable(world, e) || !rt.instances.contains(e)) continue;
    call_event(world, rt.instances, e, "Update", delta, res);
  }
}

void run_x_late_update(World& world) {
  // Taken out while scripts run; back in the world on every way out, a failure included.
  auto taken = world.take_resource<ScriptRuntime>();
  if (!taken) return;
  ScriptRuntime& rt = *taken;
  std::vector<Entity> late;
  for (auto& [e, inst] : rt.instances)
    if (inst.init_done && instance_has_function(inst, "LateUpdate")) late.push_back(e);
  if (late.empty()) return;
  Res res = copy_resources(world);
  float delta = world.resource<core::Time>()->delta;
  scene::propagate_transforms(world);
  for (Entity e : late)
    if (entity_runnable(world, e)) call_event(world, rt.instances, e, "LateUpdate", delta, res);
  scene::propagate_transforms(world);
}

void stop_scripts(World& world, AfterStop after) {
  // Taken out while scripts run; back in the world on every way out, a failure included.
  auto taken = world.take_resource<ScriptRuntime>();
  if (!taken) return;
  ScriptRuntime& rt = *taken;
  Res res = copy_resources(world);
  std::vector<Entity> entities;
  entities.reserve(rt.instances.size());
  for (const auto& [e, inst] : rt.instances) entities.push_back(e);
  std::vector<InstanceMap::node_type> ended;
  if (after == AfterStop::process_ends) ended.reserve(entities.size());
  for (Entity e : entities) {
    auto node = rt.instances.extract(e);
    if (node.empty()) continue;
    if (world.is_alive(e)) call_script_event(world, e, node.mapped(), "Final", {}, res, &rt.instances);
    if (after == AfterStop::process_ends) ended.push_back(std::move(node));
  }
  if (after == AfterStop::process_ends) core::leave_to_process_end(std::move(ended));
  rt = ScriptRuntime{};
  x::x_collect_cycles();
}

}  // namespace zub::script
