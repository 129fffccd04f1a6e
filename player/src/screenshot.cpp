#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <thread>

#include "game_world.hpp"
#include "graphics_start.hpp"
#include "player.hpp"
#include "png_write.hpp"
#include "zub/audio/scene_audio.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/platform/process_end.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/scene_view.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::player {

namespace {

std::string lower_extension(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

// stb's writers report a file that opened as written, whatever its writes gave: each
// format is made in memory and the file replaced whole, so a full disk is an error and
// leaves an earlier picture there as it was.
void append_bytes(void* out, void* data, int size) {
  auto* bytes = static_cast<std::vector<std::uint8_t>*>(out);
  const auto* from = static_cast<const std::uint8_t*>(data);
  bytes->insert(bytes->end(), from, from + size);
}

Result<void> save_image(const std::string& path, std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba) {
  std::string ext = lower_extension(path);
  int width = static_cast<int>(w), height = static_cast<int>(h);
  std::vector<std::uint8_t> bytes;
  try {
    if (ext == ".png") bytes = encode_png(rgba.data(), w, h);
    else if (ext == ".bmp") stbi_write_bmp_to_func(append_bytes, &bytes, width, height, 4, rgba.data());
    else if (ext == ".tga") stbi_write_tga_to_func(append_bytes, &bytes, width, height, 4, rgba.data());
    else if (ext == ".jpg" || ext == ".jpeg") stbi_write_jpg_to_func(append_bytes, &bytes, width, height, 4, rgba.data(), 95);
    else
      return std::unexpected(Error(ext.empty() ? std::string("the file name has no image extension")
                                               : fmt::format("the image format of `{}` is not known", ext))
                                 .context("saving the screenshot"));
  } catch (const std::bad_alloc&) {
    bytes.clear();
  }
  if (bytes.empty())
    return std::unexpected(Error(fmt::format("could not write {}: out of memory", path)).context("saving the screenshot"));
  if (auto written = platform::replace_file(path, std::as_bytes(std::span(bytes))); !written)
    return std::unexpected(
        Error(fmt::format("could not write {}: {}", path, written.error().message())).context("saving the screenshot"));
  return {};
}

}  // namespace

Result<void> run_screenshot(GameToRun game, const ScreenshotSettings& settings) {
  const std::uint32_t width = settings.width, height = settings.height;
  // Refused before the world is built: an empty picture.
  if (width == 0 || height == 0)
    return fail("--size {}x{}: a screenshot needs at least one pixel in each direction", width, height);

  // The engine's start-up needs nothing of the game: it runs beside the game's build
  // (or a sealed game's check). A game at hand that does not build reports that, and
  // the device made meanwhile is let go unused.
  std::optional<resource::Project> project;
  if (game.at_hand()) {
    auto taken = game.take();
    if (!taken) return std::unexpected(taken.error());
    project.emplace(std::move(*taken));
  }
  // A game at hand has its main scene read before the device's start begins (see
  // read_main_scene).
  std::optional<MainSceneText> main_scene;
  if (project) main_scene = read_main_scene(*project);
  GraphicsStart start(std::nullopt, project ? project->config.project.title : std::string("Zub game"),
                      [width, height](render::VulkanRenderer& r, graphics::Gfx& gfx) {
                        render::prepare_offscreen(r, gfx);
                        render::warm_offscreen(r, gfx, width, height);
                      });
  std::optional<core::App> app;
  auto build = [&]() -> Result<void> {
    auto built = main_scene ? build_game_world(*project, *std::exchange(main_scene, std::nullopt))
                            : build_game_world(*project);
    if (!built) return std::unexpected(built.error());
    app.emplace(std::move(*built));
    scene::propagate_transforms(app->world);
    xui::UiViewport screen;
    screen.size = {static_cast<float>(width), static_cast<float>(height)};
    app->world.insert_resource(screen);
    for (std::uint32_t i = 0; i < settings.frames; ++i) core::run_frame(*app, 1.0f / 60.0f);
    return {};
  };
  if (project)
    if (auto built = build(); !built) return built;

  MadeGraphics made = start.take();
  auto& gfx = made.gfx;
  if (!gfx) return std::unexpected(gfx.error());
  // From here on the device outlives the renderer, which each way out destroys.
  struct RendererEnd {
    MadeGraphics& made;
    ~RendererEnd() {
      if (made.renderer && *made.renderer) render::destroy_renderer(**made.renderer, **made.gfx);
    }
  } renderer_end{made};
  VkPhysicalDeviceProperties properties{};
  vkGetPhysicalDeviceProperties((*gfx)->physical_device, &properties);
  const std::uint32_t limit = properties.limits.maxImageDimension2D;
  if (width > limit || height > limit)
    return fail("--size {}x{}: this graphics device draws images of at most {}x{} pixels", width, height, limit, limit);

  auto& renderer = *made.renderer;
  if (!renderer) return std::unexpected(renderer.error());
  if (!project) {
    auto taken = game.take();
    if (!taken) return std::unexpected(taken.error());
    project.emplace(std::move(*taken));
    if (auto built = build(); !built) return built;
  }
  render::upload_scene(*renderer, **gfx, app->world);
  float aspect = static_cast<float>(width) / static_cast<float>(std::max(height, 1u));
  render::SceneView view = render::active_camera_view(app->world, aspect).value_or(render::default_scene_view(aspect));
  view.time = static_cast<float>(app->world.get_resource<core::Time>()->elapsed);
  auto pixels = render::render_offscreen(*renderer, **gfx, view, app->world, width, height);
  render::destroy_renderer(*renderer, **gfx);
  made.renderer.reset();
  if (!pixels) {
    stop_game(*app);
    return std::unexpected(pixels.error());
  }

  render::make_opaque(*pixels);
  // The picture is encoded and written on a thread of its own while the game stops and
  // its resources end. Nothing after the read-back uses the device, which ends there
  // next: its end unmaps much memory, and beside the encoding, whose fresh memory faults
  // in under the same lock of the address space, each took longer than both in turn.
  Result<void> saved;
  auto save = [&] {
    saved = save_image(settings.path, width, height, *pixels);
    made.gfx->reset();
  };
  std::jthread saving;
  try {
    saving = std::jthread(save);
  } catch (const std::system_error&) {
    save();
  }
  // The frames never wait for a sound's decode; the run does, so that it reports what
  // became of every sound.
  audio::wait_for_scene_sounds(app->world);
  // The player's process ends with this run.
  stop_game(*app, script::AfterStop::process_ends);
  const std::optional<Error> failure = game_failure(*app);
  end_game_with_process(std::move(*app));
  app.reset();
  // The process's end starts its helpers while the picture and the device finish.
  platform::prepare_process_end();
  if (saving.joinable()) saving.join();
  if (!saved) return saved;
  // The picture is written either way; a game that failed while running still fails the run.
  if (failure) return std::unexpected(*failure);
  return {};
}

}  // namespace zub::player
