#pragma once
// The game world both runs start from, the game's own error report, and the
// screenshot and windowed runs.

#include <cstdint>
#include <optional>
#include <string>

#include "zub/core/app.hpp"
#include "zub/core/error.hpp"
#include "zub/resource/resources.hpp"
#include "zub/resource/text_read.hpp"
#include "zub/script/systems.hpp"

namespace zub::player {

// The main scene's text, read ahead of the world's build. A read that failed is
// reported by the build, where it would have read the scene itself. The runs read it
// before the graphics device's start begins: the read faults in the scene's pages on
// many threads while the device's start maps the driver's libraries, and the two at
// once queue on the process's memory map, which held both up for half a second at
// times. The read is short beside the build, so the device is still made long before
// the world is.
struct MainSceneText {
  Result<resource::UncheckedText> text;
};
MainSceneText read_main_scene(const resource::Project& project);

// A new app with the engine's modules, the project's Resources, its game data and
// the main scene spawned and recorded as the only loaded scene; the scene read now or
// handed over from read_main_scene.
Result<core::App> build_game_world(const resource::Project& project);
Result<core::App> build_game_world(const resource::Project& project, MainSceneText scene);

// A panic or a failed script in the frames run so far, as one error; nothing when
// the game ran cleanly.
std::optional<Error> game_failure(const core::App& app);

// Stops scripts (their Final), physics and path followers. `after` says whether the
// scripts' and the engine physics' memory is freed now or goes back with the process,
// which ends next.
void stop_game(core::App& app, script::AfterStop after = script::AfterStop::free);

// Ends a stopped game whose process ends next: its systems and resources (devices,
// threads, files) end now as ever; its entities and components, plain memory, go back
// with the process.
void end_game_with_process(core::App app);

struct WindowSettings {
  std::string title;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool vsync = true;
  bool fullscreen = false;
};

WindowSettings window_settings(const resource::ProjectConfig& config);

// The window loop over an app built by build_game_world, until the window closes.
Result<void> run_event_loop(core::App app, WindowSettings settings);

}  // namespace zub::player
