// Loading scene files through the project's files, and saving them.

#include <fmt/format.h>

#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"

namespace zub::gamesys {

Result<SceneFile> load_scene_file(ecs::World& world, std::string_view path) {
  resource::Resources resources;
  {
    auto guard = world.get_resource<resource::Resources>();
    if (!guard) return fail("no project resources");
    resources = *guard;  // a copy shares the game pack; nothing stays borrowed while reading
  }
  auto loading = [&] { return fmt::format("loading scene `{}`", path); };
  if (auto inside = check_scene_path(path); !inside) return std::unexpected(std::move(inside.error()).context(loading()));
  auto text = resource::read_resource_text(resources, path);
  if (!text) return std::unexpected(std::move(text.error()).context(loading()));
  auto file = read_scene_file(*text);
  if (!file) return std::unexpected(std::move(file.error()).context(fmt::format("in {}", path)));
  return file;
}

Result<void> save_scene_file(const resource::Resources& resources, std::string_view path, const SceneFile& file) {
  // The text is made in full before anything touches the file.
  auto text = write_scene_file(file);
  if (!text) return std::unexpected(std::move(text.error()).context(fmt::format("saving scene `{}`", path)));
  return resource::write_resource(resources, path, std::string_view(*text));
}

}  // namespace zub::gamesys
