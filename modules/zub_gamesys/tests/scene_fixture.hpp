#pragma once
// The text of a scene fixture under tests/data/scenes.

#include <fstream>
#include <sstream>
#include <string>

namespace zub::gamesys {

inline std::string fixture(const std::string& name) {
  std::ifstream in(std::string(ZUB_TEST_DATA) + "/scenes/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zub::gamesys
