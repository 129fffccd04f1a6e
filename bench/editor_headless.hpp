#pragma once
// A headless ImGui context with the editor's fonts, for the editor benchmarks.

#include <imgui.h>

#include <cstdint>

#include "zub/editor/ui/context.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor::bench {

struct HeadlessUi {
  ui::UiContext ctx;
  HeadlessUi() {
    ctx.imgui = ImGui::CreateContext();
    ui::bind_ui_context(ctx);
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::GetIO().DisplaySize = {1480, 900};
    ui::install_fonts(1.0f);
    ImGui::GetIO().Fonts->SetTexID(reinterpret_cast<ImTextureID>(std::uintptr_t{1}));
  }
  ~HeadlessUi() { ImGui::DestroyContext(ctx.imgui); }

  // Starts the next frame, 1/60 s after the last one.
  void new_frame() {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ctx.input.begin_frame(time += 1.0 / 60.0);
    ctx.input.feed(ImGui::GetIO());
    ImGui::NewFrame();
  }
  double time = 0;
  HeadlessUi(const HeadlessUi&) = delete;
  HeadlessUi& operator=(const HeadlessUi&) = delete;
};

}  // namespace zub::editor::bench
