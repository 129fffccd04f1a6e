/*
 * Checks the inspector's rig sections: the lists for picking a start clip and a follow target, the
 * Rig section with its saved poses, and the section of a single rig volume. The list functions are
 * drawn alone through body_frame, while the sections are drawn as part of the panel. Tests build a
 * small hierarchy of volumes under the fixture's entity, and to inspect one of them they point
 * both the editor's selection and the fixture's e at it. Many checks depend on the order of
 * log.entries, which follows the order of drawing.
 */
#include "zub/editor/inspector/rig_section.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "inspector_frames.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::editor::inspector {
namespace {

using namespace gamesys::rig;

struct RigFrames : InspectorFrames {
  // Spawns a named child under parent. Passing false for with_volume leaves out the RigVolume,
  // giving an ordinary object inside the rig that the target list has to skip.
  Entity volume(std::string_view name, Entity parent, bool with_volume = true) {
    Entity v = scene::spawn_with_transform(world(), name, scene::Transform{});
    scene::set_parent(world(), v, parent, 1000);
    if (with_volume) world().insert(v, RigVolume{});
    return v;
  }
  // Finds the first list entry with this exact text, or null. The result points into log.entries,
  // so it has to be used before the next frame refills them.
  const ui::DrawnText* selectable(std::string_view text) {
    for (const ui::DrawnText& d : log.entries)
      if (d.kind == ui::DrawnKind::selectable && d.text == text) return &d;
    return nullptr;
  }
  std::vector<std::string> selectables() {
    std::vector<std::string> out;
    for (const ui::DrawnText& d : log.entries)
      if (d.kind == ui::DrawnKind::selectable) out.push_back(d.text);
    return out;
  }
};

// A start clip name that matches no clip selects no entry, not even None. Picking an entry writes
// its name and sets changed; None writes an empty name. An empty clip list still offers None.
TEST_F(RigFrames, StartClipEntriesWriteTheChosenName) {
  Rig rig;
  rig.clips = {RigClip{.name = "Idle"}, RigClip{.name = "Walk"}};
  rig.autoplay = "Gone";  // no clip bears it
  bool changed = false;
  auto body = [&] { start_clip_entries(rig.autoplay, rig.clips, changed); };
  body_frame(body);
  EXPECT_EQ(selectables(), (std::vector<std::string>{"None", "Idle", "Walk"}));
  for (const ui::DrawnText& d : log.entries) EXPECT_FALSE(d.selected) << d.text;
  click_in_body(centre(selectable("Walk")->rect), body);
  EXPECT_EQ(rig.autoplay, "Walk");
  EXPECT_TRUE(changed);
  body_frame(body);
  EXPECT_TRUE(selectable("Walk")->selected);
  click_in_body(centre(selectable("None")->rect), body);
  EXPECT_EQ(rig.autoplay, "");

  Rig bare;
  body_frame([&] { start_clip_entries(bare.autoplay, bare.clips, changed); });
  EXPECT_EQ(selectables(), std::vector<std::string>{"None"});
}

// Lists the volumes below root depth first, without the excluded ones. Leaving out Arm does not
// leave out its child Hand, and Prop is missing because it has no RigVolume. Two volumes may share
// a name, so each entry has to stand for its own entity.
TEST_F(RigFrames, FollowTargetsAreTheOtherVolumesOfTheRig) {
  Entity root = e;
  Entity arm = volume("Arm", root);
  Entity hand = volume("Hand", arm);
  volume("Prop", root, false);  // no RigVolume
  Entity hand2 = volume("Hand", root);
  const std::vector<Entity> excluded{arm};
  std::optional<Entity> current;
  std::optional<Entity> requested;
  // Captures by reference, so the changes made to current and requested between frames are seen
  // the next time it is drawn.
  auto body = [&] { follow_target_entries(current, requested, root, excluded, world()); };
  body_frame(body);
  EXPECT_EQ(selectables(), (std::vector<std::string>{"None", "Hand", "Hand"}));  // depth first, both listed
  EXPECT_TRUE(selectable("None")->selected);
  click_in_body(centre(selectable("None")->rect), body);
  EXPECT_FALSE(requested);  // none set: nothing to do
  // Copied, not referenced, because the click draws again and replaces the entries. Index 2 is the
  // second Hand, after None and the first Hand, and must request hand2.
  const ui::DrawnText second = log.entries[2];
  click_in_body(centre(second.rect), body);
  EXPECT_EQ(requested, hand2);
  // With a target set, clicking that same target requests nothing, while None now requests root:
  // following nothing is expressed as following the rig's root.
  current = hand;
  requested.reset();
  body_frame(body);
  EXPECT_TRUE(log.entries[1].selected);
  click_in_body(centre(log.entries[1].rect), body);
  EXPECT_FALSE(requested);  // the current target
  click_in_body(centre(selectable("None")->rect), body);
  EXPECT_EQ(requested, root);

  const std::vector<Entity> only{arm, hand, hand2};
  body_frame([&] { follow_target_entries(current, requested, root, only, world()); });
  EXPECT_EQ(selectables(), std::vector<std::string>{"None"});
}

TEST_F(RigFrames, RigSectionRowsInOrderAndTheStartClipPick) {
  world().insert(e, gamesys::Model{});
  Rig rig;
  rig.clips = {RigClip{.name = "Idle"}, RigClip{.name = "Wave"}};
  world().insert(e, rig);
  frame();
  // Returns the position of the first entry with this text, or -1. A missing text therefore also
  // fails the order check below, as last is never less than -1.
  auto index_of = [&](std::string_view text) {
    for (std::size_t i = 0; i < log.entries.size(); ++i)
      if (log.entries[i].text == text) return static_cast<int>(i);
    return -1;
  };
  const char* order[] = {"Rig", "Volumes", "0", "Edit in Rig mode (9)", "Humanoid preset", "Deform mesh",
                         "Preserve volume", "Play on start", "None", "POSES", "Save pose"};
  int last = -1;
  // Each text must come later than the one before it. As only first occurrences count, a text such
  // as "0" or "None" drawn earlier in the panel would break the chain.
  for (const char* text : order) {
    const int at = index_of(text);
    EXPECT_GT(at, last) << text;
    last = at;
  }
  EXPECT_EQ(index_of("Save pose"), index_of("POSES") + 1);  // no saved poses
  press_mark("rig_start_clip");
  frame();
  press("Wave");
  EXPECT_EQ(world().get<Rig>(e)->autoplay, "Wave");
  // The button turns on rig_mode in the editor state, and while that mode is on the section no
  // longer offers it.
  press("Edit in Rig mode (9)");
  EXPECT_TRUE(h.state->rig_mode);
  frame();
  EXPECT_FALSE(log.contains("Edit in Rig mode (9)"));
}

// With one volume in place the count reads 1 and the humanoid preset is no longer offered, unlike
// in the rig without volumes above.
TEST_F(RigFrames, SavedPosesAreListedWithApply) {
  world().insert(e, gamesys::Model{});
  Rig rig;
  rig.poses = {RigPose{.name = "T-pose"}, RigPose{.name = "Crouch"}};
  world().insert(e, rig);
  volume("Arm", e);
  frame();
  EXPECT_TRUE(log.contains("1"));
  EXPECT_FALSE(log.contains("Humanoid preset"));
  const int poses = [&] {
    for (std::size_t i = 0; i < log.entries.size(); ++i)
      if (log.entries[i].text == "POSES") return static_cast<int>(i);
    return -1;
  }();
  // Guards the indexing below, since -1 would make it read the wrong entries. Each pose takes two
  // entries, its name and Apply, so two poses fill offsets 1 to 4 and Save pose follows at 5.
  ASSERT_GE(poses, 0);
  EXPECT_EQ(log.entries[poses + 1].text, "T-pose");
  EXPECT_EQ(log.entries[poses + 2].text, "Apply");
  EXPECT_EQ(log.entries[poses + 3].text, "Crouch");
  EXPECT_EQ(log.entries[poses + 5].text, "Save pose");
}

TEST_F(RigFrames, SavePoseUnderTheTypedNameAndRemoveTheRig) {
  world().insert(e, gamesys::Model{});
  world().insert(e, Rig{});
  volume("Arm", e);
  frame();
  press_mark("rig_pose_name");
  h.type("Wave");
  frame();
  press("Save pose");
  ASSERT_EQ(world().get<Rig>(e)->poses.size(), 1u);
  EXPECT_EQ(world().get<Rig>(e)->poses[0].name, "Wave");
  frame();
  EXPECT_TRUE(log.contains("Wave"));
  EXPECT_TRUE(log.contains("Apply"));
  // Several sections have this button and press takes the first one drawn, so the Rig goes and the
  // Model has to stay.
  press("✖");  // the Rig section's, drawn first
  EXPECT_FALSE(world().has<Rig>(e));
  EXPECT_TRUE(world().has<gamesys::Model>(e));
}

// " Idle " is trimmed to Idle, which already exists, so the old pose is replaced and not
// duplicated. The new one goes to the end: Idle, Wave becomes Wave, Idle.
TEST_F(RigFrames, ASavedNameIsTrimmedAndSavingItAgainMovesItToTheEnd) {
  world().insert(e, gamesys::Model{});
  Rig rig;
  rig.poses = {RigPose{"Idle", {}}, RigPose{"Wave", {}}};
  world().insert(e, rig);
  volume("Arm", e);
  frame();
  press_mark("rig_pose_name");
  h.type(" Idle ");
  frame();
  press("Save pose");
  const std::vector<RigPose> poses = world().get<Rig>(e)->poses;
  ASSERT_EQ(poses.size(), 2u);
  EXPECT_EQ(poses[0].name, "Wave");
  EXPECT_EQ(poses[1].name, "Idle");
  // The old Idle held no volumes; the single entry now comes from Arm, which proves that the
  // contents were replaced as well as the order.
  EXPECT_EQ(poses[1].volumes.size(), 1u);
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "Saved pose Idle");
}

// The switch keeps the extent of the shape: a sphere of radius 0.25 is 0.5 across, so it becomes a
// box with sides of 0.5.
TEST_F(RigFrames, TheRigVolumeSectionSwitchesTheShapeKeepingItsSize) {
  world().insert(e, gamesys::Model{});
  world().insert(e, Rig{});
  Entity arm = volume("Arm", e);
  world().get_mut<RigVolume>(arm)->shape = RigSphere{0.25f};
  h.state->selected = arm;
  InspectorFrames::e = arm;
  frame();
  EXPECT_TRUE(log.contains("Rig volume"));
  EXPECT_TRUE(log.contains("Radius"));
  press("Sphere");  // the Shape drop-down's face
  frame();
  const ui::DrawnText* box = selectable("Box");
  ASSERT_TRUE(box);
  click_at(centre(box->rect));
  EXPECT_EQ(world().get<RigVolume>(arm)->shape, RigShape(RigBox{{0.5f, 0.5f, 0.5f}}));
  frame();
  EXPECT_TRUE(log.contains("Size X · Y · Z"));
}

// Starts each test with a model, a rig and one selected volume. From then on e names the volume,
// not the model it hangs from.
struct VolumeFrames : RigFrames {
  Entity arm;
  VolumeFrames() {
    world().insert(e, gamesys::Model{});
    world().insert(e, Rig{});
    arm = volume("Arm", e);
    h.state->selected = arm;
    InspectorFrames::e = arm;
  }
  // Returns a copy, so a value read before a frame or an edit stays as it was.
  RigVolume stored() { return *world().get<RigVolume>(arm); }
  // What the volume section drew after its Shape drop-down's face.
  std::vector<const ui::DrawnText*> after_shape() {
    std::vector<const ui::DrawnText*> out;
    bool started = false;
    for (const ui::DrawnText& d : log.entries) {
      // Entries are collected before the flag is updated, so the drop-down's face itself is left
      // out and the list begins with the entry after it.
      if (started) out.push_back(&d);
      started |= d.kind == ui::DrawnKind::field && (d.text == "Sphere" || d.text == "Capsule" || d.text == "Box");
    }
    return out;
  }
  std::vector<std::string> fields() {
    std::vector<std::string> out;
    for (const ui::DrawnText* d : after_shape())
      if (d->kind == ui::DrawnKind::field) out.push_back(d->text);
    return out;
  }
  // The labels of the drawing: 11 points, where the rows' captions are 12.
  std::vector<std::string> drawing_labels() {
    std::vector<std::string> out;
    for (const ui::DrawnText* d : after_shape())
      if (d->kind == ui::DrawnKind::label && d->points == 11) out.push_back(d->text);
    return out;
  }
};

// The size fields change with the shape, but the last two, 1.000 and 0.150 m, are the influence
// and falloff that every shape has. A capsule thus shows radius, length, influence and falloff in
// that order.
TEST_F(VolumeFrames, EachShapeIsDrawnWithItsRows) {
  struct Case {
    RigShape shape;
    std::vector<std::string> fields;  // after the Shape drop-down's face
    std::vector<std::string> labels;
  } cases[] = {
      {RigSphere{0.25f}, {"0.250 m", "1.000", "0.150 m"}, {"Radius"}},
      {RigCapsule{0.2f, 0.6f}, {"0.200 m", "0.600 m", "1.000", "0.150 m"}, {"Length", "Radius"}},
      {RigBox{{1, 0.4f, 2}}, {"X 1.000", "Y 0.400", "Z 2.000", "1.000", "0.150 m"}, {"Size X · Y · Z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape.index());
    world().get_mut<RigVolume>(arm)->shape = c.shape;
    frame();
    EXPECT_EQ(fields(), c.fields);
    EXPECT_EQ(drawing_labels(), c.labels);
    EXPECT_TRUE(log.contains(c.shape.index() == 2 ? "Size" : "Radius"));
    EXPECT_TRUE(ui::testing::drew_colour(IM_COL32(37, 36, 43, 255)));  // the drawing's frame, dark theme
    EXPECT_TRUE(ui::testing::drew_colour(IM_COL32(64, 235, 204, 255)));  // the shape's outline
  }
  EXPECT_EQ(stored().shape, RigShape(RigBox{{1, 0.4f, 2}}));  // showing changes nothing
}

TEST_F(VolumeFrames, RadiusAndLengthKeepTheirRangesAndSpeeds) {
  world().get_mut<RigVolume>(arm)->shape = RigCapsule{0.2f, 0.6f};
  frame();
  // Dragged alike, the length moves twice as far as the radius.
  drag("0.200 m", 60);
  // Draws again after the first drag, so that the length field is looked up in the panel's current
  // state.
  frame();
  drag("0.600 m", 60);
  const auto after = std::get<RigCapsule>(stored().shape);
  const float radius_step = after.radius - 0.2f, length_step = after.length - 0.6f;
  ASSERT_GT(radius_step, 0.0f);
  EXPECT_NEAR(length_step / radius_step, 2.0f, 0.1f);
  // Typed below the ranges: the radius stops at 0.005 m, the length at 0.
  frame();
  // The fields show three decimals, so the dragged value is formatted the same way to find its
  // face. The positions are looked up one at a time, because typing changes what is drawn.
  type_into_at(centre(log.find(fmt::format("{:.3f} m", after.radius))->rect), "0");
  type_into_at(centre(log.find(fmt::format("{:.3f} m", after.length))->rect), "0");
  EXPECT_EQ(stored().shape, RigShape(RigCapsule{0.005f, 0.0f}));
}

TEST_F(VolumeFrames, InfluenceAndFalloffAreSliders) {
  frame();
  // A click on a slider puts the value under the pointer: near the left end, near 0.
  const ui::DrawnText* influence = log.find("1.000");
  ASSERT_TRUE(influence);
  click_at({influence->rect.min.x + 4, centre(influence->rect).y});
  EXPECT_LT(stored().influence, 0.1f);
  frame();
  const ui::DrawnText* falloff = log.find("0.150 m");
  ASSERT_TRUE(falloff);
  // Worked out before the click, while the entry that falloff points to still exists.
  const Vec2 end{falloff->rect.max.x - 2, centre(falloff->rect).y};
  click_at(end);
  EXPECT_FLOAT_EQ(stored().falloff, 1.0f);  // the slider's range ends at 1 m
  // Its hover text.
  for (int i = 0; i < 60; ++i) frame();
  // The frames above leave the pointer resting on the slider long enough for its hover text to
  // appear. The kind is checked too, so a label with the same words would not count.
  bool hint = false;
  for (const ui::DrawnText& d : log.entries)
    hint |= d.kind == ui::DrawnKind::tooltip && d.text == "How far past its surface the volume still pulls the mesh";
  EXPECT_TRUE(hint);
}

TEST_F(RigFrames, AVolumeShowsItsConnectionsMirrorsAndGoesWithItsChildren) {
  world().insert(e, gamesys::Model{});
  world().insert(e, Rig{});
  // Remembers the model, because e is moved to the volumes below and the selection is expected to
  // return here at the end.
  const Entity model = e;
  Entity spine = volume("Spine_01", e);
  Entity neck = volume("Neck", spine);
  // Links are kept by name. No volume called Head exists in this rig, yet the connection is still
  // listed.
  world().get_mut<RigVolume>(neck)->links = {"Head"};
  h.state->selected = neck;
  InspectorFrames::e = neck;
  frame();
  EXPECT_TRUE(log.contains("CONNECTED TO"));
  EXPECT_TRUE(log.contains("↑ Spine_01 (fixed length)"));
  EXPECT_TRUE(log.contains("↔ Head"));

  h.state->selected = spine;
  InspectorFrames::e = spine;
  frame();
  EXPECT_TRUE(log.contains("↓ Neck"));
  // Spine_01 has no L_ or R_ in its name and so no counterpart to mirror to; the click has to
  // explain this in the status line.
  press("Mirror L↔R");
  ASSERT_TRUE(h.state->status);
  EXPECT_EQ(h.state->status->text, "Mirroring needs a matching L_/R_ name on the other side");
  // Removing a volume takes its children along, so Neck goes with Spine_01. The selection must not
  // stay on a dead entity and moves to the model.
  press("✖");
  EXPECT_FALSE(world().is_alive(spine));
  EXPECT_FALSE(world().is_alive(neck));
  EXPECT_EQ(h.state->selected, model);
}

}  // namespace
}  // namespace zub::editor::inspector
