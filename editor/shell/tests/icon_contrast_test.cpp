// Every icon glyph the editor draws stands out from what is behind it, in both themes:
// the frames are painted in software from the toolkit's own draw lists and font atlas,
// filtered and blended as the window's painter and its sRGB surface do, and each icon's
// strongest pixel is measured against its background (WCAG contrast, at least 3 : 1 for
// icons).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include "editor_frames.hpp"
#include "zub/editor/ui/theme.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// The frame as the painter would show it: every triangle of the draw lists, its colour
// times the atlas texel at its UV, blended over what was drawn before, within its clip.
struct Painted {
  int w = 0, h = 0;
  std::vector<std::array<float, 3>> px;  // linear light, 0..1

  std::array<float, 3> at(int x, int y) const { return px[std::size_t(y) * w + x]; }
};

struct Cell {
  int x0, y0, x1, y1;
};

float linear(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
ImVec4 linear(ImVec4 c) { return {linear(c.x), linear(c.y), linear(c.z), c.w}; }

// Only the pixels inside `cells` are painted: the rest of the frame is not looked at.
Painted paint(const ImDrawData& data, int w, int h, const std::vector<Cell>& cells) {
  Painted out{w, h, std::vector<std::array<float, 3>>(std::size_t(w) * h, {0, 0, 0})};
  unsigned char* atlas = nullptr;
  int aw = 0, ah = 0;
  ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&atlas, &aw, &ah);
  // Filtered as the painter's sampler filters it: linearly between texel centres.
  auto texel = [&](int x, int y) {
    x = std::clamp(x, 0, aw - 1);
    y = std::clamp(y, 0, ah - 1);
    return atlas[(std::size_t(y) * aw + x) * 4 + 3] / 255.0f;
  };
  auto texel_alpha = [&](float u, float v) {
    const float fx = u * aw - 0.5f, fy = v * ah - 0.5f;
    const int x = int(std::floor(fx)), y = int(std::floor(fy));
    const float tx = fx - x, ty = fy - y;
    return (texel(x, y) * (1 - tx) + texel(x + 1, y) * tx) * (1 - ty) +
           (texel(x, y + 1) * (1 - tx) + texel(x + 1, y + 1) * tx) * ty;
  };
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback) continue;
      // Pictures other than the atlas (previews, icons of files) are left out.
      const bool font = cmd.GetTexID() == ImGui::GetIO().Fonts->TexID;
      const int cx0 = std::max(0, int(cmd.ClipRect.x)), cy0 = std::max(0, int(cmd.ClipRect.y));
      const int cx1 = std::min(w, int(std::ceil(cmd.ClipRect.z))), cy1 = std::min(h, int(std::ceil(cmd.ClipRect.w)));
      for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
        const ImDrawVert* v[3];
        for (int k = 0; k < 3; ++k) v[k] = &list.VtxBuffer[cmd.VtxOffset + list.IdxBuffer[cmd.IdxOffset + i + k]];
        const float ax = v[0]->pos.x, ay = v[0]->pos.y, bx = v[1]->pos.x, by = v[1]->pos.y, qx = v[2]->pos.x,
                    qy = v[2]->pos.y;
        const float area = (bx - ax) * (qy - ay) - (by - ay) * (qx - ax);
        if (std::abs(area) < 1e-6f) continue;
        const int tx0 = std::max(cx0, int(std::floor(std::min({ax, bx, qx})))),
                  tx1 = std::min(cx1, int(std::ceil(std::max({ax, bx, qx}))));
        const int ty0 = std::max(cy0, int(std::floor(std::min({ay, by, qy})))),
                  ty1 = std::min(cy1, int(std::ceil(std::max({ay, by, qy}))));
        for (const Cell& cell : cells) {
        const int x0 = std::max(tx0, cell.x0), x1 = std::min(tx1, cell.x1);
        const int y0 = std::max(ty0, cell.y0), y1 = std::min(ty1, cell.y1);
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            const float px = x + 0.5f, py = y + 0.5f;
            const float w0 = ((bx - px) * (qy - py) - (by - py) * (qx - px)) / area;
            const float w1 = ((qx - px) * (ay - py) - (qy - py) * (ax - px)) / area;
            const float w2 = 1 - w0 - w1;
            if (w0 < 0 || w1 < 0 || w2 < 0) continue;
            auto mix = [&](auto get) { return w0 * get(v[0]) + w1 * get(v[1]) + w2 * get(v[2]); };
            // The window's surface is sRGB: colours blend in linear light there.
            const ImVec4 c0 = linear(ImGui::ColorConvertU32ToFloat4(v[0]->col));
            const ImVec4 c1 = linear(ImGui::ColorConvertU32ToFloat4(v[1]->col));
            const ImVec4 c2 = linear(ImGui::ColorConvertU32ToFloat4(v[2]->col));
            const float r = w0 * c0.x + w1 * c1.x + w2 * c2.x, g = w0 * c0.y + w1 * c1.y + w2 * c2.y,
                        b = w0 * c0.z + w1 * c1.z + w2 * c2.z;
            float a = w0 * c0.w + w1 * c1.w + w2 * c2.w;
            if (font) a *= texel_alpha(mix([](const ImDrawVert* q) { return q->uv.x; }),
                                       mix([](const ImDrawVert* q) { return q->uv.y; }));
            auto& d = out.px[std::size_t(y) * w + x];
            d = {r * a + d[0] * (1 - a), g * a + d[1] * (1 - a), b * a + d[2] * (1 - a)};
          }
        }
      }
    }
  }
  return out;
}

double luminance(const std::array<float, 3>& c) { return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2]; }

double contrast(const std::array<float, 3>& a, const std::array<float, 3>& b) {
  const double x = luminance(a), y = luminance(b);
  return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// The first code point of an icon in the text: symbols, arrows, shapes, pictographs and
// the atlas's own icon glyphs; none for plain text.
std::optional<std::pair<std::size_t, char32_t>> icon_in(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < text.size(); ++k) c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if ((c >= 0x2190 && c <= 0x2BFF) || (c >= 0xE000 && c <= 0xF8FF) || c >= 0x1F000) return std::pair(i, c);
    i += n;
  }
  return std::nullopt;
}

// Where the last frame drew each icon glyph: the quad of the draw lists whose corner
// takes that glyph's place in the atlas (in any of the baked fonts), inside the text's
// rectangle; with a ring of two pixels around it for the background.
std::vector<std::pair<std::string, Cell>> icon_cells(const EditorFrames& ed, int w, int h) {
  std::vector<std::pair<std::string, Cell>> out;
  const ImDrawData* data = ImGui::GetDrawData();
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  for (const ui::DrawnText& t : ed.drawn) {
    auto icon = icon_in(t.text);
    if (!icon || !t.enabled) continue;
    const auto c = static_cast<ImWchar>(ui::drawn_code_point(icon->second));
    std::optional<Cell> found;
    for (int f = 0; f < atlas->Fonts.Size && !found; ++f) {
      const ImFontGlyph* g = atlas->Fonts[f]->FindGlyphNoFallback(c);
      if (!g || !g->Visible) continue;
      for (int l = 0; l < data->CmdListsCount && !found; ++l)
        for (const ImDrawVert& v : data->CmdLists[l]->VtxBuffer) {
          if (v.uv.x != g->U0 || v.uv.y != g->V0) continue;
          if (v.pos.x < t.rect.min.x - 2 || v.pos.x > t.rect.max.x + 2 || v.pos.y < t.rect.min.y - 2 ||
              v.pos.y > t.rect.max.y + 2)
            continue;
          const float scale = atlas->Fonts[f]->Scale;
          found = Cell{std::max(0, int(v.pos.x) - 2), std::max(0, int(v.pos.y) - 2),
                       std::min(w, int(std::ceil(v.pos.x + (g->X1 - g->X0) * scale)) + 2),
                       std::min(h, int(std::ceil(v.pos.y + (g->Y1 - g->Y0) * scale)) + 2)};
          break;
        }
    }
    if (found) out.emplace_back(t.text, *found);
  }
  return out;
}

// The commonest colour of the ring at the cell's edge is taken as the background; the
// pixel standing out most from it gives the icon's contrast.
double cell_contrast(const Painted& frame, const Cell& c) {
  std::map<std::array<int, 3>, std::pair<int, std::array<float, 3>>> counts;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) {
      if (x > c.x0 && x < c.x1 - 1 && y > c.y0 && y < c.y1 - 1) continue;
      auto p = frame.at(x, y);
      auto& [n, colour] = counts[{int(p[0] * 4096 + 0.5f), int(p[1] * 4096 + 0.5f), int(p[2] * 4096 + 0.5f)}];
      ++n;
      colour = p;
    }
  auto common = std::max_element(counts.begin(), counts.end(),
                                 [](auto& a, auto& b) { return a.second.first < b.second.first; });
  const std::array<float, 3> back = common->second.second;
  double best = 1;
  for (int y = c.y0; y < c.y1; ++y)
    for (int x = c.x0; x < c.x1; ++x) best = std::max(best, contrast(frame.at(x, y), back));
  return best;
}

class IconContrast : public ScratchProjects {};

TEST_F(IconContrast, EveryIconGlyphStandsOutThreeToOneInBothThemes) {
  const fs::path project = copy_sample("garden");
  for (const bool light : {true, false}) {
    SCOPED_TRACE(light ? "light theme" : "dark theme");
    EditorFrames ed(root_ / "settings");
    ui::apply_theme(light);
    ed.open(project);
    ed.frame(3);
    // Per icon text, the best reading over the views that showed it: one view may draw
    // it partly covered or cut by its panel.
    std::map<std::string, double> shown;
    auto look = [&] {
      ed.frame(2);
      const ImGuiIO& io = ImGui::GetIO();
      const int w = int(io.DisplaySize.x), h = int(io.DisplaySize.y);
      const auto cells = icon_cells(ed, w, h);
      std::vector<Cell> rects;
      for (const auto& [text, cell] : cells) rects.push_back(cell);
      const Painted frame = paint(*ImGui::GetDrawData(), w, h, rects);
      for (const auto& [text, cell] : cells) {
        auto [it, fresh] = shown.try_emplace(text, cell_contrast(frame, cell));
        if (!fresh) it->second = std::max(it->second, cell_contrast(frame, cell));
      }
    };
    look();
    // The inspector of every object shows the icons of its components.
    for (Entity e : hierarchy_order(ed.s().world())) {
      ed.s().selected = e;
      look();
    }
    ed.s().selected.reset();
    if (!ed.ui().left_dock_on_assets) ed.click_text("Assets");
    look();
    EXPECT_GE(shown.size(), 8u);
    for (const auto& [text, c] : shown) EXPECT_GE(c, 3.0) << "\"" << text << "\" stands out only " << c << " : 1";
  }
}

}  // namespace
}  // namespace zub::editor::testing
