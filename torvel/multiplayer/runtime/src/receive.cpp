// multiplayer_receive: starts a run, applies what the service says, moves mirrors.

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

std::string first_scene_path(ecs::World& world, const resource::Resources& files) {
  if (auto loaded = world.get_resource<gamesys::LoadedScenes>())
    if (!loaded->scenes.empty() && !loaded->scenes[0].path.empty()) return loaded->scenes[0].path;
  if (auto text = resource::read_resource_text(files, "zub.project")) {
    try {
      toml::table doc = toml::parse(*text);
      if (auto main = doc["project"]["main_scene"].value<std::string>()) return *main;
    } catch (const toml::parse_error&) {
    }
  }
  return "main.zscene";
}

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
  MultiplayerSettings settings = read_multiplayer_settings(settings_text ? *settings_text : "");
  if (settings.environment.empty()) {
    st.status_text = "Off: set the environment id in Project → Multiplayer";
    multiplayer_warn(world,
                     "Multiplayer is installed but has no environment. Set it in Project → Multiplayer (from your Zub "
                     "account → Torvels → Multiplayer).");
    st.phase = Phase::Off;
    return;
  }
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
  auto it = st.tracked.find(e);
  if (it == st.tracked.end()) return;
  TrackedEntry& t = it->second;
  t.sync = {};
  t.has_object_id = false;
  t.remote_controlled = false;
  if (t.kept_script && world.is_alive(e)) world.insert(e, std::move(*t.kept_script));
  t.kept_script.reset();
  if (t.saved_body_kind) {
    if (auto body = world.get_mut<RigidBody>(e)) body->kind = *t.saved_body_kind;
    t.saved_body_kind.reset();
  }
}

// Drops a remote object: a copy made here goes, a taken-over local object comes back.
void drop_remote(ecs::World& world, MultiplayerState& st, const RemoteObject& obj) {
  if (obj.created_here) scene::despawn_recursive(world, obj.entity);
  else give_back(world, st, obj.entity);
}

rt::SyncReceiveState first_sample(double now, const rt::TransformUpdate& t) {
  rt::SyncReceiveState s;
  rt::push_transform_sample(s, now, t);
  return s;
}

void on_welcome(ecs::World& world, MultiplayerState& st, const rt::Welcome& w) {
  // After a reconnect nobody will hand taken-over objects back: they come back now.
  for (auto& [id, obj] : st.remote) drop_remote(world, st, obj);
  st.remote.clear();
  for (auto& [e, t] : st.tracked) {
    t.has_object_id = false;
    t.spawn_pending = false;
  }
  st.pending_spawns.clear();
  st.joined = true;
  st.own_client_id = w.client_id;
  st.sector_ready = false;
  multiplayer_info(world, "joined " + w.scope);
}

void on_spawned(ecs::World& world, MultiplayerState& st, const rt::ObjectSpawned& r, double now) {
  bool mine = st.joined && r.owner == st.own_client_id;
  for (auto& [e, t] : st.tracked) {
    if (t.key != r.key) continue;
    if (!(!t.has_object_id || t.object_id == r.object_id || t.spawn_pending)) continue;
    if (mine) {
      t.has_object_id = true;
      t.object_id = r.object_id;
      return;
    }
    if (!r.key.starts_with("scene:")) break;
    t.has_object_id = true;
    t.object_id = r.object_id;
    t.spawn_pending = false;
    if (!t.remote_controlled) {
      t.remote_controlled = true;
      t.kept_script = world.remove<Script>(e);
      if (auto body = world.get_mut<RigidBody>(e)) {
        t.saved_body_kind = body->kind;
        body->kind = BodyKind::Kinematic;
      }
    }
    st.remote[r.object_id] = RemoteObject{e, false, t.settings.extrapolate, first_sample(now, r.transform), r.owner};
    return;
  }
  if (mine) return;
  if (st.remote.contains(r.object_id)) return;
  if (!r.key.starts_with("player:")) return;
  std::string name = r.key.substr(7);
  std::optional<Entity> templ;
  for (auto& [e, t] : st.tracked)
    if (t.key == r.key) {
      templ = e;
      break;
    }
  if (!templ) templ = scene::find_entity_by_name(world, name);
  if (!templ) {
    multiplayer_warn(world, fmt::format("another player has `{}`, but this scene has no object with that name", name));
    return;
  }
  auto copy = gamesys::duplicate_entity(world, *templ);
  if (!copy) {
    multiplayer_warn(world, fmt::format("couldn't create another player's {}: {}", name, copy.error().chain()));
    return;
  }
  for (Entity e : scene::collect_subtree(world, *copy)) {
    world.remove<Script>(e);
    world.remove<gamesys::Camera>(e);
    world.remove<gamesys::bridge::Diagram>(e);
    if (auto extra = world.get_mut<ExtraData>(e)) extra->values.erase("realtime");
    if (auto body = world.get_mut<RigidBody>(e)) body->kind = BodyKind::Kinematic;
  }
  if (auto n = world.get_mut<Name>(*copy)) n->value = fmt::format("{} (player {})", name, r.owner);
  st.remote[r.object_id] = RemoteObject{*copy, true, false, first_sample(now, r.transform), r.owner};
}

}  // namespace

void apply_sector_record(ecs::World& world, MultiplayerState& st, const rt::ServerRecord& rec, double now) {
  if (auto* w = std::get_if<rt::Welcome>(&rec)) return on_welcome(world, st, *w);
  if (std::holds_alternative<rt::Ready>(rec)) {
    st.sector_ready = true;
    st.status_text = "Connected";
    return;
  }
  if (auto* s = std::get_if<rt::ObjectSpawned>(&rec)) return on_spawned(world, st, *s, now);
  if (auto* r = std::get_if<rt::ObjectRemoved>(&rec)) {
    auto node = st.remote.extract(r->object_id);
    if (!node.empty()) drop_remote(world, st, node.mapped());
    return;
  }
  if (auto* s = std::get_if<rt::ObjectState>(&rec)) {
    if (auto it = st.remote.find(s->object_id); it != st.remote.end())
      rt::push_transform_sample(it->second.receive, now, s->transform);
    return;
  }
  if (auto* o = std::get_if<rt::OwnerChanged>(&rec)) {
    if (!st.joined || o->new_owner != st.own_client_id) return;
    auto node = st.remote.extract(o->object_id);
    if (node.empty()) return;
    Entity e = node.mapped().entity;
    if (auto it = st.tracked.find(e); it != st.tracked.end()) {
      give_back(world, st, e);
      it->second.has_object_id = true;
      it->second.object_id = o->object_id;
    }
    return;
  }
  if (auto* a = std::get_if<rt::SpawnAccepted>(&rec)) {
    auto node = st.pending_spawns.extract(a->request_id);
    if (node.empty()) return;
    if (auto it = st.tracked.find(node.mapped()); it != st.tracked.end()) {
      it->second.spawn_pending = false;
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
      for (std::uint32_t id : gone) {
        RemoteObject obj = std::move(st.remote.at(id));
        st.remote.erase(id);
        drop_remote(world, st, obj);
      }
    }
    return;
  }
  if (auto* n = std::get_if<rt::Notice>(&rec)) multiplayer_warn(world, n->text);
}

namespace {

void handle_events(ecs::World& world, MultiplayerState& st, double now) {
  for (rt::PolledEvent& pe : st.client->poll()) {
    const rt::ConnectionStatus* status = pe.event.status();
    if (pe.source == rt::Source::World) {
      if (status)
        if (auto* d = std::get_if<rt::status::Disconnected>(status)) {
          st.status_text = "Disconnected: " + d->reason;
          multiplayer_warn(world, "world connection closed: " + d->reason);
        }
      continue;
    }
    if (const rt::ServerRecord* rec = pe.event.record()) {
      apply_sector_record(world, st, *rec, now);
    } else if (auto* r = std::get_if<rt::status::Reconnecting>(status)) {
      st.status_text = "Reconnecting…";
      log::get("zub_multiplayer")->info("multiplayer: reconnecting in {} ms ({})", r->delay_ms, r->reason);
    } else if (auto* d = std::get_if<rt::status::Disconnected>(status)) {
      st.status_text = "Disconnected: " + d->reason;
      multiplayer_warn(world, "sector connection closed: " + d->reason);
    }
  }
}

void apply_poses(ecs::World& world, MultiplayerState& st, double now) {
  for (auto& [id, obj] : st.remote) {
    auto pose = rt::sample_remote_pose(obj.receive, now, obj.extrapolate);
    if (!pose) continue;
    auto tf = world.get_mut<Transform>(obj.entity);
    if (!tf) continue;
    tf->rotation = pose->second;
    tf->translation = pose->first;
    if (obj.receive.scale) tf->scale = *obj.receive.scale;
  }
}

}  // namespace

void multiplayer_receive(ecs::World& world) {
  auto taken = world.take_resource<MultiplayerState>();
  if (!taken) return;
  MultiplayerState& st = *taken;
  st.ran_this_frame = true;
  if (st.phase == Phase::NotStarted) start_run(world, st);
  double now = clock_time(st);
  if (st.phase == Phase::Running) handle_events(world, st, now);
  apply_poses(world, st, now);
}

}  // namespace zub::multiplayer
