// Sound files: decode under a small size limit. A decoded sound is never empty and
// never larger than the limit; everything else must fail cleanly.

#include "fuzz_check.hpp"
#include "structured_mutator.hpp"
#include "zub/audio/decode.hpp"

using namespace zub;

namespace {
constexpr std::uint64_t kLimit = std::uint64_t{16} << 20;
// The extension only steers the recognition of MP4 and ADTS; the first byte picks one.
constexpr std::string_view kHints[] = {"", "wav", "m4a", "aac", "mp3", "ogg", "flac", "mp4"};
}  // namespace

// libsndfile 1.2.0 leaves the vorbis_info of an Ogg stream whose Vorbis headers it
// refuses; the handle is never given to us, so nothing here can free it.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view hint = size ? kHints[data[0] % std::size(kHints)] : "";
  Result<audio::Sound> sound = audio::decode_sound_file({data, size}, hint, kLimit);
  if (!sound) {
    fuzz::check(!sound.error().message().empty(), "a failure without a message");
    return 0;
  }
  fuzz::check(!sound->frames.empty(), "a decoded sound without frames");
  fuzz::check(sound->frames.size() * sizeof(audio::StereoFrame) <= kLimit, "a decoded sound beyond the limit");
  return 0;
}

// The decoders live in system libraries the engine sees nothing of: mutations keep the
// file's structure (and the dictionary its words) so that its inputs go deep.
extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t max_size,
                                              unsigned int seed) {
  return zub::fuzz::structured_mutate(data, size, max_size, seed);
}
