/*
 * Checks how a JSON value becomes a RealtimeSync, how its settings fold into spawn flags, and that
 * the record is looked up under its own key.
 */
#include "zub/realtime/realtime_sync.hpp"

#include <gtest/gtest.h>

#include "zub/json/reader.hpp"

using namespace zub;
using namespace zub::realtime;

namespace {

std::optional<RealtimeSync> read(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return read_realtime_sync_value(*v);
}

TEST(RealtimeSyncRecord, ReadsByTheRules) {
  RealtimeSync defaults;
  RealtimeSync rate30;
  rate30.rate = 30;
  RealtimeSync persistent;
  persistent.lifetime = Lifetime::persistent;
  RealtimeSync no_position;
  no_position.position = false;
  struct Row {
    std::string_view text;
    std::optional<RealtimeSync> expected;
  };
  // Absent fields keep their defaults and unknown keys are ignored, so "Position" with a capital
  // changes nothing. An array fills fields by place, as "[false]" does for position. A rate must
  // be an integer that fits 32 bits; 4294967296 is one too many. A lifetime may be a bare name or
  // an object holding that name with null.
  const Row rows[] = {
      {"{}", defaults},
      {"[]", defaults},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {"[true,true,false,false,true,0,true,false,\"sector\",\"temporary\",false,false,false,true]", std::nullopt},
      {R"({"rate": 30})", rate30},
      {R"({"rate": 30.0})", std::nullopt},
      {R"({"rate": -1})", std::nullopt},
      {R"({"rate": 4294967296})", std::nullopt},
      {R"({"lifetime": "persistent"})", persistent},
      {R"({"lifetime": {"persistent": null}})", persistent},
      {R"({"lifetime": {"persistent": true}})", std::nullopt},
      {R"({"lifetime": "Persistent"})", std::nullopt},
      {R"({"scope": {"sector": null, "world": null}})", std::nullopt},
      {R"({"scope": {}})", std::nullopt},
      {R"({"Position": false})", defaults},
      {R"({"position": 1})", std::nullopt},
      {"[false]", no_position},
  };
  for (const Row& row : rows) EXPECT_EQ(read(row.text), row.expected) << row.text;
}

TEST(RealtimeSyncRecord, SpawnFlags) {
  RealtimeSync a;
  a.per_player = true;
  a.lifetime = Lifetime::persistent;
  a.transferable = true;
  // Persistent and transferable together give the low bits, 3; the bit worth 4 is set unless
  // per_player is on.
  EXPECT_EQ(spawn_flags(a), 3);
  EXPECT_EQ(spawn_flags(RealtimeSync{}), 4);
  RealtimeSync b;
  b.lifetime = Lifetime::persistent;
  b.transferable = true;
  EXPECT_EQ(spawn_flags(b), 7);
}

TEST(RealtimeSyncRecord, LooksUnderTheRealtimeKey) {
  json::Object extra;
  EXPECT_FALSE(read_realtime_sync(extra));
  // An empty object still counts as a record, one with all defaults.
  extra["realtime"] = json::Object{};
  EXPECT_TRUE(read_realtime_sync(extra));
}

}  // namespace
