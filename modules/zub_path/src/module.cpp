#include "zub/path/module.hpp"

#include "zub/path/path.hpp"

namespace zub::path {

void path_module_build(core::App& app) {
  // Pausable: nothing moves while the app is paused.
  core::add_system(app, core::Stage::Update, "follow_paths", follow_paths, true);
}

core::Module path_module() {
  return core::Module{.name = "path", .requires_ = {"scene", "gamesys"}, .build = path_module_build};
}

}  // namespace zub::path
