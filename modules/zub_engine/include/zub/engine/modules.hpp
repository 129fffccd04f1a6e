#pragma once
// The engine's fixed module list, the same in the editor and the player.

#include <filesystem>

#include "zub/core/app.hpp"
#include "zub/resource/project_config.hpp"
#include "zub/resource/resources.hpp"

namespace zub::engine {

// Adds the engine's modules in their fixed order: resource, localization ("en-US"),
// scene, input, gamesys, shader_grass, shader_water, script, xui, path, gamedata,
// diagram, rigg, collider, physics, audio, particles, fog, voxel, multiplayer,
// cinematics, and last sky when torvels.lock enables the zub_sky Torvel. The lock
// file is read from the project folder.
void add_engine_modules(core::App& app, std::filesystem::path project_folder, const resource::ProjectConfig& config);

// As above, with the lock file looked up through `files`: a game running from a
// game pack passes its pack so that the pack's copy of torvels.lock decides.
void add_engine_modules(core::App& app, std::filesystem::path project_folder, const resource::ProjectConfig& config,
                        const resource::Resources& files);

}  // namespace zub::engine
