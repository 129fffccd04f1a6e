#pragma once
// Rig animation: the animate_rigs system, posing a rig from a clip at a time, track
// sampling and the clip-editing helpers of the editor's timeline.

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/rig.hpp"
#include "zub/scene/components.hpp"

namespace zub::rigg {

using gamesys::rig::RigClip;
using gamesys::rig::RigTrack;

// Starts autoplay clips once, then poses every playing owner at its clip time.
void animate_rigs(ecs::World& world);

// Poses the owner's volumes from its clip `name` at time t; false when the owner has
// no Rig or no clip of that name.
bool apply_rig_clip(ecs::World& world, ecs::Entity owner, std::string_view name, float t);

// The track's transform at time x (smoothstep between keys); none without keys.
std::optional<scene::Transform> sample_rig_track(const RigTrack& track, float x);

// Name to entity over the list; a later entity replaces an earlier one of the same name.
std::map<std::string, ecs::Entity, std::less<>> volume_name_map(const ecs::World& world,
                                                                std::span<const ecs::Entity> entities);

// The clip time of a playback d seconds in: wrapped into [0, L) when looping, else
// held at min(d, L); L is the length, at least 0.001.
float clip_time(const RigClip& clip, double d);

// Writes a key for the named volume at t, overwriting a key within 0.001 of t.
void set_clip_key(RigClip& clip, std::string_view volume, float t, const scene::Transform& transform);
void remove_empty_tracks(RigClip& clip);
// The distinct key times of every track, ascending, 0.001 apart at least.
std::vector<float> clip_key_times(const RigClip& clip);

// The owner's subtree without the owner, only the entities holding a RigVolume, in
// pre-order.
std::vector<ecs::Entity> rig_volume_entities(const ecs::World& world, ecs::Entity owner);

}  // namespace zub::rigg
