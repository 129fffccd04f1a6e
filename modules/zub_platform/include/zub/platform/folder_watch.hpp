#pragma once
// Being told which folders changed instead of listing them again. Each watched folder
// reports the names created, deleted, moved in or out and changed in their attributes
// directly inside it (not deeper), and its own deletion or move. Reading never waits.
// Where the system offers no such watch (or its limit on watches is reached) the
// calls fail and the caller lists the folders itself.
//
//   auto watch = platform::FolderWatch::open();
//   auto id = watch->add(folder);                 // before listing it, so nothing is missed
//   auto changes = watch->read();                 // what happened since the last read
//   if (changes->overflowed) ...                  // some were lost: list everything again

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::platform {

struct FolderChange {
  int folder = 0;    // the id add() gave
  std::string name;  // the entry inside it; empty when the folder itself changed
  bool entry_is_folder = false;
  bool folder_gone = false;  // the folder was deleted or moved away, and is no longer watched
};

struct FolderChanges {
  std::vector<FolderChange> changes;
  bool overflowed = false;  // the system dropped changes
};

class FolderWatch {
 public:
  static Result<FolderWatch> open();
  FolderWatch(FolderWatch&&) noexcept;
  FolderWatch& operator=(FolderWatch&&) noexcept;
  ~FolderWatch();

  // Watches one folder, never through a link. The same folder (the same inode) added
  // again gives the same id. -1: this folder can't be watched (gone, no folder, not
  // readable); an error: no more folders can be (the system's limit), list instead.
  Result<int> add(const std::filesystem::path& folder);
  void remove(int folder);
  Result<FolderChanges> read();

 private:
  explicit FolderWatch(int descriptor) : fd_(descriptor) {}
  int fd_ = -1;
};

}  // namespace zub::platform
