/*
 * Turns a laid-out interface into triangle meshes in two passes. paint_interface walks the layout
 * boxes and appends plain shapes with premultiplied colours to one flat list. tessellate_interface
 * then replays that list into an ImGui draw list of its own and cuts the result into one mesh per
 * non-empty draw command. List order is paint order throughout, so a later shape covers an earlier
 * one. Both passes drop shapes holding a NaN or an infinity, because either can be called without
 * the other.
 */
#include "zub/xui/paint.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

#include "text.hpp"

namespace zub::xui {
namespace {

const Color kPanel = {43, 38, 72, 255};
const Color kButton = {114, 85, 190, 255};
const Color kText = {244, 242, 255, 255};
const Color kWhite = {255, 255, 255, 255};
// Already premultiplied: equal channels mean white at 14/255 coverage, so raising a colour channel
// above the alpha would break the convention.
const Color kPlaceholderFill = {14, 14, 14, 14};
const Color kPlaceholderStroke = {60, 60, 60, 60};

ImU32 im_color(Color c) { return IM_COL32(c.r, c.g, c.b, c.a); }


bool finite(const Rect& r) {
  return std::isfinite(r.x0) && std::isfinite(r.y0) && std::isfinite(r.x1) && std::isfinite(r.y1);
}

// Overflowing styles (an infinite scale times zero) give NaN offsets, widths and
// positions; the toolkit's tessellator cannot take those, so such a shape is dropped.
bool finite(const ClippedShape& cs) {
  if (!finite(cs.clip)) return false;
  return std::visit(
      [](const auto& s) {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, RectShape>) {
          return finite(s.rect) && std::isfinite(s.stroke_width) && std::isfinite(s.blur);
        } else if constexpr (std::is_same_v<T, LineShape>) {
          return std::isfinite(s.x0) && std::isfinite(s.y0) && std::isfinite(s.x1) && std::isfinite(s.y1) &&
                 std::isfinite(s.width);
        } else if constexpr (std::is_same_v<T, TextShape>) {
          return std::isfinite(s.x) && std::isfinite(s.y) && std::isfinite(s.font_size) && std::isfinite(s.wrap_width);
        } else {
          return finite(s.dest) && finite(s.uv);
        }
      },
      cs.shape);
}

// A missing or unreadable opacity counts as fully opaque, and values outside 0 to 1 are clamped so
// that apply_opacity never brightens a colour.
float element_opacity(const Element& e, const StyleState& state) {
  auto v = state_style_value(e, "opacity", state);
  if (!v) return 1;
  auto n = text::parse_finite(text::trim(*v));
  return n ? std::clamp(*n, 0.0f, 1.0f) : 1.0f;
}

std::uint8_t corner_radius(const Element& e, float w, float h, float s) {
  float r = (e.name == "panel" || e.name == "button") ? 8.0f * s : 0.0f;
  // A percentage is taken of the shorter side: 50% on a 100 by 20 box gives 10. An unreadable
  // value keeps the default for the element's name.
  if (auto v = style_value(e, "border-radius"))
    if (auto len = parse_length(*v)) r = len->resolve(std::min(w, h), s);
  // Half the shorter side is the largest radius whose corners do not overlap, and 255 is what the
  // byte can hold. The outer max keeps the upper bound from going below the lower one, which
  // std::clamp requires.
  r = std::clamp(r, 0.0f, std::max(std::min(255.0f, std::min(w, h) / 2), 0.0f));
  return static_cast<std::uint8_t>(std::lround(r));
}

// A colour read through `first`, or `second` only when `first` is absent.
std::optional<Color> state_color(const Element& e, std::string_view first, std::string_view second, const StyleState& state,
                                 std::optional<Color> fallback) {
  auto v = state_style_value(e, first, state);
  // Presence decides, not readability: a panel with an unreadable `background` and a valid
  // `background-color` gets the fallback, not the second property.
  if (!v) v = state_style_value(e, second, state);
  if (!v) return fallback;
  auto c = parse_color(*v);
  return c ? c : fallback;
}

}  // namespace

// Draws a soft-edged rounded rectangle as a solid inner outline joined to a fully transparent
// outer one. The fade is `blur` wide and centred on the real edge: radius 8 with blur 4 gives an
// inner radius of 6 and an outer radius of 10. `col` must be premultiplied, since the outer colour
// is plain zero.
void add_blurred_rect(ImDrawList& dl, const Rect& r, float radius, ImU32 col, float blur) {
  constexpr int kArc = 8;  // segments per corner
  constexpr int kPoints = 4 * (kArc + 1);
  float half = blur / 2;
  float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
  // Clamping to the centre stops the inner edges from crossing when the blur is wider than the
  // box: 10 wide with blur 30 would move each edge in by 15, so both stop at the middle.
  Rect inner{std::min(r.x0 + half, cx), std::min(r.y0 + half, cy), std::max(r.x1 - half, cx), std::max(r.y1 - half, cy)};
  Rect outer{r.x0 - half, r.y0 - half, r.x1 + half, r.y1 + half};
  float ri = std::max(radius - half, 0.0f), ro = radius + half;
  ImVec2 pin[kPoints], pout[kPoints];
  auto corners = [&](const Rect& b, float rad, ImVec2* out) {
    // Both outlines go through this lambda, so point i of the inner one and point i of the outer
    // one lie at the same angle of the same corner. The ring below depends on that pairing. With y
    // pointing down, the walk starts at the left of the top-left corner and continues through
    // top-right, bottom-right and bottom-left.
    const float centres[4][2] = {{b.x0 + rad, b.y0 + rad}, {b.x1 - rad, b.y0 + rad}, {b.x1 - rad, b.y1 - rad}, {b.x0 + rad, b.y1 - rad}};
    const float start[4] = {IM_PI, IM_PI * 1.5f, 0, IM_PI * 0.5f};
    for (int c = 0; c < 4; ++c)
      for (int i = 0; i <= kArc; ++i) {
        float a = start[c] + (IM_PI * 0.5f) * float(i) / kArc;
        out[c * (kArc + 1) + i] = ImVec2(centres[c][0] + std::cos(a) * rad, centres[c][1] + std::sin(a) * rad);
      }
  };
  corners(inner, ri, pin);
  corners(outer, ro, pout);
  ImU32 clear = 0;  // premultiplied transparent
  ImVec2 uv = dl._Data->TexUvWhitePixel;
  // These counts must match the writes below exactly. With 36 points per outline, the fan takes 34
  // triangles (102 indices) and the ring 216 more, 318 in all, over 72 vertices.
  dl.PrimReserve((kPoints - 2) * 3 + kPoints * 6, kPoints * 2);
  // Read after PrimReserve, which may start a new vertex offset and reset the index, and before
  // PrimWriteVtx, which advances it.
  auto base = static_cast<ImDrawIdx>(dl._VtxCurrentIdx);
  for (int i = 0; i < kPoints; ++i) dl.PrimWriteVtx(pin[i], uv, col);
  for (int i = 0; i < kPoints; ++i) dl.PrimWriteVtx(pout[i], uv, clear);
  // A fan from the first point fills the inner outline, which works because a rounded rectangle is
  // convex.
  for (int i = 2; i < kPoints; ++i) {
    dl.PrimWriteIdx(base);
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i - 1));
    dl.PrimWriteIdx(static_cast<ImDrawIdx>(base + i));
  }
  for (int i = 0; i < kPoints; ++i) {
    // The modulo joins the last point back to the first, closing the ring of quads between the
    // outlines.
    int j = (i + 1) % kPoints;
    auto a0 = static_cast<ImDrawIdx>(base + i), a1 = static_cast<ImDrawIdx>(base + j);
    auto b0 = static_cast<ImDrawIdx>(base + kPoints + i), b1 = static_cast<ImDrawIdx>(base + kPoints + j);
    dl.PrimWriteIdx(a0);
    dl.PrimWriteIdx(b0);
    dl.PrimWriteIdx(b1);
    dl.PrimWriteIdx(a0);
    dl.PrimWriteIdx(b1);
    dl.PrimWriteIdx(a1);
  }
}

namespace {

void draw_rect(ImDrawList& dl, const RectShape& s) {
  float rounding = s.radius;
  if (s.fill.a != 0) {
    if (s.blur > 0) add_blurred_rect(dl, s.rect, rounding, im_color(s.fill), s.blur);
    else dl.AddRectFilled(ImVec2(s.rect.x0, s.rect.y0), ImVec2(s.rect.x1, s.rect.y1), im_color(s.fill), rounding);
  }
  if (s.stroke_width > 0 && s.stroke.a != 0) {
    // Inside the rectangle: the stroke's centre line runs half its width in.
    float h = s.stroke_width / 2;
    // Shrinking the radius by the same half width keeps the stroke's outer edge on the fill's
    // corner: radius 8 with a stroke of 2 runs its centre line at radius 7.
    dl.PathRect(ImVec2(s.rect.x0 + h, s.rect.y0 + h), ImVec2(s.rect.x1 - h, s.rect.y1 - h), std::max(rounding - h, 0.0f));
    dl.PathStroke(im_color(s.stroke), ImDrawFlags_Closed, s.stroke_width);
  }
}

}  // namespace

// Scales all four channels, because a premultiplied colour must lose its colour along with its
// alpha. Adding 0.5 rounds to nearest: 255 at opacity 0.5 becomes 128.
Color apply_opacity(Color c, float o) {
  auto f = [o](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(v * o + 0.5f, 0.0f, 255.0f)); };
  return {f(c.r), f(c.g), f(c.b), f(c.a)};
}

// Picks the target rectangle and the part of the image to sample by comparing the aspect ratios of
// image (a) and box (b). Any `fit` other than `cover` or `contain` stretches the whole image over
// the box.
FittedImage fit_image(const Rect& r, float iw, float ih, std::string_view fit) {
  // An image without a usable size would divide by zero below, so it is stretched instead.
  if (iw <= 0 || ih <= 0) return {r, {0, 0, 1, 1}};
  float w = r.width(), h = r.height();
  float b = w / std::max(h, 0.001f);
  float a = iw / ih;
  if (fit == "cover") {
    if (a > b) {
      // Cover keeps the box and crops the image's longer direction evenly: a 200 by 100 image in a
      // 100 by 100 box has t = 0.5 and samples u from 0.25 to 0.75.
      float t = b / a;
      return {r, {(1 - t) / 2, 0, (1 + t) / 2, 1}};
    }
    float t = a / b;
    return {r, {0, (1 - t) / 2, 1, (1 + t) / 2}};
  }
  if (fit == "contain") {
    // Contain keeps the whole image and shrinks the target: the same 200 by 100 image in a 100 by
    // 100 box becomes 100 by 50, centred.
    float dw = a > b ? w : a * h;
    float dh = a > b ? w / a : h;
    float cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
    return {{cx - dw / 2, cy - dh / 2, cx + dw / 2, cy + dh / 2}, {0, 0, 1, 1}};
  }
  return {r, {0, 0, 1, 1}};
}

// Appends one box's shapes from back to front: shadow, background, image, border, bottom border,
// text. Reordering the blocks changes what covers what.
void paint_element(const LayoutBox& box, const TextFacility& fonts, const StyleState& state, const ImageResolver& images,
                   std::vector<ClippedShape>& shapes) {
  auto add = [&shapes](Rect clip, Shape shape) {
    ClippedShape cs{clip, std::move(shape)};
    if (finite(cs)) shapes.push_back(std::move(cs));
  };
  const Element& e = box.element;
  const Rect& r = box.rect;
  const Rect& c = box.clip;
  // Empty boxes and boxes fully outside their clip add nothing. The comparisons with the clip are
  // strict, so a box that only touches its edge is still painted.
  if (!finite(r) || r.x1 <= r.x0 || r.y1 <= r.y0 || c.x0 > r.x1 || r.x0 > c.x1 || c.y0 > r.y1 || r.y0 > c.y1) return;
  float w = r.width(), h = r.height(), s = box.scale;
  float o = element_opacity(e, state);
  std::uint8_t radius = corner_radius(e, w, h, s);

  if (auto v = state_style_value(e, "box-shadow", state)) {
    if (auto sh = parse_box_shadow(*v, w, s)) {
      // Shadow numbers are cut to whole units within fixed bounds, so an offset of 3.7 becomes 3
      // and a spread of -2 becomes 0.
      float ox = std::trunc(std::clamp(sh->offset_x, -127.0f, 127.0f));
      float oy = std::trunc(std::clamp(sh->offset_y, -127.0f, 127.0f));
      float blur = std::trunc(std::clamp(sh->blur, 0.0f, 255.0f));
      float spread = std::trunc(std::clamp(sh->spread, 0.0f, 255.0f));
      RectShape shadow;
      shadow.rect = {r.x0 + ox - spread, r.y0 + oy - spread, r.x1 + ox + spread, r.y1 + oy + spread};
      // The corners grow with the spread, so the shadow's outline stays parallel to the box,
      // capped at what the byte can hold.
      shadow.radius = static_cast<std::uint8_t>(std::min(255.0f, radius + spread));
      shadow.fill = apply_opacity(sh->color, o);
      shadow.blur = blur;
      add(c, shadow);
    }
  }

  // Only panels and buttons have a background of their own; other elements stay unfilled unless a
  // style gives them a colour.
  std::optional<Color> fallback = e.name == "panel" ? std::optional(kPanel) : e.name == "button" ? std::optional(kButton) : std::nullopt;
  if (auto bg = state_color(e, "background", "background-color", state, fallback); bg && bg->a != 0) {
    RectShape fill;
    fill.rect = r;
    fill.radius = radius;
    fill.fill = apply_opacity(*bg, o);
    add(c, fill);
  }

  if (e.name == "image") {
    auto path = element_attr(e, "src");
    if (!path) path = element_attr(e, "sprite");
    std::optional<ResolvedImage> found;
    // No path, an empty path, no resolver and a failed lookup all end in the placeholder.
    if (path && !path->empty() && images) found = images(*path);
    if (!found) {
      RectShape placeholder;
      placeholder.rect = r;
      placeholder.radius = radius;
      placeholder.fill = kPlaceholderFill;
      placeholder.stroke_width = 1.0f;
      placeholder.stroke = kPlaceholderStroke;
      add(c, placeholder);
    } else {
      auto fit = style_value(e, "fit");
      FittedImage fitted = fit_image(r, found->width, found->height, fit.value_or("stretch"));
      auto tint_text = state_style_value(e, "tint", state);
      std::optional<Color> tint = tint_text ? parse_color(*tint_text) : std::nullopt;
      // White leaves the image's own colours unchanged, so a missing or unreadable tint has no
      // effect beyond opacity.
      add(c, ImageShape{found->index, fitted.dest, fitted.uv, apply_opacity(tint.value_or(kWhite), o)});
    }
  }

  if (auto v = state_style_value(e, "border", state)) {
    if (auto b = parse_border(*v, w, s)) {
      RectShape stroke;
      stroke.rect = r;
      stroke.radius = radius;
      stroke.stroke_width = b->width;
      stroke.stroke = apply_opacity(b->color, o);
      add(c, stroke);
    }
  }
  if (auto v = state_style_value(e, "border-bottom", state)) {
    if (auto b = parse_border(*v, w, s)) {
      // The line is centred on y, so it moves up by half its width to stay in the box: bottom edge
      // 100 with width 4 gives y = 98, covering 96 to 100.
      float y = r.y1 - b->width / 2;
      add(c, LineShape{r.x0, y, r.x1, y, b->width, apply_opacity(b->color, o)});
    }
  }

  if (e.name == "label" || e.name == "button") {
    auto t = element_text(e);
    // This return leaves the whole function, so a shape that must appear on elements without text
    // has to be added before this block.
    if (!t || t->empty()) return;
    float size = element_font_size(e, s);
    // The kText fallback guarantees a value, which is what allows the dereference.
    Color color = apply_opacity(*state_color(e, "text-color", "color", state, kText), o);
    auto pad_text = style_value(e, "padding");
    // The button default repeats the one in element_padding; change both together.
    BoxSides pad = parse_box_sides(pad_text ? *pad_text : (e.name == "button" ? "0.5em 1em" : "0"), w, s);
    Rect area{r.x0 + pad.left, r.y0 + pad.top, r.x1 - pad.right, r.y1 - pad.bottom};
    if (!finite(area)) return;  // not even worth laying out
    float wrap = std::max(area.width(), 1.0f);
    auto [tw, th] = fonts.measure(*t, size, true, wrap);
    auto align = style_value(e, "text-align");
    std::string_view a = align ? *align : (e.name == "button" ? "center" : "left");
    // Alignment moves the measured block as a whole: in an area from 0 to 100, text 40 wide starts
    // at 30 centred, at 60 for right or end, and at 0 otherwise.
    float x = a == "center" ? (area.x0 + area.x1) / 2 - tw / 2 : (a == "right" || a == "end") ? area.x1 - tw : area.x0;
    float y = (area.y0 + area.y1) / 2 - th / 2;
    // One extra unit lets glyph edges spill slightly over the box, while the inherited clip still
    // applies.
    Rect clip = intersect(c, Rect{r.x0 - 1, r.y0 - 1, r.x1 + 1, r.y1 + 1});
    // The text is copied because element_text returns only a view, and the shape list may outlive
    // the element.
    add(clip, TextShape{x, y, std::string(*t), size, wrap, tw, th, color});
  }
}

std::vector<ClippedShape> paint_interface(const InterfaceLayout& layout, const TextFacility& fonts,
                                          const StyleStateProvider& states, const ImageResolver& images) {
  std::vector<ClippedShape> out;
  for (const LayoutBox& box : layout.boxes) {
    // Without a state provider each box is painted in its default state.
    StyleState state = states ? states(box) : StyleState{};
    paint_element(box, fonts, state, images, out);
  }
  return out;
}

std::vector<ClippedMesh> tessellate_interface(const std::vector<ClippedShape>& shapes, TextFacility& fonts,
                                              float pixels_per_point) {
  float ppp = pixels_per_point > 0 ? pixels_per_point : 1;
  fonts.begin_frame(ppp);
  ImFontAtlas& atlas = fonts.atlas();
  // Private shared data means tessellation does not use the draw data of an ImGui context. It must
  // outlive `dl`, which keeps a pointer to it.
  ImDrawListSharedData shared;
  shared.TexUvWhitePixel = atlas.TexUvWhitePixel;
  shared.TexUvLines = atlas.TexUvLines;
  shared.Font = fonts.font_for(18);
  shared.FontSize = 18;
  shared.CurveTessellationTol = 0.1f;
  // Curve error is given in points, so dividing by the scale holds it at 0.3 physical pixels: 0.15
  // points at scale 2.
  shared.SetCircleTessellationMaxError(0.3f / ppp);
  shared.ClipRectFullscreen = ImVec4(-1e6f, -1e6f, 1e6f, 1e6f);
  // AllowVtxOffset lets 16-bit indices address more than 65536 vertices in total, which is why the
  // readback below adds VtxOffset to each index.
  shared.InitialFlags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedLinesUseTex |
                        ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
  ImDrawList dl(&shared);
  // Must come before the fringe scale and the pushes, since it resets both the scale and the
  // stacks.
  dl._ResetForNewFrame();
  dl._FringeScale = 1.0f / ppp;  // feathering one physical pixel wide
  dl.PushClipRectFullScreen();
  dl.PushTextureID(atlas.TexID);

  for (const ClippedShape& cs : shapes) {
    if (!finite(cs)) continue;  // shape lists may also be built by hand
    // The clip is not intersected with the current one, because paint_element already stored the
    // final clip in the shape.
    dl.PushClipRect(ImVec2(cs.clip.x0, cs.clip.y0), ImVec2(cs.clip.x1, cs.clip.y1), false);
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, RectShape>) {
            draw_rect(dl, s);
          } else if constexpr (std::is_same_v<T, LineShape>) {
            dl.PathLineTo(ImVec2(s.x0, s.y0));
            dl.PathLineTo(ImVec2(s.x1, s.y1));
            dl.PathStroke(im_color(s.color), ImDrawFlags_None, s.width);
          } else if constexpr (std::is_same_v<T, TextShape>) {
            dl.AddText(fonts.font_for(s.font_size), s.font_size, ImVec2(s.x, s.y), im_color(s.color), s.text.data(),
                       s.text.data() + s.text.size(), s.wrap_width);
          } else {
            // The id is the image index plus one, so image 0 differs from a null texture id. The
            // mesh loop below subtracts the one again.
            auto id = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(s.image + 1));
            dl.PushTextureID(id);
            dl.AddImage(id, ImVec2(s.dest.x0, s.dest.y0), ImVec2(s.dest.x1, s.dest.y1), ImVec2(s.uv.x0, s.uv.y0),
                        ImVec2(s.uv.x1, s.uv.y1), im_color(s.tint));
            dl.PopTextureID();
          }
        },
        cs.shape);
    dl.PopClipRect();
  }
  dl._PopUnusedDrawCmd();

  std::vector<ClippedMesh> meshes;
  for (const ImDrawCmd& cmd : dl.CmdBuffer) {
    // Skipping empty commands also guarantees that lo and hi below come from real indices.
    if (cmd.ElemCount == 0 || cmd.UserCallback) continue;
    std::uint32_t lo = UINT32_MAX, hi = 0;
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      std::uint32_t idx = dl.IdxBuffer[int(cmd.IdxOffset + i)] + cmd.VtxOffset;
      lo = std::min(lo, idx);
      hi = std::max(hi, idx);
    }
    ClippedMesh mesh;
    mesh.clip = {cmd.ClipRect.x, cmd.ClipRect.y, cmd.ClipRect.z, cmd.ClipRect.w};
    // Copies only the span of vertices this command refers to and rebases its indices onto it:
    // indices 10 to 13 give four vertices numbered 0 to 3.
    mesh.vertices.resize(hi - lo + 1);
    // A raw copy, so UiVertex must keep the same size and layout as ImDrawVert.
    std::memcpy(static_cast<void*>(mesh.vertices.data()), &dl.VtxBuffer[int(lo)], mesh.vertices.size() * sizeof(UiVertex));
    // The toolkit fades its anti-aliasing fringe by alpha alone; premultiplied
    // colours need the colour channels to fade with it.
    for (UiVertex& v : mesh.vertices)
      if (v.color[3] == 0) v.color[0] = v.color[1] = v.color[2] = 0;
    mesh.indices.reserve(cmd.ElemCount);
    for (unsigned i = 0; i < cmd.ElemCount; ++i) mesh.indices.push_back(dl.IdxBuffer[int(cmd.IdxOffset + i)] + cmd.VtxOffset - lo);
    // A null texture id leaves `image` at its default.
    if (cmd.TextureId) mesh.image = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId)) - 1;
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

}  // namespace zub::xui
