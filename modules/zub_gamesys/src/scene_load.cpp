// Loading scene files through the project's files, and saving them.

#include <fmt/format.h>

#include "zub/gamesys/scene_file.hpp"
#include "zub/resource/resources.hpp"
#include "zub/resource/text_read.hpp"

namespace zub::gamesys {

namespace {

// A scene's text through the world's `Resources`; `read` makes what the caller keeps
// of it, its errors set in the file. A large scene is read where the system keeps the
// file, and let go once read.
template <class F>
auto read_through_resources(ecs::World& world, std::string_view path, F&& read) -> decltype(read(std::string_view())) {
  resource::Resources resources;
  {
    auto guard = world.get_resource<resource::Resources>();
    if (!guard) return fail("no project resources");
    resources = *guard;  // a copy shares the game pack; nothing stays borrowed while reading
  }
  auto loading = [&] { return fmt::format("loading scene `{}`", path); };
  if (auto inside = check_scene_path(path); !inside) return std::unexpected(std::move(inside.error()).context(loading()));
  auto text = resource::read_resource_text_unchecked(resources, path);
  if (!text) return std::unexpected(std::move(text.error()).context(loading()));
  return resource::use_resource_text(
      path, *text,
      [&](std::string_view bytes) -> decltype(read(bytes)) {
        auto made = read(bytes);
        if (!made) return std::unexpected(std::move(made.error()).context(fmt::format("in {}", path)));
        return made;
      },
      [&](Error e) { return std::move(e).context(loading()); });
}

}  // namespace

Result<SceneFile> load_scene_file(ecs::World& world, std::string_view path) {
  return read_through_resources(world, path, [](std::string_view text) { return read_scene_file(text); });
}

Result<StagedScene> load_staged_scene(ecs::World& world, std::string_view path) {
  return read_through_resources(world, path, [](std::string_view text) { return stage_scene(text); });
}

Result<void> save_scene_file(const resource::Resources& resources, std::string_view path, const SceneFile& file) {
  // The text is made in full before anything touches the file.
  auto text = write_scene_file(file);
  if (!text) return std::unexpected(std::move(text.error()).context(fmt::format("saving scene `{}`", path)));
  return resource::write_resource(resources, path, std::string_view(*text));
}

}  // namespace zub::gamesys
