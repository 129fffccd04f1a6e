/*
 * Builds the engine's module list on an App, in one fixed sequence. Both overloads end in the same
 * list: the shorter one makes a Resources rooted at the project folder and hands over to the
 * longer one. That one first asks the lock file about the sky, then adds the modules one after
 * another. The caller's Resources serves only that question; the resource module is built from the
 * folder path.
 */
#include "zub/engine/modules.hpp"

#include <utility>

#include "zub/audio/module.hpp"
#include "zub/cinematics/module.hpp"
#include "zub/collider/module.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/engine/grass.hpp"
#include "zub/engine/torvel_lock.hpp"
#include "zub/engine/water.hpp"
#include "zub/fog/module.hpp"
#include "zub/gamedata/module.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/input/module.hpp"
#include "zub/localization/module.hpp"
#include "zub/multiplayer/multiplayer.hpp"
#include "zub/particles/module.hpp"
#include "zub/path/module.hpp"
#include "zub/resource/module.hpp"
#include "zub/rigg/module.hpp"
#include "zub/scene/module.hpp"
#include "zub/script/module.hpp"
#include "zub/sky/module.hpp"
#include "zub/voxel/module.hpp"
#include "zub/xui/module.hpp"

namespace zub::engine {

void add_engine_modules(core::App& app, std::filesystem::path project_folder, const resource::ProjectConfig& config) {
  resource::Resources files;
  files.root = project_folder;
  // The root above took a copy of the path, so it must be set before this move empties
  // project_folder.
  add_engine_modules(app, std::move(project_folder), config, files);
}

void add_engine_modules(core::App& app, std::filesystem::path project_folder, const resource::ProjectConfig& config,
                        const resource::Resources& files) {
  // Decided before any module is added; the lock file is only read.
  const bool sky = sky_torvel_enabled(files);

  // Each module comes after every module it requires.
  core::add_module(app, resource::resource_module(std::move(project_folder)));
  core::add_module(app, localization::localization_module("en-US"));
  core::add_module(app, scene::scene_module());
  core::add_module(app, input::input_module());
  core::add_module(app, gamesys::gamesys_module());
  core::add_module(app, shader_grass_module());
  core::add_module(app, shader_water_module());
  core::add_module(app, script::script_module());
  core::add_module(app, xui::xui_module());
  core::add_module(app, path::path_module());
  core::add_module(app, gamedata::gamedata_module());
  core::add_module(app, diagram::diagram_module());
  core::add_module(app, rigg::rigg_module());
  core::add_module(app, collider::collider_module());
  // Physics settings are the only part of the project config read here; the other modules are
  // built without it.
  core::add_module(app, collider::physics_module(config.physics));
  core::add_module(app, audio::audio_module(true));
  core::add_module(app, particles::particles_module());
  core::add_module(app, fog::fog_module());
  core::add_module(app, voxel::voxel_module());
  core::add_module(app, multiplayer::multiplayer_module());
  core::add_module(app, cinematics::cinematics_module());
  // Added last, so the modules before it keep the same order whether or not the sky is enabled.
  if (sky) core::add_module(app, sky::sky_module());
}

}  // namespace zub::engine
