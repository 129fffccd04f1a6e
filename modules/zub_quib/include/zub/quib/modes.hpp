#pragma once
// The six assistant modes offered before the service has answered, or without it.

#include <vector>

#include "zub/quib/records.hpp"

namespace zub::quib {

// "buddy", "fetch", "sniff", "dig", "zoomies", "sit", each with one example.
std::vector<ModeInfo> quib_builtin_modes();

}  // namespace zub::quib
