#include "ui_paint.hpp"

#include <stdexcept>

#include "zub/editor/shell/window_icon.hpp"
#include "zub/editor/ui/theme.hpp"

namespace zub::editor {

// Dear ImGui's draw lists as painter meshes; indices widened to 32 bits and rebased
// to each command's first vertex, so one mesh never copies a whole list's vertices.
void gather_meshes(const ImDrawData& data, PaintScratch& out) {
  out.indices.clear();
  out.meshes.clear();
  std::size_t total = 0;
  for (int n = 0; n < data.CmdListsCount; ++n) total += static_cast<std::size_t>(data.CmdLists[n]->IdxBuffer.Size);
  out.indices.reserve(total);  // spans below point into it, so it must not grow past this
  static_assert(sizeof(ImDrawVert) == sizeof(render::UiPaintVertex));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const auto* vertices = reinterpret_cast<const render::UiPaintVertex*>(list->VtxBuffer.Data);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      std::uint32_t lo = UINT32_MAX, hi = 0;
      for (unsigned i = 0; i < cmd.ElemCount; ++i) lo = std::min<std::uint32_t>(lo, idx[i]), hi = std::max<std::uint32_t>(hi, idx[i]);
      std::size_t first = out.indices.size();
      for (unsigned i = 0; i < cmd.ElemCount; ++i) out.indices.push_back(std::uint32_t(idx[i]) - lo);
      render::UiPainterMesh mesh;
      mesh.vertices = {vertices + cmd.VtxOffset + lo, hi - lo + 1};
      mesh.indices = {out.indices.data() + first, cmd.ElemCount};
      mesh.clip = {cmd.ClipRect.x - data.DisplayPos.x, cmd.ClipRect.y - data.DisplayPos.y,
                   cmd.ClipRect.z - data.DisplayPos.x, cmd.ClipRect.w - data.DisplayPos.y};
      mesh.texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      out.meshes.push_back(mesh);
    }
  }
}

// Font atlas and logo of the current context, uploaded when missing.
Result<void> upload_ui_textures(render::UiPainter& painter) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  if (!atlas.TexID || !painter.has_texture(font_texture_id)) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    if (auto set = painter.set_texture(font_texture_id, std::uint32_t(w), std::uint32_t(h),
                                       {pixels, std::size_t(w) * std::size_t(h) * 4}, false, "ui font atlas");
        !set)
      return set;
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_id)));
  }
  if (!painter.has_texture(ui::logo_texture_id)) {
    static const std::optional<RgbaImage> logo = editor_logo();
    if (!logo) throw std::logic_error("valid bundled Zub logo");
    if (auto set = painter.set_texture(ui::logo_texture_id, logo->width, logo->height, logo->pixels, true, "Zub logo");
        !set)
      return set;
  }
  return {};
}

}  // namespace zub::editor
