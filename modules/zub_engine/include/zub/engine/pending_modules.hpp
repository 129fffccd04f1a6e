#pragma once
// Modules of the engine's list whose subsystems live in folders of their own that
// are still to come. Each has its final name, requirements and named systems, with
// bodies that do nothing; the module's own folder takes its build step over.

#include <string_view>

#include "zub/core/app.hpp"

namespace zub::engine {

// The module value of a pending module by name ("diagram", "voxel", ...).
core::Module pending_module(std::string_view name);

}  // namespace zub::engine
