#pragma once
// Test support: the glyphs a frame drew with a font's fallback glyph, that is text drawn
// as "?" (or "�") because the font that drew it has no glyph for a character. Header
// only, beside the test harness.

#include <imgui.h>

#include <vector>

#include "zub/editor/ui/draw.hpp"

namespace zub::editor::ui::testing {

// The top left corners of the glyphs the last frame drew with a font's fallback glyph:
// characters the font has no glyph for, and U+FFFD (which stands for bytes that are not
// UTF-8) drawn with the same glyph. Glyph quads cut by a clip rectangle are not seen.
inline std::vector<Vec2> fallback_glyphs_drawn() {
  std::vector<Vec2> out;
  std::vector<const ImFontGlyph*> fallbacks;
  for (const ImFont* f : ImGui::GetIO().Fonts->Fonts)
    if (f->FallbackGlyph && f->FallbackGlyph->Visible) fallbacks.push_back(f->FallbackGlyph);
  const ImDrawData* data = ImGui::GetDrawData();
  for (int i = 0; data && i < data->CmdListsCount; ++i) {
    const ImVector<ImDrawVert>& v = data->CmdLists[i]->VtxBuffer;
    for (int k = 0; k + 2 < v.Size; ++k)
      for (const ImFontGlyph* g : fallbacks)
        if (v[k].uv.x == g->U0 && v[k].uv.y == g->V0 && v[k + 2].uv.x == g->U1 && v[k + 2].uv.y == g->V1) {
          out.push_back({v[k].pos.x, v[k].pos.y});
          break;
        }
  }
  return out;
}

}  // namespace zub::editor::ui::testing
