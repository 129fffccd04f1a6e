#include "graphics_start.hpp"

#include <exception>
#include <system_error>
#include <utility>

namespace zub::player {

GraphicsStart::GraphicsStart(std::optional<graphics::DisplayKind> display, std::string title,
                             std::function<void(render::VulkanRenderer&, graphics::Gfx&)> then)
    : display_(display), title_(std::move(title)), then_(std::move(then)) {
  try {
    thread_ = std::thread([this] {
      // Thrown where the start is taken, as on the thread that asked for it.
      try {
        make();
      } catch (...) {
        thrown_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // Made by take, after the world: the order of a run without threads.
  }
}

GraphicsStart::~GraphicsStart() {
  if (thread_.joinable()) thread_.join();
  if (taken_ || !made_) return;
  if (made_->renderer && *made_->renderer && made_->gfx) render::destroy_renderer(**made_->renderer, **made_->gfx);
  made_.reset();  // the device last
}

void GraphicsStart::make() {
  MadeGraphics made;
  made.gfx = graphics::create_gfx(display_, title_);
  if (made.gfx) {
    made.renderer = render::create_renderer(**made.gfx);
    if (*made.renderer && then_) then_(**made.renderer, **made.gfx);
  }
  made_.emplace(std::move(made));
}

MadeGraphics GraphicsStart::take() {
  if (thread_.joinable()) thread_.join();
  if (taken_) return {};
  if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
  if (!made_) make();
  taken_ = true;
  return std::move(*made_);
}

}  // namespace zub::player
