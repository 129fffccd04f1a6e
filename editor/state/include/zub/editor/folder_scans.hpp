#pragma once
// Lazy folder scans for the Hook registry, the Hook job history and the export's
// copy of runtime files. Entries come in the order the file system lists them;
// whatever cannot be read is skipped, never reported. Entries are examined without
// following symbolic links, so a link (even to a folder) is never a real folder.
//
//   HookManifestFolders hooks(FolderListing::open(dir));
//   while (auto folder = hooks.next()) ...

#include <dirent.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::editor {

struct FolderEntry {
  std::filesystem::path path;
  std::string name;  // final name, as the file system stores it
  // Of the entry itself (links not followed).
  bool is_link = false;
  bool is_directory = false;
  bool is_regular_file = false;
};

// An open listing of one folder; ".", ".." left out. Closed at the end or when dropped.
class FolderListing {
 public:
  // None when the folder cannot be listed.
  static std::optional<FolderListing> open(const std::filesystem::path& folder);
  FolderListing(FolderListing&& other) noexcept;
  FolderListing& operator=(FolderListing&& other) noexcept;
  FolderListing(const FolderListing&) = delete;
  FolderListing& operator=(const FolderListing&) = delete;
  ~FolderListing();

  // The next entry, an error for one that cannot be examined, or none at the end.
  std::optional<Result<FolderEntry>> next();

 private:
  FolderListing(std::filesystem::path folder, DIR* dir) : folder_(std::move(folder)), dir_(dir) {}
  void close();
  std::filesystem::path folder_;
  DIR* dir_ = nullptr;
};

// The real, not hidden subfolders that hold a regular file "hook.toml" (a link to
// one counts).
class HookManifestFolders {
 public:
  explicit HookManifestFolders(std::optional<FolderListing> listing) : listing_(std::move(listing)) {}
  std::optional<std::filesystem::path> next();

 private:
  std::optional<FolderListing> listing_;
};

// True for a final name whose extension (after its last dot, not a leading one) is
// exactly "json".
bool is_job_record_file_name(std::string_view name);

// The records of the files named *.json that the reader can read, listing order.
template <class Record>
class JobRecordFiles {
 public:
  using Reader = std::function<std::optional<Record>(const std::filesystem::path&)>;
  JobRecordFiles(std::optional<FolderListing> listing, Reader reader)
      : listing_(std::move(listing)), reader_(std::move(reader)) {}

  std::optional<Record> next() {
    while (listing_) {
      auto entry = listing_->next();
      if (!entry) {
        listing_.reset();
        break;
      }
      if (!*entry || !is_job_record_file_name((*entry)->name)) continue;
      if (auto record = reader_((*entry)->path)) return record;
    }
    return std::nullopt;
  }

 private:
  std::optional<FolderListing> listing_;
  Reader reader_;
};

// The entries that pass `filter`, folder after folder in the order given; folders
// that cannot be listed are passed over.
class EntriesOfFolders {
 public:
  using Filter = std::function<bool(const FolderEntry&)>;
  EntriesOfFolders(std::vector<std::filesystem::path> folders, Filter filter)
      : folders_(std::move(folders)), filter_(std::move(filter)) {}
  std::optional<std::filesystem::path> next();

 private:
  std::vector<std::filesystem::path> folders_;
  std::size_t next_folder_ = 0;
  std::optional<FolderListing> listing_;
  Filter filter_;
};

}  // namespace zub::editor
