#pragma once
// The engine module "resource": puts the project's file look-up into the World.
// It comes first in the engine's module list; later modules read files through it.

#include <filesystem>

#include "zub/core/app.hpp"
#include "zub/resource/resources.hpp"

namespace zub::resource {

// Inserts a Resources for the project folder, holding no pack.
void resource_module_build(core::App& app, const std::filesystem::path& project_folder);

// The module value: named "resource", requiring nothing, carrying the folder for its build.
core::Module resource_module(std::filesystem::path project_folder);

// Adds the module once; when it was added before, nothing changes.
void add_module_resource(core::App& app, const std::filesystem::path& project_folder);

}  // namespace zub::resource
