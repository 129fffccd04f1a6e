// Audio: starting and stopping sound is queued in SoundCommands for the audio
// system; the source's clip, volume, pitch and looping are plain fields.

#include <algorithm>
#include <array>
#include <cmath>

#include "members/common.hpp"
#include "zub/gamesys/components/audio.hpp"
#include "zub/gamesys/resources.hpp"
#include "zub/scene/components.hpp"

namespace zub::script::members {
namespace {

using gamesys::SoundCommand;
using gamesys::SoundCommands;
using gamesys::audio::AudioSource;

// Shared by needs_source and with_source, so a missing component reads the same from either.
constexpr std::string_view kNoSource = "this object has no Audio Source";

// Success means that the command was queued, not that anything sounds yet. The one refusal is a
// missing SoundCommands resource.
HostResult queue(const MemberCall& c, SoundCommand command) {
  auto commands = c.host.world.get_resource_mut<SoundCommands>();
  if (!commands) return refuse("audio is not available");
  commands->commands.push_back(std::move(command));
  return null_value();
}

// Nullopt means go on, a text is the reason to refuse. Used directly by a_play and as the module's
// rule in kRules.
std::optional<std::string> needs_source(const MemberCall& c) {
  if (c.host.world.has<AudioSource>(c.entity)) return std::nullopt;
  return std::string(kNoSource);
}

HostResult a_play(const MemberCall& c) {
  if (auto refused = needs_source(c)) return refuse(*refused);
  return queue(c, gamesys::PlayEntitySound{c.entity});
}
HostResult a_stop(const MemberCall& c) { return queue(c, gamesys::StopEntitySound{c.entity}); }
HostResult a_stop_all(const MemberCall& c) { return queue(c, gamesys::StopAllSounds{}); }
// Without the PlayingSounds resource the answer is false, not an error. a_play only queues and
// does not touch that set, so a Play alone does not change the answer.
HostResult a_playing(const MemberCall& c) {
  auto playing = c.host.world.get_resource<gamesys::PlayingSounds>();
  return XValue::boolean(playing && playing->entities.contains(c.entity));
}

// Volume and pitch keep the defaults of PlaySoundFile when left out. Each refusal returns before
// the command is queued, so a bad argument plays nothing.
HostResult a_play_sound(const MemberCall& c) {
  if (!is_text(c.args, 0)) return refuse("PlaySound(\"sounds/file.wav\", volume, pitch)");
  gamesys::PlaySoundFile sound;
  sound.path = c.args[0].as_text();
  if (c.args.size() >= 2) {
    auto v = number_argument(c.args[1], "volume");
    if (!v) return refuse(v.error());
    sound.volume = *v;
  }
  if (c.args.size() >= 3) {
    auto p = number_argument(c.args[2], "pitch");
    if (!p) return refuse(p.error());
    sound.pitch = *p;
  }
  // A sound file outside the project is never handed to the audio system.
  if (c.host.resources)
    if (auto inside = project_path_argument(c.host.resources, sound.path); !inside) return refuse(inside.error());
  // An Audio Source is optional here: a spatial one lends its distances and places the sound at
  // the object. The position is read once, at the time of the call, so later movement does not
  // alter the queued command.
  if (auto source = c.host.world.get<AudioSource>(c.entity); source && source->spatial) {
    sound.spatial = true;
    if (auto g = c.host.world.get<scene::GlobalTransform>(c.entity)) sound.position = translation_of(g->matrix);
    sound.range = {source->min_distance, source->max_distance};
  }
  return queue(c, std::move(sound));
}

using SourceFn = HostResult (*)(const MemberCall&, AudioSource&);
// Adapts a function that needs the component to the plain signature of the table. Run is a
// template argument, so every use is an ordinary function with nothing captured. The reference is
// good only for the length of the call.
template <SourceFn Run>
HostResult with_source(const MemberCall& c) {
  auto source = c.host.world.get_mut<AudioSource>(c.entity);
  if (!source) return refuse(std::string(kNoSource));
  return Run(c, *source);
}
HostResult a_clip(const MemberCall&, AudioSource& s) { return XValue::string(s.clip); }
HostResult a_volume(const MemberCall&, AudioSource& s) { return XValue::number(s.volume); }
HostResult a_pitch(const MemberCall&, AudioSource& s) { return XValue::number(s.pitch); }
// The path is tested before it is stored, so a refusal leaves the old clip in place.
HostResult a_set_clip(const MemberCall& c, AudioSource& s) {
  if (!is_text(c.args, 0)) return refuse("SetClip(\"sounds/file.wav\")");
  if (c.host.resources)
    if (auto inside = project_path_argument(c.host.resources, c.args[0].as_text()); !inside)
      return refuse(inside.error());
  s.clip = c.args[0].as_text();
  return null_value();
}
HostResult a_set_volume(const MemberCall& c, AudioSource& s) {
  if (c.args.empty()) return refuse("SetVolume(volume)");
  auto v = number_argument(c.args[0], "volume");
  if (!v) return refuse(v.error());
  // Negative volumes become 0, and there is no upper limit: 2.5 stays 2.5. NaN needs its own test
  // because std::max would hand it back as its first argument.
  s.volume = std::isnan(*v) ? 0.0f : std::max(*v, 0.0f);
  return null_value();
}
HostResult a_set_pitch(const MemberCall& c, AudioSource& s) {
  if (c.args.empty()) return refuse("SetPitch(pitch)");
  auto p = number_argument(c.args[0], "pitch");
  if (!p) return refuse(p.error());
  // Pitch is kept above zero: SetPitch(0) and SetPitch(-1) both store 0.01, and so does NaN.
  s.pitch = std::isnan(*p) ? 0.01f : std::max(*p, 0.01f);
  return null_value();
}
// Only a BOOL true turns looping on. No argument, or a number such as 1, turns it off without a
// refusal.
HostResult a_set_loop(const MemberCall& c, AudioSource& s) {
  s.looping = !c.args.empty() && c.args[0].is(XKind::Bool) && c.args[0].as_bool();
  return null_value();
}

// Members that read or write the component go through with_source; the others receive the bare
// call and find what they need themselves.
constexpr auto kRows = std::to_array<MemberRow>({
    {Stage::Second, "Audio", "Play", a_play},
    {Stage::Second, "Audio", "Stop", a_stop},
    {Stage::Second, "Audio", "StopAll", a_stop_all},
    {Stage::Second, "Audio", "Playing", a_playing},
    {Stage::Second, "Audio", "PlaySound", a_play_sound},
    {Stage::Second, "Audio", "Clip", with_source<a_clip>},
    {Stage::Second, "Audio", "Volume", with_source<a_volume>},
    {Stage::Second, "Audio", "Pitch", with_source<a_pitch>},
    {Stage::Second, "Audio", "SetClip", with_source<a_set_clip>},
    {Stage::Second, "Audio", "SetVolume", with_source<a_set_volume>},
    {Stage::Second, "Audio", "SetPitch", with_source<a_set_pitch>},
    {Stage::Second, "Audio", "SetLoop", with_source<a_set_loop>},
});

constexpr auto kRules = std::to_array<ModuleRule>({
    {Stage::Second, "Audio", nullptr, needs_source},
});

}  // namespace

// The arrays have static storage, so the returned spans stay valid for the whole run.
std::span<const MemberRow> audio_rows() { return kRows; }
std::span<const ModuleRule> audio_rules() { return kRules; }

}  // namespace zub::script::members
