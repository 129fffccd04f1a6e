#include <pthread.h>

#include <fstream>
#include <limits>
#include <functional>
#include <sstream>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/gamesys/scene_pieces.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {
namespace {

using ecs::Entity;
using ecs::World;

SceneFile parse(std::string_view text) {
  auto file = read_scene_file(text);
  EXPECT_TRUE(file) << (file ? "" : file.error().chain());
  return file ? *file : SceneFile{};
}

EntityData record(std::uint32_t id, std::string name, std::optional<std::uint32_t> parent = {}) {
  EntityData e;
  e.id = id;
  e.name = std::move(name);
  e.parent = parent;
  return e;
}

std::string name_of(World& w, Entity e) {
  auto n = w.get<scene::Name>(e);
  return n ? n->value : "?";
}

std::vector<std::string> names(World& w, const std::vector<Entity>& list) {
  std::vector<std::string> out;
  for (Entity e : list) out.push_back(name_of(w, e));
  return out;
}

std::vector<std::string> child_names(World& w, Entity parent) {
  auto c = w.get<scene::Children>(parent);
  return c ? names(w, c->entities) : std::vector<std::string>{};
}

std::optional<std::uint32_t> root_order(World& w, Entity e) {
  auto o = w.get<scene::RootOrder>(e);
  return o ? std::optional(o->value) : std::nullopt;
}

std::vector<Entity> spawn_ok(World& w, const SceneFile& file) {
  auto spawned = spawn_scene(w, file);
  EXPECT_TRUE(spawned) << (spawned ? "" : spawned.error().chain());
  return spawned ? *spawned : std::vector<Entity>{};
}

TEST(SceneWorld, CaptureWriteReadSpawnCaptureIsIdentical) {
  World first;
  SceneFile fixture_file = parse(fixture("every_component.zscene"));
  std::vector<Entity> a = spawn_ok(first, fixture_file);
  // A second scene as an extra root, then the roots put in another order than spawned.
  std::vector<Entity> b = spawn_ok(first, SceneFile{1, {record(1, "Second"), record(2, "Under", 1)}});
  first.insert(a[0], scene::RootOrder{5});
  first.insert(b[0], scene::RootOrder{2});

  SceneFile captured = capture_world(first);
  ASSERT_EQ(captured.entities.size(), 6u);
  EXPECT_EQ(captured.entities[0].name, "Second");
  EXPECT_EQ(captured.entities[2].name, "Root");
  auto text = write_scene_file(captured);
  ASSERT_TRUE(text) << text.error().chain();

  World second;
  spawn_ok(second, parse(*text));
  EXPECT_EQ(capture_world(second), captured);
  EXPECT_EQ(capture_world(second).entities[4].extra, fixture_file.entities[2].extra);
}

// Pieces captured side by side must be the single-threaded capture cut up, in order,
// whatever the piece size and whether the list is long enough for threads.
TEST(SceneWorld, CapturePiecesAreTheCaptureCutUp) {
  World w;
  SceneFile every = parse(fixture("every_component.zscene"));
  spawn_ok(w, every);
  SceneFile many;
  for (std::uint32_t i = 0; i < 5000; ++i) {
    EntityData& e = many.entities.emplace_back(record(i, "E" + std::to_string(i)));
    if (i % 7) e.parent = i - i % 7;
    e.transform.translation.x = static_cast<float>(i);
    if (i % 3 == 0) e.model = Model{};
    if (i % 5 == 0) e.tags = {"t" + std::to_string(i)};
  }
  spawn_ok(w, many);
  const auto order = capture_order(w, scene::root_entities(w));
  for (std::size_t count : {std::size_t{3}, order.size()}) {
    const auto entries = std::span(order).first(count);
    const std::vector<EntityData> whole = capture_records(w, entries);
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{100000}}) {
      SCOPED_TRACE(fmt::format("{} records in pieces of {}", count, piece));
      const auto pieces = capture_record_pieces(w, entries, piece);
      ASSERT_EQ(pieces.size(), (count + piece - 1) / piece);
      std::vector<EntityData> joined;
      for (std::size_t p = 0; p < pieces.size(); ++p) {
        EXPECT_EQ(pieces[p].size(), std::min(piece, count - p * piece));
        joined.insert(joined.end(), pieces[p].begin(), pieces[p].end());
      }
      EXPECT_TRUE(joined == whole);
    }
  }
}

// Saving a world in one pass must give the text of its captured document, and fail
// with the same message where that document cannot be written.
TEST(SceneWorld, WorldTextMatchesTheCapturedDocument) {
  struct Case {
    const char* what;
    void (*prepare)(World&, const std::vector<Entity>&);
    bool writable = true;
  };
  const Case cases[] = {
      {"as spawned", [](World&, const std::vector<Entity>&) {}},
      {"roots reordered, a child moved, a stale child entry",
       [](World& w, const std::vector<Entity>& e) {
         w.insert(e[0], scene::RootOrder{9});
         scene::set_parent(w, e[3], e[1], 0);
         w.despawn(e[2]);
       }},
      {"a root without a transform, a dead parent",
       [](World& w, const std::vector<Entity>& e) {
         w.remove<scene::Transform>(e[1]);
         w.despawn(e[0]);
       }},
      {"a value with no JSON form",
       [](World& w, const std::vector<Entity>& e) {
         if (auto light = w.get_mut<Light>(e[2])) light->range = std::numeric_limits<float>::infinity();
         w.insert(e[3], Light{});
         w.get_mut<Light>(e[3])->range = std::numeric_limits<float>::quiet_NaN();
       },
       false},
  };
  for (const Case& c : cases) {
    World w;
    std::vector<Entity> e = spawn_ok(w, parse(fixture("every_component.zscene")));
    c.prepare(w, e);
    auto expected = write_scene_file(capture_world(w));
    auto got = capture_world_text(w);
    ASSERT_EQ(expected.has_value(), c.writable) << c.what;
    ASSERT_EQ(got.has_value(), expected.has_value()) << c.what;
    if (got) {
      EXPECT_EQ(*got, *expected) << c.what;
    } else {
      EXPECT_EQ(got.error().chain(), expected.error().chain()) << c.what;
    }
  }
}

// A document long enough to be written on several threads, whole or in pieces, gives
// the text of the one pass over its world, and names the first record that cannot be
// written as that pass does, whichever run holds it.
TEST(SceneWorld, LongDocumentsAreWrittenAsOnePassWritesThem) {
  const SceneFile every = parse(fixture("every_component.zscene"));
  SceneFile long_file;
  std::uint32_t ids = 0;
  for (const EntityData& e : every.entities) ids = std::max(ids, e.id + 1);
  for (std::uint32_t copy = 0; long_file.entities.size() < 50000; ++copy) {
    const std::uint32_t base = copy * ids;
    for (EntityData e : every.entities) {
      e.id += base;
      if (e.parent) *e.parent += base;
      e.name += std::to_string(copy);
      long_file.entities.push_back(std::move(e));
    }
  }
  struct Case {
    const char* what;
    std::vector<std::size_t> unwritable;  // records whose light range is made NaN
  };
  const Case cases[] = {
      {"all written", {}},
      {"one in the last run", {49000}},
      {"one in a middle run and one in the first", {30000, 20}},
      {"two in one run", {17000, 17001}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    spawn_ok(w, long_file);
    const std::vector<CapturedEntity> order = capture_order(w, scene::root_entities(w));
    for (std::size_t i : c.unwritable) {
      Light light;
      light.range = std::numeric_limits<float>::quiet_NaN();
      w.insert(order[i].entity, light);
    }
    const SceneFile captured = capture_world(w);
    auto expected = capture_world_text(w);
    auto whole = write_scene_file(captured);
    std::vector<std::span<const EntityData>> pieces;
    for (std::size_t first = 0; first < captured.entities.size(); first += 64)
      pieces.push_back(std::span(captured.entities).subspan(first, std::min<std::size_t>(64, captured.entities.size() - first)));
    auto pieced = write_scene_pieces(captured.version, pieces);
    // Handed on in parts as they are made, which joined are the same text.
    std::string parts;
    std::size_t part_count = 0;
    auto streamed = write_scene_pieces(captured.version, pieces, [&](std::string_view part) -> Result<void> {
      parts += part;
      ++part_count;
      return {};
    });
    Result<std::string> joined = streamed ? Result<std::string>(parts) : std::unexpected(streamed.error());
    ASSERT_EQ(expected.has_value(), c.unwritable.empty());
    for (const auto* got : {&whole, &pieced, &joined}) {
      ASSERT_EQ(got->has_value(), expected.has_value());
      if (expected) EXPECT_TRUE(**got == *expected);
      else EXPECT_EQ(got->error().chain(), expected.error().chain());
    }
    if (!expected) continue;
    EXPECT_GT(part_count, 1u) << "a long document goes out before all of it is made";
    // A part that cannot be taken stops the writing with its own failure.
    std::size_t taken = 0;
    auto refused = write_scene_pieces(captured.version, pieces, [&](std::string_view) -> Result<void> {
      if (++taken == 2) return fail("the disk is full");
      return {};
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().chain(), "the disk is full");
    EXPECT_EQ(taken, 2u);
  }
}

TEST(SceneWorld, SpawnLinksParentsAndNumbersRoots) {
  World w;
  for (const char* n : {"r0", "r1", "r2"}) scene::spawn_with_transform(w, n, scene::Transform{});
  // Child listed before its parent; ids neither consecutive nor from 0.
  SceneFile file{1, {record(40, "child", 7), record(7, "parent"), record(9, "other"), record(41, "second", 7)}};
  file.entities[1].transform.translation = {10, 0, 0};
  file.entities[0].transform.translation = {1, 0, 0};
  file.entities[2].enabled = false;
  file.entities[3].enabled = true;
  std::vector<Entity> e = spawn_ok(w, file);
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(names(w, e), (std::vector<std::string>{"child", "parent", "other", "second"}));
  EXPECT_EQ(child_names(w, e[1]), (std::vector<std::string>{"child", "second"}));
  EXPECT_EQ(root_order(w, e[1]), 3u);
  EXPECT_EQ(root_order(w, e[2]), 4u);
  EXPECT_EQ(root_order(w, e[0]), std::nullopt);
  EXPECT_TRUE(w.has<scene::Inactive>(e[2]));
  EXPECT_FALSE(w.has<scene::Inactive>(e[3]));
  EXPECT_FALSE(w.has<Tags>(e[0]));
  EXPECT_FALSE(w.has<DisabledFeatures>(e[0]));
  EXPECT_FALSE(w.has<scene_file::ExtraData>(e[0]));
  EXPECT_EQ(translation_of(w.get<scene::GlobalTransform>(e[0])->matrix), (Vec3{11, 0, 0}));  // propagated
}

TEST(SceneWorld, SelfParentAndCycleStayRootsWithoutOrder) {
  World w;
  std::vector<Entity> e = spawn_ok(w, SceneFile{1, {record(1, "self", 1), record(2, "a", 3), record(3, "b", 2)}});
  EXPECT_FALSE(w.has<scene::Parent>(e[0]));
  EXPECT_EQ(root_order(w, e[0]), std::nullopt);
  EXPECT_TRUE(w.has<scene::Parent>(e[1]));   // a under b is linked first
  EXPECT_FALSE(w.has<scene::Parent>(e[2]));  // b under a would close the cycle
  EXPECT_EQ(root_order(w, e[2]), std::nullopt);
}

// Spawning decides every link up front; it must refuse exactly what linking the
// records one by one in record order refuses.
TEST(SceneWorld, LinksMatchLinkingOneByOne) {
  const std::vector<std::vector<int>> cases = {
      {-1, 0, 1, 2},            // chain
      {1, 2, 0},                // ring of three, listed in ring order
      {2, 0, 1},                // the same ring listed the other way
      {3, -1, 3, 1, 0},         // a ring closed by a middle record, with a tail hanging on it
      {1, 0, 3, 2, 4, -1, 5},   // two rings, a self link and a root with a child
      {4, 4, 0, 1, 2},          // rings reached from two tails
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    const std::vector<int>& parents = cases[c];
    // Small ids and ids far apart, which spawning looks up in different ways.
    const std::uint32_t base = c % 2 ? 3'000'000'000u : 10;
    auto id = [&](int i) { return std::uint32_t(i) * 3 + base; };
    SceneFile file;
    for (std::size_t i = 0; i < parents.size(); ++i)
      file.entities.push_back(record(id(int(i)), fmt::format("e{}", i),
                                     parents[i] < 0 ? std::nullopt : std::optional(id(parents[i]))));
    World one_by_one;
    std::vector<Entity> expected;
    for (const EntityData& r : file.entities) expected.push_back(scene::spawn_with_transform(one_by_one, r.name, {}));
    for (std::size_t i = 0; i < parents.size(); ++i)
      if (parents[i] >= 0) scene::set_parent(one_by_one, expected[i], expected[std::size_t(parents[i])], scene::append_position);

    World w;
    std::vector<Entity> e = spawn_ok(w, file);
    for (std::size_t i = 0; i < parents.size(); ++i) {
      auto want = scene::world_get_parent(one_by_one, expected[i]);
      auto got = scene::world_get_parent(w, e[i]);
      ASSERT_EQ(got.has_value(), want.has_value()) << fmt::format("{}: record {}", parents, i);
      if (got) {
        EXPECT_EQ(name_of(w, *got), name_of(one_by_one, *want));
      }
      EXPECT_EQ(child_names(w, e[i]), child_names(one_by_one, expected[i]));
      EXPECT_EQ(w.has<scene::RootOrder>(e[i]), parents[i] < 0);
    }
  }
}

// Runs f on a thread with a small stack, so that work that recurses once per level of
// a deep tree fails here rather than only on a smaller stack elsewhere.
void on_small_stack(const std::function<void()>& f) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  auto body = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&f)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(SceneWorld, DeepChainNeedsNoDeepStack) {
  constexpr std::uint32_t depth = 20000;
  SceneFile file;
  for (std::uint32_t i = 0; i < depth; ++i)
    file.entities.push_back(record(i, "link", i == 0 ? std::nullopt : std::optional(i - 1)));
  for (EntityData& r : file.entities) r.transform.translation = {1, 0, 0};
  on_small_stack([&] {
    World w;
    std::vector<Entity> e = spawn_ok(w, file);
    ASSERT_EQ(e.size(), depth);
    EXPECT_EQ(translation_of(w.get<scene::GlobalTransform>(e.back())->matrix).x, float(depth));
    EXPECT_TRUE(scene::is_active_in_hierarchy(w, e.back()));
    w.insert(e[0], scene::Inactive{});
    EXPECT_FALSE(scene::is_active_in_hierarchy(w, e.back()));

    SceneFile captured = capture_world(w);
    ASSERT_EQ(captured.entities.size(), depth);
    EXPECT_EQ(captured.entities.back().parent, depth - 2);
    auto text = write_scene_file(captured);
    ASSERT_TRUE(text) << text.error().chain();
    World again;
    EXPECT_EQ(spawn_ok(again, parse(*text)).size(), depth);

    scene::despawn_recursive(w, e[0]);
    EXPECT_EQ(w.entity_count(), 0u);
  });
}

TEST(SceneWorld, BrokenDocumentSpawnsNothing) {
  struct Case {
    SceneFile file;
    const char* message;
  };
  const Case cases[] = {
      {{1, {record(1, "a"), record(2, "b"), record(1, "c")}}, "duplicate entity id 1 in scene"},
      {{1, {record(1, "a"), record(2, "b", 5), record(3, "c", 6)}}, "entity 2 has unknown parent 5"},
      {{1, {record(1, "a", 9), record(1, "b")}}, "duplicate entity id 1 in scene"},  // ids are checked first
      {{1, {record(4'000'000'000u, "a"), record(2, "b"), record(4'000'000'000u, "c")}},
       "duplicate entity id 4000000000 in scene"},
      {{1, {record(4'000'000'000u, "a"), record(2, "b", 4'000'000'001u)}}, "entity 2 has unknown parent 4000000001"},
      {{1, {record(1, "a"), record(2, "b", 70)}}, "entity 2 has unknown parent 70"},  // beyond the largest id
  };
  for (const Case& c : cases) {
    World w;
    scene::spawn_with_transform(w, "existing", scene::Transform{});
    auto spawned = spawn_scene(w, c.file);
    ASSERT_FALSE(spawned);
    EXPECT_EQ(spawned.error().chain(), c.message);
    EXPECT_EQ(w.entity_count(), 1u);  // no orphans left behind
  }
}

TEST(SceneWorld, TerrainIsNormalisedOnSpawnOnly) {
  SceneFile file{1, {record(1, "small"), record(2, "huge")}};
  file.entities[0].terrain = terrain::Terrain{};
  file.entities[0].terrain->resolution = 1;
  file.entities[0].terrain->heights = {1, 2, 3};
  file.entities[0].terrain->size = 0;
  file.entities[1].terrain = terrain::Terrain{};
  file.entities[1].terrain->resolution = 4000;
  World w;
  std::vector<Entity> e = spawn_ok(w, file);
  auto small = w.get<terrain::Terrain>(e[0]);
  EXPECT_EQ(small->resolution, 2u);
  EXPECT_EQ(small->heights, (std::vector<float>{1, 2, 3, 0}));
  EXPECT_EQ(small->size, 0.1f);
  auto huge = w.get<terrain::Terrain>(e[1]);
  EXPECT_EQ(huge->resolution, 1025u);
  EXPECT_EQ(huge->heights.size(), 1025u * 1025u);
  EXPECT_EQ(file.entities[0].terrain->heights.size(), 3u);  // the document is left as it was
}

TEST(SceneWorld, CaptureIdsAndParents) {
  World w;
  std::vector<Entity> e =
      spawn_ok(w, SceneFile{1, {record(0, "A"), record(1, "A1", 0), record(2, "A2", 0), record(3, "B")}});
  w.insert(e[0], scene::Inactive{});
  SceneFile all = capture_world(w);
  ASSERT_EQ(all.entities.size(), 4u);
  EXPECT_EQ(all.entities[1].parent, 0u);
  EXPECT_EQ(all.entities[2].parent, 0u);
  EXPECT_EQ(all.entities[3].parent, std::nullopt);
  EXPECT_EQ(all.entities[0].enabled, false);
  EXPECT_EQ(all.entities[1].enabled, std::nullopt);

  Entity child = e[1];
  std::vector<EntityData> one = capture_scene(w, std::span(&child, 1));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].parent, std::nullopt);
  EXPECT_TRUE(capture_scene(w, {}).empty());

  Entity bare = w.spawn();
  std::vector<EntityData> plain = capture_scene(w, std::span(&bare, 1));
  EXPECT_EQ(plain[0].name, "");
  EXPECT_EQ(plain[0].transform, scene::Transform{});
}

TEST(SceneWorld, DuplicateRootKeepsOrder) {
  World w;
  std::vector<Entity> e = spawn_ok(w, SceneFile{1, {record(0, "A"), record(1, "B"), record(2, "C"), record(3, "B1", 1),
                                                    record(4, "B2", 1), record(5, "B21", 4)}});
  w.insert(e[1], scene::Inactive{});
  auto copy = duplicate_entity(w, e[1]);
  ASSERT_TRUE(copy) << copy.error().chain();
  EXPECT_EQ(root_order(w, e[0]), 0u);
  EXPECT_EQ(root_order(w, e[1]), 1u);
  EXPECT_EQ(root_order(w, *copy), 2u);
  EXPECT_EQ(root_order(w, e[2]), 3u);
  EXPECT_EQ(name_of(w, *copy), "B");
  EXPECT_TRUE(w.has<scene::Inactive>(*copy));
  EXPECT_EQ(child_names(w, *copy), (std::vector<std::string>{"B1", "B2"}));
  EXPECT_EQ(w.entity_count(), 10u);
  EXPECT_EQ(names(w, scene::root_entities(w)), (std::vector<std::string>{"A", "B", "B", "C"}));
}

TEST(SceneWorld, DuplicateChildGoesRightAfterIt) {
  World w;
  std::vector<Entity> e = spawn_ok(w, SceneFile{1, {record(0, "P"), record(1, "X", 0), record(2, "Y", 0), record(3, "Z", 0)}});
  auto copy = duplicate_entity(w, e[2]);
  ASSERT_TRUE(copy);
  EXPECT_EQ(child_names(w, e[0]), (std::vector<std::string>{"X", "Y", "Y", "Z"}));
  EXPECT_EQ(w.get<scene::Children>(e[0])->entities[2], *copy);
  EXPECT_EQ(root_order(w, *copy), std::nullopt);

  // A child that its parent's list does not hold: the copy goes to the end.
  std::erase(w.get_mut<scene::Children>(e[0])->entities, e[1]);
  auto x_copy = duplicate_entity(w, e[1]);
  ASSERT_TRUE(x_copy);
  EXPECT_EQ(child_names(w, e[0]), (std::vector<std::string>{"Y", "Y", "Z", "X"}));

  // A root without RootOrder: the copy keeps the order spawning gave it.
  Entity loose = scene::spawn_with_transform(w, "loose", scene::Transform{});
  auto loose_copy = duplicate_entity(w, loose);
  ASSERT_TRUE(loose_copy);
  EXPECT_EQ(root_order(w, *loose_copy), 2u);  // roots before the spawn: P and loose
}

TEST(SceneWorld, DespawnSceneEntities) {
  World w;
  std::vector<Entity> scene_a = spawn_ok(w, SceneFile{1, {record(0, "A"), record(1, "A1", 0), record(2, "A2", 0)}});
  std::vector<Entity> scene_b = spawn_ok(w, SceneFile{1, {record(0, "B"), record(1, "B1", 0)}});
  Entity later = scene::spawn_with_transform(w, "later", scene::Transform{});
  scene::set_parent(w, later, scene_a[0], 99);     // attached after loading: goes with A
  scene::set_parent(w, scene_b[1], scene_a[1], 0);  // B1 moved under a scene A entity
  scene::set_parent(w, scene_a[2], scene_b[0], 0);  // A2 moved under scene B's root

  despawn_scene_entity(w, scene_a);
  for (Entity e : scene_a) EXPECT_FALSE(w.is_alive(e));
  EXPECT_FALSE(w.is_alive(later));
  EXPECT_FALSE(w.is_alive(scene_b[1]));
  EXPECT_TRUE(w.is_alive(scene_b[0]));
  EXPECT_FALSE(w.has<scene::Children>(scene_b[0]));  // A2 taken out of B's children

  std::uint64_t count = w.entity_count();
  Entity reused = w.spawn();  // may take an index of the despawned scene
  despawn_scene_entity(w, scene_a);
  despawn_scene_entity(w, {});
  EXPECT_TRUE(w.is_alive(reused));
  EXPECT_EQ(w.entity_count(), count + 1);
}

}  // namespace
}  // namespace zub::gamesys
