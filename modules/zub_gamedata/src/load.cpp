// Reading `game.zdata` through the project's files.

#include "zub/gamedata/gamedata.hpp"
#include "zub/resource/resources.hpp"

namespace zub::gamedata {

namespace {
constexpr std::string_view file_name = "game.zdata";
}

Result<GameData> load_game_data(const resource::Resources& resources) {
  if (!resource::resource_exists(resources, file_name)) return GameData{};
  auto text = resource::read_resource_text(resources, file_name);
  if (!text) return std::unexpected(std::move(text.error()));
  auto data = read_game_data(*text);
  // A parse failure becomes the cause beneath "reading game.zdata"; a failure to get the text is
  // passed on as it came.
  if (!data) return std::unexpected(std::move(data.error()).context(fmt::format("reading {}", file_name)));
  // Keeps 0 free to mean "nothing loaded", as gamedata_module_build uses it.
  if (data->version == 0) data->version = 1;
  return data;
}

}  // namespace zub::gamedata
