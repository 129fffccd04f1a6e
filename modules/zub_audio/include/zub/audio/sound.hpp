#pragma once
// A decoded sound: stereo f32 frames at full scale (±1.0) and their sample rate.
// Never empty; shared read-only between the sound cache and the voices that play it.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace zub::audio {

using StereoFrame = std::array<float, 2>;  // left, right

struct Sound {
  std::vector<StereoFrame> frames;
  std::uint32_t sample_rate = 0;
};

using SharedSound = std::shared_ptr<const Sound>;

}  // namespace zub::audio
