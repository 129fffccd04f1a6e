// Adding objects and the hierarchy edits: delete, duplicate, move.

#include <cmath>

#include "editor_fixture.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::editor::testing {
namespace {

// Reads the translation as stored, which is relative to the parent; for a root that is also its
// place in the world. The entity must have a Transform, since the result of get is used unchecked.
Vec3 position(const World& w, Entity e) { return w.get<scene::Transform>(e)->translation; }

// Lists the stored order values in the sequence root_entities returns them. A result of {0, 1, 2}
// therefore shows two things at once: the values have no gaps or repeats, and the list follows
// them.
std::vector<std::uint32_t> root_orders(const World& w) {
  std::vector<std::uint32_t> out;
  for (Entity r : scene::root_entities(w)) out.push_back(w.get<scene::RootOrder>(r)->value);
  return out;
}

// The cases share one world and differ in how much of the camera target they use. A 3D cube rounds
// x and z and takes y 0.5, so its base rests on the ground; in 2D it rounds x and y and takes z 0.
// The plane lies at y 0 although the target is at 3, and kinds 11, 12 and 13 ignore the target.
// Halves round away from zero: -3.5 gives -4, -0.5 gives -1 and 0.5 gives 1.
TEST_F(EditorTest, AddObjectPlacesAtTheRoundedTarget) {
  struct Case {
    std::uint8_t kind;
    bool is_2d;
    Vec3 target;
    Vec3 expected;
    std::string_view name;
  } cases[] = {
      {0, false, {2.4f, 0.0f, -3.5f}, {2.0f, 0.5f, -4.0f}, "Cube"},
      {0, true, {2.4f, 1.6f, 0.0f}, {2.0f, 2.0f, 0.0f}, "Cube"},
      {2, false, {0.0f, 3.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, "Plane"},
      {11, false, {5.0f, 5.0f, 5.0f}, {0.0f, 0.0f, 10.0f}, "Camera (2D)"},
      {12, false, {5.0f, 5.0f, 5.0f}, {0.0f, 4.0f, 0.0f}, "Light"},
      {13, false, {5.0f, 5.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, "Terrain"},
      {7, false, {-0.5f, 0.0f, 0.5f}, {-1.0f, 0.5f, 1.0f}, "Entity"},
  };
  for (const auto& c : cases) {
    // The camera has to be set before the add, because add_object takes the position from it and
    // not from an argument.
    s().editor_camera.is_2d = c.is_2d;
    s().editor_camera.target = c.target;
    Entity e = s().add_object(c.kind, std::nullopt);
    EXPECT_EQ(position(w(), e), c.expected) << c.name;
    // The first two cases both expect "Cube" in the same world, so a name already in use gets no
    // suffix here.
    EXPECT_EQ(entity_display_name(w(), e), c.name);
    EXPECT_EQ(s().selected, e);
  }
}

TEST_F(EditorTest, AddObjectComponents) {
  Entity plane = s().add_object(2, std::nullopt);
  EXPECT_EQ(w().get<scene::Transform>(plane)->scale, (Vec3{10.0f, 1.0f, 10.0f}));
  EXPECT_EQ(w().get<gamesys::Model>(plane)->mesh, gamesys::MeshShape::Plane);
  EXPECT_EQ(w().get<gamesys::Model>(plane)->color, (Vec4{0.25f, 0.22f, 0.33f, 1.0f}));

  Entity light = s().add_object(12, std::nullopt);
  Quat q = w().get<scene::Transform>(light)->rotation;
  // The four parts form a unit quaternion. The signs are checked too, so the negated quaternion
  // would fail although it describes the same rotation. The tolerance allows for rounding in the
  // computed angles.
  EXPECT_NEAR(q.x, -0.40306f, 1e-4f);
  EXPECT_NEAR(q.y, 0.27253f, 1e-4f);
  EXPECT_NEAR(q.z, -0.12708f, 1e-4f);
  EXPECT_NEAR(q.w, 0.86436f, 1e-4f);

  Entity camera2d = s().add_object(11, std::nullopt);
  // The projection holds one of several alternatives, and index 1 is the second of them.
  EXPECT_EQ(w().get<gamesys::Camera>(camera2d)->projection.index(), 1u);
  Entity sound = s().add_object(14, std::nullopt);
  EXPECT_TRUE(w().get<gamesys::audio::AudioSource>(sound)->spatial);

  Entity terrain = s().add_object(13, std::nullopt);
  const auto& heights = w().get<gamesys::terrain::Terrain>(terrain)->heights;
  // A grid of 129 by 129 points, 16641 heights in all.
  EXPECT_EQ(heights.size(), 129u * 129u);
  // New terrain must not be flat: at least one height differs from zero.
  EXPECT_TRUE(std::any_of(heights.begin(), heights.end(), [](float h) { return h != 0.0f; }));

  // Five parentless objects were added, so the orders run from 0 to 4 in the sequence of adding.
  EXPECT_EQ(root_orders(w()), (std::vector<std::uint32_t>{0, 1, 2, 3, 4}));
}

// With a living parent the camera target plays no part: the target is (7, 0, 7), yet the child's
// local position is the origin. The child also gets no RootOrder, a component that belongs to
// roots.
TEST_F(EditorTest, AddObjectUnderAParent) {
  s().editor_camera.target = {7.0f, 0.0f, 7.0f};
  Entity parent = s().add_object(7, std::nullopt);
  Entity child = s().add_object(0, parent);
  EXPECT_EQ(position(w(), child), (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(scene::children_of(w(), parent), std::vector<Entity>{child});
  EXPECT_FALSE(w().has<scene::RootOrder>(child));
  // A parent that is gone makes a root at the origin.
  s().delete_entity(parent);
  // The handle in parent is stale by now. The order 0 expected below also shows that the delete
  // took the child along: had it stayed behind as a root, the new object would have got 1.
  Entity orphan = s().add_object(0, parent);
  EXPECT_EQ(position(w(), orphan), (Vec3{0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(w().get<scene::RootOrder>(orphan)->value, 0u);
}

// An entity can hold several components, but the label names one of them. Light goes ahead of
// Model, so the order of the checks matters; an entity with nothing to name is "EMPTY".
TEST_F(EditorTest, ObjectKindLabels) {
  Entity both = s().add_object(12, std::nullopt);
  w().insert(both, gamesys::Model{});
  EXPECT_EQ(object_kind_label(w(), both), "LIGHT");
  EXPECT_EQ(object_kind_label(w(), s().add_object(7, std::nullopt)), "EMPTY");
  EXPECT_EQ(object_kind_label(w(), s().add_object(14, std::nullopt)), "SOUND");
  EXPECT_EQ(object_kind_label(w(), s().add_object(4, std::nullopt)), "MODEL");
}

TEST_F(EditorTest, SpriteAndSoundObjectsFromFiles) {
  // A position passed in is used as it is, without rounding and without the camera target. The
  // name is the file name without folder and extension.
  Entity hero = s().add_sprite_object("sprites/hero.png", Vec3{1.0f, 2.0f, 3.0f});
  EXPECT_EQ(entity_display_name(w(), hero), "hero");
  EXPECT_EQ(w().get<gamesys::Sprite>(hero)->texture, "sprites/hero.png");
  EXPECT_EQ(position(w(), hero), (Vec3{1.0f, 2.0f, 3.0f}));
  // A leading dot starts a name, not an extension, so ".png" is kept whole and the object does not
  // end up with an empty name.
  EXPECT_EQ(entity_display_name(w(), s().add_sprite_object("sprites/.png", std::nullopt)), ".png");
  Entity jump = s().add_sound_object("sounds/jump.wav", std::nullopt);
  EXPECT_EQ(w().get<gamesys::audio::AudioSource>(jump)->clip, "sounds/jump.wav");

  Entity camera = s().add_object(10, std::nullopt);
  // Assigning a clip works on an entity that was not made as a sound. The camera's source comes
  // out non-spatial, whereas jump, which has a source already, has its clip replaced and is still
  // spatial afterwards.
  s().assign_sound_clip(camera, "sounds/theme.ogg");
  EXPECT_FALSE(w().get<gamesys::audio::AudioSource>(camera)->spatial);
  EXPECT_EQ(s().status->text, "Camera now plays sounds/theme.ogg");
  s().assign_sound_clip(jump, "sounds/land.wav");
  EXPECT_EQ(w().get<gamesys::audio::AudioSource>(jump)->clip, "sounds/land.wav");
  EXPECT_TRUE(w().get<gamesys::audio::AudioSource>(jump)->spatial);
}

// Hat is a child of Player, so deleting Player removes it as well. The selection pointed at Hat,
// not at the deleted entity itself, and must still be cleared. The one root left moves up to order
// 0.
TEST_F(EditorTest, DeleteKeepsRootsDenseAndClearsStaleSelection) {
  open("basic");
  s().selected = *scene::find_entity_by_name(w(), "Hat");
  s().delete_entity(*scene::find_entity_by_name(w(), "Player"));
  EXPECT_FALSE(s().selected);
  EXPECT_FALSE(scene::find_entity_by_name(w(), "Hat"));
  EXPECT_EQ(root_orders(w()), (std::vector<std::uint32_t>{0}));
}

TEST_F(EditorTest, DuplicateSelectsTheCopyRightAfterTheSource) {
  open("basic");
  Entity player = *scene::find_entity_by_name(w(), "Player");
  s().duplicate_entity_into_scene(player);
  // Stops the test here if nothing is selected, because the following lines dereference the
  // selection.
  ASSERT_TRUE(s().selected);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "Player copy");
  auto roots = scene::root_entities(w());
  ASSERT_EQ(roots.size(), 3u);
  // The copy takes order 1, directly behind its source at 0, and the root that stood there moves
  // on to 2.
  EXPECT_EQ(roots[1], *s().selected);
  EXPECT_EQ(root_orders(w()), (std::vector<std::uint32_t>{0, 1, 2}));
  // The copy brings its own child, so the whole subtree is duplicated.
  EXPECT_EQ(scene::children_of(w(), *s().selected).size(), 1u);
}

TEST_F(EditorTest, MoveKeepsTheWorldPlacement) {
  scene::Transform at5;
  at5.translation = {5.0f, 0.0f, 0.0f};
  scene::Transform at2;
  at2.translation = {2.0f, 0.0f, 0.0f};
  Entity child = scene::spawn_with_transform(w(), "Child", at5);
  Entity parent = scene::spawn_with_transform(w(), "Parent", at2);
  Entity third = scene::spawn_with_transform(w(), "Third", {});
  // The child stands at x 5 and the new parent at x 2, so the local x must become 5 - 2 = 3 for
  // the child to stay where it was.
  s().move_entity(child, parent, 0);
  EXPECT_EQ(position(w(), child), (Vec3{3.0f, 0.0f, 0.0f}));
  // Row 0, column 3 of the matrix is the world x: 2 + 3 = 5. No frame or propagate_transforms call
  // comes in between, so move_entity itself has to leave this matrix up to date.
  EXPECT_NEAR(w().get<scene::GlobalTransform>(child)->matrix.at(0, 3), 5.0f, 1e-5f);
  EXPECT_FALSE(w().has<scene::RootOrder>(child));

  // Onto its own child: nothing changes.
  s().move_entity(parent, child, 0);
  EXPECT_EQ(scene::world_get_parent(w(), child), parent);
  EXPECT_FALSE(scene::world_get_parent(w(), parent));

  // Going back to the top level turns the local x from 3 into 5 again. Index 0 puts the child
  // ahead of the other roots, which are renumbered behind it.
  s().move_entity(child, std::nullopt, 0);
  EXPECT_EQ(scene::root_entities(w()), (std::vector<Entity>{child, parent, third}));
  EXPECT_EQ(root_orders(w()), (std::vector<std::uint32_t>{0, 1, 2}));
  EXPECT_EQ(position(w(), child), (Vec3{5.0f, 0.0f, 0.0f}));
}

// A move touches only its branches of the tree, yet leaves every world matrix as a
// walk of the whole world gives it, the moved subtree's included.
TEST_F(EditorTest, MoveLeavesTheWorldMatricesAsAWholeWalk) {
  struct Row {
    const char* what;
    const char* moved;
    // No value means that the entity becomes a root.
    std::optional<const char*> parent;
    std::uint64_t index;
  };
  // The index 9 lies past the end of B's children, of which there is one, and stands for the last
  // place.
  const Row rows[] = {
      {"a subtree under a turned, scaled child", "B", "A c", 0},
      {"a child made the first root", "B c", std::nullopt, 0},
      {"a subtree under a root's last place", "A c", "B", 9},
  };
  for (const Row& row : rows) {
    // A new state for each row, so that a move does not start from the tree the previous row left
    // behind.
    EditorState state = new_editor_world();
    World& world = state.world();
    // The turns and scales make a plain subtraction of positions give wrong results, unlike in the
    // test above. The scales are uniform, since uneven scaling under a rotated parent could
    // produce a shear that translation, rotation and scale cannot express.
    const Quat turn = quat_from_axis_angle({0, 0, 1}, 0.7f);
    const Entity a = scene::spawn_with_transform(world, "A", {{1, 2, 0}, turn, {2, 2, 2}});
    const Entity ac = scene::spawn_with_transform(world, "A c", {{0, 3, 1}, turn, {0.5f, 0.5f, 0.5f}});
    const Entity b = scene::spawn_with_transform(world, "B", {{-4, 0, 2}, turn, {1, 1, 1}});
    const Entity bc = scene::spawn_with_transform(world, "B c", {{0.5f, 0, 0}, Quat::identity(), {3, 3, 3}});
    scene::set_parent(world, ac, a, scene::append_position);
    scene::set_parent(world, bc, b, scene::append_position);
    // Brings the world matrices up to date, because the next lines take the placement before the
    // move from them.
    scene::propagate_transforms(world);
    const Entity moved = *scene::find_entity_by_name(world, row.moved);
    const Mat4 placed = world.get<scene::GlobalTransform>(moved)->matrix;
    std::optional<Entity> parent;
    if (row.parent) parent = *scene::find_entity_by_name(world, *row.parent);
    state.move_entity(moved, parent, row.index);
    // The matrices are copied before the second full walk overwrites them; otherwise the walk
    // would be compared with itself.
    std::vector<Mat4> after;
    for (Entity e : {a, ac, b, bc}) after.push_back(world.get<scene::GlobalTransform>(e)->matrix);
    scene::propagate_transforms(world);
    std::size_t i = 0;
    // Compared exactly, without a tolerance: the partial update has to arrive at the same floats
    // as the full walk.
    for (Entity e : {a, ac, b, bc}) EXPECT_EQ(after[i++], world.get<scene::GlobalTransform>(e)->matrix) << row.what;
    // The placement before and after the move may differ by rounding, because the local transform
    // was recomputed for the new parent.
    for (int k = 0; k < 16; ++k)
      EXPECT_NEAR(world.get<scene::GlobalTransform>(moved)->matrix.m[k], placed.m[k], 1e-4f) << row.what;
  }
}

}  // namespace
}  // namespace zub::editor::testing

namespace zub::editor::testing {
namespace {

TEST_F(EditorTest, PlaceModelChecksTheFileFirst) {
  EXPECT_EQ(s().place_model("models/rock.obj").error().chain(), "No project open");
  fs::path p = open("basic");
  // The smallest useful model: three vertices and one triangle.
  write_file(p / "models/rock.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // Counted before the failing calls, to show that a refused model leaves no half-made entity in
  // the world.
  auto before = w().entity_count();
  EXPECT_FALSE(s().place_model("models/missing.obj"));
  EXPECT_FALSE(s().place_model("models/Barrel.ZMODEL"));  // read as a manifest, which is missing
  EXPECT_EQ(w().entity_count(), before);

  ASSERT_TRUE(s().place_model("models/rock.obj"));
  ASSERT_TRUE(s().selected);
  EXPECT_EQ(entity_display_name(w(), *s().selected), "rock");
  {
    auto model = w().get<gamesys::Model>(*s().selected);
    EXPECT_EQ(model->mesh_asset, "models/rock.obj");
    EXPECT_EQ(model->color, (Vec4{1.0f, 1.0f, 1.0f, 1.0f}));
  }
  // Placing a model also starts moving the editor camera to it.
  EXPECT_TRUE(s().editor_camera.focusing);

  start_play(s(), ui_);
  // The same file was accepted a moment ago, so the refusal comes from play mode alone.
  EXPECT_EQ(s().place_model("models/rock.obj").error().chain(), "Stop play mode before placing a model");
  s().stop_play();
}

}  // namespace
}  // namespace zub::editor::testing
