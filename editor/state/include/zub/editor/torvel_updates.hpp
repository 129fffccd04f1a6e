#pragma once
// Which installed Torvels the registry has a newer stable release of, and the
// manager rows for a list of ids. Versions are compared with `SemVer`; a text that
// does not parse counts as 0.0.0.

#include <optional>
#include <type_traits>
#include <string>
#include <vector>

#include "zub/torvel/lock.hpp"
#include "zub/torvel/registry.hpp"

namespace zub::editor {

// Some record with the installed entry's id has a latest release on "stable" (exactly), not
// yanked, whose version is greater than the installed one.
// The records are the registry's listing and the project's installed list.
bool update_available(const torvel::InstalledTorvel& installed, const std::vector<torvel::Torvel>& catalogue);
std::vector<std::string> torvels_with_updates(const std::vector<torvel::InstalledTorvel>& installed,
                                              const std::vector<torvel::Torvel>& catalogue);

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
