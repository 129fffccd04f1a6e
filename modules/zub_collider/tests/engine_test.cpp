// The Bullet wrapper on its own: pair reporting for every body type, sensors, queries.
#include "engine.hpp"
#include "split_runs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace zub::collider::engine {
namespace {

Handle add_box(Engine& e, BodyType type, Vec3 at, Vec3 half, bool sensor = false, std::uint32_t layer_bit = 1) {
  BodyDesc body;
  body.type = type;
  body.pose = {at, Quat::identity()};
  ColliderDesc collider;
  collider.shape = Cuboid{half};
  collider.sensor = sensor;
  collider.membership = layer_bit;
  if (type == BodyType::Dynamic) collider.mass = 1.0f;
  return e.create(body, std::move(collider));
}

// The place of tile i in rows of `side` tiles 0.75 apart: unit boxes there overlap
// their neighbours.
Vec3 grid_at(int i, int side, float y = 0) {
  return {static_cast<float>(i % side) * 0.75f, y, static_cast<float>(i / side) * 0.75f};
}

int count_events(const EventLog& events, bool started) {
  int n = 0;
  for (const Event& ev : events) n += ev.started == started;
  return n;
}

using Pairs = std::set<std::pair<Handle, Handle>>;

// The pairs of the events, each of which must be a begin (or an end).
Pairs changed_pairs(const EventLog& events, bool started) {
  Pairs pairs;
  for (const Event& ev : events) {
    EXPECT_EQ(ev.started, started);
    pairs.insert({ev.first, ev.second});
  }
  return pairs;
}

// A third of the bodies taken out in scattered order, then a third of the rest, whose
// pairs the first removals reshuffled: each round's step ends exactly the pairs that
// pairs_among(counts) gives of the bodies just removed with those still there.
template <class PairsAmong>
std::set<Handle> remove_in_two_rounds(Engine& e, const std::vector<Handle>& bodies, PairsAmong&& pairs_among) {
  std::set<Handle> removed;
  EventLog events;
  for (int round = 0; round < 2; ++round) {
    std::set<Handle> now;
    for (std::size_t i = 0; i < bodies.size(); ++i) {
      Handle h = bodies[(i * 37) % bodies.size()];
      if ((i + round) % 3 == 0 && !removed.contains(h)) now.insert(h);
    }
    for (Handle h : now) e.remove(h);
    e.step(1.0f / 60.0f, {}, events);
    EXPECT_EQ(changed_pairs(events, false), pairs_among([&](Handle a, Handle b) {
                return !removed.contains(a) && !removed.contains(b) && (now.contains(a) || now.contains(b));
              }));
    events.clear();
    removed.insert(now.begin(), now.end());
  }
  return removed;
}

TEST(Engine, PairsOfEveryBodyTypeAreReported) {
  struct Row {
    BodyType a, b;
  };
  const Row rows[] = {{BodyType::Fixed, BodyType::Fixed},
                      {BodyType::Kinematic, BodyType::Kinematic},
                      {BodyType::Kinematic, BodyType::Fixed},
                      {BodyType::Dynamic, BodyType::Fixed}};
  for (const Row& row : rows) {
    Engine e;
    Handle a = add_box(e, row.a, {0, 0, 0}, {1, 1, 1});
    Handle b = add_box(e, row.b, {0.5f, 0, 0}, {1, 1, 1});
    EventLog events;
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 1u) << int(row.a) << " " << int(row.b);
    EXPECT_TRUE(events[0].started);
    EXPECT_EQ(events[0].first, std::min(a, b));
    EXPECT_EQ(events[0].second, std::max(a, b));
  }
}

// Every kind of pair carries the deepest point and the normal from the first collider to
// the second when its touch begins (a trigger none), and ends once the two are apart.
TEST(Engine, TouchesOfEveryBodyTypeCarryContactDataAndEnd) {
  struct Row {
    BodyType a, b;
    bool sensor;
  };
  const Row rows[] = {{BodyType::Fixed, BodyType::Fixed, false},     {BodyType::Kinematic, BodyType::Fixed, false},
                      {BodyType::Kinematic, BodyType::Kinematic, false}, {BodyType::Dynamic, BodyType::Fixed, false},
                      {BodyType::Fixed, BodyType::Dynamic, false},   {BodyType::Fixed, BodyType::Fixed, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.a) << " " << int(row.b) << " sensor " << row.sensor);
    Engine e;
    Handle a = add_box(e, row.a, {0, 0, 0}, {1, 1, 1}, row.sensor);
    Handle b = add_box(e, row.b, {1.5f, 0, 0}, {1, 1, 1});
    EventLog events;
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 1u);
    const Event& begin = events[0];
    const Contact contact = e.contacts(events)[0];
    EXPECT_TRUE(begin.started);
    EXPECT_EQ(begin.first, a);
    EXPECT_EQ(begin.sensor, row.sensor);
    if (row.sensor) {
      EXPECT_EQ(contact.normal, Vec3{});
    } else {
      EXPECT_NEAR(contact.normal.x, 1.0f, 1e-3f);
      EXPECT_NEAR(length(contact.normal), 1.0f, 1e-3f);
      EXPECT_GE(contact.point.x, 0.45f);
      EXPECT_LE(contact.point.x, 1.05f);
      EXPECT_LE(std::abs(contact.point.y), 1.05f);
    }
    // A dynamic box is pushed out of the overlap; the others stay until one is moved.
    if (row.a == BodyType::Dynamic || row.b == BodyType::Dynamic) continue;
    events.clear();
    for (int i = 0; i < 30; ++i) e.step(1.0f / 60.0f, {}, events);
    EXPECT_TRUE(events.empty());
    e.set_pose(b, {{10.0f, 0, 0}, Quat::identity()}, true);
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_FALSE(events[0].started);
    EXPECT_EQ(events[0].second, b);
  }
}

// A scene's worth of bodies at once builds the broadphase trees whole (when made and
// again when they come to rest); a later, smaller batch goes in leaf by leaf. Either
// way every overlapping pair begins, no other does, and rays and queries find them.
TEST(Engine, BatchesOfBodiesFindExactlyTheirOverlaps) {
  Engine e;
  struct Tile {
    Handle handle;
    Vec3 at;
  };
  std::vector<Tile> tiles;
  auto add_row = [&](int count, float y) {
    for (int i = 0; i < count; ++i) {
      Vec3 at = grid_at(i, 30, y);
      tiles.push_back({add_box(e, i % 2 ? BodyType::Kinematic : BodyType::Fixed, at, {0.5f, 0.5f, 0.5f}), at});
    }
  };
  // Boxes 0.75 apart overlap, 1.5 apart are 0.5 apart: no pair is in doubt.
  auto expected_pairs = [&](std::size_t from) {
    std::set<std::pair<Handle, Handle>> pairs;
    for (std::size_t i = from; i < tiles.size(); ++i)
      for (std::size_t j = 0; j < i; ++j) {
        Vec3 d = tiles[i].at - tiles[j].at;
        if (std::abs(d.x) < 1.0f && std::abs(d.y) < 1.0f && std::abs(d.z) < 1.0f)
          pairs.insert({std::min(tiles[i].handle, tiles[j].handle), std::max(tiles[i].handle, tiles[j].handle)});
      }
    return pairs;
  };
  auto begun = [](const EventLog& events) {
    std::set<std::pair<Handle, Handle>> pairs;
    for (const Event& ev : events) {
      EXPECT_TRUE(ev.started);
      pairs.insert({ev.first, ev.second});
    }
    return pairs;
  };

  add_row(900, 0.0f);
  EventLog events;
  e.step(1.0f / 60.0f, {}, events);
  EXPECT_EQ(begun(events), expected_pairs(0));
  events.clear();
  for (int i = 0; i < 5; ++i) e.step(1.0f / 60.0f, {}, events);  // all come to rest
  EXPECT_TRUE(events.empty());

  std::size_t second = tiles.size();
  add_row(300, 0.75f);  // on top of the first rows
  e.step(1.0f / 60.0f, {}, events);
  EXPECT_EQ(begun(events), expected_pairs(second));
  events.clear();

  for (const Tile& t : {tiles[900], tiles[451], tiles[899], tiles[1199]}) {  // the top ones
    std::optional<Hit> hit = e.cast_ray(t.at + Vec3{0.1f, 5, 0.1f}, {0, -1, 0}, 10.0f, {});
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->handle, t.handle);
  }
  Handle box = add_box(e, BodyType::Dynamic, {5, 3, 5}, {0.5f, 0.5f, 0.5f});
  for (int i = 0; i < 120; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
  EXPECT_NEAR(e.pose(box)->translation.y, 1.75f, 0.05f);  // on the second layer
}

// A batch of new bodies that is most of the world finds its pairs at once, those with
// the older bodies under it too; each pair must sit in both bodies' lists where their
// removals look for it, its bodies in Bullet's order, so that its contact is the one
// found when the same bodies come in groups too small to be found at once. Then
// scattered removals end exactly the removed bodies' pairs.
TEST(Engine, BatchesAmongOlderBodiesKeepEveryPairInPlace) {
  struct Row {
    int older, batch;
    int unlayered_every;  // every so many of the batch are on no layer: no pairs at all
    std::size_t split;    // narrow phase split: 1 for threads, large for one thread
  };
  const Row rows[] = {{0, 600, 0, 1},          {300, 600, 0, 1},  {300, 600, 7, 1}, {300, 600, 7, 1u << 30},
                      {0, 256, 0, 1},          {400, 2400, 5, 1}, {400, 2400, 5, 1u << 30}};
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << row.older << " + " << row.batch << ", split " << row.split);
    Engine e;
    e.set_narrow_phase_split(row.split);
    struct Tile {
      Handle handle;
      Vec3 at;
      bool layered;
    };
    std::vector<Tile> tiles;
    auto add_to = [](Engine& to, int i, float y, int unlayered_every) {
      Vec3 at = grid_at(i, 20, y);
      bool layered = unlayered_every == 0 || i % unlayered_every != 0;
      return Tile{add_box(to, i % 3 ? BodyType::Fixed : BodyType::Kinematic, at, {0.5f, 0.5f, 0.5f}, false,
                          layered ? 1u : 0u),
                  at, layered};
    };
    auto add = [&](int count, float y, int unlayered_every) {
      for (int i = 0; i < count; ++i) tiles.push_back(add_to(e, i, y, unlayered_every));
    };
    // Each begun pair's contact, bit for bit.
    using Contacts = std::map<std::pair<Handle, Handle>, std::array<std::uint32_t, 7>>;
    auto contacts_of = [](const Engine& from, const EventLog& events, Contacts& out) {
      std::vector<Contact> contacts = from.contacts(events);
      for (std::size_t i = 0; i < events.size(); ++i)
        if (events[i].started) {
          const Contact& c = contacts[i];
          out[{events[i].first, events[i].second}] = {
              std::bit_cast<std::uint32_t>(c.point.x),  std::bit_cast<std::uint32_t>(c.point.y),
              std::bit_cast<std::uint32_t>(c.point.z),  std::bit_cast<std::uint32_t>(c.normal.x),
              std::bit_cast<std::uint32_t>(c.normal.y), std::bit_cast<std::uint32_t>(c.normal.z),
              std::bit_cast<std::uint32_t>(c.impulse)};
        }
    };
    auto pairs_among = [&](auto&& counts) {
      Pairs pairs;
      for (std::size_t i = 0; i < tiles.size(); ++i)
        for (std::size_t j = 0; j < i; ++j) {
          Vec3 d = tiles[i].at - tiles[j].at;  // 0.75 or 1.5 apart: never in doubt
          if (tiles[i].layered && tiles[j].layered && counts(tiles[i].handle, tiles[j].handle) &&
              std::abs(d.x) < 1.0f && std::abs(d.y) < 1.0f && std::abs(d.z) < 1.0f)
            pairs.insert({std::min(tiles[i].handle, tiles[j].handle), std::max(tiles[i].handle, tiles[j].handle)});
        }
      return pairs;
    };
    EventLog events;
    add(row.older, 0.0f, 0);
    for (int i = 0; i < 3; ++i) e.step(1.0f / 60.0f, {}, events);
    events.clear();
    std::set<Handle> older;
    for (const Tile& t : tiles) older.insert(t.handle);
    add(row.batch, 0.75f, row.unlayered_every);
    e.step(1.0f / 60.0f, {}, events);
    EXPECT_EQ(changed_pairs(events, true),
              pairs_among([&](Handle a, Handle b) { return !older.contains(a) || !older.contains(b); }));
    // At a start each body keeps its pairs in the order they would be added one by one:
    // those of bodies made before it first, then its own, each in the order of making.
    for (const Tile& t : row.older == 0 ? tiles : std::vector<Tile>{}) {
      std::vector<Handle> touching;
      e.touching(t.handle, touching);
      EXPECT_TRUE(std::is_sorted(touching.begin(), touching.end())) << "body " << t.handle;
    }
    Contacts at_once, in_groups;
    contacts_of(e, events, at_once);
    events.clear();
    {
      Engine groups;
      groups.set_narrow_phase_split(row.split);
      for (int i = 0; i < row.older; ++i) add_to(groups, i, 0.0f, 0);
      for (int i = 0; i < 3; ++i) groups.step(1.0f / 60.0f, {}, events);
      events.clear();
      for (int i = 0; i < row.batch; ++i) {
        add_to(groups, i, 0.75f, row.unlayered_every);
        if (i % 100 == 99 || i + 1 == row.batch) {
          groups.step(1.0f / 60.0f, {}, events);
          contacts_of(groups, events, in_groups);
          events.clear();
        }
      }
    }
    EXPECT_FALSE(at_once.empty());
    EXPECT_TRUE(at_once == in_groups) << at_once.size() << " pairs at once, " << in_groups.size() << " in groups";

    std::vector<Handle> handles;
    for (const Tile& t : tiles) handles.push_back(t.handle);
    remove_in_two_rounds(e, handles, pairs_among);
  }
}

// A batch's pairs placed on threads take the places in every body's list, new and
// older, that one thread gives them: each body's touching list, in its order, is the same.
TEST(Engine, BatchPairsPlacedOnThreadsKeepTheListsOfOneThread) {
  for (int older : {0, 300}) {
    SCOPED_TRACE(older);
    auto lists = [older](std::size_t split) {
      Engine e;
      e.set_narrow_phase_split(split);
      std::vector<Handle> tiles;
      EventLog events;
      for (int i = 0; i < older; ++i) tiles.push_back(add_box(e, BodyType::Fixed, grid_at(i, 20), {0.5f, 0.5f, 0.5f}));
      e.step(1.0f / 60.0f, {}, events);
      for (int i = 0; i < 900; ++i)
        tiles.push_back(add_box(e, i % 3 ? BodyType::Fixed : BodyType::Kinematic, grid_at(i, 30, 0.75f),
                                {0.5f, 0.5f, 0.5f}));
      e.step(1.0f / 60.0f, {}, events);
      std::vector<std::vector<Handle>> touching;
      for (Handle h : tiles) e.touching(h, touching.emplace_back());
      return touching;
    };
    const auto one = lists(std::size_t{1} << 30), spread = lists(1);
    EXPECT_GE(one[older + 31].size(), 8u);  // a tile inside the floor
    EXPECT_EQ(one, spread);
  }
}

// Pairs of fixed and kinematic bodies are kept apart from Bullet's: removing bodies from
// the middle of a floor ends exactly their pairs and leaves the others' quiet, and a
// kinematic body that moves away and back ends and begins exactly its own again.
TEST(Engine, FixedPairsFollowRemovalsAndMoves) {
  Engine e;
  std::vector<std::pair<Handle, Vec3>> tiles;
  for (int i = 0; i < 144; ++i) {
    Vec3 at = grid_at(i, 12);
    tiles.push_back({add_box(e, BodyType::Fixed, at, {0.5f, 0.5f, 0.5f}), at});
  }
  auto overlapping = [](Vec3 a, Vec3 b) {
    Vec3 d = a - b;
    return std::abs(d.x) < 1.0f && std::abs(d.y) < 1.0f && std::abs(d.z) < 1.0f;  // 0.75 or 1.5 apart: never in doubt
  };
  auto pairs_among = [&](auto&& counts) {
    Pairs pairs;
    for (std::size_t i = 0; i < tiles.size(); ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (counts(tiles[i].first, tiles[j].first) && overlapping(tiles[i].second, tiles[j].second))
          pairs.insert({tiles[j].first, tiles[i].first});
    return pairs;
  };
  EventLog events;
  e.step(1.0f / 60.0f, {}, events);
  EXPECT_EQ(changed_pairs(events, true), pairs_among([](Handle, Handle) { return true; }));
  events.clear();

  std::vector<Handle> handles;
  for (const auto& tile : tiles) handles.push_back(tile.first);
  const std::set<Handle> removed = remove_in_two_rounds(e, handles, pairs_among);

  Vec3 over{3.0f, 0.75f, 3.0f}, away{50.0f, 0.75f, 50.0f};
  Handle post = add_box(e, BodyType::Kinematic, away, {0.5f, 0.5f, 0.5f});
  Pairs own;
  for (const auto& [h, at] : tiles)
    if (!removed.contains(h) && overlapping(at, over)) own.insert({h, post});
  ASSERT_FALSE(own.empty());
  e.step(1.0f / 60.0f, {}, events);
  EXPECT_TRUE(events.empty());
  for (int round = 0; round < 2; ++round) {
    e.set_next_kinematic_pose(post, {over, Quat::identity()});
    e.step(1.0f / 60.0f, {}, events);
    EXPECT_EQ(changed_pairs(events, true), own);
    for (const Contact& c : e.contacts(events)) EXPECT_NEAR(length(c.normal), 1.0f, 1e-3f);
    events.clear();
    for (int i = 0; i < 5; ++i) e.step(1.0f / 60.0f, {}, events);
    EXPECT_TRUE(events.empty());
    e.set_next_kinematic_pose(post, {away, Quat::identity()});
    e.step(1.0f / 60.0f, {}, events);
    EXPECT_EQ(changed_pairs(events, false), own);
    events.clear();
  }
}

// The narrow phase of many fixed pairs spread over threads gives exactly the events,
// in the same order and with the same contact data, as on one thread: boxes (which go
// to threads), other shapes (which stay), and a kinematic post that comes and goes.
TEST(Engine, NarrowPhaseOnThreadsGivesTheEventsOfOneThread) {
  // Shapes mixed all through, so that nearly every run of looks on threads holds looks
  // for the engine's own thread; or boxes first, so that the first runs hold box pairs
  // alone (their touches joined on threads) and the later ones are mixed.
  using ShapeOf = void (*)(int i, ColliderDesc& collider);
  const ShapeOf layouts[] = {
      [](int i, ColliderDesc& collider) {
        if (i % 5 == 3) collider.shape = Ball{0.45f};
        else if (i % 11 == 4) collider.shape = CapsuleY{0.3f, 0.3f};
        else collider.shape = Cuboid{{0.5f, 0.4f, 0.45f}};
      },
      [](int i, ColliderDesc& collider) {
        if (i >= 400 && i % 5 == 3) collider.shape = Ball{0.45f};
        else if (i >= 400 && i % 11 == 4) collider.shape = CapsuleY{0.3f, 0.3f};
        else collider.shape = Cuboid{{0.5f, 0.4f, 0.45f}};
      },
  };
  for (ShapeOf shape_of : layouts) {
    SCOPED_TRACE(shape_of == layouts[0] ? "mixed" : "boxes first");
    auto run = [shape_of](std::size_t split) {
      Engine e;
      e.set_narrow_phase_split(split);
      for (int i = 0; i < 600; ++i) {
        BodyDesc body;
        body.type = BodyType::Fixed;
        body.pose = {{static_cast<float>(i % 25) * 0.7f, static_cast<float>(i % 3) * 0.1f,
                      static_cast<float>(i / 25) * 0.7f},
                     quat_from_axis_angle(normalize(Vec3{1, 2, 3}), static_cast<float>(i % 7) * 0.3f)};
        ColliderDesc collider;
        shape_of(i, collider);
        e.create(body, std::move(collider));
      }
      Handle post = add_box(e, BodyType::Kinematic, {50, 0, 50}, {2.0f, 0.5f, 2.0f});
      // Among them, pairs of Bullet's own, whose events carry impulses.
      for (int i = 0; i < 3; ++i) add_box(e, BodyType::Dynamic, {1.0f + 3.0f * i, 0.3f, 2.0f}, {0.3f, 0.3f, 0.3f});
      struct Run {
        EventLog events;
        std::vector<Contact> contacts;
      } all;
      EventLog events;
      auto step = [&] {
        e.step(1.0f / 60.0f, {}, events);
        std::vector<Contact> contacts = e.contacts(events);
        all.events.insert(all.events.end(), events.begin(), events.end());
        all.contacts.insert(all.contacts.end(), contacts.begin(), contacts.end());
        events.clear();
      };
      step();
      for (Vec3 at : {Vec3{5, 0.2f, 5}, Vec3{6, 0.2f, 5.5f}, Vec3{50, 0, 50}}) {
        e.set_next_kinematic_pose(post, {at, Quat::identity()});
        step();
      }
      return all;
    };
    const auto one = run(std::size_t{1} << 30), spread = run(1);
    ASSERT_GT(count_events(one.events, true), 2000);
    EXPECT_GT(count_events(one.events, false), 10);
    EXPECT_TRUE(
        std::any_of(one.contacts.begin(), one.contacts.end(), [](const Contact& x) { return x.impulse > 0.0f; }));
    ASSERT_EQ(one.events.size(), spread.events.size());
    for (std::size_t i = 0; i < one.events.size(); ++i) {
      SCOPED_TRACE(i);
      const Event &a = one.events[i], &b = spread.events[i];
      ASSERT_EQ(std::tie(a.first, a.second, a.started, a.sensor), std::tie(b.first, b.second, b.started, b.sensor));
      const Contact &ca = one.contacts[i], &cb = spread.contacts[i];
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ((&ca.point.x)[k], (&cb.point.x)[k]);
        EXPECT_EQ((&ca.normal.x)[k], (&cb.normal.x)[k]);
      }
      EXPECT_EQ(ca.impulse, cb.impulse);
    }
  }
}

// Fixed tiles moved among many others after the start, their pairs looked at on threads:
// where some tiles part from their neighbours (whose drops reorder the lists of tiles
// elsewhere) and the rest only shift or meet new ones, the events, their contacts and
// every tile's touching list are those of one thread, round after round.
TEST(Engine, MovedTilesAmongManyGiveTheEventsOfOneThread) {
  struct Round {
    EventLog events;
    std::vector<std::array<std::uint32_t, 6>> contacts;
    std::vector<std::vector<Handle>> touching;
  };
  auto run = [](std::size_t split) {
    Engine e;
    e.set_narrow_phase_split(split);
    std::vector<Handle> tiles;
    for (int i = 0; i < 900; ++i)
      tiles.push_back(add_box(e, BodyType::Fixed, grid_at(i, 30), {0.5f, 0.5f, 0.5f}));
    std::vector<Round> rounds;
    EventLog events;
    for (int round = 0; round < 4; ++round) {
      if (round > 0)
        for (std::size_t k = 0; k < tiles.size(); k += 3) {
          const std::size_t i = (k * 37 + static_cast<std::size_t>(round)) % tiles.size();
          const Vec3 at = e.pose(tiles[i])->translation;
          // Far away (every pair parts), a small shift (the pairs stay, their contacts
          // change), or onto another tile's place (pairs part and new ones begin).
          const Vec3 to = k % 4 == 0   ? at + Vec3{0, 40.0f + static_cast<float>(k), 0}
                          : k % 4 == 1 ? at + Vec3{0.1f, 0.05f, 0}
                          : k % 4 == 2 ? Vec3{static_cast<float>(k % 29) * 0.75f + 0.3f, 0, static_cast<float>(k / 31) * 0.75f}
                                       : at;
          e.set_pose(tiles[i], {to, Quat::identity()}, true);
        }
      e.step(1.0f / 60.0f, {}, events);
      Round r;
      r.events = events;
      for (const Contact& c : e.contacts(events))
        r.contacts.push_back({std::bit_cast<std::uint32_t>(c.point.x), std::bit_cast<std::uint32_t>(c.point.y),
                              std::bit_cast<std::uint32_t>(c.point.z), std::bit_cast<std::uint32_t>(c.normal.x),
                              std::bit_cast<std::uint32_t>(c.normal.y), std::bit_cast<std::uint32_t>(c.normal.z)});
      for (Handle h : tiles) e.touching(h, r.touching.emplace_back());
      rounds.push_back(std::move(r));
      events.clear();
    }
    return rounds;
  };
  const std::vector<Round> one = run(std::size_t{1} << 30), spread = run(1);
  ASSERT_EQ(one.size(), spread.size());
  for (std::size_t round = 0; round < one.size(); ++round) {
    SCOPED_TRACE(round);
    const Round &a = one[round], &b = spread[round];
    ASSERT_GT(count_events(a.events, true), 100);
    if (round > 0) {
      ASSERT_GT(count_events(a.events, false), 100);
    }
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i) {
      SCOPED_TRACE(i);
      ASSERT_EQ(std::tie(a.events[i].first, a.events[i].second, a.events[i].started),
                std::tie(b.events[i].first, b.events[i].second, b.events[i].started));
      EXPECT_EQ(a.contacts[i], b.contacts[i]);
    }
    EXPECT_EQ(a.touching, b.touching);
  }
}

// The contacts of a frame's events are read after all its steps: by then a pair that
// began in an early step may have gone, its place taken by another pair, and the pair
// may have come back elsewhere. Each event's contact is the one its two bodies have
// now, as a search of their pairs finds it, whether the events are read on threads or not.
TEST(Engine, ContactsOfAFramesStepsAreThoseOfTheirPairsNow) {
  for (std::size_t split : {std::size_t{1}, std::size_t{1} << 30}) {
    SCOPED_TRACE(split);
    Engine e;
    e.set_narrow_phase_split(split);
    std::vector<Handle> tiles;
    for (int i = 0; i < 144; ++i)
      tiles.push_back(add_box(e, BodyType::Fixed, grid_at(i, 12), {0.5f, 0.5f, 0.5f}));
    const Vec3 away{50, 0.75f, 50};
    Handle p = add_box(e, BodyType::Kinematic, away, {0.6f, 0.5f, 0.6f});
    Handle q = add_box(e, BodyType::Kinematic, away + Vec3{5, 0, 0}, {0.6f, 0.5f, 0.6f});
    EventLog events;  // one frame's, over all its steps
    auto step_with = [&](Handle h, Vec3 at) {
      e.set_next_kinematic_pose(h, {at, Quat::identity()});
      e.step(1.0f / 60.0f, {}, events);
    };
    step_with(p, {2.0f, 0.75f, 2.0f});
    step_with(p, {6.0f, 0.75f, 6.0f});  // p's first pairs go
    step_with(q, {2.2f, 0.75f, 2.1f});  // q's, and p's next, take their places
    step_with(p, {4.0f, 0.75f, 7.5f});
    step_with(p, away);
    e.remove(tiles[5 * 12 + 5]);
    step_with(p, {2.0f, 0.75f, 2.0f});  // p comes back where it began
    step_with(q, away);
    const std::vector<Contact> read = e.contacts(events);
    EventLog unplaced = events;
    for (Event& ev : unplaced) ev.pair_at = 0xFFFFFFFFu;
    const std::vector<Contact> searched = e.contacts(unplaced);
    ASSERT_EQ(read.size(), events.size());
    int with_contact = 0, begun_and_gone = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
      SCOPED_TRACE(i);
      const Contact &a = read[i], &b = searched[i];
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ((&a.point.x)[k], (&b.point.x)[k]);
        EXPECT_EQ((&a.normal.x)[k], (&b.normal.x)[k]);
      }
      EXPECT_EQ(a.impulse, b.impulse);
      bool moving = events[i].first == q || events[i].second == q || events[i].first == p || events[i].second == p;
      if (events[i].started && moving) (length(b.normal) > 0.5f ? with_contact : begun_and_gone)++;
    }
    EXPECT_GT(with_contact, 0);
    EXPECT_GT(begun_and_gone, 0);
  }
}

// A kinematic floor carries a box while it moves and, once it stops, no longer drags
// it: its velocity falls back to zero the step after its last move. A kinematic body
// made before it and removed before any step hands it its place in the world's lists.
TEST(Engine, AStoppedKinematicFloorNoLongerCarries) {
  Engine e;
  Handle gone = add_box(e, BodyType::Kinematic, {50, 0, 50}, {1, 1, 1});
  Handle floor = add_box(e, BodyType::Kinematic, {0, -0.5f, 0}, {5, 0.5f, 5});
  Handle box = add_box(e, BodyType::Dynamic, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
  e.remove(gone);
  EventLog events;
  const Vec3 gravity{0, -9.81f, 0};
  for (int i = 0; i < 30; ++i) e.step(1.0f / 60.0f, gravity, events);  // settle
  for (int i = 1; i <= 60; ++i) {
    e.set_next_kinematic_pose(floor, {{i * 0.02f, -0.5f, 0}, Quat::identity()});
    e.step(1.0f / 60.0f, gravity, events);
  }
  EXPECT_GT(e.linear_velocity(box)->x, 0.5f);  // carried at about 1.2 per second
  for (int i = 0; i < 60; ++i) e.step(1.0f / 60.0f, gravity, events);
  EXPECT_NEAR(e.linear_velocity(box)->x, 0.0f, 0.01f);
  float x = e.pose(box)->translation.x;
  for (int i = 0; i < 60; ++i) e.step(1.0f / 60.0f, gravity, events);
  EXPECT_NEAR(e.pose(box)->translation.x, x, 1e-3f);
}

TEST(Engine, FallingBoxRestsAndReportsOnce) {
  Engine e;
  Handle floor = add_box(e, BodyType::Fixed, {0, -0.5f, 0}, {10, 0.5f, 10});
  Handle box = add_box(e, BodyType::Dynamic, {0, 2, 0}, {0.5f, 0.5f, 0.5f});
  EventLog events;
  for (int i = 0; i < 240; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
  EXPECT_EQ(count_events(events, true), 1);
  EXPECT_EQ(count_events(events, false), 0);
  EXPECT_NEAR(e.pose(box)->translation.y, 0.5f, 0.05f);

  auto hit = e.cast_ray({0, 5, 3}, {0, -1, 0}, 100, {});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->handle, floor);
  EXPECT_NEAR(hit->distance, 5.0f, 1e-3f);
  EXPECT_NEAR(hit->normal.y, 1.0f, 1e-4f);
}

// Colliders made from the same numbers share one Bullet shape: each must still rest on
// its own size and offset, and keep its shape while its twins are removed around it.
TEST(Engine, AlikeCollidersRestOnTheirOwnShapeWhileTwinsComeAndGo) {
  struct Row {
    Shape small, large;
    float small_bottom, large_bottom;  // from the body's shape origin down to its lowest point
  };
  const Row rows[] = {
      {Cuboid{{0.4f, 0.4f, 0.4f}}, Cuboid{{0.4f, 0.7f, 0.4f}}, 0.4f, 0.7f},
      {Ball{0.4f}, Ball{0.7f}, 0.4f, 0.7f},
      {CapsuleY{0.3f, 0.4f}, CapsuleY{0.6f, 0.4f}, 0.7f, 1.0f},
      {CylinderY{0.4f, 0.5f}, CylinderY{0.7f, 0.5f}, 0.4f, 0.7f},
  };
  const Vec3 offsets[] = {{0, 0, 0}, {0, 0.3f, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.small.index());
    Engine e;
    add_box(e, BodyType::Fixed, {0, -0.5f, 0}, {60, 0.5f, 60});
    auto make = [&](const Shape& shape, Vec3 offset, float x) {
      BodyDesc body;
      body.type = BodyType::Dynamic;
      body.pose = {{x, 3, 0}, Quat::identity()};
      body.lock_rotation = true;
      ColliderDesc collider;
      collider.shape = shape;
      collider.offset = offset;
      collider.mass = 1.0f;
      return e.create(body, std::move(collider));
    };
    struct Kept {
      Handle handle;
      float rest;  // the body's height at rest
    };
    std::vector<Kept> kept;
    std::vector<Handle> twins;
    float x = -40;
    for (Vec3 offset : offsets)
      for (bool large : {false, true}) {
        const Shape& shape = large ? row.large : row.small;
        twins.push_back(make(shape, offset, x + 3));
        kept.push_back({make(shape, offset, x), (large ? row.large_bottom : row.small_bottom) - offset.y});
        twins.push_back(make(shape, offset, x + 6));
        x += 10;
      }
    EventLog events;
    e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    for (Handle h : twins) e.remove(h);
    // Other shapes made meanwhile take the room a freed shape would leave.
    for (int i = 0; i < 8; ++i) make(Ball{0.1f + 0.01f * static_cast<float>(i)}, {}, 45 + static_cast<float>(i));
    for (int i = 0; i < 240; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    for (const Kept& k : kept) EXPECT_NEAR(e.pose(k.handle)->translation.y, k.rest, 0.06f);

    // Once every collider of a shape is gone, a new one makes it again.
    for (const Kept& k : kept) e.remove(k.handle);
    Handle again = make(row.large, offsets[1], 0);
    for (int i = 0; i < 240; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    EXPECT_NEAR(e.pose(again)->translation.y, row.large_bottom - offsets[1].y, 0.06f);
  }
}

TEST(Engine, SensorsReportAndQueriesFilter) {
  Engine e;
  Handle sensor = add_box(e, BodyType::Kinematic, {0, 0, 0}, {1, 1, 1}, true, 1u << 3);
  Handle solid = add_box(e, BodyType::Kinematic, {0, -3, 0}, {1, 1, 1});
  EventLog events;
  e.step(1.0f / 60.0f, {}, events);
  EXPECT_TRUE(events.empty());

  auto ray = e.cast_ray({0, 5, 0}, {0, -1, 0}, 100, {});
  ASSERT_TRUE(ray);
  EXPECT_EQ(ray->handle, solid);
  EXPECT_FALSE(e.cast_ray({0, 5, 0}, {0, -1, 0}, 100, {.mask = 1u << 3}));

  std::vector<Handle> found;
  e.overlap_sphere({0, 0, 0}, 0.5f, {.include_sensors = true}, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], sensor);

  auto inside = e.cast_sphere({0, -3, 0}, {1, 0, 0}, 0.1f, 10, {});
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->handle, solid);
  EXPECT_EQ(inside->distance, 0.0f);

  auto sweep = e.cast_sphere({0, -3, 5}, {0, 0, -1}, 0.5f, 10, {});
  ASSERT_TRUE(sweep);
  EXPECT_NEAR(sweep->distance, 3.5f, 1e-2f);
  EXPECT_NEAR(sweep->normal.z, 1.0f, 1e-3f);

  e.set_next_kinematic_pose(solid, {{0, 0, 0}, Quat::identity()});
  e.step(1.0f / 60.0f, {}, events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(events[0].sensor);
}

TEST(Engine, HeightfieldCarriesBodies) {
  Engine e;
  BodyDesc body;
  body.type = BodyType::Fixed;
  ColliderDesc collider;
  Heightfield field{3, {2, 2, 2, 2, 2, 2, 2, 2, 2}, 8, 8, 1};
  collider.shape = field;
  Handle ground = e.create(body, std::move(collider));
  auto hit = e.cast_ray({1, 10, 1}, {0, -1, 0}, 100, {});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->handle, ground);
  EXPECT_NEAR(hit->distance, 8.0f, 1e-3f);

  Handle ball = add_box(e, BodyType::Dynamic, {0, 4, 0}, {0.5f, 0.5f, 0.5f});
  EventLog events;
  for (int i = 0; i < 180; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
  EXPECT_NEAR(e.pose(ball)->translation.y, 2.5f, 0.05f);
}

// Fixed and kinematic bodies that do not move are not looked at again, yet their pairs
// stay, moving one reports what it leaves and meets, and a new body meets resting ones.
TEST(Engine, RestingBodiesKeepTheirPairsAndReportMoves) {
  struct Row {
    BodyType mover, other;
  };
  const Row rows[] = {{BodyType::Fixed, BodyType::Fixed},
                      {BodyType::Kinematic, BodyType::Kinematic},
                      {BodyType::Kinematic, BodyType::Fixed},
                      {BodyType::Fixed, BodyType::Kinematic}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int(row.mover) << " " << int(row.other));
    Engine e;
    Handle a = add_box(e, row.mover, {0, 0, 0}, {0.5f, 0.5f, 0.5f});
    Handle b = add_box(e, row.other, {0.75f, 0, 0}, {0.5f, 0.5f, 0.5f});
    Handle c = add_box(e, row.other, {10, 0, 0}, {0.5f, 0.5f, 0.5f});
    EventLog events;
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].started);
    EXPECT_EQ(events[0].second, b);
    events.clear();
    for (int i = 0; i < 180; ++i) e.step(1.0f / 60.0f, {}, events);
    EXPECT_TRUE(events.empty());

    auto move = [&](Vec3 to) {
      if (row.mover == BodyType::Kinematic) e.set_next_kinematic_pose(a, {to, Quat::identity()});
      else e.set_pose(a, {to, Quat::identity()}, true);
    };
    move({10.5f, 0, 0});
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_TRUE(events[0].started != events[1].started);
    for (const Event& ev : events) EXPECT_EQ(ev.second, ev.started ? c : b);
    events.clear();

    // A body made on top of the resting pair meets both.
    Handle d = add_box(e, row.other, {10.25f, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    e.step(1.0f / 60.0f, {}, events);
    ASSERT_EQ(events.size(), 2u);
    for (const Event& ev : events) {
      EXPECT_TRUE(ev.started);
      EXPECT_EQ(ev.second, d);
    }
    events.clear();
    for (int i = 0; i < 60; ++i) e.step(1.0f / 60.0f, {}, events);
    EXPECT_TRUE(events.empty());
    e.remove(c);
    move({0, 0, 0});
    e.step(1.0f / 60.0f, {}, events);
    std::erase_if(events, [&](const Event& ev) { return ev.first == c || ev.second == c; });
    ASSERT_EQ(events.size(), 2u);  // leaves d, meets b again
    for (const Event& ev : events) EXPECT_EQ(ev.second, ev.started ? b : d);
  }
}

// A kinematic collider that rests still wakes what lies on it, as one that moves does:
// a box on it never falls asleep, while one on a fixed floor does.
// A start's many kinematic colliders are looked at on threads each step: turned and
// plain ones, ones moved every step, moved once and left, and resting, some carrying
// boxes. Stepped on threads and on one, every body ends with the same pose and velocity.
TEST(Engine, KinematicCollidersLookedAtOnThreadsMoveAsOnOne) {
  struct End {
    std::vector<Pose> poses;
    std::vector<Vec3> velocities;
    bool operator==(const End& o) const {
      auto same = [](const auto& a, const auto& b) { return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0; };
      return same(poses, o.poses) && same(velocities, o.velocities);
    }
  };
  auto run = [](bool one_thread) {
    std::optional<WithinSplit> alone;
    if (one_thread) alone.emplace();
    Engine e;
    std::vector<Handle> bodies;
    constexpr int tiles = 6000;
    for (int i = 0; i < tiles; ++i) {
      BodyDesc body;
      body.type = BodyType::Kinematic;
      body.pose = {{static_cast<float>(i % 80) * 2.5f, 0, static_cast<float>(i / 80) * 2.5f},
                   i % 4 == 1 ? quat_from_axis_angle(normalize(Vec3{1, 2, 3}), 0.2f) : Quat::identity()};
      ColliderDesc collider;
      collider.shape = Cuboid{{1, 0.25f, 1}};
      bodies.push_back(e.create(body, std::move(collider)));
    }
    for (int i = 0; i < tiles; i += 97)
      bodies.push_back(add_box(e, BodyType::Dynamic, {static_cast<float>(i % 80) * 2.5f, 0.6f, static_cast<float>(i / 80) * 2.5f},
                               {0.3f, 0.3f, 0.3f}));
    EventLog events;
    for (int step = 0; step < 12; ++step) {
      for (int i = step % 5; i < tiles; i += 5) {
        if (i % 3 == 2 || (i % 3 == 1 && step > 3)) continue;  // resting, or moved at first only
        Vec3 at{static_cast<float>(i % 80) * 2.5f + 0.01f * step, 0.005f * step, static_cast<float>(i / 80) * 2.5f};
        e.set_next_kinematic_pose(bodies[i], {at, quat_from_axis_angle(Vec3{0, 1, 0}, 0.01f * step)});
      }
      e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    }
    End end;
    for (Handle h : bodies) {
      end.poses.push_back(*e.pose(h));
      end.velocities.push_back(*e.linear_velocity(h));
      end.velocities.push_back(*e.angular_velocity(h));
    }
    return end;
  };
  const End spread = run(false), one = run(true);
  EXPECT_TRUE(spread == one);
  EXPECT_TRUE(std::any_of(one.velocities.begin(), one.velocities.end(), [](Vec3 v) { return v.x != 0 || v.y != 0; }));
}

TEST(Engine, BoxesOnRestingKinematicCollidersStayAwake) {
  for (BodyType floor_type : {BodyType::Kinematic, BodyType::Fixed}) {
    Engine e;
    add_box(e, floor_type, {0, -0.5f, 0}, {5, 0.5f, 5});
    Handle box = add_box(e, BodyType::Dynamic, {0, 0.5f, 0}, {0.5f, 0.5f, 0.5f});
    EventLog events;
    for (int i = 0; i < 600; ++i) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
    EXPECT_EQ(e.sleeping(box), floor_type == BodyType::Fixed) << int(floor_type);
    EXPECT_NEAR(e.pose(box)->translation.y, 0.5f, 0.05f);
  }
}

// Ball sweeps over uneven, scaled, offset and turned heightfields stop where the ball
// first overlaps the ground, checked against overlap tests taken along the way.
TEST(Engine, BallSweepsStopAtFirstTouchOfHeightfield) {
  Engine e;
  BodyDesc body;
  body.type = BodyType::Fixed;
  body.pose = {{1, -2, 0.5f}, Quat{0, 0.19611614f, 0, 0.98058068f}};
  ColliderDesc collider;
  const std::uint32_t n = 9;
  Heightfield field{n, {}, 12, 10, 1.5f};
  for (std::uint32_t r = 0; r < n; ++r)
    for (std::uint32_t c = 0; c < n; ++c) field.heights.push_back(std::sin(float(c) * 1.3f) + std::cos(float(r) * 0.9f));
  collider.shape = field;
  Handle ground = e.create(body, std::move(collider));

  std::uint32_t seed = 7;
  auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / 16777216.0f;
  };
  int hits = 0;
  for (int i = 0; i < 200; ++i) {
    Vec3 from{next() * 8 - 4, 2 + next() * 3, next() * 8 - 4};
    Vec3 dir = normalize(Vec3{next() - 0.5f, -next(), next() - 0.5f});
    float radius = 0.1f + next() * 1.4f;
    std::vector<Handle> at_start;
    e.overlap_sphere(from, radius, {}, at_start);
    if (!at_start.empty()) continue;
    auto hit = e.cast_sphere(from, dir, radius, 6, {});
    auto overlaps_at = [&](float t) {
      std::vector<Handle> found;
      e.overlap_sphere(from + dir * t, radius, {}, found);
      return !found.empty();
    };
    if (!hit) {
      EXPECT_FALSE(overlaps_at(6.0f - 0.01f)) << i;
      continue;
    }
    ++hits;
    EXPECT_EQ(hit->handle, ground);
    EXPECT_TRUE(overlaps_at(hit->distance + 0.01f)) << i;
    for (float t = 0; t < hit->distance - 0.01f; t += 0.05f) ASSERT_FALSE(overlaps_at(t)) << i << " at " << t;
    // The normal points from the touched point back to the ball's centre.
    Vec3 centre = from + dir * hit->distance;
    EXPECT_NEAR(length(centre - hit->point), radius, 2e-3f) << i;
    EXPECT_NEAR(dot(hit->normal, normalize(centre - hit->point)), 1.0f, 1e-3f) << i;
  }
  EXPECT_GT(hits, 50);

  // Filters hold for heightfields too.
  auto down = e.cast_sphere({0, 6, 0}, {0, -1, 0}, 0.5f, 20, {.excluded = ground});
  EXPECT_FALSE(down);
}

}  // namespace
}  // namespace zub::collider::engine

namespace zub::collider::engine {
namespace {

// A body of every kind the table mixes: shapes (with and without offset, a heightfield),
// types, triggers and layers, laid out so that many touch and some lie on each other.
std::pair<BodyDesc, ColliderDesc> mixed_body(int i, int kinds) {
  BodyDesc body;
  const int kind = i % kinds;
  body.type = kind % 5 == 0 ? BodyType::Dynamic : kind % 5 == 1 ? BodyType::Kinematic : BodyType::Fixed;
  float y = body.type == BodyType::Dynamic ? 1.2f : 0.0f;
  body.pose = {{static_cast<float>(i % 40) * 0.8f, y, static_cast<float>(i / 40) * 0.8f},
               Quat{0.0f, std::sin(0.05f * static_cast<float>(i % 7)), 0.0f, std::cos(0.05f * static_cast<float>(i % 7))}};
  body.user_index = static_cast<std::uint32_t>(i);
  body.user_generation = 3;
  body.lock_rotation = i % 11 == 0;
  body.ccd = i % 13 == 0;
  ColliderDesc collider;
  switch (kind % 4) {
    case 0: collider.shape = Cuboid{{0.5f, 0.5f, 0.5f}}; break;
    case 1: collider.shape = Ball{0.45f}; break;
    case 2: collider.shape = CapsuleY{0.3f, 0.3f}; break;
    default: collider.shape = CylinderY{0.4f, 0.4f}; break;
  }
  if (i % 9 == 0) collider.offset = {0.1f, 0.0f, -0.1f};
  if (body.type == BodyType::Fixed && i % 301 == 7) collider.shape = Heightfield{3, {0, 0.5f, 0, 0.5f, 1, 0.5f, 0, 0.5f, 0}, 3, 3, 1};
  collider.sensor = i % 17 == 0;
  collider.membership = i % 23 == 0 ? 2u : 1u;
  collider.friction = 0.3f + 0.01f * static_cast<float>(i % 5);
  if (body.type == BodyType::Dynamic && i % 2) collider.mass = 2.0f;
  return {body, collider};
}

// What a world shows after its steps, bit for bit: every event and contact, and every
// body's pose and velocity.
struct Seen {
  EventLog events;
  std::vector<Contact> contacts;
  std::vector<std::array<float, 10>> bodies;
};

void expect_same(const Seen& a, const Seen& b) {
  ASSERT_EQ(a.events.size(), b.events.size());
  for (std::size_t i = 0; i < a.events.size(); ++i) {
    EXPECT_EQ(std::tie(a.events[i].first, a.events[i].second, a.events[i].started, a.events[i].sensor),
              std::tie(b.events[i].first, b.events[i].second, b.events[i].started, b.events[i].sensor));
    const Contact &x = a.contacts[i], &y = b.contacts[i];
    EXPECT_EQ(0, std::memcmp(&x, &y, sizeof(Contact))) << "contact of event " << i;
  }
  ASSERT_EQ(a.bodies.size(), b.bodies.size());
  for (std::size_t i = 0; i < a.bodies.size(); ++i) EXPECT_EQ(a.bodies[i], b.bodies[i]) << "body " << i;
}

// Bodies made together are the bodies made one after another: the same handles, and
// the same events, contacts and motion from then on, whether the batch is built on
// threads or not, among older bodies, with alike colliders, and with some of it
// removed, or others moved, before the first step.
TEST(Engine, BodiesMadeTogetherAreTheBodiesMadeOneByOne) {
  struct Row {
    const char* name;
    int older;           // made one by one first, and stepped
    int batch;           // then made together (or one by one)
    int kinds;           // 1: every body alike (a duplicate of the first)
    int removed_every;   // of the batch, removed before the step (0: none)
    bool move_between;   // an older body moved, then a second batch made
  };
  const Row rows[] = {
      {"small batch", 0, 40, 20, 0, false},
      {"threaded, mixed", 0, 3000, 20, 0, false},
      {"threaded, alike", 0, 2500, 1, 0, false},
      {"among older bodies", 400, 2600, 20, 0, false},
      {"removals before the step", 100, 3000, 20, 7, false},
      {"a move between two batches", 300, 2200, 20, 0, true},
      {"a batch of one", 300, 1, 20, 0, false},
      {"an empty batch", 300, 0, 20, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto run = [&](bool together) {
      Engine e;
      Seen seen;
      std::vector<Handle> handles;
      EventLog events;
      auto make = [&](int from, int to) {
        std::vector<BodyDesc> bodies;
        std::vector<ColliderDesc> colliders;
        for (int i = from; i < to; ++i) {
          auto [b, c] = mixed_body(i, row.kinds);
          bodies.push_back(b);
          colliders.push_back(std::move(c));
        }
        if (together) {
          std::vector<Handle> made(bodies.size(), 0);
          e.create_many(bodies, colliders, made);
          handles.insert(handles.end(), made.begin(), made.end());
        } else {
          for (std::size_t k = 0; k < bodies.size(); ++k) handles.push_back(e.create(bodies[k], std::move(colliders[k])));
        }
      };
      for (int i = 0; i < row.older; ++i) {
        auto [b, c] = mixed_body(i, row.kinds);
        handles.push_back(e.create(b, std::move(c)));
      }
      if (row.older) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
      int first = row.older, second = row.older + row.batch;
      if (row.move_between) {
        make(first, first + row.batch / 2);
        e.set_pose(handles[3], {{0.4f, 0.2f, 0.4f}, Quat::identity()}, true);
        e.remove(handles[5]);
        make(first + row.batch / 2, second);
      } else {
        make(first, second);
      }
      if (row.removed_every)
        for (int i = first; i < second; i += row.removed_every) e.remove(handles[static_cast<std::size_t>(i)]);
      // Some of the batch's kinematic bodies driven into their neighbours.
      for (int i = first; i < second; ++i)
        if (i % row.kinds % 5 == 1 && i % 3 == 0)
          e.set_next_kinematic_pose(handles[static_cast<std::size_t>(i)],
                                    {{static_cast<float>(i % 40) * 0.8f + 0.3f, 0.1f, static_cast<float>(i / 40) * 0.8f}, Quat::identity()});
      for (int s = 0; s < 4; ++s) e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
      seen.events = events;
      seen.contacts = e.contacts(events);
      for (Handle h : handles) {
        std::array<float, 10> b{};
        b[0] = static_cast<float>(h);
        if (auto p = e.pose(h)) {
          b = {static_cast<float>(h), p->translation.x, p->translation.y, p->translation.z,
               p->rotation.x, p->rotation.y, p->rotation.z, p->rotation.w, e.linear_velocity(h)->y, 0};
        }
        seen.bodies.push_back(b);
      }
      EXPECT_EQ(handles.size(), static_cast<std::size_t>(second));
      return seen;
    };
    Seen alone = run(false);
    EXPECT_FALSE(alone.events.empty());
    expect_same(alone, run(true));
  }
}

// Colliders made together take each its own shape, whatever came just before it: runs
// of alike ones, and neighbours that differ only in kind, in one number, in the offset
// or in the sign of a zero, give the tops (and so the shapes) made one by one give.
TEST(Engine, CollidersMadeTogetherTakeTheirOwnShapes) {
  struct Made {
    Shape shape;
    Vec3 offset;
  };
  const Made box{Cuboid{{0.4f, 0.4f, 0.4f}}, {}}, tall{Cuboid{{0.4f, 0.9f, 0.4f}}, {}};
  const Made raised{Cuboid{{0.4f, 0.4f, 0.4f}}, {0, 0.5f, 0}}, signed_zero{Cuboid{{0.4f, 0.4f, 0.4f}}, {-0.0f, 0, 0}};
  const Made cylinder{CylinderY{0.3f, 0.4f}, {}}, capsule{CapsuleY{0.3f, 0.4f}, {}}, ball{Ball{0.4f}, {}};
  const std::vector<Made> rows[] = {
      {box, box, box, tall, tall, box, box},
      {box, raised, box, raised, raised},
      {cylinder, capsule, capsule, cylinder},
      {box, signed_zero, signed_zero, box, ball, ball, box},
      {tall},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.size());
    auto tops = [&](bool together) {
      Engine e;
      std::vector<BodyDesc> bodies;
      std::vector<ColliderDesc> colliders;
      for (std::size_t i = 0; i < row.size(); ++i) {
        BodyDesc body;
        body.type = BodyType::Fixed;
        body.pose = {{static_cast<float>(i) * 3.0f, 0, 0}, Quat::identity()};
        ColliderDesc collider;
        collider.shape = row[i].shape;
        collider.offset = row[i].offset;
        bodies.push_back(body);
        colliders.push_back(std::move(collider));
      }
      std::vector<Handle> handles(bodies.size(), 0);
      if (together) e.create_many(bodies, colliders, handles);
      else
        for (std::size_t i = 0; i < bodies.size(); ++i) handles[i] = e.create(bodies[i], std::move(colliders[i]));
      EventLog events;
      e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
      std::vector<float> out;
      for (std::size_t i = 0; i < row.size(); ++i) {
        std::optional<Hit> hit = e.cast_ray({static_cast<float>(i) * 3.0f, 10, 0}, {0, -1, 0}, 20, {});
        out.push_back(hit && hit->handle == handles[i] ? 10 - hit->distance : -100.0f);
      }
      return out;
    };
    const std::vector<float> alone = tops(false), together = tops(true);
    EXPECT_EQ(alone, together);
    for (std::size_t i = 0; i < row.size(); ++i) {
      const float expected = std::visit(
          [](const auto& s) -> float {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, Cuboid>) return s.half_extents.y;
            else if constexpr (std::is_same_v<S, Ball>) return s.radius;
            else if constexpr (std::is_same_v<S, CapsuleY>) return s.half_height + s.radius;
            else if constexpr (std::is_same_v<S, CylinderY>) return s.half_height;
            else return 0.0f;
          },
          row[i].shape);
      EXPECT_NEAR(together[i], expected + row[i].offset.y, 0.05f) << "collider " << i;
    }
  }
}

// A start whose large arrays come from kept blocks that hold old bytes gives the events,
// contacts and motion of one in fresh memory: no array of a start reads what it did not write.
TEST(Engine, AStartInKeptRoomIsAStartInFreshRoom) {
  auto run = [] {
    Engine e;
    std::vector<BodyDesc> bodies;
    std::vector<ColliderDesc> colliders;
    // Overlapping tiles (a dozen pairs each, so that the pairs, logs and events run to
    // megabytes), and boxes falling onto them: pairs of Bullet's own among them.
    for (int i = 0; i < 6400; ++i) {
      BodyDesc body;
      body.type = BodyType::Fixed;
      body.pose = {{static_cast<float>(i % 80) * 0.5f, 0.0f, static_cast<float>(i / 80) * 0.5f}, Quat::identity()};
      ColliderDesc collider;
      collider.shape = Cuboid{{0.5f, 0.5f, 0.5f}};
      bodies.push_back(body);
      colliders.push_back(std::move(collider));
    }
    std::vector<Handle> handles(bodies.size(), 0);
    e.create_many(bodies, colliders, handles);
    for (int i = 0; i < 4; ++i) handles.push_back(add_box(e, BodyType::Dynamic, {3.0f * i + 1.0f, 0.8f, 2.0f}, {0.3f, 0.3f, 0.3f}));
    Seen seen;
    EventLog events;
    for (int s = 0; s < 4; ++s) {
      if (s == 2) e.set_pose(handles[81], {{20.25f, 0.1f, 0.25f}, Quat::identity()}, true);
      e.step(1.0f / 60.0f, {0, -9.81f, 0}, events);
      const std::vector<Contact> contacts = e.contacts(events);
      seen.events.insert(seen.events.end(), events.begin(), events.end());
      seen.contacts.insert(seen.contacts.end(), contacts.begin(), contacts.end());
      events.clear();
    }
    for (Handle h : {handles[81], handles[6400], handles[6403]}) {
      const Pose p = *e.pose(h);
      seen.bodies.push_back({static_cast<float>(h), p.translation.x, p.translation.y, p.translation.z, p.rotation.x,
                             p.rotation.y, p.rotation.z, p.rotation.w, e.linear_velocity(h)->y, 0});
    }
    return seen;
  };
  KeptRoom::clear();
  const Seen fresh = run();
  ASSERT_GT(count_events(fresh.events, true), 50000);
  EXPECT_TRUE(std::any_of(fresh.contacts.begin(), fresh.contacts.end(), [](const Contact& c) { return c.impulse > 0.0f; }));
  // Blocks of every size the start asks for, three of each, full of bytes no array holds.
  KeptRoom::clear();
  std::vector<void*> blocks;
  for (int copy = 0; copy < 3; ++copy)
    for (std::size_t bytes = KeptRoom::smallest; bytes <= std::size_t{16} << 20; bytes *= 2) {
      void* block = KeptRoom::take(bytes);
      std::memset(block, 0xA5, bytes);
      blocks.push_back(block);
    }
  for (void* block : blocks) KeptRoom::give(block);
  expect_same(fresh, run());
  KeptRoom::clear();
}

}  // namespace
}  // namespace zub::collider::engine
