// zub-player: runs a finished Zub project. Everything but the entry lives in src/.

#include <cstddef>
#include <string>
#include <vector>

#include "player.hpp"
#include "zub/platform/platform.hpp"

int main(int argc, char** argv) {
  // A game's world is made in one go at its start: the heaps keep room for it, set
  // before any thread starts.
  zub::platform::keep_heap_room(std::size_t(1) << 30);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zub::player::run_player(args);
}
