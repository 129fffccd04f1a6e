#pragma once
// Which installed Torvels the registry has a newer stable release of, and the
// manager rows for a list of ids. Versions are compared with `SemVer`; a text that
// does not parse counts as 0.0.0.

#include <optional>
#include <type_traits>
#include <string>
#include <vector>

namespace zub::editor {

struct InstalledTorvel {
  std::string id;
  std::string version;
};

struct ReleaseSummary {
  std::string version;
  std::string channel;
  bool yanked = false;
};

// A registry record as far as updates need it.
struct RegistryTorvel {
  std::string id;
  std::optional<ReleaseSummary> latest;
};

// Some record with the same id has a latest release on "stable" (exactly), not
// yanked, whose version is greater than the installed one.
bool update_available(const InstalledTorvel& installed, const std::vector<RegistryTorvel>& catalogue);
std::vector<std::string> torvels_with_updates(const std::vector<InstalledTorvel>& installed,
                                              const std::vector<RegistryTorvel>& catalogue);

// For each id, the first record with it made into a row by `make_row(record)`;
// ids without a record are skipped.
template <class Record, class MakeRow>
auto rows_for_torvel_ids(const std::vector<std::string>& ids, const std::vector<Record>& catalogue,
                         MakeRow&& make_row) {
  std::vector<std::decay_t<decltype(make_row(catalogue.front()))>> rows;
  for (const std::string& id : ids)
    for (const Record& record : catalogue)
      if (record.id == id) {
        rows.push_back(make_row(record));
        break;
      }
  return rows;
}

}  // namespace zub::editor
