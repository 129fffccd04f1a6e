// zub-player: runs a finished Zub project. Everything but the entry lives in src/.

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "player.hpp"
#include "zub/core/log.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/process_end.hpp"

int main(int argc, char** argv) {
  // A game's world is made in one go at its start: the heaps keep room for it, set
  // before any thread starts.
  zub::platform::keep_heap_room(std::size_t(1) << 30);
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const int status = zub::player::run_player(args);
  // All the run had to say is written; the game's memory goes back with the process,
  // not through each destructor.
  std::fflush(nullptr);
  zub::log::flush();
  zub::platform::end_process_now(status);
}
