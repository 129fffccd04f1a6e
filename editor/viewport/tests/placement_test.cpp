// The ground point under the pointer, the lowering of Planes and Terrains, and the
// kind labels of the add-object menu.
#include <gtest/gtest.h>

#include <cmath>

#include "zub/editor/viewport/path_sketch.hpp"
#include "zub/editor/viewport/placement.hpp"

namespace zub::editor::viewport {
namespace {

// Checks where a new object lands for a pointer position, from the view ray to the final height
// for its kind. The first tests aim a camera at a known point and use the view centre, whose ray
// passes through that point. Further tests cover the sky, the 2D view, empty views, the menu
// labels and the ray and plane test. Rect holds a corner and a size, so this view ends at (900,
// 650).
const Rect view{100, 50, 800, 600};
const Vec2 centre{500, 350};

EditorCamera looking_at(Vec3 target, float pitch) {
  EditorCamera c;
  c.target = target;
  c.pitch = pitch;
  c.yaw = 0.3f;
  c.distance = 12;
  return c;
}

void expect_near(Vec3 a, Vec3 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(PlacementPoint, PlacedObjectsStandOnTheGround) {
  struct Row {
    const char* name;
    std::uint8_t kind;
    Vec3 ground;
    Vec3 expected;
  } rows[] = {
      {"a cube stands on the ground hit", 0, {2, 0, -4}, {2, 0.5f, -4}},
      {"a plane at the origin lies on the ground", kind_plane, {0, 0, 0}, {0, 0, 0}},
      {"a terrain too", kind_terrain, {3, 0, 1}, {3, 0, 1}},
      {"a light is raised like the cube", kind_light, {0, 0, 0}, {0, 0.5f, 0}},
  };
  // Cubes and lights end 0.5 above the ground point, while planes and terrains lie at its height.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The centre of the view looks straight at the camera's target.
    Vec3 p = placement_point(looking_at(r.ground, 0.6f), view, centre);
    expect_near(placed_position(p, r.kind, false), r.expected);
  }
}

TEST(PlacementPoint, TheSkyGivesThePointSixUnitsAlongTheRay) {
  EditorCamera cam = looking_at({0, 8, 0}, -0.4f);  // above the ground, looking up
  Vec3 p = placement_point(cam, view, centre);
  render::SceneView sv = editor_scene_view(cam, view.width / view.height);
  // The ray function takes two corners instead of a size, hence 100 + 800 and 50 + 600.
  render::Ray ray = view_ray(sv.projection * sv.view, {{100, 50}, {900, 650}}, centre);
  expect_near(p, ray.origin + ray.direction * 6.0f);
}

TEST(PlacementPoint, TwoDimensionalViewDropsOntoTheXyPlane) {
  EditorCamera cam;
  cam.is_2d = true;
  cam.target = {3, 4, 0};
  cam.height_2d = 10;
  const Rect r{0, 0, 800, 600};
  Vec3 p = placement_point(cam, r, {400, 300});
  expect_near(p, {3, 4, 0});
  // The top edge of the view lies half the view height above the target.
  EXPECT_NEAR(placement_point(cam, r, {400, 0}).y, 9, 1e-3);
  // Nothing is lowered in 2D.
  expect_near(placed_position(p, kind_plane, true), p);
}

TEST(PlacementPoint, EmptyViewsStayFinite) {
  // An aspect ratio of width / height breaks down here, as 0 / 0 is NaN, yet the point must stay
  // finite.
  for (Rect r : {Rect{0, 0, 0, 600}, Rect{0, 0, 800, 0}, Rect{0, 0, 0, 0}}) {
    Vec3 p = placement_point(EditorCamera{}, r, {0, 0});
    EXPECT_TRUE(is_finite(p)) << r.width << " x " << r.height;
  }
}

TEST(PlacementKinds, MenuOrderAndLabels) {
  std::vector<std::string> labels;
  for (std::uint8_t k : add_menu_kinds) labels.emplace_back(placement_kind_label(k));
  EXPECT_EQ(labels, (std::vector<std::string>{"Empty", "Cube", "Sphere", "Pyramid", "Plane", "Cylinder", "Torus", "Quad",
                                              "Sprite", "Camera", "Camera (2D)", "Light", "Terrain", "Sound"}));
  // A kind without a label gives an empty string. None of the menu's labels is empty, so this kind
  // is not in the menu.
  EXPECT_EQ(placement_kind_label(8), "");
}

TEST(RayPlaneHit, Table) {
  struct Row {
    Vec3 origin, direction, point, normal;
    std::optional<Vec3> hit;
  } rows[] = {
      {{0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, Vec3{0, 0, 0}},
      {{0, 5, 0}, {1, 0, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},          // parallel
      {{0, 5, 0}, {0, 1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},          // behind
      {{0, 0, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},         // at the origin
      {{0, 10000, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}, std::nullopt},     // t = 10000
  };
  for (const Row& r : rows) {
    auto hit = ray_plane_hit(std::nullopt, r.origin, r.direction, r.point, r.normal);
    // Stops before the dereference if only one side has a hit. Hits count strictly between the
    // origin and 10000 along the ray: the first row meets the plane at 5, the last at exactly
    // 10000.
    ASSERT_EQ(hit.has_value(), r.hit.has_value());
    if (hit) {
      EXPECT_EQ(*hit, *r.hit);
    }
  }
  // A hit passed in is returned unchanged, although the ray would meet the plane at the origin.
  EXPECT_EQ(ray_plane_hit(Vec3{1, 2, 3}, {0, 5, 0}, {0, -1, 0}, {0, 0, 0}, {0, 1, 0}), (Vec3{1, 2, 3}));
}

}  // namespace
}  // namespace zub::editor::viewport
