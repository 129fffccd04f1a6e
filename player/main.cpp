// zub-player: runs a finished Zub project. Everything but the entry lives in src/.

#include <string>
#include <vector>

#include "player.hpp"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zub::player::run_player(args);
}
