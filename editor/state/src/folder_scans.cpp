/*
 * Reads folders one entry at a time through a directory stream that a single FolderListing owns.
 * One scan on top of it yields folders holding a hook.toml, the other walks a list of folders in
 * turn and yields the paths its filter accepts. Both pass over entries that could not be read, and
 * both give nullopt once nothing is left.
 */
#include "zub/editor/folder_scans.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace zub::editor {

namespace fs = std::filesystem;

std::optional<FolderListing> FolderListing::open(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return std::nullopt;
  return FolderListing(folder, dir);
}

FolderListing::FolderListing(FolderListing&& other) noexcept
    : folder_(std::move(other.folder_)), dir_(std::exchange(other.dir_, nullptr)) {}

FolderListing& FolderListing::operator=(FolderListing&& other) noexcept {
  if (this != &other) {
    // The stream held so far is closed before the other's is taken, or it would leak; moving onto
    // itself would end the listing, hence the test above.
    close();
    folder_ = std::move(other.folder_);
    dir_ = std::exchange(other.dir_, nullptr);
  }
  return *this;
}

FolderListing::~FolderListing() { close(); }

void FolderListing::close() {
  if (dir_) ::closedir(dir_);
  // Null marks the listing as ended: next() then returns nullopt and the destructor closes nothing
  // twice.
  dir_ = nullptr;
}

std::optional<Result<FolderEntry>> FolderListing::next() {
  while (dir_) {
    errno = 0;
    const dirent* d = ::readdir(dir_);
    if (!d) {
      // The end, or a listing that broke off: either way nothing more comes.
      close();
      break;
    }
    if (std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0) continue;
    FolderEntry entry;
    entry.name = d->d_name;
    entry.path = folder_ / entry.name;
    struct stat st {};
    // lstat describes a link itself, so a link to a folder has is_link set and is_directory not. A
    // failure is handed out as this entry's error, and the next call goes on with the following
    // entry.
    if (::lstat(entry.path.c_str(), &st) != 0)
      return Result<FolderEntry>(fail("{}: {}", entry.path.string(), std::strerror(errno)));
    entry.is_link = S_ISLNK(st.st_mode);
    entry.is_directory = S_ISDIR(st.st_mode);
    entry.is_regular_file = S_ISREG(st.st_mode);
    return Result<FolderEntry>(std::move(entry));
  }
  return std::nullopt;
}

std::optional<fs::path> HookManifestFolders::next() {
  while (listing_) {
    auto entry = listing_->next();
    if (!entry) {
      listing_.reset();
      break;
    }
    if (!*entry) continue;
    const FolderEntry& e = **entry;
    if (!e.is_directory || e.is_link) continue;
    // Here links are followed: a manifest that links to a regular file counts.
    struct stat st {};
    if (::stat((e.path / "hook.toml").c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (e.name.starts_with('.')) continue;
    return e.path;
  }
  return std::nullopt;
}

bool is_job_record_file_name(std::string_view name) {
  std::size_t dot = name.rfind('.');
  // "a.json" passes; ".json" has its only dot at 0 and fails, and "a.json.tmp" fails on "tmp".
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "json";
}

std::optional<fs::path> EntriesOfFolders::next() {
  while (true) {
    if (!listing_) {
      if (next_folder_ >= folders_.size()) return std::nullopt;
      // The index moves on even when opening fails, so such a folder is skipped, not tried
      // forever.
      listing_ = FolderListing::open(folders_[next_folder_++]);
      continue;
    }
    auto entry = listing_->next();
    if (!entry) {
      listing_.reset();
      continue;
    }
    if (*entry && filter_(**entry)) return (*entry)->path;
  }
}

}  // namespace zub::editor
