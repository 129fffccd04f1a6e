// The deform_rigs system: what it writes to Deformed and when, rest capture and the
// length constraint, and a rigged model from a scene file bending over frames.

#include "zub/rigg/deform.hpp"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "rig_fixture.hpp"
#include "rigged_scene.hpp"
#include "zub/core/log.hpp"
#include "zub/gamesys/features.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/module.hpp"
#include "zub/rigg/operations.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"

namespace {

using namespace zub;
using namespace zub::rigg;
using namespace rig_test;
using gamesys::rig::Rig;
using gamesys::rig::RigSphere;
using gamesys::rig::RigVolume;
using render::draw::Deformed;

// ZUB_TEST_DATA has to be defined by the build as the path of the test data folder.
const std::filesystem::path kData = ZUB_TEST_DATA;

// A rigged built-in cube: volumes "Low" and "High" (child of "Low") under a group.
struct CubeRig {
  core::App app;
  ecs::Entity owner, group, low, high;

  CubeRig() {
    core::add_module(app, scene::scene_module());
    core::add_module(app, gamesys::gamesys_module());
    core::add_module(app, rigg::rigg_module());
    ecs::World& w = app.world;
    owner = scene::spawn_with_transform(w, "Cube", {});
    w.insert(owner, gamesys::Model{});
    Rig rig;
    // Volume preservation is switched off so that it does not add to the bending these tests look
    // at.
    rig.preserve_volume = false;
    w.insert(owner, rig);
    group = scene::spawn_with_transform(w, "Rig Volumes", {});
    scene::set_parent(w, group, owner, scene::append_position);
    // Transforms are local to the parent: Low sits at y = -0.3 and High 0.6 above it, at y = 0.3
    // in the cube. That 0.6 is the rest distance the length constraint test relies on.
    low = add_rig_volume(w, group, "Low", RigSphere{0.4f}, {{0, -0.3f, 0}, {}, {1, 1, 1}});
    high = add_rig_volume(w, low, "High", RigSphere{0.4f}, {{0, 0.6f, 0}, {}, {1, 1, 1}});
  }
  void frame() { core::run_frame(app, 1.0f / 60.0f); }
  // Null means that the owner has no deformed mesh. The pointer leads into the resource's own map,
  // so fetch it again after each frame instead of keeping it.
  const render::draw::DeformedMesh* mesh() {
    auto d = app.world.resource<Deformed>();
    auto it = d->meshes.find(owner);
    return it == d->meshes.end() ? nullptr : &it->second;
  }
  // Zero stands for no entry. Tests that compare revisions first check that a written entry has a
  // value above zero.
  std::uint64_t revision() {
    auto m = mesh();
    return m ? m->revision : 0;
  }
  std::vector<render::ModelVertex> vertices() {
    auto m = mesh();
    return m ? m->vertices : std::vector<render::ModelVertex>{};
  }
  // Sets the local translation; children follow through the hierarchy.
  void move(ecs::Entity e, Vec3 to) { app.world.get_mut<scene::Transform>(e)->translation = to; }
};

// Repeats a vertex for each index that uses it, the unindexed layout in which deformed meshes are
// stored. The cube's 36 indices thus give 36 vertices.
std::vector<render::ModelVertex> flattened_cube() {
  render::ShapeMesh cube = render::shape_mesh(gamesys::MeshShape::Cube);
  std::vector<render::ModelVertex> out;
  for (std::uint32_t i : cube.indices) out.push_back(cube.vertices[i]);
  return out;
}

// Compares positions without a tolerance and ignores the other vertex fields. A rig at rest
// therefore has to reproduce the rest positions exactly, not just closely.
bool same_positions(const std::vector<render::ModelVertex>& a, const std::vector<render::ModelVertex>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    for (int k = 0; k < 3; ++k)
      if (a[i].position[k] != b[i].position[k]) return false;
  return true;
}

// No frame has run yet, so this is the state left by the module's build step alone. It also pins
// the two forms of a mesh key, including that a path with a space is kept as it is.
TEST(RigModule, StartsEmpty) {
  CubeRig r;
  auto rt = r.app.world.resource<RigRuntime>();
  EXPECT_TRUE(rt->meshes.empty() && rt->rigs.empty() && rt->playback.empty());
  EXPECT_EQ(rt->mesh_version, 0u);
  EXPECT_FALSE(r.app.world.resource<RigPreview>()->owner);
  EXPECT_TRUE(r.app.world.resource<Deformed>()->meshes.empty());
  EXPECT_EQ(mesh_key(gamesys::Model{.mesh = gamesys::MeshShape::Torus}), "builtin:Torus");
  EXPECT_EQ(mesh_key(gamesys::Model{.mesh_asset = "figures/a b.zmodel"}), "figures/a b.zmodel");
}

// The revision goes up only when the mesh is written. Moving the owner carries the volumes along,
// so their pose relative to it stays the same and nothing needs writing.
TEST(DeformRigs, ARigAtRestWritesOnceAndMovesOnlyWithItsVolumes) {
  CubeRig r;
  r.frame();
  ASSERT_TRUE(r.mesh());
  EXPECT_TRUE(r.app.world.get<RigVolume>(r.low)->rest);  // captured on first sight
  EXPECT_TRUE(same_positions(r.vertices(), flattened_cube()));
  // One part covers the whole cube: slot 0, starting at vertex 0, 36 vertices long.
  EXPECT_EQ(r.mesh()->parts, (std::vector<render::FramePart>{{0, 0, 36}}));
  EXPECT_FALSE(r.mesh()->colors);
  std::uint64_t first = r.revision();

  r.frame();
  r.move(r.owner, {5, 0, 0});  // the whole subtree moves with it
  r.frame();
  EXPECT_EQ(r.revision(), first);

  r.move(r.high, {0.2f, 0.6f, 0});
  r.frame();
  EXPECT_GT(r.revision(), first);
  EXPECT_FALSE(same_positions(r.vertices(), flattened_cube()));

  // Paused, a moved volume still bends the mesh.
  std::uint64_t before = r.revision();
  r.app.paused = true;
  r.move(r.high, {-0.2f, 0.6f, 0});
  r.frame();
  EXPECT_GT(r.revision(), before);
}

// Each row turns the rig off and on by another route, and all must behave alike: the mesh entry
// and the runtime entry go, and the next write has a higher revision than before. If numbering
// began again at the old value, a reader that compares revisions could take the new mesh for the
// one it already has.
TEST(DeformRigs, DisablingDropsTheEntryAndReenablingWritesANewerOne) {
  struct Switch {
    const char* what;
    void (*off)(CubeRig&);
    void (*on)(CubeRig&);
  };
  // The feature is disabled as rig and enabled again as Rig, so this row also requires names to
  // match regardless of case.
  const Switch switches[] = {
      {"enabled", [](CubeRig& r) { r.app.world.get_mut<Rig>(r.owner)->enabled = false; },
       [](CubeRig& r) { r.app.world.get_mut<Rig>(r.owner)->enabled = true; }},
      {"inactive", [](CubeRig& r) { r.app.world.insert(r.owner, scene::Inactive{}); },
       [](CubeRig& r) { r.app.world.remove<scene::Inactive>(r.owner); }},
      {"feature", [](CubeRig& r) { gamesys::set_feature_disabled(r.app.world, r.owner, "rig", true); },
       [](CubeRig& r) { gamesys::set_feature_disabled(r.app.world, r.owner, "Rig", false); }},
  };
  for (const Switch& s : switches) {
    CubeRig r;
    r.frame();
    std::uint64_t first = r.revision();
    ASSERT_GT(first, 0u) << s.what;
    s.off(r);
    r.frame();
    EXPECT_FALSE(r.mesh()) << s.what;
    EXPECT_FALSE(r.app.world.resource<RigRuntime>()->rigs.contains(r.owner)) << s.what;
    s.on(r);
    r.frame();
    EXPECT_GT(r.revision(), first) << s.what;
  }
}

// Deformed is shared with other writers, so clearing out stale owners must be limited to entries
// this system made. The entity here has no Rig, and its entry survives both frames.
TEST(DeformRigs, OtherProducersEntriesStayAndRemovedOwnersGo) {
  CubeRig r;
  ecs::Entity voxel = r.app.world.spawn();
  r.app.world.resource_mut<Deformed>()->meshes[voxel] = render::draw::DeformedMesh{};
  r.frame();
  // Losing the Model is enough to drop the entry, even though the Rig is still there.
  r.app.world.remove<gamesys::Model>(r.owner);
  r.frame();
  auto d = r.app.world.resource<Deformed>();
  EXPECT_TRUE(d->meshes.contains(voxel));
  EXPECT_FALSE(d->meshes.contains(r.owner));
}

// With no volumes there is nothing to weight by, yet an entry is still expected. The byte
// comparison covers every vertex field, not just positions, and the size check before it keeps
// memcmp within both buffers.
TEST(DeformRigs, WithoutVolumesTheRestMeshIsCopied) {
  CubeRig r;
  scene::despawn_recursive(r.app.world, r.group);
  r.frame();
  ASSERT_TRUE(r.mesh());
  std::vector<render::ModelVertex> rest = flattened_cube();
  ASSERT_EQ(r.vertices().size(), rest.size());
  EXPECT_EQ(std::memcmp(r.vertices().data(), rest.data(), rest.size() * sizeof rest[0]), 0);
}

// Colours need both a matching preview owner and show_weights; otherwise the entry carries none.
TEST(DeformRigs, WeightColoursOnlyForThePreviewedOwner) {
  CubeRig r;
  r.app.world.resource_mut<RigPreview>()->owner = r.owner;
  r.app.world.resource_mut<RigPreview>()->show_weights = true;
  r.frame();
  ASSERT_TRUE(r.mesh() && r.mesh()->colors);
  EXPECT_EQ(r.mesh()->colors->size(), r.vertices().size());
  // A copy is needed because the next frame rewrites the stored colours.
  std::vector<Vec3> all = *r.mesh()->colors;
  std::uint64_t first = r.revision();

  // No volume moves here. A change of selection alone must cause a new write, or the old colours
  // would stay on screen.
  r.app.world.resource_mut<RigPreview>()->selected_volume = r.high;
  r.frame();
  EXPECT_GT(r.revision(), first);
  EXPECT_NE(*r.mesh()->colors, all);

  r.app.world.resource_mut<RigPreview>()->owner = r.app.world.spawn();  // another owner
  r.frame();
  EXPECT_FALSE(r.mesh()->colors);
}

TEST(WeightColors, SelectedInfluenceAndPalette) {
  // The first vertex belongs wholly to influence 1, the second half to 0 and half to 9. With 1
  // selected, the first gets the full-weight colour and the second the zero-weight colour.
  std::vector<VertexWeights> w{VertexWeights{{WeightSlot{1, 1.0f}}},
                               VertexWeights{{WeightSlot{0, 0.5f}, WeightSlot{9, 0.5f}}}};
  auto sel = weight_colors(w, 1);
  expect_near(sel[0], {1.0f, 0.55f, 0.18f}, 1e-6f);
  expect_near(sel[1], {0.16f, 0.18f, 0.32f}, 1e-6f);
  // Without a selection, palette colours are mixed by weight. Influence 9 wraps to entry 1, whose
  // red is 0.98; entry 0 has red 0.36, so the half and half mix is 0.67.
  auto all = weight_colors(w, std::nullopt);
  expect_near(all[0], {0.98f, 0.66f, 0.25f}, 1e-6f);
  expect_near(all[1], {0.67f, 0.76f, 0.515f}, 1e-6f);  // palette 0 and 9 mod 8 = 1
}

TEST(ConstrainVolumeLengths, HoldsTheRestDistanceAlongTheAnimatedDirection) {
  struct Row {
    const char* what;
    Vec3 moved_to;
    bool fit_mode;
    Vec3 expected;
  };
  // High rests 0.6 from Low. An offset of 1.2 keeps its direction and is cut to 0.6. A zero offset
  // has no direction to keep, so the volume returns to its rest place. In fit mode the user's
  // placement stands uncorrected.
  const Row rows[] = {
      {"twice as far", {0, 1.2f, 0}, false, {0, 0.6f, 0}},
      {"sideways and far", {1.2f, 0, 0}, false, {0.6f, 0, 0}},
      {"onto the parent", {0, 0, 0}, false, {0, 0.6f, 0}},
      {"in fit mode", {0, 1.2f, 0}, true, {0, 1.2f, 0}},
  };
  for (const Row& row : rows) {
    CubeRig r;
    // This first frame captures the rest pose; without it there would be no 0.6 to hold the volume
    // to.
    r.frame();
    r.app.world.resource_mut<RigPreview>()->owner = r.owner;
    r.app.world.resource_mut<RigPreview>()->fit_mode = row.fit_mode;
    r.move(r.high, row.moved_to);
    r.frame();
    expect_near(r.app.world.get<scene::Transform>(r.high)->translation, row.expected, 1e-5f, row.what);
  }
  // A volume whose parent is not a volume is never moved.
  CubeRig r;
  r.frame();
  r.move(r.low, {0, -3, 0});
  std::vector<ecs::Entity> volumes = rig_volume_entities(r.app.world, r.owner);
  // High is at its rest distance from Low, so the only volume out of place is Low, whose parent is
  // the plain group. The false result means that nothing had to be corrected.
  r.move(r.high, {0, 0.6f, 0});
  EXPECT_FALSE(constrain_volume_lengths(r.app.world, r.owner, volumes));
}

// The failure is remembered, so later frames neither load nor log again. Three frames must leave
// exactly one warning, naming the file, and neither a mesh nor bounds.
TEST(DeformRigs, AModelThatFailsToLoadWarnsOnceAndIsNotRetried) {
  CubeRig r;
  r.app.world.insert_resource(resource::Resources{kData / "rigged", nullptr});
  r.app.world.get_mut<gamesys::Model>(r.owner)->mesh_asset = "missing.obj";
  auto log = log::get("zub_rigg");
  // Sixteen slots are more than one line for each of the three frames, so a repeated warning would
  // show up in the count.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  log->sinks().push_back(sink);
  for (int i = 0; i < 3; ++i) r.frame();
  // The logger outlives this test, so the sink comes off before the first assertion that could
  // return early.
  log->sinks().pop_back();
  std::vector<std::string> lines = sink->last_formatted();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("rig: "), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("missing.obj"), std::string::npos) << lines[0];
  EXPECT_FALSE(r.mesh());
  EXPECT_FALSE(rig_mesh_bounds(*r.app.world.resource<RigRuntime>(), "missing.obj"));
}

// A model asset with three frames and two material slots in a throw-away folder.
struct AssetFolder {
  // The process id keeps test processes running at the same time out of each other's folders.
  std::filesystem::path root = std::filesystem::temp_directory_path() /
                               ("zub_rigg_asset_" + std::to_string(::getpid()));
  AssetFolder() { std::filesystem::create_directories(root); }
  ~AssetFolder() { std::filesystem::remove_all(root); }
  // The temporary stream is closed at the end of the statement, so the bytes are on file before a
  // loader opens it.
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
  }
  // Writes the vertices as raw memory, so the file follows the layout of ModelVertex and changes
  // with it. The triangle spans x to x + 1 and 0 to 1 in y, so its bounds show which mesh was
  // loaded.
  void triangle(const std::string& name, float x) {
    std::vector<render::ModelVertex> v{vertex({x, 0, 0}), vertex({x + 1, 0, 0}), vertex({x, 1, 0})};
    write(name, std::string(reinterpret_cast<const char*>(v.data()), v.size() * sizeof v[0]));
  }
};

TEST(MakeRigMesh, FlattensTheRestFrameOfAModelAsset) {
  AssetFolder folder;
  folder.triangle("a.mesh", 0);
  folder.triangle("b.mesh", 5);
  // Frame 0 fills slot 0 only, frame 1 both slots and frame 2 slot 1 only. With rest 1 the second
  // triangle follows the first, at vertex 3. With rest 9 the last frame is used, and its part
  // starts at vertex 0 but keeps slot number 1. The bounds come from the vertices of the rest
  // frame: the first row ends at x = 1 although the file declares 6.
  struct Row {
    const char* rest;
    std::vector<render::FramePart> ranges;
    Vec3 min, max;
  };
  const Row rows[] = {
      {"", {{0, 0, 3}}, {0, 0, 0}, {1, 1, 0}},
      {R"(, "rest": 1)", {{0, 0, 3}, {1, 3, 3}}, {0, 0, 0}, {6, 1, 0}},
      {R"(, "rest": 9)", {{1, 0, 3}}, {5, 0, 0}, {6, 1, 0}},  // past the last frame: the last
  };
  const char* material = R"({"color": [1, 1, 1, 1], "roughness": 0.5, "metallic": 0, "emission": [0, 0, 0]})";
  for (const Row& row : rows) {
    // Doubled braces are literal braces to fmt::format. Argument 0 is used twice to make two
    // material slots, and argument 1 adds the optional rest field.
    folder.write("m.zmodel", fmt::format(R"({{"materials": [{0}, {0}], "frames": [["a.mesh", null], ["a.mesh", "b.mesh"], [null, "b.mesh"]], "clips": [], "bounds": [[0, 0, 0], [6, 1, 0]]{1}}})",
                                         material, row.rest));
    // Made anew for each row because m.zmodel changes its content under the same name.
    resource::Resources res{folder.root, nullptr};
    RigMesh mesh = make_rig_mesh(gamesys::Model{.mesh_asset = "m.zmodel"}, &res);
    ASSERT_TRUE(mesh.vertices) << row.rest;
    EXPECT_EQ(mesh.ranges, row.ranges) << row.rest;
    EXPECT_EQ(mesh.vertices->size(), row.ranges.back().first + row.ranges.back().count) << row.rest;
    expect_near(mesh.bounds_min, row.min, 0, row.rest);
    expect_near(mesh.bounds_max, row.max, 0, row.rest);
  }
  // Without Resources an asset cannot be read, and the result is a mesh without vertices.
  EXPECT_FALSE(make_rig_mesh(gamesys::Model{.mesh_asset = "m.zmodel"}, nullptr).vertices);
}

// Whole numbers keep a decimal point, as in 1.0, while very large and very small values switch to
// an exponent without one, as in 1e16 and 1e-5.
TEST(RigShapeText, ShortestFloatsWithAPoint) {
  EXPECT_EQ(rig_shape_text(RigSphere{0.5f}), "Sphere { radius: 0.5 }");
  EXPECT_EQ(rig_shape_text(gamesys::rig::RigBox{{1, 2, 3}}), "Box { size: Vec3(1.0, 2.0, 3.0) }");
  EXPECT_EQ(rig_shape_text(gamesys::rig::RigCapsule{0.1f, 1e16f}), "Capsule { radius: 0.1, length: 1e16 }");
  EXPECT_EQ(rig_shape_text(RigSphere{0.00001f}), "Sphere { radius: 1e-5 }");
}

TEST(RiggedScene, TheColumnBendsOverFrames) {
  RiggedScene s;
  // The file's negative capsule length reads as 0.
  EXPECT_EQ(std::get<gamesys::rig::RigCapsule>(s.app.world.get<RigVolume>(s.top)->shape).length, 0.0f);

  // A frame of zero length captures the rest pose and writes the mesh before any clip time has
  // passed, which gives the baseline for the shifts below.
  core::run_frame(s.app, 0.0f);
  std::vector<render::ModelVertex> rest = s.deformed();
  ASSERT_EQ(rest.size(), 8u * 4 * 6 + 12);
  std::vector<std::vector<render::ModelVertex>> frames;
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 5; ++k) core::run_frame(s.app, 0.05f);  // a quarter second
    frames.push_back(s.deformed());
  }
  // Each snapshot is reduced to two numbers: the largest sideways shift near the top, above y =
  // 1.9, and near the base, below y = 0.1. The top must move on by more than 0.01 per snapshot.
  float top_shift_previous = 0;
  for (const auto& f : frames) {
    ASSERT_EQ(f.size(), rest.size());
    float top_shift = 0, bottom_shift = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      float dx = std::fabs(f[i].position[0] - rest[i].position[0]);
      if (rest[i].position[1] > 1.9f) top_shift = std::max(top_shift, dx);
      if (rest[i].position[1] < 0.1f) bottom_shift = std::max(bottom_shift, dx);
    }
    EXPECT_GT(top_shift, top_shift_previous + 0.01f);  // bending further towards the key at 1 s
    EXPECT_LT(bottom_shift, 1e-4f);                    // the base stays
    top_shift_previous = top_shift;
  }
  auto rt = s.app.world.resource<RigRuntime>();
  // The zero-length frame gives one write and the four rounds of five frames give twenty.
  EXPECT_EQ(rt->mesh_version, 21u);  // one write per frame while it moves
  auto box = rig_mesh_bounds(*rt, "column.obj");
  ASSERT_TRUE(box);
  // These are the bounds of the rest mesh, so they stay at 0.2 to either side although the column
  // is bent by now.
  expect_near((*box)[0], {-0.2f, 0, -0.2f}, 1e-6f);
  expect_near((*box)[1], {0.2f, 2, 0.2f}, 1e-6f);
}

}  // namespace
