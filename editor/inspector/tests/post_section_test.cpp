/*
 * Checks the inspector section for post-processing volumes, mostly by drawing it on the
 * InspectorFrames fixture and reading the PostVolume back after clicks and typed input. Each
 * effect group has a mode, and its rows are drawn only while that mode is On. The tests pin down
 * what follows from this: hidden values are kept as they are, and range limits take hold when a
 * row appears.
 */
#include "zub/editor/inspector/post_section.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "inspector_frames.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys::post;

// Rounds to the nearest whole number and keeps the result within 1 to 32: 12.6 gives 13, 100 gives
// 32. The limit has to act before the conversion to unsigned, because converting -5 directly would
// be undefined.
TEST(FogShadowSamples, RoundedAndKeptInRange) {
  const std::pair<float, std::uint32_t> cases[] = {{12.6f, 13}, {12.4f, 12}, {0, 1}, {100, 32}, {32.4f, 32}, {-5, 1}};
  for (auto [slider, stored] : cases) EXPECT_EQ(fog_shadow_samples(slider), stored) << slider;
}

struct PostFrames : InspectorFrames {
  // Looks the component up anew on each call, so it reflects the latest frame; e must have a
  // PostVolume.
  const PostVolume& stored() { return *world().get<PostVolume>(e); }
};

TEST_F(PostFrames, ANewVolumeShowsEveryGroupInheritingWithoutRows) {
  world().insert(e, PostVolume{});
  frame();
  for (const char* title : {"Color", "Exposure", "Glow", "Focus", "Ambient", "Image", "Fog", "Affect", "Blend",
                            "Size, position and rotation come from the Transform. Invisible in the game."})
    EXPECT_TRUE(log.contains(title)) << title;
  // These are one row from each of the seven groups; none may show while its group inherits.
  for (const char* row : {"Saturation", "EV", "Threshold", "Distance", "Quality", "Sharpen", "Density"})
    EXPECT_FALSE(log.contains(row)) << row;
  for (const char* mark : {"fx_color_on", "fx_exposure_on", "fx_glow_on", "fx_focus_on", "fx_ambient_on",
                           "fx_image_on", "fx_fog_on", "volume_shape_box", "volume_shape_sphere",
                           "volume_shape_global"})
    EXPECT_TRUE(ui::ui_mark(h.ui, mark)) << mark;
}

// Hiding a row must not reset its field, so a volume switched to Global and back to a local shape
// finds its old blend distance and affect setting again.
TEST_F(PostFrames, GlobalHidesAffectAndBlendButKeepsThem) {
  PostVolume v;
  v.blend_distance = 7;
  v.affect = VolumeAffect::Objects;
  world().insert(e, v);
  frame();
  press_mark("volume_shape_global");
  EXPECT_EQ(stored().shape, VolumeShape::Global);
  frame();
  EXPECT_TRUE(log.contains("Applies everywhere: scene-wide defaults that local volumes build on."));
  EXPECT_FALSE(log.contains("Affect"));
  EXPECT_FALSE(log.contains("Blend"));
  EXPECT_TRUE(log.contains("Priority"));
  EXPECT_TRUE(log.contains("Weight"));
  EXPECT_EQ(stored().blend_distance, 7);
  EXPECT_EQ(stored().affect, VolumeAffect::Objects);
  press_mark("volume_shape_sphere");
  EXPECT_EQ(stored().shape, VolumeShape::Sphere);
  frame();
  EXPECT_TRUE(log.contains("Blend"));
}

TEST_F(PostFrames, TurningAGroupOnShowsItsRowsInTheSameFrameAndOffKeepsTheValues) {
  PostVolume v;
  v.effects.glow.intensity = 2.5f;
  world().insert(e, v);
  frame();
  press_mark("fx_glow_on");
  EXPECT_EQ(stored().effects.glow.mode, Override::On);
  // There is no frame() before this check: the rows must already be there in the frame that
  // handled the click.
  EXPECT_TRUE(log.contains("Threshold"));
  EXPECT_TRUE(log.contains("Intensity"));
  press("Off");  // the first "Off" is the color group's
  EXPECT_EQ(stored().effects.color.mode, Override::Off);
  EXPECT_FLOAT_EQ(stored().effects.glow.intensity, 2.5f);
}

TEST_F(PostFrames, StoredValuesOutsideTheRangesArePulledInWhileTheirRowsShow) {
  PostVolume v;
  v.priority = 5000;
  v.blend_distance = -3;
  v.effects.fog.shadow_samples = 100;
  v.effects.color.saturation = 9;  // the color group stays Inherit: its row is not drawn
  world().insert(e, v);
  frame();
  EXPECT_EQ(stored().priority, 1000);
  EXPECT_EQ(stored().blend_distance, 0);
  EXPECT_EQ(stored().effects.fog.shadow_samples, 100u);
  EXPECT_EQ(stored().effects.color.saturation, 9);
  // Turning fog on draws its samples row for the first time, and only then is the stored 100
  // lowered to 32.
  press_mark("fx_fog_on");
  EXPECT_EQ(stored().effects.fog.shadow_samples, 32u);
  world().get_mut<PostVolume>(e)->effects.fog.shadow_samples = 0;
  frame();
  EXPECT_EQ(stored().effects.fog.shadow_samples, 1u);
  // Once the values are in range, drawing has nothing left to correct and must stop writing.
  EXPECT_EQ(writes_over(1), 0u);
}

// A NaN is unequal to itself, so an ordinary comparison of the volume before and after drawing
// would report a change each frame.
TEST_F(PostFrames, AStoredNaNCountsAsUnchanged) {
  PostVolume v;
  v.effects.focus.distance = std::numeric_limits<float>::quiet_NaN();  // the group is not On: no row
  world().insert(e, v);
  frame();
  EXPECT_EQ(writes_over(3), 0u);
}

// Typed numbers obey the same limits as stored ones: 5000 ends at 1000 and -3 at 0.
TEST_F(PostFrames, TypedPriorityAndBlendAreKeptInTheirRanges) {
  world().insert(e, PostVolume{});
  frame();
  type_into_mark("post_priority", "5000");
  EXPECT_EQ(stored().priority, 1000);
  type_into_mark("post_blend", "-3");
  EXPECT_EQ(stored().blend_distance, 0);
}

// Both groups are set to On beforehand, as their choices are not drawn otherwise.
TEST_F(PostFrames, ToneMapAndQualityChoices) {
  PostVolume v;
  v.effects.exposure.mode = Override::On;
  v.effects.ambient.mode = Override::On;
  world().insert(e, v);
  frame();
  EXPECT_TRUE(log.contains("Filmic"));
  press("High");
  EXPECT_EQ(stored().effects.ambient.quality, AoQuality::High);
  press("None");
  EXPECT_EQ(stored().effects.exposure.tonemap, Tonemap::None);
}

}  // namespace
}  // namespace zub::editor::inspector
