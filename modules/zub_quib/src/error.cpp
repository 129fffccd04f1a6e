#include "zub/quib/error.hpp"

namespace zub::quib {

QuibError quib_network_error(std::string_view description) {
  QuibError e;
  e.code = "network";
  e.message = "Quib can't reach the Zub AI service (" + std::string(description) + "). Check your connection.";
  return e;
}

}  // namespace zub::quib
