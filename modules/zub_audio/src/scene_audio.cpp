/*
 * Turns audio sources and queued sound commands into voices of the mixer. Each update_audio call
 * takes in finished decodes, starts the plays that waited for them, starts the scene's sources the
 * first time, runs the commands in order and then refreshes the emitters' voices. A play whose
 * sound isn't cached is parked in audio.waiting and goes through its start function again once its
 * path has left audio.decoding. audio.emitters maps an entity to its voice id; file plays aren't
 * in it, so they keep the gain and pan they began with. The mixer is used under its mutex.
 */
#include "zub/audio/scene_audio.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "zub/core/log.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::audio {
namespace {

using gamesys::audio::AudioSource;
using gamesys::audio::Rolloff;

constexpr float kQuarterPi = 0.7853982f;
constexpr float kSqrt2 = 1.4142135f;
constexpr float kPanSpread = 0.85f;  // a source to one side still reaches the other ear

// An entity without a GlobalTransform counts as being at the origin.
Vec3 position_of(const ecs::World& world, ecs::Entity e) {
  auto g = world.get<scene::GlobalTransform>(e);
  return g ? translation_of(g->matrix) : Vec3{};
}

// v scaled to unit length, or `fallback` when 1 / length is not a finite positive number.
Vec3 normalised_or(Vec3 v, Vec3 fallback) {
  // Testing the inverse covers the odd cases at once: a zero vector gives infinity, an infinite
  // one gives 0, and NaN stays NaN.
  float inv = 1.0f / std::sqrt(dot(v, v));
  if (!(std::isfinite(inv) && inv > 0.0f)) return fallback;
  return v * inv;
}

bool trimmed_empty(std::string_view s) {
  // The unsigned char parameter matters, since isspace is undefined for negative values. An empty
  // string counts as blank.
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isspace(c) != 0; });
}

// Asked before an entity's sound starts and again on each refresh, so a source deactivated while
// it plays loses its voice. Activating it again doesn't bring the sound back; that takes a new
// play command.
bool may_sound(const ecs::World& world, ecs::Entity e) {
  return scene::is_active_in_hierarchy(world, e) && !gamesys::feature_disabled(world, e, "Audio");
}

std::optional<resource::Resources> world_resources(const ecs::World& world) {
  auto r = world.get_resource<resource::Resources>();
  if (!r) return std::nullopt;
  return *r;
}

// The decoded sound of `path`, or null: the play then waits for its decode, or its
// failure is on the Console (the reason itself where this play's request began the decode).
SharedSound sound_or_wait(Audio& audio, ecs::World& world, const resource::Resources& files, const std::string& path,
                          WaitingPlay::Play play, bool asked_first) {
  auto cached = audio.sound_cache.find(path);
  if (cached == audio.sound_cache.end()) {
    const bool asked = request_sound(audio, files, path);
    // Another name of a file decoded already is cached at once.
    cached = audio.sound_cache.find(path);
    if (cached == audio.sound_cache.end()) {
      // The flag goes with the play, so that if the decode fails, the play that began it can give
      // the reason.
      audio.waiting.push_back({std::move(play), path, asked});
      return nullptr;
    }
  }
  // A null entry in the cache marks a sound that failed, so it isn't requested again.
  if (cached->second) return cached->second;
  // extract takes the reason out of the map, so it is told once; other plays of the same path get
  // the general message.
  auto reason = asked_first ? audio.failures.extract(path) : decltype(audio.failures)::node_type{};
  report_audio_error(world, reason ? reason.mapped().chain() : fmt::format("{} couldn't be played", path));
  return nullptr;
}

void play_sound_file(Audio& audio, ecs::World& world, const gamesys::PlaySoundFile& req, const Listener& listener,
                     bool asked_first = false) {
  open_audio_output(audio);
  auto files = world_resources(world);
  if (!files) return;
  SharedSound sound = sound_or_wait(audio, world, *files, req.path, req, asked_first);
  if (!sound) return;
  AudioSource shape;
  // A temporary source lets a file play share the distance rules of emitters.
  shape.volume = req.volume;
  shape.spatial = req.spatial;
  shape.min_distance = req.range[0];
  shape.max_distance = req.range[1];
  shape.rolloff = Rolloff::Inverse;
  GainPan gp = emitter_gain_and_pan(shape, req.position, listener);
  const std::uint64_t id = audio.next_voice_id();
  Voice voice = new_voice(std::move(sound), pan_law(gp.gain, gp.pan), req.pitch, false);
  std::lock_guard lock(audio.mixer->mutex);
  audio.mixer->mixer.insert_voice(id, std::move(voice));
}

void start_emitter(Audio& audio, ecs::World& world, ecs::Entity entity, const Listener& listener, bool asked_first) {
  std::optional<AudioSource> source;
  // Copied, so no reference into the world is held while the calls below use it mutably.
  if (auto s = world.get<AudioSource>(entity)) source = *s;
  if (!source || trimmed_empty(source->clip)) return;
  auto files = world_resources(world);
  if (!files) return;
  // One wait per emitter: plays asked for while it waits start it once.
  for (const WaitingPlay& w : audio.waiting)
    if (const auto* e = std::get_if<ecs::Entity>(&w.play); e && *e == entity && w.path == source->clip) return;
  // The entity itself is parked, not its settings, so volume, pitch and position are read afresh
  // when the sound is ready.
  SharedSound sound = sound_or_wait(audio, world, *files, source->clip, entity, asked_first);
  if (!sound) return;
  GainPan gp = emitter_gain_and_pan(*source, position_of(world, entity), listener);
  std::uint64_t id;
  // A replay keeps the entity's id; under a new one, the earlier voice would have no entry left to
  // stop it by.
  if (auto it = audio.emitters.find(entity); it != audio.emitters.end()) id = it->second;
  else id = audio.next_voice_id();
  Voice voice = new_voice(std::move(sound), pan_law(gp.gain, gp.pan), source->pitch, source->looping);
  {
    std::lock_guard lock(audio.mixer->mutex);
    audio.mixer->mixer.insert_voice(id, std::move(voice));
  }
  audio.emitters[entity] = id;
}

// The plays whose sounds have been decoded since, in the order they were asked for.
void start_waiting_plays(Audio& audio, ecs::World& world, const Listener& listener) {
  auto still = std::stable_partition(audio.waiting.begin(), audio.waiting.end(),
                                     [&](const WaitingPlay& w) { return audio.decoding.contains(w.path); });
  // The ready plays are moved out before any starts, because starting one can push onto
  // audio.waiting and invalidate iterators into it.
  std::vector<WaitingPlay> ready(std::make_move_iterator(still), std::make_move_iterator(audio.waiting.end()));
  audio.waiting.erase(still, audio.waiting.end());
  for (WaitingPlay& w : ready) {
    if (const auto* e = std::get_if<ecs::Entity>(&w.play)) {
      // The entity may have been destroyed or silenced while it waited; its play is then dropped.
      if (world.is_alive(*e) && may_sound(world, *e)) start_emitter(audio, world, *e, listener, w.asked_first);
    } else {
      play_sound_file(audio, world, std::get<gamesys::PlaySoundFile>(w.play), listener, w.asked_first);
    }
  }
}

// Without this, a sound stopped during its decode would still start once the decode ended. Waiting
// file plays are kept, as they belong to no entity.
void forget_waiting_plays_of(Audio& audio, ecs::Entity entity) {
  std::erase_if(audio.waiting, [&](const WaitingPlay& w) {
    const auto* e = std::get_if<ecs::Entity>(&w.play);
    return e && *e == entity;
  });
}

}  // namespace

Listener find_listener(const ecs::World& world) {
  Listener l;
  std::optional<ecs::Entity> camera = gamesys::find_active_camera(world);
  if (!camera) return l;
  auto g = world.get<scene::GlobalTransform>(*camera);
  if (!g) return l;
  l.position = translation_of(g->matrix);
  // The first three elements are the camera's x axis, which carries its scale and so needs
  // normalising.
  l.right = normalised_or({g->matrix.m[0], g->matrix.m[1], g->matrix.m[2]}, {1, 0, 0});
  return l;
}

// Full gain up to the minimum distance, none from the maximum on, and the rolloff curve between.
// With volume 1, minimum 1, maximum 10 and a distance of 4, t is 1/3: Linear gives 0.67, Inverse
// 0.17 and Smooth 0.74.
GainPan emitter_gain_and_pan(const AudioSource& source, Vec3 emitter, const Listener& listener) {
  // NaN is tested apart because std::max would return it here. Volumes above 1 are kept.
  float gain = std::isnan(source.volume) ? 0.0f : std::max(source.volume, 0.0f);
  if (!source.spatial) return {gain, 0.0f};
  const Vec3 d = emitter - listener.position;
  const float dist = std::sqrt(dot(d, d));
  // The floor of 0.01, and a maximum at least 0.01 beyond it, keep the divisions below away from
  // zero even when the range is reversed or NaN.
  const float minimum = std::isnan(source.min_distance) ? 0.01f : std::max(source.min_distance, 0.01f);
  float a = 1.0f;
  if (!(dist <= minimum)) {
    const float maximum =
        std::isnan(source.max_distance) ? minimum + 0.01f : std::max(source.max_distance, minimum + 0.01f);
    if (dist >= maximum) {
      a = 0.0f;
    } else {
      const float t = (dist - minimum) / (maximum - minimum);
      switch (source.rolloff) {
        case Rolloff::Linear:
          a = 1.0f - t;
          break;
        case Rolloff::Inverse:
          // Subtracting minimum / maximum brings the curve to exactly 0 at the maximum, so the
          // sound doesn't cut off with a jump.
          a = (minimum / dist - minimum / maximum) / (1.0f - minimum / maximum);
          break;
        case Rolloff::Smooth: {
          const float s = 1.0f - t;
          a = (3.0f - 2.0f * s) * s * s;
          break;
        }
      }
      a = std::clamp(a, 0.0f, 1.0f);
    }
  }
  gain *= a;
  // A source on top of the listener has no direction, and dividing by its distance would be
  // meaningless.
  if (dist < 0.0001f) return {gain, 0.0f};
  const Vec3 r = normalised_or(listener.right, {0, 0, 0});
  // Only the sideways share of the direction counts, so ahead and behind both give 0. An offset of
  // (3, 0, 4) with right at (1, 0, 0) gives 3 / 5 * 0.85 = 0.51.
  const float pan = std::clamp(dot(d, r) / dist * kPanSpread, -1.0f, 1.0f);
  return {gain, pan};
}

// Both sides have full gain at the centre, and the cap at 1 means panning only lowers the far
// side. A pan of 0.85 leaves the first gain at about 0.17 and the second at 1.
Gains pan_law(float gain, float pan) {
  const float angle = (std::clamp(pan, -1.0f, 1.0f) + 1.0f) * kQuarterPi;
  return {std::min(std::cos(angle) * kSqrt2, 1.0f) * gain, std::min(std::sin(angle) * kSqrt2, 1.0f) * gain};
}

void start_audio_sources(Audio& audio, ecs::World& world, ecs::Entity entity, const Listener& listener) {
  start_emitter(audio, world, entity, listener, false);
}

// The caller must hold the mixer's mutex. Volume, pitch, looping and position are read anew on
// each call, but a changed clip isn't picked up until the next play.
void update_emitters(Audio& audio, Mixer& mixer, const ecs::World& world, const Listener& listener,
                     std::span<const std::uint64_t> finished) {
  for (auto it = audio.emitters.begin(); it != audio.emitters.end();) {
    const auto [entity, id] = *it;
    if (std::find(finished.begin(), finished.end(), id) != finished.end() || !mixer.has_voice(id)) {
      it = audio.emitters.erase(it);
      continue;
    }
    auto source = world.get<AudioSource>(entity);
    if (source && world.is_alive(entity) && may_sound(world, entity)) {
      GainPan gp = emitter_gain_and_pan(*source, position_of(world, entity), listener);
      mixer.update_voice(id, pan_law(gp.gain, gp.pan), source->pitch, source->looping);
      ++it;
      continue;
    }
    // The source is gone, dead or silenced, so its voice ends along with its entry.
    mixer.remove_voice(id);
    it = audio.emitters.erase(it);
  }
}

void update_audio(ecs::World& world) {
  auto audio_guard = world.get_resource_mut<Audio>();
  if (!audio_guard) return;
  Audio& audio = *audio_guard;
  if (audio.output) audio.output->check_stream();
  const Listener listener = find_listener(world);
  // Decodes are taken in before the waiting plays are looked at, so a sound that is ready can
  // start in this same call.
  take_decoded_sounds(audio);
  start_waiting_plays(audio, world, listener);

  if (!audio.sources_started) {
    // Set once per Audio resource: sources added later are not started by play_on_start here and
    // need a command.
    audio.sources_started = true;
    std::vector<std::string> clips;
    bool any_source = false;
    if (auto storage = world.storage_ref<AudioSource>()) {
      any_source = !storage->empty();
      for (const AudioSource& s : storage->values())
        if (!s.clip.empty()) clips.push_back(s.clip);
    }
    if (any_source) open_audio_output(audio);
    // Every clip is decoded aside, so no frame waits for one; a failure is logged once
    // per clip when it is taken (see take_decoded_sounds).
    if (auto files = world_resources(world))
      for (const std::string& clip : clips)
        if (request_sound(audio, *files, clip)) audio.preloading.insert(clip);
    for (ecs::Entity e : world.entities_with<AudioSource>()) {
      bool on_start = false;
      if (auto s = world.get<AudioSource>(e)) on_start = s->play_on_start;
      if (on_start && may_sound(world, e)) start_audio_sources(audio, world, e, listener);
    }
  }

  std::vector<gamesys::SoundCommand> commands;
  // Swapping empties the queue and lets go of it before the commands run.
  if (auto queue = world.get_resource_mut<gamesys::SoundCommands>()) std::swap(commands, queue->commands);
  for (const gamesys::SoundCommand& command : commands) {
    if (auto* play = std::get_if<gamesys::PlayEntitySound>(&command)) {
      if (!may_sound(world, play->entity)) continue;
      open_audio_output(audio);
      start_audio_sources(audio, world, play->entity, listener);
    } else if (auto* stop = std::get_if<gamesys::StopEntitySound>(&command)) {
      // A stop has to reach both a play still waiting for its decode and a voice already sounding.
      forget_waiting_plays_of(audio, stop->entity);
      auto it = audio.emitters.find(stop->entity);
      if (it == audio.emitters.end()) continue;
      const std::uint64_t id = it->second;
      audio.emitters.erase(it);
      std::lock_guard lock(audio.mixer->mutex);
      audio.mixer->mixer.remove_voice(id);
    } else if (auto* file = std::get_if<gamesys::PlaySoundFile>(&command)) {
      play_sound_file(audio, world, *file, listener);
    } else {
      // The remaining command silences everything, file plays and waiting plays included.
      audio.waiting.clear();
      audio.emitters.clear();
      std::lock_guard lock(audio.mixer->mutex);
      audio.mixer->mixer.clear_voices();
      audio.mixer->mixer.clear_stream_input();
    }
  }

  {
    // One lock covers both calls, so the finished ids match the voices update_emitters sees.
    std::lock_guard lock(audio.mixer->mutex);
    audio.mixer->mixer.take_finished_into(audio.finished_scratch);
    update_emitters(audio, audio.mixer->mixer, world, listener, audio.finished_scratch);
  }

  if (auto playing = world.get_resource_mut<gamesys::PlayingSounds>()) {
    // Rebuilt after the refresh, so ended voices are left out. Waiting plays and file plays aren't
    // listed.
    playing->entities.clear();
    for (const auto& [entity, id] : audio.emitters) playing->entities.insert(entity);
  }
}

}  // namespace zub::audio

namespace zub::audio {

// Blocks for the decodes, then starts the plays parked by an earlier update_audio; commands still
// in the queue are not run.
void wait_for_scene_sounds(ecs::World& world) {
  auto audio = world.get_resource_mut<Audio>();
  if (!audio) return;
  wait_for_sounds(*audio);
  start_waiting_plays(*audio, world, find_listener(world));
}

}  // namespace zub::audio
