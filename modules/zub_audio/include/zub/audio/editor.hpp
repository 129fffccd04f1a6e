#pragma once
// What the editor plays outside the game's logic: the preview voice (id 0), the
// sound of a video preview as the mixer's stream input, the output's rate, and
// silencing the scene's emitters when play mode ends.

#include <cstdint>
#include <optional>
#include <string_view>

#include "zub/audio/audio.hpp"
#include "zub/audio/sample_channel.hpp"

namespace zub::audio {

// Replaces the preview voice and ends the stream input; the playing time in seconds.
Result<float> play_preview(Audio& audio, const resource::Resources& resources, std::string_view path, float volume,
                           float pitch);
bool is_preview_playing(const Audio& audio);
void stop_preview(Audio& audio);
// Ends the preview voice and makes the channel the stream input.
void play_stream(Audio& audio, SampleReceiver receiver);
// Opens the output if not yet tried; its rate, or none without an output.
std::optional<std::uint32_t> output_sample_rate(Audio& audio);
// Stops every emitter voice, empties PlayingSounds and SoundCommands, and re-arms the
// play-on-start pass. Previews and one-shot sounds go on.
void stop_scene_audio(ecs::World& world);

}  // namespace zub::audio
