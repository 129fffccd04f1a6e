#pragma once
// Decodes the game's sounds on a thread of its own, one after another in the order they
// were asked for, so that a long or hostile sound never holds a frame. Each decode may
// take what the sound memory budget has left when it begins, and stops as soon as it
// passes that; the budget counts the frames of every sound decoded so far.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zub/audio/sound.hpp"
#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"

namespace zub::audio {

struct SoundRequest {
  std::string path;
  std::string file;  // resource_identity of the path: the decode is the file's, for all its names
  resource::Resources files;
  std::uint64_t max_decoded_bytes = 0;  // for this sound alone
  std::uint64_t budget = 0;             // for all the sounds together
};

struct DecodedSound {
  std::string path;
  std::string file;
  Result<SharedSound> sound;  // failures carry their reason, without the path
  std::uint64_t bytes = 0;    // of the frames held
};

class SoundDecoder {
 public:
  SoundDecoder() = default;
  SoundDecoder(const SoundDecoder&) = delete;
  SoundDecoder& operator=(const SoundDecoder&) = delete;
  // A decode under way stops at its next block of frames.
  ~SoundDecoder() = default;

  void request(SoundRequest request);
  // What has finished since the last call, in the order asked for.
  std::vector<DecodedSound> take();
  // Until every request made so far has finished.
  void wait();

 private:
  void work(std::stop_token stop);

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<SoundRequest> queue_;
  std::vector<DecodedSound> done_;
  bool decoding_ = false;
  std::uint64_t held_bytes_ = 0;  // frames of every sound decoded so far
  std::jthread thread_;            // last: stopped and joined before the rest goes
};

// One sound read and decoded with what is left of the budget after `held_bytes`.
DecodedSound decode_requested_sound(const SoundRequest& request, std::uint64_t held_bytes,
                                    std::stop_token stop = {});

}  // namespace zub::audio
