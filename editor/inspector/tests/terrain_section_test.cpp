/*
 * Draws the inspector over a Terrain component and checks what a click, a drag or a plain redraw
 * does to its resolution, size and heights. A test inserts the Terrain, draws a frame, finds a
 * control by its logged text or its mark, and reads the component again through stored(). A redraw
 * may itself write, as when a size out of range is clamped, but must leave a valid terrain alone.
 * The chosen sculpt tool and the hill seed are kept outside the component, in the editor state and
 * the UI context.
 */
#include "zub/editor/inspector/terrain_section.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "inspector_frames.hpp"
#include "zub/editor/ui/ui_values.hpp"
#include "zub/gamesys/terrain.hpp"
#include "zub/editor/stitched_terrain.hpp"

namespace zub::editor::inspector {
namespace {

using gamesys::terrain::Terrain;

TEST(TerrainRules, ResolutionTextAndGestureHint) {
  EXPECT_EQ(terrain_resolution_text(129), "129 × 129");
  Controls c;
  EXPECT_EQ(sculpt_gesture_hint(c), "Left-drag to sculpt · Ctrl reverses the brush");
  c.gestures.sculpt = GestureButton::middle;
  c.gestures.reverse_sculpt = GestureModifier::none;
  EXPECT_EQ(sculpt_gesture_hint(c), "Middle-drag to sculpt · Off reverses the brush");
}

struct TerrainFrames : InspectorFrames {
  // Later matches overwrite earlier ones, so the last text drawn wins. This is needed where two
  // controls share a caption.
  void press_last(std::string_view text) {
    frame();
    const ui::DrawnText* found = nullptr;
    for (const ui::DrawnText& d : log.entries)
      if (d.text == text) found = &d;
    ASSERT_TRUE(found) << text;
    click_at(centre(found->rect));
  }
  const Terrain& stored() { return *world().get<Terrain>(e); }
  // The extra frame logs the entries of the list that the press opened.
  void open_resolutions() {
    press_mark("terrain_resolution");
    frame();
  }
};

TEST_F(TerrainFrames, AResolutionOutsideTheListSelectsNoEntryUntilOneIsPicked) {
  struct Case {
    std::uint32_t start;
    const char* pick;
    std::uint32_t after;
  };
  // 100 and 1025 are not offered by the list, so no entry may be selected at first; 129 is offered
  // and is picked again.
  const Case cases[] = {{100, "65 × 65", 65}, {1025, "257 × 257", 257}, {129, "129 × 129", 129}};
  for (const Case& c : cases) {
    Terrain t;
    t.resolution = c.start;
    // Heights hold one value per grid point, so their count must be the resolution squared: 100
    // gives 10000.
    t.heights.assign(std::size_t{c.start} * c.start, 0.25f);
    world().insert(e, t);
    frame();
    EXPECT_TRUE(log.contains(terrain_resolution_text(c.start))) << c.start;
    EXPECT_EQ(stored().resolution, c.start);
    open_resolutions();
    for (std::uint32_t size : {33u, 65u, 129u, 257u}) {
      const ui::DrawnText* entry = nullptr;
      // The closed combo shows the same text as its entry, so the kind tells them apart.
      for (const ui::DrawnText& d : log.entries)
        if (d.kind == ui::DrawnKind::selectable && d.text == terrain_resolution_text(size)) entry = &d;
      ASSERT_TRUE(entry) << size;
      EXPECT_EQ(entry->selected, size == c.start) << c.start << " " << size;
    }
    // Taken after the list is open, so for 129 the comparison below covers the click alone.
    const std::uint64_t before = world().component_changes();
    const ui::DrawnText* pick = nullptr;
    for (const ui::DrawnText& d : log.entries)
      if (d.kind == ui::DrawnKind::selectable && d.text == c.pick) pick = &d;
    ASSERT_TRUE(pick);
    click_at(centre(pick->rect));
    EXPECT_EQ(stored().resolution, c.after) << c.start;
    EXPECT_EQ(stored().heights.size(), std::size_t{c.after} * c.after);
    // The selected size changes nothing and resamples nothing.
    if (c.start == c.after) {
      EXPECT_EQ(world().component_changes(), before);
    }
    frame();
  }
}

TEST_F(TerrainFrames, SizeIsKeptInItsRangeAndGreyedOnAStitchedTile) {
  Terrain t;
  t.size = 0.2f;
  world().insert(e, t);
  frame();
  // Drawing the section is enough to clamp: 0.2 rises to 1 here, and 5000 falls to 4096 below.
  EXPECT_EQ(stored().size, 1);
  EXPECT_FALSE(log.contains("Stitched tiles share size and resolution."));
  world().get_mut<Terrain>(e)->size = 5000;
  frame();
  EXPECT_EQ(stored().size, 4096);
  drag_mark("terrain_size", -60);
  EXPECT_LT(stored().size, 4096);
  // Kept to show that the same drag, once the tile is stitched, leaves the size exactly where it
  // was.
  const float dragged = stored().size;

  Entity other = scene::spawn_with_transform(world(), "Tile", scene::Transform{});
  world().insert(other, Terrain{});
  // Both terrains get the same group name, which makes e a stitched tile and locks its size.
  set_stitch_group(world(), e, "hills");
  set_stitch_group(world(), other, "hills");
  frame();
  EXPECT_TRUE(log.contains("Stitched tiles share size and resolution."));
  drag_mark("terrain_size", -60);
  EXPECT_EQ(stored().size, dragged);
}

TEST_F(TerrainFrames, TheGestureHintShowsWhileASculptToolIsChosen) {
  world().insert(e, Terrain{});
  frame();
  EXPECT_FALSE(log.contains("Left-drag to sculpt · Ctrl reverses the brush"));
  for (const char* caption : {"SCULPT", "SHAPE", "COLORS", "Sand", "Grass", "Rock", "Snow", "Collider"})
    EXPECT_TRUE(log.contains(caption)) << caption;
  press_mark("sculpt_smooth");
  EXPECT_EQ(h.state->sculpt_tool, 2);
  frame();
  EXPECT_TRUE(log.contains("Left-drag to sculpt · Ctrl reverses the brush"));
  press("Off");
  // 255 stands for no tool, so Off also ends the hint's reason to show.
  EXPECT_EQ(h.state->sculpt_tool, 255);
}

TEST_F(TerrainFrames, AStoredNaNHeightCountsAsUnchanged) {
  Terrain t;
  // NaN never equals itself, so comparing heights with plain == would see a change, and write the
  // component, on every frame.
  t.heights[5] = std::numeric_limits<float>::quiet_NaN();
  world().insert(e, t);
  frame();
  EXPECT_EQ(writes_over(3), 0u);
}

TEST_F(TerrainFrames, GeneratingHillsWritesNewHeights) {
  world().insert(e, Terrain{});
  frame();
  press("⛰ Generate hills");
  bool any = false;
  for (float v : stored().heights) any |= v != 0;
  EXPECT_TRUE(any);
  press_last("Flatten");  // the button after the generator, not the sculpt tool
  // ASSERT stops at the first height that is not zero instead of reporting thousands of them.
  for (float v : stored().heights) ASSERT_EQ(v, 0);
}

TEST_F(TerrainFrames, TheDiceTakesTheNextSeedAndRegenerates) {
  world().insert(e, Terrain{});
  frame();
  press("🎲");
  EXPECT_EQ(ui::read_terrain_hill_settings(h.ui, e).seed, 27590u);  // 1 -> 27590
  Terrain expected;
  // Calls the generator directly with the new seed. The other arguments must equal the section's
  // settings for an untouched terrain, and both terrains start at the default resolution; the
  // heights can then be compared exactly.
  gamesys::terrain::terrain_generate(expected, 27590, 6.0f, 0.5f, 0, 0);
  EXPECT_EQ(stored().heights, expected.heights);
}

}  // namespace
}  // namespace zub::editor::inspector
