#pragma once
// Scene audio: update_audio turns the scene's AudioSource emitters into mixer voices,
// keeps their loudness and stereo position in step with the listener (the active
// camera), carries out the queued SoundCommands and publishes PlayingSounds.

#include <span>
#include <utility>

#include "zub/audio/audio.hpp"
#include "zub/core/math.hpp"
#include "zub/ecs/world.hpp"
#include "zub/gamesys/components/audio.hpp"

namespace zub::audio {

struct Listener {
  Vec3 position{};
  Vec3 right{1, 0, 0};  // unit length
};

// The active camera's position and right axis; the origin facing +x right without one.
Listener find_listener(const ecs::World& world);

struct GainPan {
  float gain = 0;
  float pan = 0;  // -1 left .. 1 right
};

// Attenuation by distance along the source's rolloff and pan by direction.
GainPan emitter_gain_and_pan(const gamesys::audio::AudioSource& source, Vec3 emitter, const Listener& listener);

// Constant-power pan, boosted so that the centre plays at about the full gain.
Gains pan_law(float gain, float pan);

// Starts (or restarts from the beginning) the entity's emitter voice.
void start_audio_sources(Audio& audio, ecs::World& world, ecs::Entity entity, const Listener& listener);

// The per-frame pass over the emitters; `mixer` is the locked mixer of `audio`.
void update_emitters(Audio& audio, Mixer& mixer, const ecs::World& world, const Listener& listener,
                     std::span<const std::uint64_t> finished);

// The system, in Last. Sounds are decoded aside: a play whose sound is not decoded yet
// starts in the first pass after its decode ends.
void update_audio(ecs::World& world);

// Until every sound asked for is decoded, then the plays waiting for them start (or say
// why they cannot): for runs that must account for every sound, such as a screenshot.
void wait_for_scene_sounds(ecs::World& world);

}  // namespace zub::audio
