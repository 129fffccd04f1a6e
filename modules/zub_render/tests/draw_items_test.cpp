// Gathering the World into draw lists: filters, ordering, colours and materials.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "render_fixture.hpp"
#include "zub/core/app.hpp"
#include "zub/gamesys/components/entity_data.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/terrain.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/render/draw/draw_items.hpp"
#include "zub/render/effects.hpp"
#include "zub/render/frame.hpp"

namespace zub::render {
namespace {

using gamesys::Model;
using gamesys::Sprite;
using testing::placed;

Model shape(Vec4 color = {1, 1, 1, 1}) {
  Model m;
  m.color = color;
  return m;
}

// The camera at the origin looking along -Z: depth is the world z.
SceneView plain_view() { return SceneView{}; }

// Element 14 is the z of the translation in these column-major matrices.
float z_of(const DrawItem& d) { return d.instance.model.m[14]; }

// An alpha of 0.5 sends a shape to the blended list, where shapes, sprites and water are sorted
// together: -30, -9, -4, -2. Overlays are appended after that sort and take no part in it.
TEST(DrawItems, OpaqueBlendedBackToFrontThenOverlays) {
  ecs::World w;
  w.insert(placed(w, {0, 0, -5}), shape());
  w.insert(placed(w, {0, 0, -2}), shape({1, 1, 1, 0.5f}));
  w.insert(placed(w, {0, 0, -9}), shape({1, 1, 1, 0.5f}));
  ecs::Entity s = placed(w, {0, 0, -4});
  w.insert(s, Sprite{});
  ecs::Entity water = placed(w, {0, 0, -30});
  w.insert(water, Water{});
  SceneView view = plain_view();
  view.overlay_shapes.push_back({Mat4::identity(), {1, 0, 0, 1}, gamesys::MeshShape::Sphere});

  DrawLists lists = gather_draw_items(w, view, nullptr, nullptr);
  ASSERT_EQ(lists.opaque.size(), 1u);
  EXPECT_EQ(z_of(lists.opaque[0]), -5);
  ASSERT_EQ(lists.blended.size(), 5u);
  EXPECT_EQ(lists.blended[0].mesh, MeshKey::water());  // farthest first
  EXPECT_EQ(z_of(lists.blended[1]), -9);
  EXPECT_EQ(lists.blended[2].kind, DrawKind::Billboard);
  EXPECT_EQ(z_of(lists.blended[3]), -2);
  const DrawItem& overlay = lists.blended[4];  // after every blended item, whatever its depth
  EXPECT_EQ(overlay.mesh, MeshKey::of_shape(gamesys::MeshShape::Sphere));
  EXPECT_EQ(overlay.kind, DrawKind::WaterOrOverlay);
  EXPECT_EQ(overlay.instance.extra, (Vec4{-1, 0, 0, 1}));
  EXPECT_EQ(overlay.instance.color, (Vec4{1, 0, 0, 1}));
}

// The frustum test is made only for built-in shapes, as theirs are the boxes known at this point.
// Sprites and deformed meshes pass through unasked, so both turn up in the culled lists although
// they stand behind the eye.
TEST(DrawItems, CullingLeavesOutOnlyBuiltInShapesWhollyOutside) {
  ecs::World w;
  w.insert(placed(w, {0, 0, -5}), shape());                   // kept
  w.insert(placed(w, {0, 0, 5}), shape());                    // behind the eye
  w.insert(placed(w, {40, 0, -5}), shape());                  // far to the right
  w.insert(placed(w, {0, 0, -9}), shape({1, 1, 1, 0.5f}));    // kept, blended
  w.insert(placed(w, {0, 0, 9}), shape({1, 1, 1, 0.5f}));     // blended, behind
  w.insert(placed(w, {0, 0, -2}), shape({1, 1, 1, 0.5f}));    // kept, blended
  w.insert(placed(w, {0, 0, 6}), Sprite{});                   // a sprite is kept anywhere
  Model imported = shape();
  imported.mesh_asset = "m.zmodel";
  w.insert(placed(w, {0, 0, 7}), imported);                   // not loaded: draws nothing either way
  ecs::Entity deformed = placed(w, {0, 0, 8});                // its own mesh, kept anywhere
  w.insert(deformed, shape());
  draw::Deformed meshes;
  // Gathering needs just the parts to make an item, so the mesh goes without vertices here.
  meshes.meshes[deformed].parts = {{0, 0, 3}};
  w.insert_resource(std::move(meshes));
  // The plain view leaves world space unchanged, so the projection alone takes a world point to
  // clip space and can serve as the cull matrix. Leaving the last argument out, as for the first
  // list, turns culling off.
  const Mat4 cull = default_scene_view(1.0f).projection;  // the plain view's
  const DrawLists all = gather_draw_items(w, plain_view(), nullptr, nullptr);
  const DrawLists seen = gather_draw_items(w, plain_view(), nullptr, nullptr, &cull);
  // The shapes at z = -5 and z = 5, the one at x = 40 and the deformed mesh; the imported model
  // gives no item even without culling.
  EXPECT_EQ(all.opaque.size(), 4u);
  ASSERT_EQ(seen.opaque.size(), 2u);
  EXPECT_EQ(z_of(seen.opaque[0]), -5);
  EXPECT_EQ(seen.opaque[1].mesh, MeshKey::of_deformed(deformed));
  std::vector<float> depths;
  for (const DrawItem& d : seen.blended) depths.push_back(z_of(d));
  EXPECT_EQ(depths, (std::vector<float>{-9, -2, 6}));  // back to front as before
}

// A scene's many models are tested against the view side by side: the same ones are
// left out, and the rest come in the storage's order, as for a few.
TEST(DrawItems, CullingManyModelsLeavesOutTheSameInOrder) {
  ecs::World w;
  draw::Deformed meshes;
  struct Kept {
    float z;
    std::optional<ecs::Entity> deformed;
  };
  // Filled in the order of spawning, which is also the order the opaque list must come in however
  // the work was divided.
  std::vector<Kept> kept;
  std::size_t blended = 0;
  // 72000 is 6 x 12000, so each case below gets 12000 models. At z = -5 the view reaches about 2.3
  // to each side: x from -0.3 to 0.3 is well inside, while 40 is out even at z = -9.
  for (int i = 0; i < 72000; ++i) {
    const float x = static_cast<float>(i % 7) * 0.1f - 0.3f, z = -5.0f - static_cast<float>(i % 5);
    switch (i % 6) {
      case 0: w.insert(placed(w, {x, 0, z}), shape()), kept.push_back({z, {}}); break;  // in view
      case 1: w.insert(placed(w, {x, 0, -z}), shape()); break;                            // behind the eye
      case 2: w.insert(placed(w, {40, 0, z}), shape()); break;                            // far to the right
      case 3: w.insert(placed(w, {x, 0, z}), shape({1, 1, 1, 0.5f})), ++blended; break;   // in view, blended
      case 4: {
        Model imported = shape();
        imported.mesh_asset = "m.zmodel";
        w.insert(placed(w, {x, 0, -z}), imported);  // not loaded: draws nothing either way
        break;
      }
      default: {
        ecs::Entity e = placed(w, {x, 0, -z});  // its own mesh, kept anywhere
        w.insert(e, shape());
        meshes.meshes[e].parts = {{0, 0, 3}};
        // The zero is a filler: entries with an entity are compared by mesh key, not by depth.
        kept.push_back({0, e});
      }
    }
  }
  w.insert_resource(std::move(meshes));
  const Mat4 cull = default_scene_view(1.0f).projection;
  const DrawLists all = gather_draw_items(w, plain_view(), nullptr, nullptr);
  const DrawLists seen = gather_draw_items(w, plain_view(), nullptr, nullptr, &cull);
  // Four of the six cases give an opaque item without culling, 4 x 12000; blended and imported
  // models are not among them.
  EXPECT_EQ(all.opaque.size(), 48000u);
  EXPECT_EQ(seen.blended.size(), blended);
  ASSERT_EQ(seen.opaque.size(), kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    SCOPED_TRACE(k);
    if (kept[k].deformed) EXPECT_EQ(seen.opaque[k].mesh, MeshKey::of_deformed(*kept[k].deformed));
    else EXPECT_EQ(z_of(seen.opaque[k]), kept[k].z);
  }
}

// A shape counts as opaque from an alpha of 0.999 up. Ghosting blends even a full alpha and
// multiplies it by 0.32, while wireframe puts a half-transparent shape in the opaque list and
// marks it with -1.
TEST(DrawItems, AlphaGhostAndWireframe) {
  struct Row {
    float alpha;
    bool ghosted, wireframe;
    bool blended;
    float two_sided;
  };
  const Row rows[] = {{0.999f, false, false, false, -0.0f}, {0.998f, false, false, true, -0.0f},
                      {1.0f, true, false, true, -0.0f},     {0.5f, false, true, false, -1.0f}};
  for (const Row& r : rows) {
    ecs::World w;
    ecs::Entity e = placed(w, {0, 0, -3});
    w.insert(e, shape({1, 1, 1, r.alpha}));
    SceneView view = plain_view();
    view.wireframe = r.wireframe;
    if (r.ghosted) view.ghosted.push_back(e);
    view.selected.push_back(e);
    DrawLists lists = gather_draw_items(w, view, nullptr, nullptr);
    ASSERT_EQ(lists.blended.size(), r.blended ? 1u : 0u) << r.alpha;
    ASSERT_EQ(lists.opaque.size(), r.blended ? 0u : 1u) << r.alpha;
    const DrawItem& d = r.blended ? lists.blended[0] : lists.opaque[0];
    // Zero and minus zero compare equal, so the comparison below cannot tell them apart. The sign
    // bit has to be checked by itself, since a model carries it even when the value is zero.
    EXPECT_EQ(std::signbit(d.instance.extra.x), true);
    EXPECT_EQ(d.instance.extra.x, r.two_sided);
    EXPECT_EQ(d.instance.extra.z, 1.0f);  // selected
    EXPECT_FLOAT_EQ(d.instance.color.w, r.alpha * (r.ghosted ? 0.32f : 1.0f));
    EXPECT_EQ(d.instance.surface.w, 1.0f);  // default receiver layers
  }
}

// Each entity fails for one reason of its own, so the three empty lists prove all the filters at
// once. An entity added here must not be drawable, or it hides which filter broke.
TEST(DrawItems, FiltersLeaveOutHiddenInactiveAndDisabled) {
  ecs::World w;
  ecs::Entity hidden = placed(w, {});
  Model invisible = shape();
  invisible.visible = false;
  w.insert(hidden, invisible);
  ecs::Entity grand = placed(w, {});
  ecs::Entity parent = placed(w, {});
  ecs::Entity child = placed(w, {});
  scene::set_parent(w, parent, grand, scene::append_position);
  scene::set_parent(w, child, parent, scene::append_position);
  // Only the topmost of the three is inactive: the child is left out two levels down, so the whole
  // line of parents must be walked.
  w.insert(grand, scene::Inactive{});
  w.insert(child, shape());
  ecs::Entity off = placed(w, {});
  w.insert(off, shape());
  // This name is in lower case while those for the sprite and the terrain begin with a capital;
  // each spelling has to switch its feature off.
  w.insert(off, gamesys::DisabledFeatures{{"model"}});
  ecs::Entity no_transform = w.spawn();
  w.insert(no_transform, shape());
  ecs::Entity sprite = placed(w, {});
  w.insert(sprite, Sprite{});
  w.insert(sprite, gamesys::DisabledFeatures{{"Sprite"}});
  ecs::Entity terrain = placed(w, {});
  w.insert(terrain, gamesys::terrain::Terrain{});
  w.insert(terrain, gamesys::DisabledFeatures{{"Terrain"}});
  ecs::Entity flat_water = placed(w, {});
  Water thin;
  // Water with no width or no opacity is skipped instead of becoming an item that shows nothing.
  thin.width = 0;
  w.insert(flat_water, thin);
  ecs::Entity clear_water = placed(w, {});
  Water clear;
  clear.opacity = 0;
  w.insert(clear_water, clear);
  DrawLists lists = gather_draw_items(w, plain_view(), nullptr, nullptr);
  EXPECT_TRUE(lists.opaque.empty());
  EXPECT_TRUE(lists.blended.empty());
  EXPECT_TRUE(lists.terrain.empty());
}

// Whether anything at all is inactive changes how a model's parents are looked at, not
// what is drawn: one world taken through the cases in turn.
TEST(DrawItems, AModelIsDrawnWhileNoneOfItsLineIsInactive) {
  ecs::World w;
  ecs::Entity grand = placed(w, {});
  ecs::Entity parent = placed(w, {});
  ecs::Entity child = placed(w, {});
  ecs::Entity other = placed(w, {});
  scene::set_parent(w, parent, grand, scene::append_position);
  scene::set_parent(w, child, parent, scene::append_position);
  w.insert(child, shape());
  struct Row {
    const char* what;
    std::function<void()> step;
    std::size_t drawn;
  };
  // The steps build on each other and must stay in this order. From the fourth row on, the
  // unrelated entity stays inactive, so the later rows run with something inactive in the world,
  // whereas the first and third run with nothing.
  const Row rows[] = {
      {"nothing inactive", [] {}, 1},
      {"its grandparent inactive", [&] { w.insert(grand, scene::Inactive{}); }, 0},
      {"active again: no entity is inactive", [&] { w.remove<scene::Inactive>(grand); }, 1},
      {"another entity inactive", [&] { w.insert(other, scene::Inactive{}); }, 1},
      {"its parent inactive", [&] { w.insert(parent, scene::Inactive{}); }, 0},
      {"the parent active again", [&] { w.remove<scene::Inactive>(parent); }, 1},
      {"itself inactive", [&] { w.insert(child, scene::Inactive{}); }, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The step must change the world before the gathering in the next line looks at it.
    r.step();
    EXPECT_EQ(gather_draw_items(w, plain_view(), nullptr, nullptr).opaque.size(), r.drawn);
  }
}

// All three stand at z = -4, so the sort by depth has nothing to go by and must be stable. An
// unstable one could swap them, and overlapping sprites would then flicker.
TEST(DrawItems, SpritesAtEqualDepthKeepTheirOrder) {
  ecs::World w;
  for (int i = 0; i < 3; ++i) {
    Sprite s;
    s.texture = fmt::format("t{}.png", i);
    s.size = {2, 3};
    s.flip_x = i == 1;
    w.insert(placed(w, {float(i), 0, -4}), s);
  }
  DrawLists lists = gather_draw_items(w, plain_view(), nullptr, nullptr);
  ASSERT_EQ(lists.blended.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lists.blended[i].texture, fmt::format("t{}.png", i));
  // Just the middle sprite is flipped, which shows as 1 in the first component.
  EXPECT_EQ(lists.blended[1].instance.extra, (Vec4{1, 0, 0, 1}));
  // The sprite's size of 2 by 3 goes into the x and y scale of the matrix.
  EXPECT_EQ(lists.blended[0].instance.model.m[0], 2.0f);
  EXPECT_EQ(lists.blended[0].instance.model.m[5], 3.0f);
}

// A world with one imported model already in the cache. The entry is stored under the same key
// that gathering works out from the resource folder and the path, so no model file has to exist.
// Give each check its own scene, as gathering adds another model every time.
struct AssetScene {
  testing::TempProject project;
  ModelCache cache;
  ecs::World world;

  // Frames 0..6 with one part each; a clip {first 4, count 3, fps 10}.
  explicit AssetScene(Material material) {
    LoadedModel m;
    m.asset.emplace();
    m.asset->materials = {material};
    // A clip holds its name, frames per second, first frame and frame count. "Idle" is a single
    // frame at 5 per second, and "Walk" covers frames 4 to 6 at 10 per second.
    m.asset->clips = {{"Idle", 5, 0, 1}, {"Walk", 10, 4, 3}};
    // The part of frame f begins at index f x 3, so an item's first index tells which frame was
    // chosen: 15 means frame 5.
    for (std::uint32_t f = 0; f < 7; ++f) m.frames.push_back({FramePart{0, f * 3, 3}});
    m.vertices = testing::triangle();
    m.indices = {0, 1, 2};
    cache.entries[*model_cache_key(cache, project.res, "models/m.zmodel")] = {m, 0};
  }
  DrawLists gather(Model model, double elapsed, SceneView view = {}) {
    model.mesh_asset = "models/m.zmodel";
    // Animation reads its clock from this resource, so it has to be in the world before the items
    // are gathered.
    world.insert_resource(core::Time{elapsed});
    ecs::World& w = world;
    w.insert(placed(w, {0, 0, -3}), model);
    return gather_draw_items(w, view, &project.res, &cache);
  }
};

// A scene's many models are gathered in parts side by side and joined: the items are the
// ones a few models give, field for field and in order. The big world and the small
// one are made by the same steps, so the small one's entities are the big one's first;
// each model's scale carries its number, which tells the big world's extra items apart.
TEST(DrawItems, ManyModelsGiveTheItemsAFewGive) {
  constexpr int many = 70000, few = 60000;  // above and below the size gathered in parts
  // Floats just above 1 lie about 1.2e-7 apart, so a step of 1e-6 keeps neighbouring models
  // distinct, and 70000 steps reach only 1.07, too little to change what is in view.
  constexpr float step = 1e-6f;
  Material mat;
  mat.color = {1, 1, 1, 1};
  // Both worlds must go through identical steps in identical order: a deformed mesh's key holds
  // its entity, so one extra spawn in either world would make the keys differ.
  auto make = [&](AssetScene& s, int count, SceneView& view) {
    ecs::World& w = s.world;
    ecs::Entity off_root = placed(w, {});
    w.insert(off_root, scene::Inactive{});
    ecs::Entity on_root = placed(w, {});
    draw::Deformed meshes;
    for (int i = 0; i < count; ++i) {
      const float x = static_cast<float>(i % 7) * 0.1f - 0.3f, z = -5.0f - static_cast<float>(i % 5);
      const float scale = 1.0f + static_cast<float>(i) * step;
      ecs::Entity e = placed(w, {x, 0, z}, {scale, scale, scale});
      Model m = shape();
      // Textures change in runs of 24 models: 0 to 23 use a.png, 24 to 47 use b.png, 48 to 71
      // none. As 24 is no multiple of 13, the runs shift against the cases below and mix with
      // them.
      m.texture = (i / 24) % 3 == 0 ? "textures/a.png" : (i / 24) % 3 == 1 ? "textures/b.png" : "";
      switch (i % 13) {
        case 0: break;
        case 1: {  // behind the eye
          Mat4 behind = testing::translated({x, 0, -z});
          // This matrix replaces the one given at placing, so it needs the scale again; without it
          // the model's number could not be read back.
          behind.m[0] = behind.m[5] = behind.m[10] = scale;
          w.insert(e, scene::GlobalTransform{behind});
          break;
        }
        case 2: m.color.w = 0.5f; break;
        // Odd models are hidden and even ones lose their transform: 3 is invisible, and 16 is
        // visible but has no place. Neither kind gives an item.
        case 3: m.visible = i % 2 == 0; if (m.visible) w.remove<scene::GlobalTransform>(e); break;
        case 4: w.insert(e, gamesys::DisabledFeatures{{"MODEL"}}); break;
        case 5:
          w.insert(e, gamesys::DisabledFeatures{{"Shadows"}});
          w.insert(e, gamesys::shadow::ShadowCaster{true, true, 5});
          break;
        case 6: w.insert(e, gamesys::shadow::ShadowCaster{true, i % 2 == 0, 3}); break;
        case 7: m.mesh_asset = "models/m.zmodel"; break;
        // Two parts make two items from one model, so the joined list does not hold one item per
        // model.
        case 8: meshes.meshes[e].parts = {{0, 0, 3}, {0, 3, 3}}; break;
        // Under the inactive root the model is left out; the next case hangs from an active root
        // and is drawn.
        case 9: scene::set_parent(w, e, off_root, scene::append_position); break;
        case 10:
          scene::set_parent(w, e, on_root, scene::append_position);
          m.fragment_shader = "shaders/own.spv";
          break;
        case 11: (i % 2 ? view.selected : view.ghosted).push_back(e); break;
        default: m.mesh = static_cast<gamesys::MeshShape>(i % 7); m.color.w = 0.75f; break;
      }
      // The model goes in after the switch because the cases change the local copy.
      w.insert(e, m);
    }
    w.insert_resource(std::move(meshes));
  };
  // Reads the model's number back from its x scale: 1.012345 gives 12345. Rounding takes up the
  // float error, which stays well below half a step.
  auto number = [&](const DrawItem& d) { return static_cast<int>(std::lround((d.instance.model.m[0] - 1.0f) / step)); };
  // The instances are compared byte for byte, which is stricter than comparing floats: a zero and
  // a minus zero count as different here.
  auto same = [](const DrawItem& a, const DrawItem& b) {
    return a.texture == b.texture && a.fragment_shader == b.fragment_shader && a.mesh == b.mesh &&
           a.index_count == b.index_count && a.first_index == b.first_index && a.kind == b.kind &&
           std::memcmp(&a.instance, &b.instance, sizeof(Instance)) == 0;
  };
  auto expect_same = [&](const char* what, const std::vector<DrawItem>& big, const std::vector<DrawItem>& small) {
    SCOPED_TRACE(what);
    std::vector<const DrawItem*> kept;
    // Drops the big world's models from number 60000 up, leaving those that both worlds share.
    // Water and overlays are let through first, as their scale is not a model number.
    for (const DrawItem& d : big)
      if (d.kind == DrawKind::WaterOrOverlay || number(d) < few) kept.push_back(&d);
    // Guards the filter itself: if the big world gave no items beyond the shared ones, the
    // comparison would not cover the larger size at all.
    EXPECT_GT(big.size(), kept.size());
    ASSERT_EQ(kept.size(), small.size());
    for (std::size_t k = 0; k < small.size(); ++k)
      if (!same(*kept[k], small[k])) {
        // Stops at the first difference, since one item missing or added would make all the later
        // ones differ too.
        ADD_FAILURE() << "item " << k << " of model " << number(small[k]);
        return;
      }
  };
  AssetScene big(mat), small(mat);
  SceneView big_view, small_view;
  make(big, many, big_view);
  make(small, few, small_view);
  const Mat4 cull = default_scene_view(1.0f).projection;
  // The first pass hands over no matrix and keeps what stands behind the eye; the second culls it.
  for (const Mat4* c : {static_cast<const Mat4*>(nullptr), &cull}) {
    SCOPED_TRACE(c ? "culled" : "whole");
    const DrawLists b = gather_draw_items(big.world, big_view, &big.project.res, &big.cache, c);
    const DrawLists s = gather_draw_items(small.world, small_view, &small.project.res, &small.cache, c);
    expect_same("opaque", b.opaque, s.opaque);
    expect_same("blended", b.blended, s.blended);
  }
}

// Time stands at 10 seconds, so "Walk" is 10 x 10 = 100 frames in. The fourth row's own clock
// gives 0.25 x 10 = 2.5, rounded down to 2, hence 4 + 2 = 6, where Time would have given 5. An
// unknown clip and a disabled animation both fall back to frame 0.
TEST(DrawItems, AnimationFrames) {
  struct Row {
    const char* clip;
    bool loop, enabled;
    float speed;
    std::optional<double> clock;
    std::uint32_t frame;
  };
  const Row rows[] = {
      {"Walk", false, true, 1, std::nullopt, 6},  // 100 frames in, the last one held
      {"Walk", true, true, 1, std::nullopt, 5},   // 4 + 100 mod 3
      {"Walk", true, true, -1, std::nullopt, 4},  // a negative speed holds the first
      {"Walk", true, true, 1, 0.25, 6},           // the clock wins over Time
      {"Run", true, true, 1, std::nullopt, 0},    // no such clip
      {"", true, true, 1, std::nullopt, 0},       // the first clip: 50 mod 1
      {"Walk", true, false, 1, std::nullopt, 0},  // animation off
  };
  for (const Row& r : rows) {
    Material mat;
    mat.color = {1, 1, 1, 1};
    AssetScene s(mat);
    Model m = shape();
    m.animation = r.clip;
    m.animation_loop = r.loop;
    m.animation_enabled = r.enabled;
    m.animation_speed = r.speed;
    m.animation_time = r.clock;
    DrawLists lists = s.gather(m, 10.0);
    ASSERT_EQ(lists.opaque.size(), 1u) << r.clip;
    EXPECT_EQ(lists.opaque[0].first_index, r.frame * 3) << r.clip << " loop " << r.loop;
    EXPECT_EQ(lists.opaque[0].index_count, 3u);
    EXPECT_EQ(lists.opaque[0].mesh, MeshKey::of_asset("models/m.zmodel"));
  }
}

// The material's texture is resolved against the model's folder, and its colour is multiplied with
// the model's, here white. Double-sided gives the same -1 in the first component that wireframe
// does, and the cutoff is stored negated.
TEST(DrawItems, MaterialsFoldIntoTheInstance) {
  Material mat;
  mat.color = {0.5f, 1, 1, 0.5f};
  mat.texture = "texture-0.ztex";
  mat.roughness = 0.25f;
  mat.metallic = 0.75f;
  mat.emission = {1, 2, 3};
  mat.cutoff = 0.3f;
  mat.double_sided = true;
  mat.unlit = true;
  AssetScene s(mat);
  DrawLists lists = s.gather(shape(), 0);
  ASSERT_EQ(lists.opaque.size(), 1u);  // material alpha alone does not blend
  const DrawItem& d = lists.opaque[0];
  EXPECT_EQ(d.texture, "models/texture-0.ztex");
  EXPECT_EQ(d.instance.color, (Vec4{0.5f, 1, 1, 0.5f}));
  EXPECT_EQ(d.instance.extra, (Vec4{-1, -0.3f, 0, 1}));
  EXPECT_EQ(d.instance.surface, (Vec4{0.25f, 0.75f, 1, 1}));
  EXPECT_EQ(d.instance.emission, (Vec4{1, 2, 3, 0}));

  // With this flag the material does go to the blended list, which its alpha of 0.5 alone did not
  // bring about. The model's own texture wins over the material's and is used as written, without
  // the folder in front.
  mat.blended = true;
  AssetScene b(mat);
  Model own = shape();
  own.texture = "own.png";
  DrawLists blended = b.gather(own, 0);
  ASSERT_EQ(blended.blended.size(), 1u);
  EXPECT_EQ(blended.blended[0].texture, "own.png");

  AssetScene missing(mat);
  EXPECT_TRUE(gather_draw_items(missing.world, {}, nullptr, &missing.cache).opaque.empty());
}

TEST(DrawItems, DeformedMeshes) {
  ecs::World w;
  ecs::Entity rigged = placed(w, {0, 0, -1});
  ecs::Entity chunk = placed(w, {0, 0, -2});
  w.insert(rigged, shape());
  w.insert(chunk, shape());
  draw::Deformed deformed;
  // Two parts over one mesh become two items that share a key and differ in their first index, 0
  // and 3.
  deformed.meshes[rigged] = {testing::triangle(), {{0, 0, 3}, {1, 3, 3}}, std::nullopt, 7};
  // A colour list turns the mesh into a single vertex-coloured item. It has no index count, so it
  // does not limit the draw to a range.
  deformed.meshes[chunk] = {testing::triangle(), {{0, 0, 3}}, std::vector<Vec3>(3, Vec3{1, 0, 0}), 2};
  w.insert_resource(std::move(deformed));
  DrawLists lists = gather_draw_items(w, {}, nullptr, nullptr);
  ASSERT_EQ(lists.opaque.size(), 3u);
  EXPECT_EQ(lists.opaque[0].mesh, MeshKey::of_deformed(rigged));
  EXPECT_EQ(lists.opaque[1].first_index, 3u);
  EXPECT_EQ(lists.opaque[2].kind, DrawKind::VertexColored);
  EXPECT_FALSE(lists.opaque[2].index_count);
}

TEST(DrawItems, TerrainAndWaterRecords) {
  ecs::World w;
  ecs::Entity t = placed(w, {1, 2, 3});
  w.insert(t, gamesys::terrain::Terrain{});
  Water water;
  water.shore_color = {1, 1, 1};
  ecs::Entity lake = placed(w, {0, 0, -1});
  w.insert(lake, water);
  SceneView view;
  view.selected = {t};
  DrawLists lists = gather_draw_items(w, view, nullptr, nullptr);
  // Terrain has a list of its own and does not appear among the opaque items.
  ASSERT_EQ(lists.terrain.size(), 1u);
  EXPECT_EQ(lists.terrain[0].entity, t);
  // The 1 in the third component marks the selected entity, as it does for models.
  EXPECT_EQ(lists.terrain[0].instance.extra, (Vec4{0, 0, 1, 0}));
  ASSERT_EQ(lists.blended.size(), 1u);
  const Instance& i = lists.blended[0].instance;
  // The water's extent along x and z becomes the scale of the matrix.
  EXPECT_EQ(i.model.m[0], 10.0f);
  EXPECT_EQ(i.model.m[10], 10.0f);
  EXPECT_EQ(i.color, (Vec4{0, 0, 0, 0.75f}));
  EXPECT_EQ(i.surface, (Vec4{0.15f, 1, 1, 0.8f}));
  // Water uses the emission slot to carry its shore colour.
  EXPECT_EQ(i.emission, (Vec4{1, 1, 1, 0}));
}

// Infinity and 1e30 are both cut to 65504, the largest finite half float, and NaN becomes 0. NaN
// needs handling of its own, since comparisons with it are false and a plain clamp may let it
// through. The alpha of 1 is untouched, so the shape stays opaque.
TEST(DrawItems, MaterialValuesReachTheShadersFinite) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  ecs::World w;
  w.insert(placed(w, {0, 0, -5}), shape({inf, nan, 1e30f, 1}));
  DrawLists lists = gather_draw_items(w, plain_view(), nullptr, nullptr);
  ASSERT_EQ(lists.opaque.size(), 1u);
  const Instance& i = lists.opaque[0].instance;
  EXPECT_EQ(i.color, (Vec4{65504, 0, 65504, 1})) << "held to what a 16-bit float target takes";
}

TEST(SceneTexturePaths, SortedOnceWithoutBlanks) {
  ecs::World w;
  // Blank in any Unicode white space: ASCII, no-break (U+00A0), em (U+2003), ideographic (U+3000).
  for (const char* t : {"b.png", "b.png", "  ", "\xc2\xa0\t", "\xe2\x80\x83", "\xe3\x80\x80 ", "a.png"}) {
    Sprite s;
    s.texture = t;
    // The entities have no transform: paths are collected for loading, whether or not the sprite
    // could be drawn.
    w.insert(w.spawn(), s);
  }
  EXPECT_EQ(scene_texture_paths(w, nullptr, nullptr), (std::vector<std::string>{"a.png", "b.png"}));
}

// Models name their textures in runs and back and forth; each is listed once.
TEST(SceneTexturePaths, ModelsNamingTexturesInRunsAndAgain) {
  // The name b.png comes back after other names, so comparing with the previous one is not enough
  // to list it once. It is also met first, yet a.png leads the sorted result.
  ecs::World w;
  for (const char* t : {"b.png", "b.png", "", "a.png", "b.png", "", "c.png", "c.png", "a.png"}) {
    Model m;
    m.texture = t;
    w.insert(w.spawn(), m);
  }
  EXPECT_EQ(scene_texture_paths(w, nullptr, nullptr), (std::vector<std::string>{"a.png", "b.png", "c.png"}));
}

// A scene's many models are looked at in pieces side by side: a name first met in any
// piece, an imported model's material texture from the last one only, each listed once.
TEST(SceneTexturePaths, ManyModelsListEachNameOnce) {
  Material mat;
  mat.texture = "texture-0.ztex";
  AssetScene s(mat);
  constexpr int many = 70000;
  std::vector<std::string> want;
  for (int i = 0; i < many; ++i) {
    Model m;
    // Runs of 4000 models share a name and every third model has none. Runs 4 and 13 both give 4
    // when taken modulo 9, so t04 is met again at model 52000, far from its first run.
    if (i % 3 != 0) m.texture = fmt::format("t{:02}.png", i / 4000 % 9 == 4 ? 4 : i / 4000);  // t04 again and again
    // The last number, 69999, is a multiple of 3, so this model has no texture of its own and
    // depends on its material's.
    if (i == many - 1) m.mesh_asset = "models/m.zmodel";
    s.world.insert(s.world.spawn(), m);
  }
  // 70000 / 4000 is 17.5, so the names run from t00 to t17, the last from a run only half as long.
  for (int t = 0; t < 18; ++t)
    if (t != 13) want.push_back(fmt::format("t{:02}.png", t));  // the 13th run names t04
  // "models/" sorts before "t00.png", so the front is its sorted place.
  want.insert(want.begin(), "models/texture-0.ztex");
  EXPECT_EQ(scene_texture_paths(s.world, &s.cache, &s.project.res), want);
  want.erase(want.begin());
  // Without a cache and a resource folder the imported model cannot be looked up, so its
  // material's texture drops out.
  EXPECT_EQ(scene_texture_paths(s.world, nullptr, nullptr), want);
}

// 0.04045 is where the sRGB curve passes from its straight part, c / 12.92, to its power part. The
// other two values lie on the power part, and 1 must come out as exactly 1 so that full white
// stays full.
TEST(Srgb, ToLinear) {
  EXPECT_FLOAT_EQ(srgb_to_linear(0.04045f), 0.04045f / 12.92f);
  EXPECT_NEAR(srgb_to_linear(0.5f), 0.21404114f, 1e-6f);
  EXPECT_EQ(srgb_to_linear(1.0f), 1.0f);
}

}  // namespace
}  // namespace zub::render
