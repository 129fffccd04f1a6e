// INSTANTIATE and INVOKE from scripts: shapes, model files, Fabs and copies, their
// placement and hierarchy, and failures that leave no stray objects behind.

#include <gtest/gtest.h>

#include "data/members/script_world.hpp"
#include "zub/gamesys/components/model.hpp"

namespace zub::script::test {
namespace {

// The list as the error message spells it, in the same order, since the rows compare the whole
// message.
constexpr std::string_view kShapes = "Cube, Sphere, Plane, Quad, Cylinder, Torus, Pyramid";

// A spawn returns the new entity's id, which the run prints as a decimal number. On an "error:
// ..." text stoll throws, so a refused spawn ends the test at that line instead of giving a wrong
// entity.
Entity from_text(const std::string& id) { return entity_from_id(std::stoll(id)); }

// Shape names are matched without regard to case: "sphere" makes an object named "Sphere". Two
// calls with the same argument must give two entities.
TEST(Spawn, ShapesAndModelFiles) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  std::string a = w.run(self, "", "GIVE INSTANTIATE(\"sphere\")");
  std::string b = w.run(self, "", "GIVE INSTANTIATE(\"sphere\")");
  ASSERT_NE(a, b);
  for (const std::string& id : {a, b}) {
    Entity e = from_text(id);
    EXPECT_EQ(w.world().get<scene::Name>(e)->value, "Sphere");
    EXPECT_EQ(w.world().get<gamesys::Model>(e)->mesh, gamesys::MeshShape::Sphere);
    EXPECT_EQ(w.world().get<gamesys::Model>(e)->color, (Vec4{0.76f, 0.66f, 1.0f, 1.0f}));
  }
  // The arguments are position, rotation in degrees and scale. A plain number as scale applies to
  // all three axes, so 3 becomes (3, 3, 3), and a rotation of zero degrees must give the identity.
  Entity cube = from_text(w.run(self, "", "GIVE INSTANTIATE(\"Cube\", VECTOR(0, 2, 0), VECTOR(0, 0, 0), 3)"));
  auto t = *w.world().get<scene::Transform>(cube);
  EXPECT_EQ(t.translation, (Vec3{0, 2, 0}));
  EXPECT_EQ(t.rotation, Quat::identity());
  EXPECT_EQ(t.scale, (Vec3{3, 3, 3}));
  // The world matrix is right as soon as the call returns, with no frame in between, so a script
  // can use the new object's place at once.
  EXPECT_EQ(translation_of(w.world().get<scene::GlobalTransform>(cube)->matrix), (Vec3{0, 2, 0}));

  Entity ship = from_text(w.run(self, "", "GIVE INSTANTIATE(\"models/ship.zmodel\")"));
  // The object takes its name from the file name without folder and extension, while the asset
  // path is kept whole.
  EXPECT_EQ(w.world().get<scene::Name>(ship)->value, "ship");
  EXPECT_EQ(w.world().get<gamesys::Model>(ship)->mesh_asset, "models/ship.zmodel");
  // A model file gets plain white, unlike a shape, which has a tint of its own.
  EXPECT_EQ(w.world().get<gamesys::Model>(ship)->color, (Vec4{1, 1, 1, 1}));
}

TEST(Spawn, RefusedArgumentsCreateNothing) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  // The id of a removed object is still a valid number, but it names nothing. The row that passes
  // it expects to be told it got an INTEGER.
  Entity gone = w.spawn("Gone");
  w.world().despawn(gone);
  // An error that ends in ": " is only a prefix: what follows comes from the file or the parser
  // and is not fixed here. Any other error must match in full.
  struct Row {
    std::string body;
    std::string error;
  } rows[] = {
      {"GIVE INSTANTIATE()", "INSTANTIATE: (\"Sphere\"[, position[, rotation[, scale]]])"},
      {"GIVE INSTANTIATE(\"Cube\", 1, 2, 3)", "INSTANTIATE: position must be a VECTOR"},
      {"GIVE INSTANTIATE(\"Cube\", VECTOR(0, 0, 0), 90)", "INSTANTIATE: rotation must be a VECTOR (degrees)"},
      {"GIVE INSTANTIATE(\"Cube\", VECTOR(0, 0, 0), VECTOR(0, 0, 0), \"big\")",
       "INSTANTIATE: scale must be a number or a VECTOR"},
      {"GIVE INSTANTIATE(\"Cube\", VECTOR(0, 0, 0), VECTOR(0, 0, 0), 1, 2)",
       "INSTANTIATE: expects at most (what, position, rotation, scale)"},
      {"GIVE INSTANTIATE(\"Dragon\")",
       fmt::format("INSTANTIATE: nothing called \"Dragon\": use a shape ({}), a .zmodel or .zfab file, or the name of "
                   "an object or Fab",
                   kShapes)},
      {"GIVE INSTANTIATE(\"CRATE.ZFAB\")",
       fmt::format("INSTANTIATE: nothing called \"CRATE.ZFAB\": use a shape ({}), a .zmodel or .zfab file, or the "
                   "name of an object or Fab",
                   kShapes)},
      {"GIVE INSTANTIATE(2.5)",
       "INSTANTIATE: expected a shape name, a .zmodel path, or an object (name or id), got FLOAT"},
      // What to make is checked before the placement.
      {"GIVE INSTANTIATE(2.5, 1)",
       "INSTANTIATE: expected a shape name, a .zmodel path, or an object (name or id), got FLOAT"},
      {"GIVE INSTANTIATE(\"Dragon\", 1)",
       fmt::format("INSTANTIATE: nothing called \"Dragon\": use a shape ({}), a .zmodel or .zfab file, or the name of "
                   "an object or Fab",
                   kShapes)},
      {"GIVE INSTANTIATE(\"fabs/broken.zfab\", 1)", "INSTANTIATE: fabs/broken.zfab: "},
      {"GIVE INSTANTIATE(\"fabs/empty.zfab\", VECTOR(0, 0, 0), 90)", "INSTANTIATE: fabs/empty.zfab is empty"},
      {fmt::format("GIVE INSTANTIATE({})", entity_id(gone)),
       "INSTANTIATE: expected a shape name, a .zmodel path, or an object (name or id), got INTEGER"},
      {"GIVE INSTANTIATE(\"fabs/empty.zfab\")", "INSTANTIATE: fabs/empty.zfab is empty"},
      {"GIVE INSTANTIATE(\"fabs/broken.zfab\")", "INSTANTIATE: fabs/broken.zfab: "},
      {"GIVE INSTANTIATE(\"fabs/missing.zfab\")", "INSTANTIATE: fabs/missing.zfab: "},
      {"GIVE INSTANTIATE(\"../../outside.zfab\")", "INSTANTIATE: ../../outside.zfab: "},
  };
  // Taken after Gone was removed and compared after each row, so an object left by a failed spawn
  // is reported with the row that made it.
  std::uint64_t before = w.world().entity_count();
  for (const Row& r : rows) {
    std::string got = w.run(self, "", r.body);
    if (r.error.ends_with(": "))
      EXPECT_TRUE(got.starts_with("error: " + r.error)) << r.body << " -> " << got;
    else
      EXPECT_EQ(got, "error: " + r.error) << r.body;
    EXPECT_EQ(w.world().entity_count(), before) << r.body;
  }
}

// INVOKE reads the position as local to the calling object: Self is at x = 5 and the cube at x = 1
// under it, so the cube's world position is x = 6.
TEST(Spawn, InvokePlacesUnderTheCaller) {
  ScriptWorld w;
  Entity self = w.spawn("Self", {5, 0, 0});
  Entity first = from_text(w.run(self, "", "GIVE INVOKE(\"Cube\")"));
  Entity cube = from_text(w.run(self, "", "GIVE INVOKE(\"Cube\", VECTOR(1, 0, 0))"));
  // Children are listed in the order they were made, the newest last.
  auto children = scene::children_of(w.world(), self);
  ASSERT_EQ(children.size(), 2u);
  EXPECT_EQ(children[0], first);
  EXPECT_EQ(children[1], cube);
  // RootOrder sorts objects without a parent, so an object placed under another must not carry
  // one.
  EXPECT_FALSE(w.world().has<scene::RootOrder>(cube));
  EXPECT_EQ(translation_of(w.world().get<scene::GlobalTransform>(cube)->matrix), (Vec3{6, 0, 0}));
}

TEST(Spawn, CopiesOfObjects) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  Entity parent = w.spawn("Parent");
  Entity child = w.spawn("Child", {0, 1, 0});
  // Child gets a parent so that the copy can show whether it takes over the link or starts as a
  // root.
  scene::set_parent(w.world(), child, parent, scene::append_position);
  // Self's place among the roots is fixed at 4, so the expected place of the copy can be worked
  // out: it goes after it, at 5.
  w.world().insert(self, scene::RootOrder{4});

  Entity copy = from_text(w.run(self, "", "GIVE INSTANTIATE(\"Child\")"));
  EXPECT_NE(copy, child);
  EXPECT_FALSE(w.world().has<scene::Parent>(copy));
  EXPECT_EQ(w.world().get<scene::RootOrder>(copy)->value, 5u);
  // The original's parent gains no child from the copy.
  EXPECT_EQ(scene::children_of(w.world(), parent).size(), 1u);

  // A number is taken as an entity id. Copying Parent brings its child along, so the copy has one
  // child of its own.
  Entity by_id = from_text(w.run(self, "", fmt::format("GIVE INSTANTIATE({})", entity_id(parent))));
  EXPECT_EQ(w.world().get<scene::Name>(by_id)->value, "Parent");
  EXPECT_EQ(scene::children_of(w.world(), by_id).size(), 1u);
}

// A Fab can be named by its name or by its path. The name is tried first, while the world holds no
// object called Crate that would be found before it.
TEST(Spawn, FabsCreateTheirHierarchyWithNewIds) {
  ScriptWorld w;
  Entity self = w.spawn("Self");
  Entity crate = from_text(w.run(self, "", "GIVE INSTANTIATE(\"crate\", VECTOR(0, 0, 4))"));
  Entity again = from_text(w.run(self, "", "GIVE INSTANTIATE(\"fabs/crate.zfab\")"));
  ASSERT_NE(crate, again);
  for (Entity e : {crate, again}) {
    EXPECT_EQ(w.world().get<scene::Name>(e)->value, "Crate");
    auto kids = scene::children_of(w.world(), e);
    ASSERT_EQ(kids.size(), 1u);
    EXPECT_EQ(w.world().get<scene::Name>(kids[0])->value, "Lid");
  }
  // The lids must differ as well as the crates; two spawns sharing a child would break the
  // hierarchy of one of them.
  EXPECT_NE(scene::children_of(w.world(), crate)[0], scene::children_of(w.world(), again)[0]);
  // The crate was placed at z = 4 and the lid ends at (0, 1, 4), so the placement reaches the
  // children's world matrices within the same call.
  EXPECT_EQ(translation_of(w.world().get<scene::GlobalTransform>(scene::children_of(w.world(), crate)[0])->matrix),
            (Vec3{0, 1, 4}));
  // A copy by name now finds the spawned object before the Fab.
  Entity copy = from_text(w.run(self, "", "GIVE INSTANTIATE(\"Crate\")"));
  EXPECT_EQ(scene::children_of(w.world(), copy).size(), 1u);

  // Without project files a .zfab path gets a message of its own. A bare name can still mean a
  // shape or an object, so it ends in the general "nothing called" error.
  ScriptWorld bare(false);
  Entity lone = bare.spawn("Self");
  EXPECT_EQ(bare.run(lone, "", "GIVE INSTANTIATE(\"fabs/crate.zfab\")"),
            "error: INSTANTIATE: no project files to load Fabs from");
  EXPECT_TRUE(bare.run(lone, "", "GIVE INSTANTIATE(\"crate\")").starts_with("error: INSTANTIATE: nothing called"));
}

}  // namespace
}  // namespace zub::script::test
