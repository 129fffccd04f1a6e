#pragma once
// The "audio" module: the Audio resource and the update_audio system (Last, pausable).

#include "zub/core/app.hpp"

namespace zub::audio {

// `output_enabled` false keeps the output device closed for good.
void audio_module_build(core::App& app, bool output_enabled);
// "audio", requiring "gamesys".
core::Module audio_module(bool output_enabled);

}  // namespace zub::audio
