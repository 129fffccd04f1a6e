/*
 * Pins the wire format byte by byte for server and client records. Writers append to a buffer and
 * decoders read it back, so a changed layout fails against the literal bytes even when writer and
 * reader still agree. Later cases cover malformed batches, packed rotations, long keys and scope
 * names made from paths.
 */
#include "zub/realtime/protocol.hpp"

#include <gtest/gtest.h>

#include <cmath>

using namespace zub;
using namespace zub::realtime;

namespace {

// Takes ints so that character literals and hex values can share one list; each keeps its low 8
// bits.
Bytes bytes(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(std::uint8_t(x));
  return b;
}

Bytes encoded(const ServerRecord& r) {
  Bytes b;
  write_server_record(b, r);
  return b;
}

TEST(Protocol, EveryServerRecordHasItsBytesAndReadsBack) {
  TransformUpdate pos;
  pos.position = Vec3{1, 2, 3};
  struct Row {
    ServerRecord record;
    Bytes expected;
  };
  // Integers go out low byte first: 0x01020304 in ObjectRemoved becomes 4, 3, 2, 1.
  const Row rows[] = {
      {Welcome{1, "w", 7, 0, 0, 0, 0, std::nullopt, 0},
       bytes({0x81, 1, 1, 'w', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
      {ObjectSpawned{5, 9, 4, "k", {}}, bytes({0x82, 5, 0, 0, 0, 9, 0, 0, 0, 4, 1, 'k', 0})},
      {ObjectRemoved{0x01020304}, bytes({0x83, 4, 3, 2, 1})},
      {ObjectState{2, pos}, bytes({0x84, 2, 0, 0, 0, 1, 0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40})},
      {Record85{1, "n", TypedValue{true}, 2}, bytes({0x85, 1, 0, 0, 0, 1, 'n', 2, 2, 0, 0, 0})},
      {Record86{1, "n"}, bytes({0x86, 1, 0, 0, 0, 1, 'n'})},
      {Record87{1, "n", Bytes{9, 8}}, bytes({0x87, 1, 0, 0, 0, 1, 'n', 2, 0, 9, 8})},
      {Presence{PresenceEvent::Left, 12, "x"}, bytes({0x88, 2, 12, 0, 0, 0, 1, 'x'})},
      {Record89{3}, bytes({0x89, 3, 0, 0, 0})},
      {Notice{7, "hi"}, bytes({0x8A, 7, 0, 2, 0, 'h', 'i'})},
      {SpawnAccepted{0x0102, 5}, bytes({0x8B, 2, 1, 5, 0, 0, 0})},
      {Record8C{1, 2, 3, "", TypedValue{std::int32_t(-1)}, 4, 5},
       bytes({0x8C, 1, 0, 0, 0, 2, 0, 3, 0, 0, 4, 0xff, 0xff, 0xff, 0xff, 4, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0})},
      {OwnerChanged{5, 6}, bytes({0x8D, 5, 0, 0, 0, 6, 0, 0, 0})},
      {Record8E{1, 2, 1.0f, 0.5f}, bytes({0x8E, 1, 0, 0, 0, 2, 0, 0xff, 0xff, 8})},
      {Ready{}, bytes({0x8F})},
      {Record90{1, Descriptor{"a", 2, "", "", 3, ""}, 4},
       bytes({0x90, 1, 0, 0, 0, 1, 1, 'a', 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0})},
      {Record91{1, 2, 3, 4}, bytes({0x91, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(int(record_kind(row.record)));
    Bytes b = encoded(row.record);
    EXPECT_EQ(b, row.expected);
    std::vector<ServerRecord> out;
    EXPECT_EQ(decode_server_message(b, out), std::nullopt);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], row.record);
  }
}

TEST(Protocol, ClientRecordsHaveTheirBytes) {
  TransformUpdate t;
  t.velocity = Vec3{400, -400, 0.015f};
  Bytes b;
  write_spawn_request(b, 1, 4, "k", {});
  write_state_update(b, 9, t);
  write_position_report(b, 1, 0, 0, 0);
  // Velocity travels as signed 16-bit hundredths, clamped to 32767 either way: 400 becomes 0x7FFF
  // and reads back as 327.67, -400 becomes 0x8001, and 0.015 rounds to 2, which reads back as
  // 0.02.
  EXPECT_EQ(b, bytes({1, 1, 0, 4, 1, 'k', 0,                                     //
                      3, 9, 0, 0, 0, 8, 0xff, 0x7f, 0x01, 0x80, 2, 0,            //
                      6, 0, 0, 0x80, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  std::vector<ClientRecord> out;
  EXPECT_EQ(decode_client_message(b, out), std::nullopt);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(std::get<StateUpdate>(out[1]).transform.velocity, (Vec3{327.67f, -327.67f, 0.02f}));
}

TEST(Protocol, BadBatchesKeepTheRecordsBeforeTheFault) {
  Bytes welcome = encoded(Welcome{1, "s", 3, 0, 0, 0, 0, std::nullopt, 0});
  auto with = [&](Bytes tail) {
    Bytes b = welcome;
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
  };
  struct Row {
    Bytes message;
    std::size_t records;
    std::optional<std::string> error;
  };
  // Decoding stops at the first fault and keeps what it has already appended. The row with version
  // 2 is also cut short, yet reports the version, so that check must come before the remaining
  // fields are read.
  const Row rows[] = {
      {{}, 0, std::nullopt},
      {bytes({0x8F, 0x8F}), 2, std::nullopt},
      {with(bytes({0x07})), 1, "unknown message type 0x7"},
      {with(bytes({0x84, 1, 0, 0, 0, 1, 0})), 1, "message ends early"},
      {with(bytes({0x84, 1, 0, 0, 0, 0x20})), 1, "unknown transform fields"},
      {bytes({0x81, 2, 1, 'w'}), 0, "scope speaks protocol 2"},
      {bytes({0x85, 0, 0, 0, 0, 0, 7}), 0, "unknown value type 7"},
      {bytes({0x86, 0, 0, 0, 0, 2, 0xC3, 0x28}), 0, "bad utf-8"},
      {bytes({0x86, 0, 0, 0, 0, 200, 'a'}), 0, "message ends early"},
      {bytes({0x8A, 0, 0, 0xff, 0xff}), 0, "message ends early"},
      {bytes({0x00}), 0, "unknown message type 0x0"},
      {bytes({0x92}), 0, "unknown message type 0x92"},
  };
  for (const Row& row : rows) {
    std::vector<ServerRecord> out;
    EXPECT_EQ(decode_server_message(row.message, out), row.error);
    EXPECT_EQ(out.size(), row.records);
  }
}

TEST(Protocol, TransformMaskSelectsTheParts) {
  TransformUpdate all;
  all.position = Vec3{1, 2, 3};
  all.rotation = Quat{0, 0, 0, 1};
  all.scale = Vec3{2, 2, 2};
  all.velocity = Vec3{1, 0, 0};
  all.second = Vec3{0, 1, 0};
  Bytes b;
  write_transform(b, all);
  // One mask byte, then position, packed rotation, scale, velocity and second; five parts set the
  // five low bits, 0x1F.
  ASSERT_EQ(b.size(), 1u + 12 + 4 + 12 + 6 + 6);
  EXPECT_EQ(b[0], 0x1F);
  Cursor c{b, 0};
  TransformUpdate back;
  std::string err;
  ASSERT_TRUE(read_transform(c, back, err));
  EXPECT_EQ(c.pos, b.size());
  EXPECT_EQ(back.position, all.position);
  EXPECT_EQ(back.scale, all.scale);
  EXPECT_EQ(back.second, all.second);
  // A zero mask must also clear the parts left in the reused target by the read above.
  Bytes empty = bytes({0});
  Cursor e{empty, 0};
  EXPECT_TRUE(read_transform(e, back, err));
  EXPECT_EQ(back, TransformUpdate{});
}

TEST(Protocol, RotationWords) {
  struct Row {
    Quat q;
    std::uint32_t word;
  };
  // The top two bits name the dropped largest component, and the other three follow in 10 bits
  // each. Zero maps to 512, so the identity is index 3 with three times 0x200. In the last row y
  // and w tie, y is dropped, and w fills the low bits as 0x3FF.
  const Row rows[] = {
      {{0, 0, 0, 1}, 0xE0080200},
      {{0, 0, 0, -1}, 0xE0080200},
      {{0, 0.7071068f, 0, 0.7071068f}, 0x600803FF},
  };
  for (const Row& row : rows) EXPECT_EQ(pack_rotation(row.q), row.word) << row.q.x << " " << row.q.w;
  // With four equal components the first one, x, counts as the largest.
  EXPECT_EQ(pack_rotation({0.5f, 0.5f, 0.5f, 0.5f}) >> 30, 0u);
  // Zero has no exact code: 512 / 1023 * 2 - 1, scaled by 0.7071, gives 0.00069, and w is rebuilt
  // from the unit length.
  Quat id = unpack_rotation(0xE0080200);
  EXPECT_NEAR(id.x, 0.00069, 1e-5);
  EXPECT_NEAR(id.w, 0.9999993, 1e-6);
  // The largest component is negative: the word holds the negated, same rotation.
  Quat q = unpack_rotation(pack_rotation({0.1f, -0.7f, 0.3f, 0.64f}));
  float len = std::sqrt(0.01f + 0.49f + 0.09f + 0.4096f);
  EXPECT_GT(q.y, 0);
  // The absolute dot product treats q and -q as equal; dividing by len allows for an input that is
  // not quite unit length.
  EXPECT_NEAR(std::fabs(q.x * 0.1f - q.y * 0.7f + q.z * 0.3f + q.w * 0.64f) / len, 1.0f, 1e-5);
}

// The key's length is one byte, at index 4 after the type, a two-byte number and the flags. The
// 300 bytes here must be cut to 255 or fewer, but 255 would split a two-byte character, so 254
// remain.
TEST(Protocol, KeysAreCutOnCharacterBoundaries) {
  std::string key;
  for (int i = 0; i < 150; ++i) key += "\xC3\xA9";
  Bytes b;
  write_spawn_request(b, 1, 0, key, {});
  EXPECT_EQ(b[4], 254);
  EXPECT_EQ(cut_key("abc"), "abc");
}

TEST(Protocol, SectorScopeNames) {
  // Repeated "./" prefixes and ".zscene" suffixes all go, backslashes become slashes, ASCII
  // letters are lowered, and a space or a whole two-byte character becomes one dash.
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"./Levels\\Cave 2.zscene", "world/main/sector/levels/cave-2"},
      {"./a.zscene.zscene", "world/main/sector/a"},
      {"././a", "world/main/sector/a"},
      {"Maps/\xC3\x89t\xC3\xA9", "world/main/sector/maps/-t-"},
  };
  for (auto [path, scope] : rows) EXPECT_EQ(sector_scope_name("main", path), scope) << path;
}

}  // namespace
