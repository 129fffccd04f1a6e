/*
 * Checks how laid-out boxes turn into shapes, and shapes into triangle meshes. Most tests build a
 * single box by hand, paint it with the shared fonts and compare the shapes exactly, so colours,
 * rounding and clips are all pinned. Others go from markup through layout and painting to the
 * tessellator, or hand it shapes directly. Colours are premultiplied by alpha throughout, which
 * explains the small channel values expected at low opacity.
 */
#include "zub/xui/paint.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace zub::xui {
namespace {

// The default clip. A box lying wholly outside it paints nothing.
const Rect kView{0, 0, 800, 600};

// Skips layout: only the element, rectangle, clip and scale are filled in, and the other box
// fields keep their defaults. The markup must parse, since the element is dereferenced after a
// check that does not stop.
LayoutBox box_of(const char* markup, Rect rect, Rect clip = kView, float scale = 1) {
  auto e = parse_document(markup);
  EXPECT_TRUE(e) << markup;
  LayoutBox b;
  b.element = *e;
  b.rect = rect;
  b.clip = clip;
  b.scale = scale;
  return b;
}

// Built on first use and then shared by the tests that paint, so that the fonts are set up once. A
// test that takes the atlas change needs a facility of its own, because that change is handed out
// a single time.
TextFacility& fonts() {
  static TextFacility facility;
  return facility;
}

// The default state has no hover, press or added class, and the default image resolver is empty,
// so pictures need one passed in.
std::vector<ClippedShape> paint(const LayoutBox& b, const StyleState& state = {}, ImageResolver images = {}) {
  std::vector<ClippedShape> out;
  paint_element(b, fonts(), state, images, out);
  return out;
}

RectShape rect_shape(Rect r, std::uint8_t radius, Color fill, float stroke_width = 0, Color stroke = {}, float blur = 0) {
  return RectShape{r, radius, fill, stroke_width, stroke, blur};
}

TEST(Paint, RectangleShapes) {
  const Rect r{10, 20, 110, 70};
  struct Row {
    const char* markup;
    Rect rect;
    std::vector<RectShape> shapes;
  };
  // Half opacity scales every channel: 114, 85, 190, 255 becomes 57, 43, 95, 128. The corner
  // radius is capped at half the shorter side, 5 for a box 10 wide and 25 for one 50 tall. An
  // unreadable background falls back to the element's default, not to background-color. A shadow
  // offset of 200 is capped at 127, so the top lands at 147. The second shadow is moved by 1, 2
  // and grown by 4: left 10 + 1 - 4 = 7, right 110 + 1 + 4 = 115.
  const Row rows[] = {
      {"<panel/>", r, {rect_shape(r, 8, {43, 38, 72, 255})}},
      {"<panel/>", {0, 0, 10, 40}, {rect_shape({0, 0, 10, 40}, 5, {43, 38, 72, 255})}},
      {"<button opacity=\"0.5\"/>", r, {rect_shape(r, 8, {57, 43, 95, 128})}},
      {"<button opacity=\"2\"/>", r, {rect_shape(r, 8, {114, 85, 190, 255})}},
      {"<button opacity=\"abc\"/>", r, {rect_shape(r, 8, {114, 85, 190, 255})}},
      {"<button background=\"transparent\"/>", r, {}},
      {"<button background=\"nonsense\" background-color=\"red\"/>", r, {rect_shape(r, 8, {114, 85, 190, 255})}},
      {"<label background-color=\"#fff\" border-radius=\"50%\"/>", r, {rect_shape(r, 25, {255, 255, 255, 255})}},
      {"<label background=\"#fff\" border-radius=\"1000\"/>", r, {rect_shape(r, 25, {255, 255, 255, 255})}},
      {"<label box-shadow=\"0 200px 0 #000\"/>", r, {rect_shape({10, 147, 110, 197}, 0, {0, 0, 0, 255})}},
      {"<label box-shadow=\"1px 2px 3px 4px #00000080\" opacity=\"0.5\"/>", r,
       {rect_shape({7, 18, 115, 76}, 4, {0, 0, 0, 64}, 0, {}, 3)}},
      {"<label border=\"2px solid red\"/>", r, {rect_shape(r, 0, {}, 2, {235, 64, 52, 255})}},
      {"<image/>", r, {rect_shape(r, 0, {14, 14, 14, 14}, 1, {60, 60, 60, 60})}},
      {"<image src=\"\" sprite=\"a.png\"/>", r, {rect_shape(r, 0, {14, 14, 14, 14}, 1, {60, 60, 60, 60})}},
      {"<panel/>", {10, 10, 10, 50}, {}},
      {"<panel/>", {900, 0, 950, 50}, {}},
      // Overflowing sizes give NaN or infinite edges, which the tessellator cannot draw.
      {"<panel/>", {std::nanf(""), 0, std::nanf(""), 50}, {}},
      {"<panel/>", {0, 0, INFINITY, 50}, {}},
  };
  for (const Row& row : rows) {
    auto shapes = paint(box_of(row.markup, row.rect));
    // Stops the test on a wrong count, since the loop reads both lists at i.
    ASSERT_EQ(shapes.size(), row.shapes.size()) << row.markup;
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      ASSERT_TRUE(std::holds_alternative<RectShape>(shapes[i].shape)) << row.markup;
      EXPECT_EQ(std::get<RectShape>(shapes[i].shape), row.shapes[i]) << row.markup << " shape " << i;
      // Rectangles keep the clip of the box unchanged, whereas text is clipped further, to its own
      // element.
      EXPECT_EQ(shapes[i].clip, kView);
    }
  }
}

// A width of 1e38% of 800 exceeds the float range and becomes infinite; centring then subtracts
// infinity from infinity and yields NaN. Such a box stays in the layout, so that the box count is
// unaffected, and is dropped when painting.
TEST(Paint, OverflowingSizesPaintNothing) {
  auto root = parse_document("<interface><panel anchor=\"center\" width=\"1e38%\"/><panel/></interface>");
  ASSERT_TRUE(root);
  TextCache cache;
  FacilityMeasurer measurer(fonts(), cache);
  InterfaceLayout layout = layout_interface(*root, kView, measurer, {}, {});
  ASSERT_EQ(layout.boxes.size(), 2u);
  EXPECT_TRUE(std::isnan(layout.boxes[0].rect.x1));
  auto shapes = paint_interface(layout, fonts(), {}, {});
  ASSERT_EQ(shapes.size(), 1u);  // the second panel only
  EXPECT_EQ(tessellate_interface(shapes, fonts(), 1).size(), 1u);

  // Shapes built by hand reach the tessellator only when every number is finite.
  const float nan = std::nanf("");
  // Each entry has one bad number in a different place: blur, line end, text position, image edge
  // and, in the last, the clip while the shape itself is fine.
  const std::vector<ClippedShape> broken = {
      {kView, RectShape{{0, 0, 10, 10}, 4, {1, 1, 1, 255}, 0, {}, nan}},
      {kView, LineShape{0, nan, 10, 0, 1, {1, 1, 1, 255}}},
      {kView, TextShape{nan, 0, "x", 18, 100, 10, 18, {1, 1, 1, 255}}},
      {kView, ImageShape{0, {0, 0, INFINITY, 10}, {0, 0, 1, 1}, {255, 255, 255, 255}}},
      {{0, nan, 10, 10}, RectShape{{0, 0, 10, 10}, 0, {1, 1, 1, 255}}},
  };
  EXPECT_TRUE(tessellate_interface(broken, fonts(), 1).empty());
}

TEST(Paint, StatesPickPrefixedValues) {
  LayoutBox b = box_of("<button hover-background=\"#fff\" pressed-background=\"#000\" chosen-background=\"#f00\"/>",
                       {0, 0, 100, 40});
  // Uses at(0) so that a button painting nothing throws instead of reading past the end.
  auto fill = [&](StyleState s) { return std::get<RectShape>(paint(b, s).at(0).shape).fill; };
  EXPECT_EQ(fill({{}, true, false, false}), (Color{255, 255, 255, 255}));
  // Pressed wins over hover when both are set.
  EXPECT_EQ(fill({{}, true, true, false}), (Color{0, 0, 0, 255}));
  // The button has no class attribute; "chosen" comes from the state alone and is enough to select
  // the chosen- prefix.
  EXPECT_EQ(fill({{"chosen"}, false, false, false}), (Color{255, 0, 0, 255}));
  EXPECT_EQ(fill({}), (Color{114, 85, 190, 255}));
}

TEST(Paint, BottomBorderAndText) {
  auto shapes = paint(box_of("<label border-bottom=\"4px #fff\" text=\"Hi\"/>", {0, 0, 100, 40}, {0, 0, 50, 50}));
  ASSERT_EQ(shapes.size(), 2u);
  // A stroke is centred on its line, so a border 4 thick at the bottom of a box 40 tall runs at 40
  // - 4 / 2 = 38. It comes before the text in paint order.
  EXPECT_EQ(std::get<LineShape>(shapes[0].shape), (LineShape{0, 38, 100, 38, 4, {255, 255, 255, 255}}));
  const auto& text = std::get<TextShape>(shapes[1].shape);
  EXPECT_EQ(text.text, "Hi");
  EXPECT_EQ(text.font_size, 18);
  EXPECT_EQ(text.color, (Color{244, 242, 255, 255}));
  EXPECT_EQ(text.x, 0);  // left aligned
  // Labels are centred vertically on the box, 40 / 2 = 20, although they are left aligned.
  EXPECT_FLOAT_EQ(text.y, 20 - text.height / 2);
  EXPECT_EQ(shapes[1].clip, (Rect{0, 0, 50, 41}));  // element grown by 1, cut by the clip

  // A button centres its text both ways in its padded area.
  auto button = paint(box_of("<button text=\"Go\" color=\"#000\"/>", {0, 0, 200, 60}));
  ASSERT_EQ(button.size(), 2u);
  const auto& label = std::get<TextShape>(button[1].shape);
  EXPECT_FLOAT_EQ(label.x + label.width / 2, 100);
  EXPECT_FLOAT_EQ(label.y + label.height / 2, 30);
  EXPECT_EQ(label.color, (Color{0, 0, 0, 255}));
  // The default button padding of 16 on each side leaves 200 - 32 = 168 for the text.
  EXPECT_FLOAT_EQ(label.wrap_width, 168);

  auto right = paint(box_of("<label text=\"Go\" text-align=\"end\"/>", {0, 0, 200, 60}));
  EXPECT_FLOAT_EQ(std::get<TextShape>(right.at(0).shape).x + std::get<TextShape>(right[0].shape).width, 200);
  // text-align is case-sensitive: "Center" is not recognised, and the text stays at the left edge.
  auto capital = paint(box_of("<label text=\"Go\" text-align=\"Center\"/>", {0, 0, 200, 60}));
  EXPECT_EQ(std::get<TextShape>(capital.at(0).shape).x, 0);
  // A text attribute that is present but empty hides the body text, so there is nothing to paint.
  EXPECT_TRUE(paint(box_of("<label text=\"\">body</label>", {0, 0, 200, 60})).empty());
}

TEST(Paint, Pictures) {
  // "wide.png" is twice as wide as it is tall. Every other path resolves to a texture of unknown
  // size, given as 0 by 0.
  ImageResolver images = [](std::string_view path) -> std::optional<ResolvedImage> {
    if (path == "wide.png") return ResolvedImage{3, 200, 100};
    return ResolvedImage{4, 0, 0};
  };
  const Rect r{0, 0, 100, 100};
  struct Row {
    const char* markup;
    ImageShape expected;
  };
  // Cover on a square box shows the middle half of the 2:1 picture, so u runs from 0.25 to 0.75.
  // Contain keeps it whole at 100 by 50, centred at y 25 to 75. Fit names are case-sensitive, so
  // "Cover" stretches. An unreadable tint counts as white, and opacity 0 still emits a shape, with
  // all channels zero. Without a known size the picture fills the box.
  const Row rows[] = {
      {"<image src=\"wide.png\" fit=\"cover\"/>", {3, r, {0.25f, 0, 0.75f, 1}, {255, 255, 255, 255}}},
      {"<image src=\"wide.png\" fit=\"contain\"/>", {3, {0, 25, 100, 75}, {0, 0, 1, 1}, {255, 255, 255, 255}}},
      {"<image src=\"wide.png\" fit=\"Cover\" tint=\"#f00\"/>", {3, r, {0, 0, 1, 1}, {255, 0, 0, 255}}},
      {"<image sprite=\"wide.png\" tint=\"bad\" opacity=\"0\"/>", {3, r, {0, 0, 1, 1}, {0, 0, 0, 0}}},
      {"<image src=\"unknown.png\" fit=\"cover\"/>", {4, r, {0, 0, 1, 1}, {255, 255, 255, 255}}},
  };
  for (const Row& row : rows) {
    auto shapes = paint(box_of(row.markup, r), {}, images);
    ASSERT_EQ(shapes.size(), 1u) << row.markup;
    EXPECT_EQ(std::get<ImageShape>(shapes[0].shape), row.expected) << row.markup;
  }
}

TEST(Paint, FitImage) {
  struct Row {
    Rect r;
    float iw, ih;
    const char* fit;
    FittedImage expected;
  };
  const Rect sq{0, 0, 100, 100};
  // Sizes of zero or less, and unknown fit names, fall back to filling the rectangle with the
  // whole image, which avoids dividing by zero.
  const Row rows[] = {
      {sq, 200, 100, "cover", {sq, {0.25f, 0, 0.75f, 1}}},
      {sq, 100, 200, "cover", {sq, {0, 0.25f, 1, 0.75f}}},
      {sq, 200, 100, "contain", {{0, 25, 100, 75}, {0, 0, 1, 1}}},
      {sq, 100, 200, "contain", {{25, 0, 75, 100}, {0, 0, 1, 1}}},
      {sq, 200, 100, "stretch", {sq, {0, 0, 1, 1}}},
      {sq, 200, 100, "CONTAIN", {sq, {0, 0, 1, 1}}},
      {sq, 0, 100, "cover", {sq, {0, 0, 1, 1}}},
      {sq, 100, -1, "contain", {sq, {0, 0, 1, 1}}},
      {{10, 10, 110, 10}, 100, 100, "contain", {{10, 10, 110, 10}, {0, 0, 1, 1}}},
  };
  for (const Row& row : rows) {
    FittedImage got = fit_image(row.r, row.iw, row.ih, row.fit);
    EXPECT_EQ(got.uv, row.expected.uv) << row.fit << " " << row.iw << "x" << row.ih;
    // For contain in a rectangle without height just the uv is checked; the destination is left
    // open.
    if (std::string_view(row.fit) != "contain" || row.r.height() > 0) {
      EXPECT_EQ(got.dest, row.expected.dest) << row.fit;
    }
  }
}

// Neighbouring shapes with equal clip and texture are merged into one mesh, and a change of either
// starts a new one. Paint order is kept, so seven shapes end up in four meshes.
TEST(Paint, MeshesKeepClipsAndTextures) {
  std::vector<ClippedShape> shapes = {
      {{0, 0, 400, 300}, rect_shape({10, 10, 50, 50}, 0, {255, 0, 0, 255})},
      {{0, 0, 400, 300}, rect_shape({60, 10, 90, 50}, 0, {0, 255, 0, 255})},
      {{5, 5, 100, 100}, rect_shape({10, 10, 50, 50}, 8, {0, 0, 255, 255})},
      {{5, 5, 100, 100}, ImageShape{2, {0, 0, 10, 10}, {0, 0, 1, 1}, {255, 255, 255, 255}}},
      {{0, 0, 800, 600}, TextShape{0, 0, "Hi", 18, 100, 0, 0, {255, 255, 255, 255}}},
      {{0, 0, 800, 600}, rect_shape({0, 0, 20, 20}, 0, {}, 1, {255, 255, 255, 255})},
      {{0, 0, 800, 600}, rect_shape({0, 0, 20, 20}, 4, {0, 0, 0, 255}, 0, {}, 6)},
  };
  auto meshes = tessellate_interface(shapes, fonts(), 1);
  struct Want {
    Rect clip;
    std::optional<std::uint64_t> image;
    std::size_t vertices, indices;
  };
  // Sharp fills are plain quads; rounded ones are anti-aliased fans; a glyph is a
  // quad; a one-point stroke is a textured closed line of 4 points; the blurred
  // rectangle is a fan of 36 inner points with a 36-point fading ring.
  const Want want[] = {
      {{0, 0, 400, 300}, std::nullopt, 8, 12},
      {{5, 5, 100, 100}, std::nullopt, 0, 0},
      {{5, 5, 100, 100}, 2, 4, 6},
      {{0, 0, 800, 600}, std::nullopt, 8 + 8 + 72, 12 + 24 + 34 * 3 + 36 * 6},
  };
  ASSERT_EQ(meshes.size(), std::size(want));
  for (std::size_t i = 0; i < meshes.size(); ++i) {
    EXPECT_EQ(meshes[i].clip, want[i].clip) << i;
    EXPECT_EQ(meshes[i].image, want[i].image) << i;
    if (want[i].vertices) {
      EXPECT_EQ(meshes[i].vertices.size(), want[i].vertices) << i;
    }
    if (want[i].indices) {
      EXPECT_EQ(meshes[i].indices.size(), want[i].indices) << i;
    }
    // Indices count from the start of their own mesh, so each must stay below that mesh's vertex
    // count.
    for (std::uint32_t idx : meshes[i].indices) ASSERT_LT(idx, meshes[i].vertices.size());
    for (const UiVertex& v : meshes[i].vertices) {
      // With premultiplied colours, a transparent vertex that kept some colour would add light
      // when blended.
      if (v.color[3] == 0) {
        EXPECT_EQ(v.color[0] | v.color[1] | v.color[2], 0);
      }
    }
  }
  // The rounded rectangle is anti-aliased: every inner vertex has a transparent twin.
  const ClippedMesh& rounded = meshes[1];
  EXPECT_EQ(rounded.vertices.size() % 2, 0u);
  EXPECT_GT(rounded.vertices.size(), 8u);
}

// The first change carries the whole atlas, marked by having no position, with four bytes per
// pixel. Until the atlas changes again there is nothing more to take.
TEST(Paint, AtlasComesOnceWholeAndWithinTheLimit) {
  TextFacility facility;
  auto change = facility.take_atlas_change();
  ASSERT_TRUE(change);
  EXPECT_FALSE(change->position);
  EXPECT_LE(change->width, 2048u);
  EXPECT_LE(change->height, 2048u);
  EXPECT_EQ(change->pixels.size(), change->width * change->height * 4);
  EXPECT_FALSE(facility.take_atlas_change());
  auto [w, h] = facility.measure("Hello", 18, false, 0);
  EXPECT_GT(w, 20);
  EXPECT_FLOAT_EQ(h, 18);
  auto [ww, wh] = facility.measure("Hello there world", 18, true, 40);
  EXPECT_LE(ww, 60);
  EXPECT_GE(wh, 36);
  // The measurer's cache keeps the size per pixels per point, which picks the baked font.
  TextCache cache;
  FacilityMeasurer measurer(facility, cache);
  // Going back to 1.0 after 1.25 shows that a cached size is not reused for another density.
  // begin_frame has to come before both measurements, since it sets the density they use.
  for (float ppp : {1.0f, 1.25f, 1.0f}) {
    facility.begin_frame(ppp);
    EXPECT_EQ(measurer.measure_text("Hello interface world", 18, false, 0), facility.measure("Hello interface world", 18, false, 0))
        << ppp;
  }
  for (std::string_view name : {"inter_regular", "inter_medium", "inter_semibold", "jetbrains_mono_regular"})
    EXPECT_TRUE(find_embedded_font(name)) << name;
}

}  // namespace
}  // namespace zub::xui
