// At the default panel width every row of the inspector fits its panel: no glyph of a
// field, drop-down or button is cut at the edge of what clips it, for every object of
// a sample scene.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <map>
#include <string>
#include <vector>

#include "editor_frames.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// The glyph quads of the right dock that are cut at a side: the toolkit trims a glyph
// that reaches past the clip rectangle of its field, so the quad shows only part of the
// glyph's place in the atlas. Each as "x0..x1 in clip x0..x1".
std::vector<std::string> cut_glyphs(const PanelRect& dock) {
  std::vector<std::string> out;
  // Each glyph's place in the atlas by its top left and by its bottom right corner.
  std::map<std::pair<float, float>, float> right_of, left_of;
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  for (int f = 0; f < atlas->Fonts.Size; ++f)
    for (const ImFontGlyph& g : atlas->Fonts[f]->Glyphs)
      if (g.Visible) {
        right_of.emplace(std::pair(g.U0, g.V0), g.U1);
        left_of.emplace(std::pair(g.U1, g.V1), g.U0);
      }
  const ImDrawData* data = ImGui::GetDrawData();
  const ImTextureID font = ImGui::GetIO().Fonts->TexID;
  for (int l = 0; l < data->CmdListsCount; ++l) {
    const ImDrawList& list = *data->CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback || cmd.GetTexID() != font) continue;
      if (cmd.ClipRect.x < dock.x0 || cmd.ClipRect.z > dock.x1 + 1) continue;  // another panel's
      for (unsigned i = 0; i + 5 < cmd.ElemCount; i += 6) {
        float lo = 1e9f, hi = -1e9f, u0 = 1e9f, v0 = 1e9f, u1 = -1e9f, v1 = -1e9f;
        for (unsigned k = 0; k < 6; ++k) {
          const ImDrawVert& q = list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
          lo = std::min(lo, q.pos.x);
          hi = std::max(hi, q.pos.x);
          u0 = std::min(u0, q.uv.x);
          v0 = std::min(v0, q.uv.y);
          u1 = std::max(u1, q.uv.x);
          v1 = std::max(v1, q.uv.y);
        }
        if (hi - lo > 40) continue;  // a bar or a box that starts at a glyph's corner, not a letter
        const auto whole_right = right_of.find({u0, v0});
        const auto whole_left = left_of.find({u1, v1});
        const bool cut_right = whole_right != right_of.end() && u1 < whole_right->second - 1e-6f;
        const bool cut_left = whole_left != left_of.end() && u0 > whole_left->second + 1e-6f;
        const bool reaches_out = lo < cmd.ClipRect.x - 0.5f || hi > cmd.ClipRect.z + 0.5f;
        if ((whole_right != right_of.end() || whole_left != left_of.end()) && (cut_right || cut_left || reaches_out))
          out.push_back(fmt::format("{:.1f}..{:.1f} in clip {:.1f}..{:.1f}", lo, hi, cmd.ClipRect.x, cmd.ClipRect.z));
      }
    }
  }
  return out;
}

class InspectorRows : public ScratchProjects {};

TEST_F(InspectorRows, EveryRowFitsTheDefaultPanelWidth) {
  EditorFrames ed(root_ / "settings");
  ed.open(copy_sample("garden"));
  ed.frame(3);
  for (Entity e : hierarchy_order(ed.s().world())) {
    ed.s().selected = e;
    ed.frame(3);
    ASSERT_TRUE(ed.layout.right_dock);
    for (const std::string& cut : cut_glyphs(*ed.layout.right_dock))
      ADD_FAILURE() << "object " << e.index << ": a glyph at " << cut;
  }
}

}  // namespace
}  // namespace zub::editor::testing
