/*
 * Checks how the TOML list of torvel entries is read: which table of an id counts as switched on,
 * and the yes or no answer drawn from raw text.
 */
#include "zub/resource/torvel_lock.hpp"

#include <gtest/gtest.h>

namespace zub::resource {
namespace {

TEST(TorvelLock, EnabledEntryIsTheFirstNotSwitchedOff) {
  toml::table lock = toml::parse(R"(
    [[torvel]]
    id = "zub.other"
    version = "9"
    [[torvel]]
    id = "zub.fog"
    version = "1"
    enabled = false
    [[torvel]]
    id = "zub.fog"
    version = "2"
    enabled = "no"
    [[torvel]]
    id = "zub.fog"
    version = "3"
  )");
  const toml::table* entry = enabled_lock_entry(lock, "zub.fog");
  ASSERT_NE(entry, nullptr);
  // Version 1 is skipped for its boolean false. The string "no" is not that boolean, so version 2
  // already counts and version 3 is not reached.
  EXPECT_EQ((*entry)["version"].value_or(std::string{}), "2");
  EXPECT_EQ(enabled_lock_entry(lock, "zub.sky"), nullptr);
}

TEST(TorvelLock, TextAnswersPerId) {
  struct Row {
    const char* text;
    bool fog;
  };
  // The cut-off "[[torvel" makes the whole text unparsable, so the complete entry before it does
  // not count either.
  const Row rows[] = {
      {"[[torvel]]\nid = \"zub.fog\"\n", true},
      {"[[torvel]]\nid = \"zub.fog\"\nenabled = true\n", true},
      {"[[torvel]]\nid = \"zub.fog\"\nenabled = false\n", false},
      {"[[torvel]]\nid = \"zub.fog\"\nenabled = 0\n", true},
      {"[[torvel]]\nid = \"zub.Fog\"\n", false},
      {"torvel = [\"zub.fog\"]\n", false},
      {"[torvel]\nid = \"zub.fog\"\n", false},
      {"[[torvel]]\nid = \"zub.fog\"\n[[torvel", false},
      {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(lock_enables_torvel(r.text, "zub.fog"), r.fog) << r.text;
}

}  // namespace
}  // namespace zub::resource
