/*
 * Prepares Dear ImGui's output for the interface painter: it supplies the textures, turns draw
 * commands into meshes and hashes a frame's draw data so that equal frames can be recognised. The
 * meshes are views, not copies: their vertices stay in the draw lists and their indices in the
 * PaintScratch. Both must therefore stay alive and unchanged until the meshes have been painted.
 */
#include "ui_paint.hpp"

#include <cstring>
#include <stdexcept>

#include "zub/editor/shell/window_icon.hpp"
#include "zub/editor/ui/kept_layer.hpp"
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
  // The cast below reads one type as the other. Only the size is checked here, so the fields must
  // also agree in order and type.
  static_assert(sizeof(ImDrawVert) == sizeof(render::UiPaintVertex));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    const auto* vertices = reinterpret_cast<const render::UiPaintVertex*>(list->VtxBuffer.Data);
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      // An empty command would leave lo at its maximum and hi at 0, and the vertex count below
      // would be meaningless.
      if (cmd.UserCallback || cmd.ElemCount == 0) continue;
      const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset;
      std::uint32_t lo = UINT32_MAX, hi = 0;
      // Indices 100, 101 and 103 give lo 100 and hi 103. They are stored as 0, 1 and 3, over a
      // span of four vertices starting at VtxOffset + 100.
      for (unsigned i = 0; i < cmd.ElemCount; ++i) lo = std::min<std::uint32_t>(lo, idx[i]), hi = std::max<std::uint32_t>(hi, idx[i]);
      std::size_t first = out.indices.size();
      for (unsigned i = 0; i < cmd.ElemCount; ++i) out.indices.push_back(std::uint32_t(idx[i]) - lo);
      render::UiPainterMesh mesh;
      mesh.vertices = {vertices + cmd.VtxOffset + lo, hi - lo + 1};
      mesh.indices = {out.indices.data() + first, cmd.ElemCount};
      // Makes the clip rectangle relative to the display's corner: with DisplayPos.x at 1920, an
      // edge at 2000 becomes 80. FramebufferScale is not applied here.
      mesh.clip = {cmd.ClipRect.x - data.DisplayPos.x, cmd.ClipRect.y - data.DisplayPos.y,
                   cmd.ClipRect.z - data.DisplayPos.x, cmd.ClipRect.w - data.DisplayPos.y};
      mesh.texture = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
      out.meshes.push_back(mesh);
    }
  }
}

namespace {

// Word-wise multiply-rotate mixing: fast enough to run over every idle frame's lists.
struct Fingerprint {
  std::uint64_t h = 0x243F6A8885A308D3ull;
  void word(std::uint64_t w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    // The multiplication carries differences only towards higher bits; the rotation brings them
    // back down for the next word.
    h = (h << 29) | (h >> 35);
  }
  void bytes(const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The length goes in first because the tail is padded with zeros: three bytes and the same
    // three followed by a zero would otherwise hash alike.
    word(size);
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
      std::uint64_t w;
      // Copied rather than read through a cast pointer, since the data need not be aligned to 8
      // bytes.
      std::memcpy(&w, p + i, 8);
      word(w);
    }
    if (i < size) {
      std::uint64_t w = 0;
      std::memcpy(&w, p + i, size - i);
      word(w);
    }
  }
  template <class T>
  void value(const T& v) {
    // Hashes the raw bytes, so T must have no padding, whose contents could differ between equal
    // values.
    bytes(&v, sizeof v);
  }
};

}  // namespace

std::uint64_t draw_data_fingerprint(const ImDrawData& data) {
  Fingerprint f;
  f.value(data.DisplayPos);
  f.value(data.DisplaySize);
  f.value(data.FramebufferScale);
  f.word(static_cast<std::uint64_t>(data.CmdListsCount));
  for (int n = 0; n < data.CmdListsCount; ++n) {
    const ImDrawList* list = data.CmdLists[n];
    // A kept layer's vertices are named by its stamp: an idle frame does not read them.
    if (auto stamp = ui::kept_layer_stamp(*list)) {
      // The stamp stands in for the contents, so a layer whose vertices or indices change needs a
      // new stamp to change the fingerprint.
      f.word(*stamp);
    } else {
      f.bytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
      f.bytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    }
    f.word(static_cast<std::uint64_t>(list->CmdBuffer.Size));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      f.value(cmd.ClipRect);
      f.word(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)));
      f.word(cmd.VtxOffset);
      f.word(cmd.IdxOffset);
      f.word(cmd.ElemCount);
      // Only the presence of a callback is hashed, not which one it is.
      f.word(cmd.UserCallback ? 1 : 0);
    }
  }
  return f.h;
}

// Font atlas and logo of the current context, uploaded when missing.
Result<void> upload_ui_textures(render::UiPainter& painter) {
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // The two tests differ: the atlas belongs to the current context and the texture to this
  // painter, and either may be new while the other is not.
  if (!atlas.TexID || !painter.has_texture(font_texture_id)) {
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &w, &h);
    if (auto set = painter.set_texture(font_texture_id, std::uint32_t(w), std::uint32_t(h),
                                       {pixels, std::size_t(w) * std::size_t(h) * 4}, false, "ui font atlas");
        !set)
      return set;
    // Set only after a successful upload, so a failure is tried again on the next call. Draw
    // commands then carry this id, which gather_meshes passes on as the mesh's texture.
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(font_texture_id)));
  }
  if (!painter.has_texture(ui::logo_texture_id)) {
    // Loaded once per process and shared by every painter that needs it.
    static const std::optional<RgbaImage> logo = editor_logo();
    if (!logo) throw std::logic_error("valid bundled Zub logo");
    if (auto set = painter.set_texture(ui::logo_texture_id, logo->width, logo->height, logo->pixels, true, "Zub logo");
        !set)
      return set;
  }
  return {};
}

}  // namespace zub::editor
