#pragma once
// Programming errors in the use of the store and the framework ("insert ... on dead
// entity ...", "missing resource ...", borrow conflicts) are thrown as FatalError.
// Inside a system the frame update catches them and reports the system; anywhere
// else nothing catches them and the program ends.

#include <stdexcept>
#include <string>

namespace zub::ecs {

class FatalError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

[[noreturn]] void fatal(std::string message);

}  // namespace zub::ecs
