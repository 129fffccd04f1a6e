// Staged loading (stage_scene + place_scene) against the document way (read_scene_file
// + spawn_scene): the same worlds, handles, change counts and errors, and a broken
// scene leaves the world as it was.

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "scene_fixture.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/scene/hierarchy.hpp"

namespace zub::gamesys {
namespace {

using ecs::Entity;
using ecs::World;

// A random document: records drawn from the fixture's (every component kind), random
// ids, parents that may name no record, loops, switched-off entities and extras.
SceneFile random_scene(std::mt19937& rng, std::size_t count) {
  static const SceneFile pool = *read_scene_file(fixture("every_component.zscene"));
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
  SceneFile file;
  const bool wide_ids = pick(3) == 0;  // ids far apart, looked up another way
  auto id = [&](std::size_t i) { return wide_ids ? std::uint32_t(i * 7'000'003u + 11) : std::uint32_t(i + 3); };
  for (std::size_t i = 0; i < count; ++i) {
    EntityData e = pool.entities[pick(pool.entities.size())];
    e.id = id(i);
    e.name = fmt::format("e{}", i);
    e.parent.reset();
    if (i > 0 && pick(4) != 0) e.parent = file.entities[pick(i)].id;  // mostly earlier records
    if (pick(20) == 0) e.parent = e.id;                               // itself
    if (i + 1 < count && pick(15) == 0) e.parent = id(i + 1);         // a later record, or a loop
    if (pick(6) == 0) e.enabled = false;
    if (pick(5) == 0) e.tags = {"t" + std::to_string(pick(3))};
    if (pick(8) == 0) e.disabled = {"model"};
    if (pick(7) == 0) e.model.reset();
    e.transform.translation = {float(pick(100)) * 0.25f, float(i % 7), -1.5f};
    file.entities.push_back(std::move(e));
  }
  return file;
}

std::string text_of(const SceneFile& file) {
  auto text = write_scene_file(file);
  EXPECT_TRUE(text) << (text ? "" : text.error().chain());
  return text ? *text : std::string();
}

// What a world holds, down to every storage's change and move counts and every
// entity's global transform, in a text that two worlds can be compared by.
std::string state_of(World& w) {
  std::vector<std::string> storages;
  for (const ecs::ComponentStorage* s : w.component_storages())
    storages.push_back(fmt::format("{} len {} changes {}", s->component_name(), s->len(), s->changes()));
  std::sort(storages.begin(), storages.end());
  std::string out = fmt::format("{} entities:", w.entity_count());
  for (Entity e : w.entities()) out += fmt::format(" {}.{}", e.index, e.generation);
  for (const std::string& s : storages) out += "\n" + s;
  if (auto moves = w.storage_ref<scene::Name>()) out += fmt::format("\nname moves {}", moves->moves());
  if (auto globals = w.storage_ref<scene::GlobalTransform>())
    for (std::size_t i = 0; i < globals->len(); ++i) {
      const auto& m = globals->values()[i].matrix.m;
      out += fmt::format("\n{}.{}:", globals->dense()[i].index, globals->dense()[i].generation);
      for (float f : m) out += fmt::format(" {}", f);
    }
  auto text = capture_world_text(w);
  out += "\n" + (text ? *text : text.error().chain());
  return out;
}

// "" for equal texts, else the first line that differs in each (large texts are
// compared without a diff of their whole).
std::string first_difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  std::istringstream a(got), b(want);
  std::string la, lb;
  for (std::size_t line = 1;; ++line) {
    const bool more_a = bool(std::getline(a, la)), more_b = bool(std::getline(b, lb));
    if (!more_a && !more_b) return "texts differ";
    if (la != lb || more_a != more_b) return fmt::format("line {}: got `{}`, want `{}`", line, la, lb);
  }
}

// A world that already holds a scene, with despawned entities whose indices spawning
// takes again, extra roots and a component kind the scene also brings.
void fill(World& w, std::mt19937& rng) {
  auto made = spawn_scene(w, random_scene(rng, 12));
  ASSERT_TRUE(made) << made.error().chain();
  for (std::size_t i = 0; i < made->size(); i += 3) scene::despawn_recursive(w, (*made)[i]);
  Entity extra = scene::spawn_with_transform(w, "existing", scene::Transform{});
  w.insert(extra, Model{});
}

using Load = Result<std::vector<Entity>> (*)(World&, std::string_view);

Result<std::vector<Entity>> load_document(World& w, std::string_view text) {
  auto file = read_scene_file(text);
  if (!file) return std::unexpected(file.error());
  return spawn_scene(w, std::move(*file));
}

Result<std::vector<Entity>> load_staged(World& w, std::string_view text) {
  auto staged = stage_scene(text);
  if (!staged) return std::unexpected(staged.error());
  return place_scene(w, std::move(*staged));
}

// Loads `text` the document way into one world and staged into another, both first
// filled alike from `fill_seed` when one is given, and compares the two.
void expect_loads_alike(const std::string& text, std::optional<std::uint32_t> fill_seed, const std::string& what) {
  World a, b;
  if (fill_seed) {
    std::mt19937 fill_a(*fill_seed), fill_b(*fill_seed);
    fill(a, fill_a);
    fill(b, fill_b);
  }
  auto want = load_document(a, text);
  auto got = load_staged(b, text);
  ASSERT_TRUE(want) << what << ": " << want.error().chain();
  ASSERT_TRUE(got) << what << ": " << got.error().chain();
  EXPECT_EQ(*got, *want) << what;
  EXPECT_EQ(first_difference(state_of(b), state_of(a)), "") << what;
}

TEST(StagedScene, GivesTheWorldTheDocumentGives) {
  std::mt19937 rng(35);
  // Past the first records, after which the staging storages get their room.
  const std::size_t counts[] = {0, 1, 2, 9, 40, 1023, 1024, 1025, 3000};
  for (std::size_t count : counts)
    for (int into_filled = 0; into_filled < 2; ++into_filled) {
      const std::string text = text_of(random_scene(rng, count));
      const std::uint32_t seed = rng();
      ASSERT_NO_FATAL_FAILURE(
          expect_loads_alike(text, into_filled ? std::optional(seed) : std::nullopt,
                             fmt::format("{} records{}", count, into_filled ? " into a filled world" : "")));
    }
}

// Long lists are cut into pieces at lines that look like record starts. Laid out
// otherwise (on one line, or with a value inside a record that looks like the start
// of one), they must still load as the document does.
TEST(StagedScene, ListsLaidOutAnyWayLoadAlike) {
  std::mt19937 rng(11);
  const std::string pretty = text_of(random_scene(rng, 4000));
  std::string one_line;
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    if (pretty[i] != '\n') {
      one_line += pretty[i];
      continue;
    }
    while (i + 1 < pretty.size() && pretty[i + 1] == ' ') ++i;
  }
  // Each record ends with an extra holding objects at the records' own indentation,
  // after a comma: the cuts fall there, inside records.
  std::string tricked;
  const std::string record_end = "\n    }";
  for (std::size_t at = 0;;) {
    const std::size_t next = pretty.find(record_end, at);
    tricked.append(pretty, at, next == std::string::npos ? std::string::npos : next - at);
    if (next == std::string::npos) break;
    tricked += ",\n      \"x\": [{\"a\": 1},\n    {\"b\": 2}]" + record_end;
    at = next + record_end.size();
  }
  // The pretty text is read in pieces, each staged in a world of its own.
  auto staged = stage_scene(pretty);
  ASSERT_TRUE(staged);
  EXPECT_GT(staged->worlds.size(), 1u);
  const std::pair<const char*, const std::string*> layouts[] = {
      {"pretty", &pretty}, {"one line", &one_line}, {"look-alike record starts", &tricked}};
  for (const auto& [layout, text] : layouts)
    for (int into_filled = 0; into_filled < 2; ++into_filled) {
      ASSERT_NO_FATAL_FAILURE(expect_loads_alike(*text, into_filled ? std::optional<std::uint32_t>(5) : std::nullopt,
                                                 fmt::format("{}{}", layout, into_filled ? " into a filled world" : "")));
    }
}

TEST(StagedScene, ReadsTheFixturesAsTheDocumentDoes) {
  for (const char* name : {"every_component.zscene"}) {
    World a, b;
    auto want = load_document(a, fixture(name));
    auto got = load_staged(b, fixture(name));
    ASSERT_TRUE(want && got) << name;
    EXPECT_EQ(*got, *want);
    EXPECT_EQ(first_difference(state_of(b), state_of(a)), "") << name;
  }
}

// Every way a scene can fail: the message of the document way, and the world left
// exactly as it was, also when the fault stands after many records.
TEST(StagedScene, ABrokenSceneFailsAlikeAndLeavesTheWorldUntouched) {
  std::mt19937 rng(7);
  const std::string good = text_of(random_scene(rng, 1500));
  const std::string body = good.substr(0, good.rfind(']'));  // the entities, open
  auto with_last = [&](std::string_view record) { return body + ",\n" + std::string(record) + "]}"; };
  const SceneFile parsed = *read_scene_file(good);
  std::uint32_t unused = 90000;
  while (std::any_of(parsed.entities.begin(), parsed.entities.end(), [&](const EntityData& e) { return e.id == unused; }))
    ++unused;
  struct Case {
    const char* what;
    std::string text;
  };
  const Case cases[] = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() * 2 / 3)},
      {"a bad value at the end", with_last(R"({"id": 1, "name": 5})")},
      {"a duplicate field", with_last(R"({"id": 1, "name": "a", "name": "b"})")},
      {"a number past f32 at the end", with_last(R"({"model": {"animation_speed": 1e39}})")},
      {"past f32, then a syntax error", with_last(R"({"model": {"animation_speed": 1e39}}, {)")},
      {"a duplicate id", with_last(fmt::format(R"({{"id": {}}})", parsed.entities[700].id))},
      {"an unknown parent", with_last(fmt::format(R"({{"id": {}, "parent": {}}})", unused, unused + 1))},
      {"a newer version", "{\"version\": 2, \"entities\": " + good.substr(good.find('['))},
      {"entities twice", body + "], \"entities\": []}"},
      {"no version", R"({"entities": [{"id": 1}]})"},
      {"no entities", R"({"version": 1})"},
      {"something after", good + "x"},
      {"not an array", R"({"version": 1, "entities": {}})"},
  };
  for (const Case& c : cases) {
    World a, b;
    std::mt19937 fill_a(3), fill_b(3);
    fill(a, fill_a);
    fill(b, fill_b);
    const std::string before = state_of(b);
    const std::uint64_t changes = b.component_changes();
    auto want = load_document(a, c.text);
    auto got = load_staged(b, c.text);
    ASSERT_FALSE(want) << c.what;
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().chain(), want.error().chain()) << c.what;
    EXPECT_EQ(b.component_changes(), changes) << c.what;
    EXPECT_EQ(first_difference(state_of(b), before), "") << c.what;
  }
}

// The links check of a staged scene answers as the document's.
TEST(StagedScene, LinksCheckMatchesTheDocument) {
  const char* texts[] = {
      R"({"version": 1, "entities": [{"id": 1}, {"id": 2, "parent": 1}]})",
      R"({"version": 1, "entities": [{"id": 1}, {"id": 1}]})",
      R"({"version": 1, "entities": [{"id": 1, "parent": 2}]})",
  };
  for (const char* text : texts) {
    auto file = read_scene_file(text);
    auto staged = stage_scene(text);
    ASSERT_TRUE(file && staged) << text;
    auto want = check_scene_links(*file);
    auto got = check_scene_links(*staged);
    ASSERT_EQ(got.has_value(), want.has_value()) << text;
    if (!got) {
      EXPECT_EQ(got.error().chain(), want.error().chain()) << text;
    }
  }
}

}  // namespace
}  // namespace zub::gamesys
