// The "gamedata" module and the reload that hosts call when play starts.

#include "zub/core/log.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamedata/module.hpp"
#include "zub/resource/resources.hpp"

namespace zub::gamedata {

namespace {

void log_failure(const Error& error) { log::get("zub_gamedata")->error("{}", error.chain()); }

}  // namespace

void gamedata_module_build(core::App& app) {
  GameData data;
  data.version = 0;  // nothing loaded
  if (auto resources = app.world.get_resource<resource::Resources>()) {
    auto loaded = load_game_data(*resources);
    if (loaded) data = std::move(*loaded);
    else log_failure(loaded.error());
  }
  app.world.insert_resource(std::move(data));
}

core::Module gamedata_module() { return core::Module{"gamedata", {"resource"}, gamedata_module_build}; }

void reload_game_data(ecs::World& world) {
  std::optional<Result<GameData>> loaded;
  {
    auto resources = world.get_resource<resource::Resources>();
    if (!resources) return;
    loaded = load_game_data(*resources);
  }  // the borrow of Resources ends before GameData is replaced
  if (!*loaded) {
    log_failure(loaded->error());  // the previous data stays
    return;
  }
  world.insert_resource(std::move(**loaded));
}

}  // namespace zub::gamedata
