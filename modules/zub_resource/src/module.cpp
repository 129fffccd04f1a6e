/*
 * Defines the resource module, whose build step places a Resources value for the project folder in
 * the app's world.
 */
#include "zub/resource/module.hpp"

#include <utility>

namespace zub::resource {

void resource_module_build(core::App& app, const std::filesystem::path& project_folder) {
  app.world.insert_resource(Resources{project_folder, nullptr});
}

core::Module resource_module(std::filesystem::path project_folder) {
  return core::Module{
      .name = "resource",
      .requires_ = {},
      .build = [folder = std::move(project_folder)](core::App& app) { resource_module_build(app, folder); },
  };
}

void add_module_resource(core::App& app, const std::filesystem::path& project_folder) {
  core::add_module(app, resource_module(project_folder));
}

}  // namespace zub::resource
