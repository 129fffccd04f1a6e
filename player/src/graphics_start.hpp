#pragma once
// The graphics device and renderer of a run, made on a thread of their own while the
// game is opened and its world built: they need nothing of the game.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "zub/core/error.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/vulkan.hpp"

namespace zub::player {

struct MadeGraphics {
  Result<std::unique_ptr<graphics::Gfx>> gfx = fail("no graphics device was made");
  // Absent when the device failed.
  std::optional<Result<render::VulkanRenderer>> renderer;
};

class GraphicsStart {
 public:
  // `then` runs on the same thread once both are made (work that needs the renderer
  // and nothing of the game).
  GraphicsStart(std::optional<graphics::DisplayKind> display, std::string title,
                std::function<void(render::VulkanRenderer&, graphics::Gfx&)> then = {});
  // Waits for the start; what was not taken is destroyed, renderer before device.
  ~GraphicsStart();
  GraphicsStart(const GraphicsStart&) = delete;
  GraphicsStart& operator=(const GraphicsStart&) = delete;

  // Waits for the start and hands over what it made, errors included. Once. Where no
  // thread could start, they are made now.
  MadeGraphics take();

 private:
  void make();

  std::optional<graphics::DisplayKind> display_;
  std::string title_;
  std::function<void(render::VulkanRenderer&, graphics::Gfx&)> then_;
  std::optional<MadeGraphics> made_;
  std::exception_ptr thrown_;
  std::thread thread_;
  bool taken_ = false;
};

}  // namespace zub::player
