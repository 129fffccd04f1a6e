/*
 * Plays named clips on rigs by writing sampled local transforms into the volumes below a rig's
 * owner. animate_rigs starts the autoplay clips once, then turns each playback entry into a clip
 * time and hands it to apply_rig_clip, which matches tracks to volumes by name. The two share no
 * state besides the world; start times live in RigRuntime, and without that resource nothing
 * plays.
 */
#include <string>
#include <tuple>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/runtime.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::rigg {

using gamesys::rig::Rig;
using gamesys::rig::RigVolume;

std::vector<ecs::Entity> rig_volume_entities(const ecs::World& world, ecs::Entity owner) {
  std::vector<ecs::Entity> subtree = scene::collect_subtree(world, owner);
  std::vector<ecs::Entity> out;
  // Starts at 1 to leave the first subtree entry, the root of the search, out of the result.
  for (std::size_t i = 1; i < subtree.size(); ++i)
    if (world.has<RigVolume>(subtree[i])) out.push_back(subtree[i]);
  return out;
}

std::map<std::string, ecs::Entity, std::less<>> volume_name_map(const ecs::World& world,
                                                                std::span<const ecs::Entity> entities) {
  std::map<std::string, ecs::Entity, std::less<>> out;
  // When two volumes share a name the later one in the list wins, so a track or pose entry reaches
  // just that one.
  for (ecs::Entity e : entities)
    if (auto name = world.get<scene::Name>(e)) out[name->value] = e;
  return out;
}

bool apply_rig_clip(ecs::World& world, ecs::Entity owner, std::string_view name, float t) {
  // Copied inside its own scope, so the Rig is no longer held when the volume transforms are
  // written below.
  RigClip clip;
  {
    auto rig = world.get<Rig>(owner);
    if (!rig) return false;
    auto found = std::find_if(rig->clips.begin(), rig->clips.end(), [&](const RigClip& c) { return c.name == name; });
    if (found == rig->clips.end()) return false;
    clip = *found;
  }
  std::vector<ecs::Entity> volumes = rig_volume_entities(world, owner);
  auto names = volume_name_map(world, volumes);
  for (const RigTrack& track : clip.tracks) {
    auto target = names.find(track.volume);
    if (target == names.end()) continue;
    std::optional<scene::Transform> sample = sample_rig_track(track, t);
    if (!sample) continue;
    if (auto transform = world.get_mut<scene::Transform>(target->second)) *transform = *sample;
  }
  return true;
}

void animate_rigs(ecs::World& world) {
  double now = 0.0;
  if (auto time = world.get_resource<core::Time>()) now = time->elapsed;
  if (!world.has_resource<RigRuntime>()) return;

  // A snapshot of the playback map: RigRuntime is let go before the loop below writes to the
  // world.
  std::vector<std::tuple<ecs::Entity, std::string, double>> entries;
  {
    auto runtime = world.resource_mut<RigRuntime>();
    if (!runtime->autoplay_done) {
      std::vector<std::pair<ecs::Entity, std::string>> starts;
      if (auto rigs = world.storage_ref<Rig>()) {
        auto owners = rigs->dense();
        auto values = rigs->values();
        for (std::size_t i = 0; i < owners.size() && i < values.size(); ++i)
          if (values[i].enabled && !values[i].autoplay.empty()) starts.emplace_back(owners[i], values[i].autoplay);
      }
      // Set even when no rig qualified, so a rig that appears later does not autoplay unless the
      // flag is cleared.
      runtime->autoplay_done = true;
      for (auto& [owner, clip] : starts) runtime->playback[owner] = Playback{std::move(clip), now};
    }
    for (const auto& [owner, play] : runtime->playback) entries.emplace_back(owner, play.clip, play.start);
  }

  for (const auto& [owner, clip_name, start] : entries) {
    std::optional<float> t;
    {
      auto rig = world.get<Rig>(owner);
      if (!rig) continue;
      for (const RigClip& clip : rig->clips) {
        if (clip.name != clip_name) continue;
        // The first clip with the name decides. With now at 12.5 and a start of 10, clip_time gets
        // 2.5.
        t = clip_time(clip, now - start);
        break;
      }
    }
    if (t) apply_rig_clip(world, owner, clip_name, *t);
  }
}

}  // namespace zub::rigg
