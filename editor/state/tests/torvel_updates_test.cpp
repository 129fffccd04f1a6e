/*
 * Checks when a catalogue offers an installed torvel an update, and how ids are turned into lists
 * and rows. Small builders make registry records and installed entries with just the fields these
 * rules are tested on. The first test runs a table through the yes-or-no rule, and the second
 * looks at order and duplicates over whole lists.
 */
#include "zub/editor/torvel_updates.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

using RegistryTorvel = torvel::Torvel;
using torvel::InstalledTorvel;
using torvel::ReleaseSummary;

// The defaults describe an eligible release, so a case names a channel or a yank just when that is
// what should block the update.
RegistryTorvel record(std::string id, std::string version, std::string channel = "stable", bool yanked = false) {
  RegistryTorvel r;
  r.id = std::move(id);
  r.latest = ReleaseSummary{std::move(version), std::move(channel), "", {}, 0, yanked};
  return r;
}

RegistryTorvel without_latest(std::string id) {
  RegistryTorvel r;
  r.id = std::move(id);
  return r;
}

InstalledTorvel installed(std::string id, std::string version) {
  InstalledTorvel t;
  t.entry.id = std::move(id);
  t.entry.version = std::move(version);
  return t;
}

// An update needs the same id, the exact channel "stable", no yank and a higher version. Versions
// compare by number, so 1.10.0 beats 1.2.0, and text that does not read ranks as 0.0.0: "dev"
// yields to 0.0.1 but not to 0.0.0.
TEST(TorvelUpdates, UpdateAvailable) {
  struct Case {
    const char* installed;
    std::vector<RegistryTorvel> catalogue;
    bool update;
  } cases[] = {
      {"1.2.0", {record("t", "1.10.0")}, true},
      {"1.2.0", {record("t", "1.3.0", "beta")}, false},
      {"1.2.0", {record("t", "1.3.0", "stable", true)}, false},
      {"1.2.0", {record("t", "1.3.0", "Stable")}, false},
      {"2.0.0", {record("t", "2.0.0-rc.1")}, false},
      {"2.0.0-rc.1", {record("t", "2.0.0")}, true},
      {"2.0.0", {record("t", "2.0.0")}, false},
      {"dev", {record("t", "0.0.1")}, true},
      {"dev", {record("t", "0.0.0")}, false},
      {"0.1.0", {record("t", "latest")}, false},
      {"1.0.0", {record("u", "9.0.0")}, false},
      {"1.0.0", {without_latest("t")}, false},
      // Every record with the id is tested, not only the first.
      {"1.0.0", {record("t", "0.9.0"), record("t", "1.1.0", "beta"), record("t", "1.0.1")}, true},
      {"1.0.0", {}, false},
      // Build metadata is the last tie-break; more leading zeros at equal value rank higher.
      {"1.0.0", {record("t", "1.0.0+2")}, true},
      {"1.0.0+1", {record("t", "1.0.0+01")}, true},
      {"1.0.0+01", {record("t", "1.0.0+1")}, false},
      {"1.0.0", {record("t", "1.0.0-beta.2")}, false},
      {"1.0.0-alpha", {record("t", "1.0.0")}, true},
      {"1.0.0-alpha.2", {record("t", "1.0.0-alpha.10")}, true},
      {"1.0.0-1", {record("t", "1.0.0-alpha")}, true},
      {"1.0.0-alpha", {record("t", "1.0.0-alpha.1")}, true},
      // "v1.0.0" does not read, so it is 0.0.0.
      {"v1.0.0", {record("t", "0.0.1")}, true},
      {"1.0.0", {record("t", "v2.0.0")}, false},
      {"1.0.0", {record("t", "2.0.0", " stable")}, false},
      {"1.0.0", {record("t", "2.0.0", "STABLE")}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update_available(installed("t", c.installed), c.catalogue), c.update) << c.installed;
  }
}

TEST(TorvelUpdates, ListsAndRows) {
  std::vector<RegistryTorvel> catalogue = {record("b", "2.0.0"), record("c", "1.0.0"), record("b", "3.0.0")};
  std::vector<InstalledTorvel> list = {installed("c", "0.5.0"), installed("a", "0.1.0"), installed("b", "2.0.0")};
  // The result follows the installed list, not the catalogue. The second record of "b" supplies
  // its update, and "b" is listed once.
  EXPECT_EQ(torvels_with_updates(list, catalogue), (std::vector<std::string>{"c", "b"}));
  auto rows = rows_for_torvel_ids({"a", "b"}, catalogue,
                                  [](const RegistryTorvel& r) { return r.id + "@" + r.latest->version; });
  // "a" has no record and gives no row; "b" takes its first record, though a later one is newer.
  EXPECT_EQ(rows, (std::vector<std::string>{"b@2.0.0"}));
}

}  // namespace
}  // namespace zub::editor
