// Game pack bytes: read; every name the reader keeps must be one that is safe to use
// as a path below the game's folder.

#include "fuzz_check.hpp"
#include "zub/resource/game_pack.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto pack = resource::read_game_pack({data, size});
  if (!pack) return 0;
  std::size_t bytes = 0;
  for (const auto& [name, file] : pack->files) {
    fuzz::check(resource::pack_name_is_safe(name), "the pack reader kept an unsafe name", name);
    bytes += name.size() + file.size();
  }
  fuzz::check(bytes <= size, "the pack holds more bytes than it was read from");
  return 0;
}
