// multiplayer_receive: starts a run, applies what the service says, moves mirrors.

#include <algorithm>
#include <unordered_set>

#include <toml++/toml.h>

#include "zub/core/log.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/multiplayer/settings.hpp"
#include "zub/multiplayer/token.hpp"
#include "zub/resource/resources.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::multiplayer {
namespace {

using gamesys::Script;
using gamesys::physics::BodyKind;
using gamesys::physics::RigidBody;
using gamesys::scene_file::ExtraData;
using scene::Name;
using scene::Transform;
namespace rt = realtime;

// Tries three sources in turn: the path of the first loaded scene, main_scene in zub.project, then
// a fixed name. An empty path, an unreadable project file or one that doesn't parse moves on to
// the next source.
std::string first_scene_path(ecs::World& world, const resource::Resources& files) {
  if (auto loaded = world.get_resource<gamesys::LoadedScenes>())
    if (!loaded->scenes.empty() && !loaded->scenes[0].path.empty()) return loaded->scenes[0].path;
  if (auto text = resource::read_resource_text(files, "zub.project")) {
    try {
      toml::table doc = zub::resource::parse_toml(*text);
      if (auto main = doc["project"]["main_scene"].value<std::string>()) return *main;
    } catch (const toml::parse_error&) {
    }
  }
  return "main.zscene";
}

// Leaves the phase at Off or Running, never NotStarted, so multiplayer_receive calls it once per
// run. Off lasts until multiplayer_stop resets the state, which means that edits to the project
// files take effect at the next play.
void start_run(ecs::World& world, MultiplayerState& st) {
  std::optional<resource::Resources> files;
  if (auto r = world.get_resource<resource::Resources>()) files = *r;
  if (!files) {
    st.phase = Phase::Off;
    return;
  }
  auto lock = resource::read_resource_text(*files, "torvels.lock");
  if (!lock || !is_multiplayer_enabled(*lock)) {
    st.phase = Phase::Off;
    return;
  }
  auto settings_text = resource::read_resource_text(*files, "torvels.settings.toml");
  // A missing settings file is read as empty text, which gives the defaults; their environment is
  // empty, so the run ends up Off with the warning below.
  MultiplayerSettings settings = read_multiplayer_settings(settings_text ? *settings_text : "");
  if (settings.environment.empty()) {
    st.status_text = "Off: set the environment id in Project → Multiplayer";
    multiplayer_warn(world,
                     "Multiplayer is installed but has no environment. Set it in Project → Multiplayer (from your Zub "
                     "account → Torvels → Multiplayer).");
    st.phase = Phase::Off;
    return;
  }
  // The run id is made once here and handed to the provider, so the connection attempts of one run
  // share it.
  auto provider = make_token_provider(token_url_for(settings), settings.environment, make_run_id(),
                                      std::make_shared<const HttpAgent>());
  st.client = std::make_unique<rt::RealtimeClient>(
      rt::ClientSettings{settings.connect_url, settings.environment, settings.world, std::nullopt}, provider);
  std::string path = first_scene_path(world, *files);
  st.client->move_to_scene(path);
  st.scene_path = path;
  st.status_text = "Connecting…";
  multiplayer_info(world, fmt::format("connecting to world/{} ({})", settings.world, path));
  st.phase = Phase::Running;
}

// Hands a tracked entity back to local control.
void give_back(ecs::World& world, MultiplayerState& st, Entity e) {
  // Does nothing for an entity that isn't tracked. The entry itself stays in the map, so a
  // caller's iterator to it remains valid.
  auto it = st.tracked.find(e);
  if (it == st.tracked.end()) return;
  TrackedEntry& t = it->second;
  // Forgets what was sent before and the object id. A caller that wants the entity bound to an id
  // must set it after this call, as the OwnerChanged case does.
  t.sync = {};
  t.has_object_id = false;
  t.remote_controlled = false;
  // The script returns only to a living entity, but the kept one is cleared either way, so a later
  // takeover starts with nothing left over.
  if (t.kept_script && world.is_alive(e)) world.insert(e, std::move(*t.kept_script));
  t.kept_script.reset();
  if (t.saved_body_kind) {
    if (auto body = world.get_mut<RigidBody>(e)) body->kind = *t.saved_body_kind;
    t.saved_body_kind.reset();
  }
}

// The entity of a copy that is made at the end of the batch.
constexpr Entity kNotYetMade{UINT32_MAX, UINT32_MAX};

// Other players' copies of one batch of records, made together at its end: making
// each at once would re-sort the roots and re-propagate the whole scene per copy.
struct Batch {
  // The captured records of one object to copy, already stripped of what a copy must not have.
  struct Template {
    std::vector<gamesys::EntityData> records;
    // Records whose extra data held only "realtime": the copy keeps an empty one, as a
    // copied entity would.
    std::vector<std::size_t> emptied;
  };
  // One copy waiting to be made. It owns its records, because make_copies renumbers them and moves
  // them out.
  struct Copy {
    std::uint32_t object_id = 0;
    std::string name;
    Entity templ;
    Template made;
    // Marked rather than erased from the list: copy_of_object holds places in that list, and
    // erasing would shift them.
    bool dropped = false;
  };
  std::vector<Copy> copies;
  std::unordered_map<std::uint32_t, std::size_t> copy_of_object;  // the latest copy per object id
  // Templates captured once per batch: nothing in a batch changes what a copy takes.
  std::unordered_map<Entity, Template, KeyedHash<Entity>> captured;
  // The first entity of a name in the Name storage's order, looked up once per name.
  std::unordered_map<std::string, std::optional<Entity>> first_named;
  bool names_known = true;  // false after a removal, which reorders the storage

  // A name that isn't found is remembered as well, so a batch with many copies of an unknown
  // object searches once, until a removal empties the cache.
  std::optional<Entity> named(ecs::World& world, const std::string& name) {
    if (!names_known) {
      first_named.clear();
      names_known = true;
    }
    auto [it, fresh] = first_named.try_emplace(name);
    if (fresh) it->second = scene::find_entity_by_name(world, name);
    return it->second;
  }
};

// Drops a remote object: a copy made here goes, a taken-over local object comes back.
void drop_remote(ecs::World& world, MultiplayerState& st, Batch& batch, std::uint32_t id, const RemoteObject& obj) {
  // The caller takes the object out of st.remote itself, before or after this call; nothing here
  // touches that map, so on_welcome can call this while looping over it.
  if (obj.created_here) {
    // Made and removed within the same batch: there is no entity to despawn yet, so the waiting
    // copy is cancelled and make_copies passes over it.
    if (obj.entity == kNotYetMade) {
      if (auto it = batch.copy_of_object.find(id); it != batch.copy_of_object.end()) {
        batch.copies[it->second].dropped = true;
        batch.copy_of_object.erase(it);
      }
      return;
    }
    scene::despawn_recursive(world, obj.entity);
    batch.names_known = false;  // a removal reorders the Name storage
  } else {
    give_back(world, st, obj.entity);
  }
}

// Starts the receive state with the transform from the spawn record, so the object has a sample
// before its first ObjectState arrives.
rt::SyncReceiveState first_sample(double now, const rt::TransformUpdate& t) {
  rt::SyncReceiveState s;
  rt::push_transform_sample(s, now, t);
  return s;
}

void on_welcome(ecs::World& world, MultiplayerState& st, Batch& batch, const rt::Welcome& w) {
  // After a reconnect nobody will hand taken-over objects back: they come back now.
  for (auto& [id, obj] : st.remote) drop_remote(world, st, batch, id, obj);
  st.remote.clear();
  for (auto& [e, t] : st.tracked) {
    // Object ids and open spawn requests belong to the earlier connection. Kept, they could match
    // ids the service now uses for other objects.
    t.has_object_id = false;
    t.spawn_pending = false;
  }
  st.pending_spawns.clear();
  st.joined = true;
  st.own_client_id = w.client_id;
  // Joining isn't enough: this stays false until the Ready record arrives.
  st.sector_ready = false;
  multiplayer_info(world, "joined " + w.scope);
}

void on_spawned(ecs::World& world, MultiplayerState& st, Batch& batch, const rt::ObjectSpawned& r, double now) {
  // The joined test matters because own_client_id is 0 before the first Welcome and would match an
  // owner numbered 0.
  bool mine = st.joined && r.owner == st.own_client_id;
  for (auto& [e, t] : st.tracked) {
    if (t.key != r.key) continue;
    // Passes over an entry that is settled on another id. With object_id 7 and no spawn pending, a
    // record for object 9 under the same key leaves it alone; with no id yet, or a spawn pending,
    // it is taken.
    if (!(!t.has_object_id || t.object_id == r.object_id || t.spawn_pending)) continue;
    if (mine) {
      t.has_object_id = true;
      t.object_id = r.object_id;
      return;
    }
    // Only "scene:" objects are one shared thing that another client can take over. For other keys
    // the local entity stays local, and the code after the loop decides whether to make a copy.
    if (!r.key.starts_with("scene:")) break;
    t.has_object_id = true;
    t.object_id = r.object_id;
    t.spawn_pending = false;
    // Guards what was saved. A second record for an entity already taken over would find no Script
    // and a Kinematic body, and saving those would lose the originals that give_back needs.
    if (!t.remote_controlled) {
      t.remote_controlled = true;
      t.kept_script = world.remove<Script>(e);
      if (auto body = world.get_mut<RigidBody>(e)) {
        t.saved_body_kind = body->kind;
        body->kind = BodyKind::Kinematic;
      }
    }
    // created_here is false, so dropping this object later returns the entity to local control
    // instead of despawning it.
    st.remote[r.object_id] = RemoteObject{e, false, t.settings.extrapolate, first_sample(now, r.transform), r.owner};
    return;
  }
  if (mine) return;
  // A repeated announcement of a known object must not make a second copy.
  if (st.remote.contains(r.object_id)) return;
  if (!r.key.starts_with("player:")) return;
  // Cuts off the 7 characters of "player:", so "player:Hero" gives "Hero".
  std::string name = r.key.substr(7);
  std::optional<Entity> templ;
  // The tracked entity with the same key is the preferred template; the first entity of that name
  // serves only when none is tracked.
  for (auto& [e, t] : st.tracked)
    if (t.key == r.key) {
      templ = e;
      break;
    }
  if (!templ) templ = batch.named(world, name);
  if (!templ) {
    multiplayer_warn(world, fmt::format("another player has `{}`, but this scene has no object with that name", name));
    return;
  }
  // A tracked entry can outlive its entity, so finding a template doesn't mean it can still be
  // captured.
  if (!world.is_alive(*templ)) {
    multiplayer_warn(world, fmt::format("couldn't create another player's {}: the object to copy is gone", name));
    return;
  }
  // Captured and stripped once per template; later copies in the batch reuse the result.
  auto captured = batch.captured.find(*templ);
  if (captured == batch.captured.end()) {
    Batch::Template t{gamesys::capture_scene(world, std::span(&*templ, 1)), {}};
    // What a copy must not have: its own behaviour, its camera, and the mark that would
    // announce it as a local object.
    for (std::size_t i = 0; i < t.records.size(); ++i) {
      gamesys::EntityData& d = t.records[i];
      d.script = std::nullopt;
      d.camera = std::nullopt;
      d.diagram = std::nullopt;
      // The position is noted only if "realtime" was the last value, so make_copies can put an
      // empty ExtraData on that entity.
      if (d.extra.values.erase("realtime") && d.extra.values.empty()) t.emptied.push_back(i);
      if (d.rigid_body) d.rigid_body->kind = BodyKind::Kinematic;
    }
    captured = batch.captured.emplace(*templ, std::move(t)).first;
  }
  Batch::Copy copy{r.object_id, name, *templ, captured->second};
  // Renames this copy's root and not the shared capture: with owner 3, "Hero" becomes "Hero
  // (player 3)", and the next player's copy still starts from "Hero".
  if (!copy.made.records.empty()) copy.made.records.front().name = fmt::format("{} (player {})", name, r.owner);
  batch.copy_of_object[r.object_id] = batch.copies.size();
  batch.copies.push_back(std::move(copy));
  // Registered before the entity exists, so that later records of the same batch can add samples
  // to it, remove it or find its owner. make_copies fills in the entity.
  st.remote[r.object_id] = RemoteObject{kNotYetMade, true, false, first_sample(now, r.transform), r.owner};
}

// Makes the batch's copies in one spawn and places each right after its template, at
// its level, as copying them one by one would.
void make_copies(ecs::World& world, MultiplayerState& st, Batch& batch) {
  std::vector<std::size_t> live;  // copies still wanted, by their place in the batch
  for (std::size_t i = 0; i < batch.copies.size(); ++i)
    if (!batch.copies[i].dropped) live.push_back(i);
  if (live.empty()) return;
  gamesys::SceneFile file;
  std::vector<std::size_t> first;  // index of each live copy's root in the file
  for (std::size_t i : live) {
    Batch::Copy& c = batch.copies[i];
    // All copies go into one file, so ids and parents move up by the number of records already
    // there. With 3 records present, id 1 with parent 0 becomes id 4 with parent 3, which keeps
    // the links inside the copy.
    const auto base = std::uint32_t(file.entities.size());
    first.push_back(base);
    for (gamesys::EntityData& d : c.made.records) {
      d.id += base;
      if (d.parent) *d.parent += base;
      file.entities.push_back(std::move(d));
    }
  }
  auto spawned = gamesys::spawn_scene(world, std::move(file));
  if (!spawned) {
    // Nothing was made, so the entries still waiting for an entity are removed; left in, they
    // would keep pointing at kNotYetMade.
    for (std::size_t i : live) {
      const Batch::Copy& c = batch.copies[i];
      if (auto it = st.remote.find(c.object_id); it != st.remote.end() && it->second.entity == kNotYetMade)
        st.remote.erase(it);
      multiplayer_warn(world, fmt::format("couldn't create another player's {}: {}", c.name, spawned.error().chain()));
    }
    return;
  }

  std::unordered_map<Entity, std::vector<Entity>, KeyedHash<Entity>> after_root;  // newest copy first
  for (std::size_t n = 0; n < live.size(); ++n) {
    const std::size_t i = live[n];
    const Batch::Copy& c = batch.copies[i];
    // Relies on the spawned entities being in the order of the file's records: first[n] is the
    // copy's root, and first[n] + k its k-th record.
    const Entity dup = (*spawned)[first[n]];
    for (std::size_t k : c.made.emptied) world.insert((*spawned)[first[n] + k], ExtraData{});
    // Linked unless a later record replaced the object or handed it to this client.
    auto latest = batch.copy_of_object.find(c.object_id);
    // Of two live copies for object 5, at places 0 and 1 of the batch, only the one at place 1 is
    // linked, because copy_of_object holds the latest place.
    if (auto it = st.remote.find(c.object_id); it != st.remote.end() && it->second.entity == kNotYetMade &&
                                                latest != batch.copy_of_object.end() && latest->second == i)
      it->second.entity = dup;
    if (!world.is_alive(c.templ)) continue;
    if (auto p = world.get<scene::Parent>(c.templ)) {
      // The parent is copied out and the handle dropped before set_parent changes the hierarchy.
      Entity parent = p->entity;
      p = {};
      std::uint64_t position = scene::append_position;
      if (auto children = world.get<scene::Children>(parent)) {
        auto it = std::find(children->entities.begin(), children->entities.end(), c.templ);
        // One past the template: at index 2 the copy is given position 3. If the template isn't
        // among the children, the copy is appended.
        if (it != children->entities.end()) position = std::size_t(it - children->entities.begin()) + 1;
      }
      // RootOrder is for roots, and this copy is about to become a child.
      world.remove<scene::RootOrder>(dup);
      scene::set_parent(world, dup, parent, position);
    } else if (world.get<scene::RootOrder>(c.templ)) {
      // Roots are only collected here and are ordered together below. Inserting at the front puts
      // the newest copy nearest its template, like copies placed one after another.
      auto& list = after_root[c.templ];
      list.insert(list.begin(), dup);
    }
  }
  if (after_root.empty()) return;
  // One pass over the roots in their order, each template followed by its copies.
  std::unordered_set<Entity, KeyedHash<Entity>> placed;
  for (auto& [templ, dups] : after_root) placed.insert(dups.begin(), dups.end());
  std::uint32_t next = 0;
  // Hands out consecutive numbers and writes only those that change. An entity without RootOrder
  // uses up no number.
  auto number = [&](Entity e) {
    if (auto o = world.get_mut<scene::RootOrder>(e)) {
      if (o->value != next) o->value = next;
      ++next;
    }
  };
  // The copies are already roots at this point, so they are skipped where they stand and numbered
  // after their template. Roots A, B and a new copy of A, numbered 0, 1 and 2, become A 0, copy 1,
  // B 2.
  for (Entity root : scene::root_entities(world)) {
    if (placed.contains(root)) continue;
    number(root);
    if (auto it = after_root.find(root); it != after_root.end())
      for (Entity dup : it->second) number(dup);
  }
}


// Handles one record by its type. Copies are only queued in the batch, so the caller must run
// make_copies after its last record.
void apply_record(ecs::World& world, MultiplayerState& st, Batch& batch, const rt::ServerRecord& rec, double now) {
  if (auto* w = std::get_if<rt::Welcome>(&rec)) return on_welcome(world, st, batch, *w);
  if (std::holds_alternative<rt::Ready>(rec)) {
    st.sector_ready = true;
    st.status_text = "Connected";
    return;
  }
  if (auto* s = std::get_if<rt::ObjectSpawned>(&rec)) return on_spawned(world, st, batch, *s, now);
  if (auto* r = std::get_if<rt::ObjectRemoved>(&rec)) {
    // Taking the entry out first leaves the map without the object while drop_remote works. An
    // unknown id gives an empty node and is ignored.
    auto node = st.remote.extract(r->object_id);
    if (!node.empty()) drop_remote(world, st, batch, r->object_id, node.mapped());
    return;
  }
  if (auto* s = std::get_if<rt::ObjectState>(&rec)) {
    // A copy still waiting for its entity gets the sample too; a state for an unknown object is
    // ignored.
    if (auto it = st.remote.find(s->object_id); it != st.remote.end())
      rt::push_transform_sample(it->second.receive, now, s->transform);
    return;
  }
  if (auto* o = std::get_if<rt::OwnerChanged>(&rec)) {
    // Only a handover to this client matters here, and before a Welcome its own id isn't known.
    if (!st.joined || o->new_owner != st.own_client_id) return;
    auto node = st.remote.extract(o->object_id);
    if (node.empty()) return;
    Entity e = node.mapped().entity;
    if (auto it = st.tracked.find(e); it != st.tracked.end()) {
      // Must come before the id is set, because give_back clears it. The entity gets its script
      // and body kind back and keeps the same object id, now as a local object.
      give_back(world, st, e);
      it->second.has_object_id = true;
      it->second.object_id = o->object_id;
    }
    return;
  }
  if (auto* a = std::get_if<rt::SpawnAccepted>(&rec)) {
    // Extracting the request means that one answer settles it; an answer to an unknown request is
    // ignored.
    auto node = st.pending_spawns.extract(a->request_id);
    if (node.empty()) return;
    if (auto it = st.tracked.find(node.mapped()); it != st.tracked.end()) {
      it->second.spawn_pending = false;
      // If another client took the entity over while the request was open, the entry keeps the id
      // from that takeover.
      if (!it->second.remote_controlled) {
        it->second.has_object_id = true;
        it->second.object_id = a->object_id;
      }
    }
    return;
  }
  if (auto* p = std::get_if<rt::Presence>(&rec)) {
    multiplayer_info(world, fmt::format("player {} {}", p->client_id, rt::presence_word(p->event)));
    if (p->event == rt::PresenceEvent::Left) {
      // The service may not remove a departed player's objects itself: its copies go here.
      std::vector<std::uint32_t> gone;
      for (auto& [id, obj] : st.remote)
        if (obj.owner == p->client_id) gone.push_back(id);
      // The ids were collected first because erasing inside the loop over st.remote would
      // invalidate its iterator. The object is moved out before its entry is erased, since
      // drop_remote still reads it.
      for (std::uint32_t id : gone) {
        RemoteObject obj = std::move(st.remote.at(id));
        st.remote.erase(id);
        drop_remote(world, st, batch, id, obj);
      }
    }
    return;
  }
  if (auto* n = std::get_if<rt::Notice>(&rec)) multiplayer_warn(world, n->text);
}

}  // namespace

void apply_sector_records(ecs::World& world, MultiplayerState& st, std::span<const rt::ServerRecord> records,
                          double now) {
  // The records share one batch, so the copies they ask for are spawned together once the last
  // record is applied.
  Batch batch;
  for (const rt::ServerRecord& r : records) apply_record(world, st, batch, r, now);
  make_copies(world, st, batch);
}

void apply_sector_record(ecs::World& world, MultiplayerState& st, const rt::ServerRecord& record, double now) {
  // A batch of one: a copy that the record asks for exists when this returns.
  apply_sector_records(world, st, std::span(&record, 1), now);
}

namespace {

void handle_events(ecs::World& world, MultiplayerState& st, double now) {
  // One batch covers all the events of this poll, from the sector's records to the status changes
  // between them.
  Batch batch;
  for (rt::PolledEvent& pe : st.client->poll()) {
    const rt::ConnectionStatus* status = pe.event.status();
    // From the world connection only a disconnect is reported; its other events are skipped.
    if (pe.source == rt::Source::World) {
      if (status)
        if (auto* d = std::get_if<rt::status::Disconnected>(status)) {
          st.status_text = "Disconnected: " + d->reason;
          multiplayer_warn(world, "world connection closed: " + d->reason);
        }
      continue;
    }
    // An event without a record falls to the status tests. std::get_if gives null for a null
    // status, so an event with neither does nothing.
    if (const rt::ServerRecord* rec = pe.event.record()) {
      apply_record(world, st, batch, *rec, now);
    } else if (auto* r = std::get_if<rt::status::Reconnecting>(status)) {
      st.status_text = "Reconnecting…";
      log::get("zub_multiplayer")->info("multiplayer: reconnecting in {} ms ({})", r->delay_ms, r->reason);
    } else if (auto* d = std::get_if<rt::status::Disconnected>(status)) {
      st.status_text = "Disconnected: " + d->reason;
      multiplayer_warn(world, "sector connection closed: " + d->reason);
    }
  }
  // Must run before apply_poses, which looks up each remote object's entity.
  make_copies(world, st, batch);
}

void apply_poses(ecs::World& world, MultiplayerState& st, double now) {
  for (auto& [id, obj] : st.remote) {
    auto pose = rt::sample_remote_pose(obj.receive, now, obj.extrapolate);
    // Without a pose for this moment the object stays where it is.
    if (!pose) continue;
    auto tf = world.get_mut<Transform>(obj.entity);
    // An entity that is gone or has no Transform is skipped; its entry stays until a record
    // removes it.
    if (!tf) continue;
    tf->rotation = pose->second;
    tf->translation = pose->first;
    // Scale is optional in what was received; without one the entity keeps its own.
    if (obj.receive.scale) tf->scale = *obj.receive.scale;
  }
}

}  // namespace

void multiplayer_receive(ecs::World& world) {
  // The state is taken out of the world, so the functions below can change the world while holding
  // a reference to it.
  auto taken = world.take_resource<MultiplayerState>();
  if (!taken) return;
  MultiplayerState& st = *taken;
  // Set even when the run is Off: it tells multiplayer_stop that the app wasn't paused this frame.
  st.ran_this_frame = true;
  if (st.phase == Phase::NotStarted) start_run(world, st);
  // One time serves the whole frame, so samples received now and the poses drawn from them use the
  // same clock value.
  double now = clock_time(st);
  if (st.phase == Phase::Running) handle_events(world, st, now);
  apply_poses(world, st, now);
}

}  // namespace zub::multiplayer
