/*
 * Checks which differences between two manifests manifests_equal counts and which it passes over.
 * Rows are TOML tails that read puts behind one shared head, so two sides differ only in their
 * tails. A number default or preset value of 3 equals 3.0, an integer default of 3 does not equal
 * 3.0, and nan differs even from itself.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "zub/torvel/manifest.hpp"

namespace zub::torvel {
namespace {

Manifest read(std::string_view tail) {
  // The tail goes in as an argument, so braces in it such as { v = 3 } are not taken for format
  // fields. It lands behind the [torvel] keys, which is why a tail for another table starts with
  // its own header.
  auto m = read_manifest_text(fmt::format(
      "schema = 1\n[torvel]\nid = \"acme.x\"\nname = \"X\"\npublisher = \"acme\"\ndescription = \"d\"\n"
      "version = \"1.0.0\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n{}",
      tail));
  EXPECT_TRUE(m) << m.error().chain();
  // ASSERT can't be used in a function that returns a value, so a failed read is recorded above
  // and a blank Manifest lets the test run on.
  return m ? *m : Manifest{};
}

TEST(ManifestsEqual, AsTheInstallerComparesThem) {
  struct Row {
    const char* name;
    std::string a, b;
    bool equal;
  } rows[] = {
      {"a number default as integer and float", "[config.v]\ntype = \"number\"\ndefault = 3\n",
       "[config.v]\ntype = \"number\"\ndefault = 3.0\n", true},
      {"an integer default must keep its kind", "[config.v]\ntype = \"integer\"\ndefault = 3\n",
       "[config.v]\ntype = \"integer\"\ndefault = 3.0\n", false},
      {"nan never matches", "[config.v]\ntype = \"number\"\ndefault = nan\n",
       "[config.v]\ntype = \"number\"\ndefault = nan\n", false},
      {"a default that one side leaves out", "[config.v]\ntype = \"string\"\n",
       "[config.v]\ntype = \"string\"\ndefault = \"\"\n", false},
      {"the channel left out and written as its default", "", "", true},
      {"preset values by value", "[[presets]]\nid = \"p\"\nname = \"P\"\nvalues = { v = 3 }\n",
       "[[presets]]\nid = \"p\"\nname = \"P\"\nvalues = { v = 3.0 }\n", true},
      {"another preset value", "[[presets]]\nid = \"p\"\nname = \"P\"\nvalues = { v = 3 }\n",
       "[[presets]]\nid = \"p\"\nname = \"P\"\nvalues = { v = 4 }\n", false},
  };
  for (const Row& r : rows) EXPECT_EQ(manifests_equal(read(r.a), read(r.b)), r.equal) << r.name;

  Manifest channel = read("");
  Manifest written = read("");
  written.torvel.channel = "stable";
  EXPECT_TRUE(manifests_equal(channel, written));
  written.torvel.description = "e";
  EXPECT_FALSE(manifests_equal(channel, written));
}

}  // namespace
}  // namespace zub::torvel
