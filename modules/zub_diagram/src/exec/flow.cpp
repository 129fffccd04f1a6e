// The frame of run_diagrams: bring instances in line with the active objects, then
// continue parked flows and fire the event nodes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include <fmt/format.h>

#include "exec/compiled.hpp"
#include "text.hpp"
#include "zub/collider/service.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/input/input.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::diagram {

namespace {

// Without a Console resource the text is dropped, so callers need not test for one first.
void console_error(ecs::World& world, std::string text) {
  if (auto console = world.get_resource_mut<core::Console>()) console->push(core::console_level::error, "diagram", std::move(text));
}

// Reads, parses and validates one diagram. A caller gets a graph and its compiled form on every
// path. A project, file or parse failure gives an empty graph with that one message as its problem
// list. A graph that parses but fails validation is kept as it was read, with runnable set to
// false.
LoadedDiagram load(ecs::World& world, const gamedata::GameData& data, const std::string& path,
                   std::vector<DiagramIssue>& problems) {
  auto failed = [&](std::string message) {
    // Assigning a fresh list leaves the failure as the sole entry, with no node or pin named,
    // because there is no graph to point into.
    problems = {DiagramIssue{std::nullopt, std::nullopt, IssueSeverity::Error, std::move(message)}};
    auto g = std::make_shared<const Graph>();
    return LoadedDiagram{g, std::make_shared<const CompiledGraph>(compile_graph(*g, data)), false};
  };
  std::optional<Result<std::string>> text;
  {
    // The inner scope ends the borrow of Resources before the text is parsed and compiled. The
    // result is held in an optional because it has to outlive that scope.
    auto res = world.get_resource<resource::Resources>();
    if (!res) return failed("no project");
    text = resource::read_resource_text(*res, path);
  }
  if (!*text) return failed(text->error().chain());
  auto graph = graph_from_json(**text);
  if (!graph) return failed(graph.error().chain());
  problems = validate_graph(*graph, data);
  auto shared = std::make_shared<const Graph>(std::move(*graph));
  // Warnings do not stop a diagram. The flag turns false when the list holds an error, and
  // sync_instances then runs an empty graph in its place.
  return LoadedDiagram{shared, std::make_shared<const CompiledGraph>(compile_graph(*shared, data)), !has_errors(problems)};
}

// A negative state means the storage is borrowed for writing. A storage that does not exist counts
// as not written.
template <class T>
bool written(const ecs::World& world) {
  const auto* cell = world.storage<T>();
  return cell && cell->state() < 0;
}

// Whether no object has a Diagram, so none is active: the hierarchy is then not walked,
// which in a large scene is every entity every frame for nothing. A storage the walk
// reads that is borrowed for writing still has it walked, and the conflict met as before.
bool no_diagrams(const ecs::World& world) {
  // The state is tested first because the length is then read unchecked, which must not happen
  // while a writer holds the storage. A missing or empty Diagram storage falls through to the test
  // of the storages the walk reads.
  const auto* diagrams = world.storage<gamesys::bridge::Diagram>();
  if (diagrams && (diagrams->state() < 0 || diagrams->value_unchecked().len() != 0)) return false;
  return !written<scene::Transform>(world) && !written<scene::Parent>(world) && !written<scene::RootOrder>(world) &&
         !written<scene::Children>(world);
}

// Phase one: instances for the active objects, in hierarchy order.
void sync_instances(Frame& f) {
  ecs::World& w = f.world;
  DiagramRuntime& rt = f.rt;
  std::vector<ecs::Entity> order;
  // With no diagrams the list stays empty and the rest still runs on it, so instances and waits
  // left from the last frame are dropped below.
  if (!no_diagrams(w)) scene::collect_subtrees_into(w, scene::root_entities(w), order);

  std::vector<ecs::Entity> active;
  std::vector<std::string> paths;  // parallel to active
  active.reserve(order.size());
  paths.reserve(order.size());
  for (ecs::Entity e : order) {
    std::string path;
    {
      // The path is copied out so that the borrow of the component ends before the hierarchy and
      // feature checks look at the world again.
      auto d = w.get<gamesys::bridge::Diagram>(e);
      if (!d || is_blank(d->graph)) continue;
      path = d->graph;
    }
    // An inactive object, or one with the feature disabled, is treated as if it had no diagram.
    // Its instance goes away, and a later return builds a new one with default object variables
    // that runs its start nodes again.
    if (!scene::is_active_in_hierarchy(w, e) || gamesys::feature_disabled(w, e, "Diagram")) continue;
    active.push_back(e);
    paths.push_back(std::move(path));
  }

  // Objects are matched to instances through one table of the active list keyed by
  // entity: an object has at most one Diagram component, so its path is the one
  // listed. The table also keeps the object's place in the list, which orders the
  // instances.
  ActiveObjects& objects = f.objects;
  objects.assign(active);
  // An instance survives while its owner is active and still names the same path. Changing the
  // path drops the record here, and the loop below builds another for the new diagram. The find
  // result must be tested before its position is used.
  std::erase_if(rt.instances, [&](const DiagramInstance& i) {
    const ActiveObject* a = objects.find(i.owner);
    return !a || paths[a->position] != i.graph_path;
  });
  std::erase_if(rt.waits, [&](const PendingWait& wt) { return !objects.find(wt.owner); });

  // These indexes can be taken only after the erasures, which shift the records. Each find
  // succeeds because instances without a listed owner have just been removed.
  for (std::size_t i = 0; i < rt.instances.size(); ++i) objects.find(rt.instances[i].owner)->instance = std::uint32_t(i);
  for (std::size_t a = 0; a < active.size(); ++a) {
    ecs::Entity e = active[a];
    ActiveObject& object = *objects.find(e);
    if (object.instance) continue;
    // The index is noted before the push, when the size equals the place the new record will get.
    object.instance = std::uint32_t(rt.instances.size());
    const std::string& path = paths[a];
    // Diagrams are cached by path, so objects that share a path share one graph and one compiled
    // form. Failed loads are cached as well, which keeps a broken file from being read again for
    // each object or frame.
    auto cached = rt.loaded.find(path);
    if (cached == rt.loaded.end()) {
      std::vector<DiagramIssue> problems;
      LoadedDiagram loaded = load(w, f.data, path, problems);
      rt.problems.insert_or_assign(path, std::move(problems));
      cached = rt.loaded.insert_or_assign(path, std::move(loaded)).first;
    }
    const LoadedDiagram& entry = cached->second;
    // This runs when an instance is created, so the console gets one line per object and not one
    // per frame. The problem list was stored together with the cache entry, so its first error can
    // be quoted here for later objects too.
    if (!entry.runnable && w.has_resource<core::Console>()) {
      std::string first;
      for (const DiagramIssue& i : rt.problems[path])
        if (i.severity == IssueSeverity::Error) {
          first = i.message;
          break;
        }
      console_error(w, fmt::format("{} has errors and won't run: {}", path, first));
    }
    DiagramInstance inst;
    inst.graph_path = path;
    inst.owner = e;
    if (entry.runnable) {
      inst.diagram = entry.graph;
      inst.compiled = entry.compiled;
    } else {
      // A diagram that cannot run still gets an instance, on an empty graph. The object then
      // counts as handled and is not tried again next frame, and the later phases can use the
      // compiled graph without testing for null.
      inst.diagram = std::make_shared<const Graph>();
      inst.compiled = std::make_shared<const CompiledGraph>(compile_graph(*inst.diagram, f.data));
    }
    // Scene variables are shared by the instances, so try_emplace keeps a value that is already
    // there. If one diagram set score to 5, a second that declares score with default 0 leaves it
    // at 5.
    for (const Variable& v : inst.diagram->variables)
      if (v.scope == VariableScope::Scene) rt.scene_variables.try_emplace(v.name, v.default_);
    // Object variables belong to this instance and start from their defaults. If a name is
    // declared twice, the later default wins.
    for (const Variable& v : inst.diagram->variables)
      if (v.scope == VariableScope::Object) inst.object_variables.insert_or_assign(v.name, v.default_);
    prepare_instance(inst);
    rt.instances.push_back(std::move(inst));
  }

  // Instances are mostly in order already; sort a permutation so that the large
  // records move at most once. Positions are distinct, so this is a stable order.
  std::vector<std::pair<std::size_t, std::uint32_t>> keys;
  // A key pairs the owner's place in the active list with the record's present index. Records
  // whose owners are at places 2, 0, 1 give (2,0), (0,1), (1,2), which sort to (0,1), (1,2),
  // (2,0), so record 1 moves to the front.
  keys.reserve(rt.instances.size());
  for (std::size_t i = 0; i < rt.instances.size(); ++i)
    keys.emplace_back(objects.find(rt.instances[i].owner)->position, std::uint32_t(i));
  if (!std::is_sorted(keys.begin(), keys.end())) {
    std::sort(keys.begin(), keys.end());
    std::vector<DiagramInstance> sorted;
    sorted.reserve(keys.size());
    for (const auto& k : keys) sorted.push_back(std::move(rt.instances[k.second]));
    rt.instances = std::move(sorted);
  }
  // Sorting moved the records, so the table is filled again. The later phases find instances
  // through these indexes, and a stale one would send an event to another object's diagram.
  for (std::size_t i = 0; i < rt.instances.size(); ++i) objects.find(rt.instances[i].owner)->instance = std::uint32_t(i);
}

// Gives the instance index for an owner, or -1 when the object is not active this frame. Callers
// must test the sign before indexing. An index holds for this frame, since sync_instances may
// erase and reorder the records in the next.
int instance_of(const Frame& f, ecs::Entity owner) {
  const ActiveObject* a = f.objects.find(owner);
  return a && a->instance ? int(*a->instance) : -1;
}

// Stamps the starting node itself, because run_flow stamps just the nodes it reaches through
// links. Values for the event's output pins must be stored before this call, as the nodes
// downstream run inside it.
void fire(Frame& f, std::size_t inst, std::uint32_t ni, int output) {
  f.rt.instances[inst].node_times[ni] = f.rt.now;
  run_flow(f, inst, ni, output);
}

// Keeps a value for an event node's output pin, in the slot the compiled graph assigns to that
// pin. A pin name the node does not have is ignored.
void store_event(Frame& f, std::size_t inst, std::uint32_t ni, std::string_view pin, Value v) {
  const CompiledNode& cn = f.rt.instances[inst].compiled->nodes[ni];
  int o = output_index(cn, pin);
  if (o >= 0) f.rt.instances[inst].event_values[cn.out_slots[o]] = std::move(v);
}

// A missing entity becomes an empty reference, so a pin such as the sender still receives a value.
Value entity_value(std::optional<ecs::Entity> e) {
  return Value{EntityRef{e ? std::optional<std::uint64_t>(pack_entity(*e)) : std::nullopt}};
}

// A parked flow that is ready to go on. It holds the owner and the node id, which are looked up
// again just before firing. The output is a view and must point at text that outlives the list;
// the string literals in advance_waits do.
struct Continuation {
  ecs::Entity owner;
  std::uint32_t node;
  std::string_view output;
};

// Works in two passes. The first sorts the waits into those that stay and those that are due,
// moving objects and storing script results on the way. The second fires the due ones in the order
// their waits were listed.
void advance_waits(Frame& f) {
  std::vector<gamesys::ScriptCallResult> results;
  // The results are taken out of the resource, so one that matches no wait in this pass is
  // discarded. The borrow ends with this statement, before any node runs.
  if (auto calls = f.world.get_resource_mut<gamesys::ScriptCalls>()) results = std::exchange(calls->results, {});
  std::vector<PendingWait> staying;
  std::vector<Continuation> due;
  for (PendingWait& wait : f.rt.waits) {
    switch (wait.kind) {
      case WaitKind::Delay:
        if (f.rt.now >= wait.due) due.push_back({wait.owner, wait.node, "then"});
        else staying.push_back(wait);
        break;
      case WaitKind::Move: {
        // Progress is clamped to 0 to 1, so a start time of 2, a duration of 4 and a present time
        // of 3 give 0.25. A duration of zero or less counts as finished and is never divided by.
        double p = wait.duration > 0 ? std::clamp((f.rt.now - wait.start_time) / wait.duration, 0.0, 1.0) : 1.0;
        // A target that no longer exists cannot be moved, but the flow still continues through
        // completed so that it does not hang.
        if (!f.world.is_alive(wait.target)) {
          due.push_back({wait.owner, wait.node, "completed"});
          break;
        }
        auto lerp = [&](double q) {
          float a = float(q);
          return wait.destination * a + wait.start * (1.0f - a);
        };
        // A physics move steers the body by velocity and leaves the position to the simulation.
        // Otherwise the position is written directly.
        if (wait.through_physics) {
          Vec3 velocity{};
          if (f.delta > 0 && p < 1) {
            // Aims at where the target should be one frame from now, measured from where it really
            // is, so drift is corrected each frame. With duration 2, elapsed 0.5 and delta 0.1, q
            // is 0.3 and the remaining distance is divided by 0.1. Since p < 1 holds only for a
            // positive duration, this division cannot be by zero.
            double q = std::min(1.0, (f.rt.now + f.delta - wait.start_time) / wait.duration);
            velocity = (lerp(q) - world_position(f.world, wait.target)) / f.delta;
          }
          if (auto physics = f.world.get_resource_mut<collider::Physics>(); physics && physics->service) {
            (*physics)->set_linear_velocity(wait.target, velocity);
            // On the last step the velocity sent is zero and the gravity suspension is lifted, so
            // the body neither drifts on nor keeps floating.
            if (p >= 1) (*physics)->suspend_gravity(wait.target, false);
          }
        } else {
          set_world_position(f.world, wait.target, lerp(p));
        }
        if (p >= 1) due.push_back({wait.owner, wait.node, "completed"});
        else staying.push_back(wait);
        break;
      }
      case WaitKind::ScriptCall: {
        auto r = std::find_if(results.begin(), results.end(),
                              [&](const gamesys::ScriptCallResult& x) { return x.call_id == wait.call_id; });
        // No answer yet, so the wait is kept for a later frame.
        if (r == results.end()) {
          staying.push_back(wait);
          break;
        }
        int inst = instance_of(f, wait.owner);
        // With no instance, or no such node in its graph, there is nowhere to store the result or
        // to continue. Leaving the case without adding to either list ends the wait.
        if (inst < 0) break;
        auto it = f.rt.instances[inst].compiled->index_of.find(wait.node);
        if (it == f.rt.instances[inst].compiled->index_of.end()) break;
        if (const auto* failed = std::get_if<gamesys::ScriptCallFailed>(&r->outcome)) {
          // Both pins are written in both outcomes, so neither keeps what an earlier call left
          // there.
          store_event(f, inst, it->second, "result", Value{std::string()});
          store_event(f, inst, it->second, "error", Value{failed->message});
          report_node_error(f, inst, wait.node, fmt::format("the script failed: {}", failed->message));
          due.push_back({wait.owner, wait.node, "failed"});
        } else {
          const auto& done = std::get<gamesys::ScriptCallDone>(r->outcome);
          store_event(f, inst, it->second, "result",
                      Value{done.value ? gamedata::format_game_value(*done.value) : std::string()});
          store_event(f, inst, it->second, "error", Value{std::string()});
          due.push_back({wait.owner, wait.node, "then"});
        }
        break;
      }
    }
  }
  // The list is replaced before the due flows fire. Anything added to it while they run is kept;
  // assigning afterwards would overwrite it.
  f.rt.waits = std::move(staying);
  for (const Continuation& c : due) {
    int inst = instance_of(f, c.owner);
    if (inst < 0) continue;
    const CompiledGraph& g = *f.rt.instances[inst].compiled;
    auto it = g.index_of.find(c.node);
    if (it == g.index_of.end()) continue;
    // A node without that output, or with nothing linked to it, simply ends the flow here.
    int o = output_index(g.nodes[it->second], c.output);
    if (o >= 0) fire(f, inst, it->second, o);
  }
}

// The cinematics runtime takes these requests out of the queue later in the frame.
bool cinematic_request(const gamesys::DiagramEvent& e) {
  if (e.name == "StopCinematic") return true;
  // A play request needs a string value to count. Without one, the event is an ordinary one and is
  // dropped after the diagrams have seen it.
  return e.name == "PlayCinematic" && e.value && std::holds_alternative<std::string>(e.value->data);
}

void custom_events(Frame& f) {
  std::vector<gamesys::DiagramEvent> events;
  {
    auto queue = f.world.get_resource_mut<gamesys::DiagramEvents>();
    if (!queue) return;
    // The queue is emptied and released before any node fires. Events pushed by those nodes land
    // in the emptied queue and wait for the next frame, so two diagrams that answer each other
    // cannot loop here.
    events = std::exchange(queue->events, {});
  }
  std::vector<gamesys::DiagramEvent> for_cinematics;
  for (gamesys::DiagramEvent& e : events) {
    // A request handed to the diagrams last frame and left for the cinematics
    // runtime, which did not take it: nobody else wants it.
    if (e.diagrams_seen) continue;
    for (std::size_t i = 0; i < f.rt.instances.size(); ++i) {
      const CompiledGraph& g = *f.rt.instances[i].compiled;
      for (std::uint32_t ni : g.on_custom) {
        if (std::get<kind::OnCustomEvent>(g.nodes[ni].node->kind).event != e.name) continue;
        store_event(f, i, ni, "sender", entity_value(e.sender));
        if (e.value) store_event(f, i, ni, "payload", *e.value);
        fire(f, i, ni, 0);
      }
    }
    if (cinematic_request(e) && !e.cinematics_taken) {
      // The mark makes the next frame skip a request that is still queued, so the diagrams do not
      // react to it twice.
      e.diagrams_seen = true;
      for_cinematics.push_back(std::move(e));
    }
  }
  if (for_cinematics.empty()) return;
  // Kept requests go in front of events queued while the nodes ran, which preserves the order in
  // which they were raised.
  if (auto queue = f.world.get_resource_mut<gamesys::DiagramEvents>())
    queue->events.insert(queue->events.begin(), std::make_move_iterator(for_cinematics.begin()),
                         std::make_move_iterator(for_cinematics.end()));
}

void triggers(Frame& f) {
  std::vector<collider::CollisionEvent> events;
  // The list is copied, not taken, so it stays in the resource, and no borrow is held while nodes
  // run.
  if (auto c = f.world.get_resource<collider::CollisionEvents>()) events = c->events;
  for (const auto& e : events) {
    if (!e.trigger) continue;
    // Each trigger event is offered to both objects, with the roles swapped. If A and B both have
    // diagrams, A's nodes get B as other, then B's nodes get A.
    for (auto [self, other] : {std::pair{e.entity_a, e.entity_b}, std::pair{e.entity_b, e.entity_a}}) {
      int inst = instance_of(f, self);
      if (inst < 0) continue;
      const CompiledGraph& g = *f.rt.instances[inst].compiled;
      for (std::uint32_t ni : e.started ? g.on_trigger_enter : g.on_trigger_exit) {
        store_event(f, inst, ni, "other", entity_value(other));
        fire(f, inst, ni, 0);
      }
    }
  }
}

// On the frame the key goes down, picks one instance and fires its interact nodes. What the camera
// points at comes first; failing that, the nearest object within 3 units.
void interaction(Frame& f) {
  ecs::World& w = f.world;
  {
    auto input = w.get_resource<input::Input>();
    if (!input || !input::input_was_pressed(*input, "e")) return;
  }
  auto camera = gamesys::find_active_camera(w);
  if (!camera) return;
  std::optional<Mat4> m;
  if (auto g = w.get<scene::GlobalTransform>(*camera)) m = g->matrix;
  if (!m) return;
  // The interactor is the root above the camera, for example a player object that carries it. A
  // camera without a parent stands for itself.
  ecs::Entity interactor = *camera;
  while (auto p = scene::world_get_parent(w, interactor)) interactor = *p;
  Vec3 origin = translation_of(*m);
  auto has_interact = [&](int inst) { return inst >= 0 && !f.rt.instances[inst].compiled->on_interact.empty(); };
  int target = -1;
  std::optional<collider::PhysicsHit> hit;
  {
    auto physics = w.get_resource<collider::Physics>();
    if (physics && physics->service) {
      // The third column of the matrix is the camera's local z axis, and the view runs along its
      // negative. A zero or non-finite length falls back to straight down -z, so the ray gets a
      // usable direction.
      Vec3 dir = -Vec3{m->m[8], m->m[9], m->m[10]};
      float len = length(dir);
      dir = (len > 0 && std::isfinite(len)) ? dir / len : Vec3{0, 0, -1};
      hit = (*physics)->raycast(origin, dir, 3.0f, interactor);
    }
  }
  if (hit) {
    // The collider hit may be on a child of the object that owns the diagram, so the search climbs
    // the parents until one has an interact node.
    std::optional<ecs::Entity> e = hit->entity;
    while (e) {
      int inst = instance_of(f, *e);
      if (has_interact(inst)) {
        target = inst;
        break;
      }
      e = scene::world_get_parent(w, *e);
    }
  }
  if (target < 0) {
    float best = 3.0f;
    for (std::size_t i = 0; i < f.rt.instances.size(); ++i) {
      if (!has_interact(int(i))) continue;
      float d = length(world_position(w, f.rt.instances[i].owner) - origin);
      // The first candidate may lie exactly at 3 units; after that a strictly smaller distance is
      // needed, so a tie goes to the earlier instance in hierarchy order.
      if (d <= best && (target < 0 || d < best)) {
        best = d;
        target = int(i);
      }
    }
  }
  if (target < 0) return;
  std::vector<std::uint32_t> nodes = f.rt.instances[target].compiled->on_interact;
  for (std::uint32_t ni : nodes) {
    store_event(f, target, ni, "interactor", entity_value(interactor));
    fire(f, target, ni, 0);
  }
}

void timers(Frame& f) {
  for (std::size_t i = 0; i < f.rt.instances.size(); ++i) {
    const CompiledGraph& g = *f.rt.instances[i].compiled;
    for (std::uint32_t ni : g.on_timer) {
      // An interval without a value is one second. Values below 0.01, and NaN, which fails the
      // comparison, become 0.01.
      double interval = 1.0;
      if (auto v = eval_input(f, i, ni, 0, 0)) {
        double x = as_f64(*v);
        interval = x >= 0.01 ? x : 0.01;
      }
      auto r = eval_input(f, i, ni, 1, 0);
      bool repeat = r && as_flag(*r);
      double& due = f.rt.instances[i].timer_due[ni];
      // NaN marks a timer that has not been scheduled. The first pass sets its due time, so it
      // fires after one full interval and not at once.
      if (std::isnan(due)) due = f.rt.now + interval;
      if (f.rt.now >= due) {
        // Adding to the old due time keeps the rhythm: interval 1, due 5.0, now 5.2 gives 6.0.
        // After a stall the lag is capped: due 5.0, now 9.5 gives 9.5, so missed ticks are not all
        // replayed. Infinity retires a timer that does not repeat. The new time is set before the
        // flow fires.
        due = repeat ? std::max(due, f.rt.now - interval) + interval : std::numeric_limits<double>::infinity();
        fire(f, i, ni, 0);
      }
    }
  }
}

}  // namespace

// Follows the links from one output and runs the nodes behind them. The start node is not run
// itself. Pending outputs sit on an explicit stack, so a long chain does not deepen the call
// stack, and the node budget ends a loop in the diagram.
void run_flow(Frame& f, std::size_t inst, std::uint32_t start_node, int start_output) {
  struct Step {
    std::uint32_t node;
    int output;
  };
  std::vector<Step> stack{{start_node, start_output}};
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    const CompiledGraph& g = *f.rt.instances[inst].compiled;
    const std::vector<ExecEdge>& edges = g.nodes[s.node].exec_out[s.output];
    for (std::size_t e = edges.size(); e-- > 0;) {
      const ExecEdge& edge = edges[e];
      DiagramInstance& I = f.rt.instances[inst];
      I.pin_times[edge.link] = f.rt.now;
      std::uint32_t dest_id = I.diagram->links[edge.link].to.node;
      // The budget is shared by the flows of a frame and refilled in run_diagrams. Once it reaches
      // zero this flow stops, and a later flow in the same frame stops at its first link with the
      // same report.
      if (f.rt.node_budget == 0) {
        report_node_error(f, inst, dest_id,
                          fmt::format("stopped: more than {} nodes ran this frame (a loop?)", node_budget_per_frame));
        return;
      }
      --f.rt.node_budget;
      // A negative index marks a link whose destination node is not in the graph. It is reported
      // by the id from the link, and the other links carry on.
      if (edge.dest < 0) {
        report_node_error(f, inst, dest_id, "missing node");
        continue;
      }
      I.node_times[edge.dest] = f.rt.now;
      auto outputs = act(f, inst, std::uint32_t(edge.dest));
      // A failing node ends its own branch; what is already on the stack still runs.
      if (!outputs) {
        report_node_error(f, inst, dest_id, outputs.error());
        continue;
      }
      // Pushed in reverse so that the first output listed is popped first. For outputs 0 and 2,
      // the nodes after 0 run before those after 2.
      for (std::size_t o = outputs->size(); o-- > 0;) stack.push_back({std::uint32_t(edge.dest), (*outputs)[o]});
    }
  }
}

// Takes the node's id and not its index, because the node may be missing; its title is then shown
// as a question mark. The message is also kept on the instance, even when there is no console to
// print it.
void report_node_error(Frame& f, std::size_t inst, std::uint32_t node_id, std::string_view message) {
  DiagramInstance& I = f.rt.instances[inst];
  const Node* node = find_node(*I.diagram, node_id);
  std::string title = node ? node_title(node->kind, f.data) : "?";
  std::string line = fmt::format("{} › {} on \"{}\": {}", I.graph_path, title, object_label(f.world, I.owner), message);
  console_error(f.world, std::move(line));
  I.last_error = std::pair{node_id, std::string(message)};
}

void run_diagrams(ecs::World& world) {
  // Out of the store for the frame; put back at the end, also when a failure unwinds.
  auto taken = world.take_resource<DiagramRuntime>();
  if (!taken) return;
  // Works on a copy of the game data, so no borrow of that resource is held while nodes change the
  // world.
  gamedata::GameData data;
  if (auto d = world.get_resource<gamedata::GameData>()) data = *d;
  Frame f{*taken, world, data, 0};
  if (auto time = world.get_resource<core::Time>()) {
    taken->now = time->elapsed;
    f.delta = time->delta;
  } else {
    taken->now = 0;
  }
  taken->node_budget = node_budget_per_frame;
  // The instances must be settled first, since the phases below address them by index. Waits
  // advance before start nodes fire, so a flow parked by a start node is first looked at in the
  // next frame.
  sync_instances(f);
  advance_waits(f);
  for (std::size_t i = 0; i < taken->instances.size(); ++i) {
    if (taken->instances[i].started) continue;
    // Set before firing, so the start nodes run once per instance even if one of them fails.
    taken->instances[i].started = true;
    std::vector<std::uint32_t> starts = taken->instances[i].compiled->on_start;
    for (std::uint32_t ni : starts) fire(f, i, ni, 0);
  }
  custom_events(f);
  triggers(f);
  interaction(f);
  timers(f);
}

std::string object_label(const ecs::World& world, ecs::Entity e) {
  auto n = world.get<scene::Name>(e);
  return n ? n->value : std::string("object");
}

// Builds the path from the object upwards, putting each parent in front: Wheel under Car under
// Garage gives Garage/Car/Wheel. Objects without a name appear as the word object, so a path need
// not be unique.
std::string object_path_label(const ecs::World& world, ecs::Entity e) {
  std::string path = object_label(world, e);
  std::optional<ecs::Entity> current = e;
  while ((current = scene::world_get_parent(world, *current))) path = object_label(world, *current) + "/" + path;
  return path;
}

}  // namespace zub::diagram
