// multiplayer_send announces and updates local entities; multiplayer_scenes follows
// scene switches to the new sector.

#include <unordered_set>

#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::multiplayer {
namespace {

using gamesys::scene_file::ExtraData;
using scene::Name;
using scene::Transform;
namespace rt = realtime;

constexpr std::uint32_t kDefaultRate = 20;

void discover(ecs::World& world, MultiplayerState& st) {
  std::unordered_set<Entity, KeyedHash<Entity>> mirrors;
  for (auto& [id, obj] : st.remote) mirrors.insert(obj.entity);
  for (Entity e : world.entities_with<ExtraData>()) {
    if (st.tracked.contains(e) || mirrors.contains(e)) continue;
    if (!scene::is_active_in_hierarchy(world, e) || gamesys::feature_disabled(world, e, "realtime")) continue;
    std::optional<rt::RealtimeSync> sync;
    if (auto extra = world.get<ExtraData>(e)) sync = rt::read_realtime_sync(extra->values);
    if (!sync) continue;
    TrackedEntry entry;
    entry.settings = *sync;
    entry.key = sync->per_player ? "player:" : "scene:";
    if (auto name = world.get<Name>(e)) entry.key += name->value;
    st.tracked.emplace(e, std::move(entry));
  }
  std::erase_if(st.tracked, [&](const auto& kv) { return !world.is_alive(kv.first); });
}

}  // namespace

void multiplayer_send(ecs::World& world) {
  auto taken = world.take_resource<MultiplayerState>();
  if (!taken) return;
  MultiplayerState& st = *taken;
  if (st.phase != Phase::Running) return;
  if (!st.sector_ready) {
    st.client->flush();
    return;
  }
  double now = clock_time(st);
  discover(world, st);
  std::optional<Vec3> player_position;
  for (auto& [e, t] : st.tracked) {
    if (t.remote_controlled || t.spawn_pending) continue;
    auto tf_guard = world.get<Transform>(e);
    if (!tf_guard) continue;
    Transform tf = *tf_guard;
    tf_guard = {};
    Vec3 velocity;
    if (t.last_valid && now > t.last_time) velocity = (tf.translation - t.last_translation) / float(now - t.last_time);
    t.last_valid = true;
    t.last_translation = tf.translation;
    t.last_time = now;
    if (t.settings.per_player && !player_position) player_position = tf.translation;
    rt::TransformNow current{tf.translation, tf.rotation, tf.scale, velocity};
    if (t.has_object_id) {
      if (auto update = rt::outgoing_transform_update(t.sync, t.settings, now, kDefaultRate, current))
        st.client->queue_state_update(rt::Buffer::Sector, t.object_id, *update);
      continue;
    }
    rt::TransformUpdate spawn;
    spawn.rotation = tf.rotation;
    spawn.position = tf.translation;
    if (t.settings.scale) spawn.scale = tf.scale;
    t.request_id = st.client->encode_named_message(rt::Buffer::Sector, t.key, rt::spawn_flags(t.settings), spawn);
    t.spawn_pending = true;
    st.pending_spawns[t.request_id] = e;
    (void)rt::outgoing_transform_update(t.sync, t.settings, now, kDefaultRate, current);
  }
  if (player_position && now - st.last_position_report > 0.25) {
    st.client->queue_position_report(player_position->x, player_position->y, player_position->z, 0.0f);
    st.last_position_report = now;
  }
  st.client->flush();
}

void multiplayer_scenes(ecs::World& world) {
  std::optional<std::string> path;
  if (auto events = world.get_resource<gamesys::SceneEvents>())
    for (const gamesys::SceneEvent& ev : events->events)
      if (ev.kind == gamesys::SceneEventKind::Loaded && !ev.additive) path = ev.path;
  if (!path) return;
  auto taken = world.take_resource<MultiplayerState>();
  if (!taken) return;
  MultiplayerState& st = *taken;
  if (st.phase != Phase::Running) return;
  st.tracked.clear();
  st.pending_spawns.clear();
  bool same_sector = !st.client->move_to_scene(*path);
  if (same_sector) {
    // The active connection stays and sends no second ready record: keep sending on
    // it, and keep showing the mirrors that outlived the switch.
    std::erase_if(st.remote, [&](const auto& kv) { return !kv.second.created_here || !world.is_alive(kv.second.entity); });
  } else {
    st.remote.clear();
    st.sector_ready = false;
  }
  st.scene_path = *path;
  multiplayer_info(world, "moving to " + *path);
}

}  // namespace zub::multiplayer
