#pragma once
// The Post-Processing Volume section body: shape, affect, priority with blend, weight,
// and the seven effect groups, each with its Inherit / On / Off header and, while On,
// its rows. Every visibility test reads the value the rows above left this frame.
//
//   post_volume_section(copy);  // the panel stores the copy when it differs

#include <cstdint>

#include "zub/gamesys/components/post.hpp"

namespace zub::editor::inspector {

// The fog group's sample count from its slider's float: rounded, then kept to 1 .. 32.
std::uint32_t fog_shadow_samples(float slider);

void post_volume_section(gamesys::post::PostVolume& copy);

}  // namespace zub::editor::inspector
