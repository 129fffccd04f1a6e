/*
 * Builds a game's world from an opened project, reports what went wrong in it, and takes it down
 * again. The build runs in a fixed order: engine modules, the project's resources and game data,
 * then the main scene, staged from its text and placed into the world. At the end, stop_game comes
 * before end_game_with_process, which takes the app over for good.
 */
#include "game_world.hpp"

#include "zub/audio/editor.hpp"
#include "zub/collider/state.hpp"
#include "zub/core/process_end.hpp"
#include "zub/engine/modules.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scenes.hpp"
#include "zub/path/path.hpp"
#include "zub/script/systems.hpp"

namespace zub::player {

MainSceneText read_main_scene(const resource::Project& project) {
  return {resource::read_resource_text_unchecked(project.resources, project.config.project.main_scene)};
}

Result<core::App> build_game_world(const resource::Project& project) {
  return build_game_world(project, read_main_scene(project));
}

Result<core::App> build_game_world(const resource::Project& project, MainSceneText scene) {
  core::App app = core::new_app();
  engine::add_engine_modules(app, project.resources.root, project.config, project.resources);
  app.world.insert_resource(project.resources);
  gamedata::reload_game_data(app.world);

  const std::string& main_scene = project.config.project.main_scene;
  // Each failure to read or parse the scene gets the scene's path as context, so the final message
  // names the file that stopped the start.
  auto loading = [&](Error e) { return std::move(e).context(fmt::format("loading main scene `{}`", main_scene)); };
  auto& text = scene.text;
  if (!text) return std::unexpected(loading(std::move(text.error())));
  auto staged = resource::use_resource_text(
      main_scene, *text,
      [&](std::string_view bytes) -> Result<gamesys::StagedScene> {
        // Staging is given only the bytes and not the world, so a scene that can't be read returns
        // an error before any entity is placed.
        auto read = gamesys::stage_scene(bytes);
        if (!read) return std::unexpected(std::move(read.error()).context(fmt::format("in {}", main_scene)));
        return read;
      },
      loading);
  if (!staged) return std::unexpected(std::move(staged.error()));
  // The records are the world's own now.
  const std::jthread letting_go = platform::let_go_aside(std::move(text->text));
  // The thread above is a jthread, joined when this function returns, whether placing succeeds or
  // fails.
  auto entities = gamesys::place_scene(app.world, std::move(*staged));
  if (!entities) return std::unexpected(std::move(entities.error()));

  if (!app.world.has_resource<gamesys::LoadedScenes>()) app.world.insert_resource(gamesys::LoadedScenes{});
  auto loaded = app.world.get_resource_mut<gamesys::LoadedScenes>();
  loaded->scenes.clear();
  loaded->scenes.push_back({gamesys::normalize_scene_path(main_scene), std::move(*entities)});
  return app;
}

// Script errors are looked for first, so they win over a panic when both happened.
std::optional<Error> game_failure(const core::App& app) {
  auto console = app.world.get_resource<core::Console>();
  if (!console) return std::nullopt;
  // Scripts report through the source "x". Their first error is kept apart from the
  // lines, which hold only the newest 1000.
  for (const auto& line : console->first_errors)
    if (line.source == "x") return Error("a script failed: " + line.text);
  // A panicking system pauses the app.
  for (const auto& line : console->lines) {
    if (line.level < core::console_level::error) continue;
    if (app.paused && line.text.starts_with("system `")) {
      // Only the first line of a longer report is kept. Without a line break, find gives npos and
      // substr takes the whole text.
      std::string first = line.text.substr(0, line.text.find('\n'));
      return Error(first);
    }
  }
  // The lines are limited in number, so the panic's own line may have been pushed out; the pause
  // alone still makes the run a failure.
  if (app.paused) return Error("a system panicked and paused the game");
  return std::nullopt;
}

void stop_game(core::App& app, script::AfterStop after) {
  script::stop_scripts(app.world, after);
  // The engine's own physics is plain memory: at the process's end it goes back whole,
  // not body by body. Another service may hold more than memory and is stopped as ever.
  if (after == script::AfterStop::process_ends) {
    // Taken out before reset_physics below, so that the reset finds none of the engine's bodies to
    // free one by one.
    if (auto physics = app.world.get_resource_mut<collider::Physics>();
        physics && physics->service && physics->service->as_physics_state())
      core::leave_to_process_end(std::move(physics->service));
  }
  collider::reset_physics(app.world);
  path::reset_path_progress(app.world);
  audio::stop_scene_audio(app.world);
}

void end_game_with_process(core::App app) {
  // The world is moved out first. What is left of the app, its systems included, then dies with
  // the inner block, before the resources are dropped.
  ecs::World world = std::move(app.world);
  { core::App systems_first = std::move(app); }
  world.drop_resources();
  core::leave_to_process_end(std::move(world));
}

WindowSettings window_settings(const resource::ProjectConfig& config) {
  return {config.project.title, config.display.width, config.display.height, config.display.vsync,
          config.display.fullscreen};
}

}  // namespace zub::player
