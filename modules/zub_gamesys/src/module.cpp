/*
 * Puts the module's resources into the world in their default state, then registers its systems
 * with the First, Update and Last stages.
 */
#include "zub/gamesys/module.hpp"

#include "zub/gamesys/resources.hpp"
#include "zub/gamesys/scenes.hpp"

namespace zub::gamesys {

void gamesys_module_build(core::App& app) {
  ecs::World& w = app.world;
  w.insert_resource(SoundCommands{});
  w.insert_resource(PlayingSounds{});
  w.insert_resource(DiagramEvents{});
  w.insert_resource(ScriptCalls{});
  // Has to be present before a script asks for a scene, because queue_scene_request drops requests
  // without it. LoadedScenes is not inserted here; register_loaded_scene creates it when absent.
  w.insert_resource(SceneRequests{});
  w.insert_resource(SceneEvents{});
  w.insert_resource(DebugLines{});
  w.insert_resource(InterfaceOverrides{});
  w.insert_resource(CinematicControl{});
  w.insert_resource(CinematicOverlay{});

  core::add_system(app, core::Stage::First, "clear_scene_events", clear_scene_events, true);
  core::add_system(app, core::Stage::First, "debug_draw_expire", debug_draw_expire, true);
  core::add_system(app, core::Stage::Update, "animation_clocks", animation_clocks, true);
  core::add_system(app, core::Stage::Last, "scene_requests", run_scene_loading, true);
}

core::Module gamesys_module() { return core::Module{"gamesys", {"scene"}, gamesys_module_build}; }

}  // namespace zub::gamesys
