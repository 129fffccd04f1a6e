#pragma once
// The Audio Source section body: sound picker with preview, volume and pitch, the 3D
// distances with their falloff graph, and the play/stop row while the game runs.
//
//   audio_source_section(copy, extras, requests);  // the panel stores the copy and acts on requests

#include "zub/editor/inspector/inspector.hpp"
#include "zub/gamesys/components/audio.hpp"

namespace zub::editor::inspector {

// The falloff graph's gain at distance d: 1 within the near distance (at least 0.01),
// 0 beyond the far one, the rolloff's curve between, limited to 0 .. 1.
float falloff_gain(const gamesys::audio::AudioSource& source, float d);

void audio_source_section(gamesys::audio::AudioSource& copy, const AudioExtras& extras, AudioRequests& requests);

}  // namespace zub::editor::inspector
