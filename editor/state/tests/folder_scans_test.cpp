/*
 * Runs the folder scanners over small trees built on disk and checks which entries they yield. A
 * scan hands out one match per `next()` and nothing once it has ended. Two of the scanners are
 * given the result of `FolderListing::open`, while `EntriesOfFolders` takes a list of folders and
 * a filter. The fixture builds a clean tree for each test, and results are sorted wherever the
 * file system's own listing order could show.
 */
#include "zub/editor/folder_scans.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "zub/json/reader.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

class FolderScans : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's folders.
    // Clearing first covers leftovers from an earlier run that had the same id.
    root_ = fs::path(testing::TempDir()) / ("folder_scans_" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }

  void write(const fs::path& rel, std::string_view text) {
    fs::create_directories((root_ / rel).parent_path());
    std::ofstream(root_ / rel) << text;
  }
  fs::path root_;
};

// Empties the scan, so a later `next()` on the same object tests that the end is lasting.
template <class Scan>
std::vector<std::string> names_of(Scan& scan) {
  std::vector<std::string> out;
  while (auto p = scan.next()) out.push_back(p->filename().string());
  std::sort(out.begin(), out.end());  // listing order is the file system's
  return out;
}

TEST_F(FolderScans, HookManifestFolders) {
  write("hooks/steam/hook.toml", "id = 'steam'");
  write("hooks/.backup/hook.toml", "id = 'old'");
  write("hooks/notes/readme.txt", "");
  // A linked folder is passed over although it leads to a valid manifest, so `junction` is missing
  // from the result. A linked `hook.toml` inside a real folder does count, as long as it leads to
  // a file: `linked` is found and `dangling` is not.
  fs::create_directory_symlink(root_ / "hooks/steam", root_ / "hooks/junction");
  // Here `hook.toml` is itself a folder, so the right name alone must not be enough.
  fs::create_directories(root_ / "hooks/folder_manifest/hook.toml");
  write("manifests/itch.toml", "id = 'itch'");
  fs::create_directories(root_ / "hooks/linked");
  fs::create_symlink(root_ / "manifests/itch.toml", root_ / "hooks/linked/hook.toml");
  fs::create_directories(root_ / "hooks/dangling");
  fs::create_symlink(root_ / "nowhere.toml", root_ / "hooks/dangling/hook.toml");
  write("hooks/hook.toml", "");  // a file beside the Hook folders

  HookManifestFolders scan(FolderListing::open(root_ / "hooks"));
  EXPECT_EQ(names_of(scan), (std::vector<std::string>{"linked", "steam"}));
  EXPECT_FALSE(scan.next());  // the end stays the end

  // A listing that couldn't be opened acts as an empty one, so callers need no separate check for
  // a missing folder.
  HookManifestFolders missing(FolderListing::open(root_ / "no_such_folder"));
  EXPECT_FALSE(missing.next());
}

TEST_F(FolderScans, JobRecordFiles) {
  for (const char* name : {"a.json", "b.JSON", "c.json.bak", ".json", "d", "e.jsonl", "f.", "g..json"})
    write(fs::path("jobs") / name, R"({"id": "job"})");
  write("jobs/bad.json", "{ not json");
  // `folder.json` and `bad.json` both pass the name check, so it is left to the reader to turn
  // them away.
  fs::create_directories(root_ / "jobs/folder.json");

  // Collects the names offered to the reader, apart from those the scan yields. This shows that
  // names such as `b.JSON` are dropped before anything is opened.
  std::vector<std::string> read;
  JobRecordFiles<fs::path> scan(FolderListing::open(root_ / "jobs"),
                                   [&](const fs::path& p) -> std::optional<fs::path> {
                                     read.push_back(p.filename().string());
                                     std::ifstream in(p);
                                     std::stringstream text;
                                     text << in.rdbuf();
                                     // An empty result makes the scan skip this entry and go on;
                                     // it doesn't end the scan.
                                     if (!in || !json::parse(text.str())) return std::nullopt;
                                     return p;
                                   });
  EXPECT_EQ(names_of(scan), (std::vector<std::string>{"a.json", "g..json"}));
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, (std::vector<std::string>{"a.json", "bad.json", "folder.json", "g..json"}));
}

// The last extension decides, in exact lower case, so "a.b.json" passes. ".json" fails because it
// has no stem before the dot.
TEST(JobRecordFileNames, OnlyAnExactJsonExtension) {
  struct Case {
    std::string_view name;
    bool record;
  } cases[] = {{"1700000000-steam.json", true}, {"a.JSON", false}, {"a.json.tmp", false}, {".json", false},
               {"json", false},                {"a.", false},      {"a.jsonl", false},    {"a.b.json", true}};
  for (const auto& c : cases) EXPECT_EQ(is_job_record_file_name(c.name), c.record) << c.name;
}

TEST_F(FolderScans, EntriesOfFolders) {
  write("one/libvulkan.so.1", "");
  write("one/readme.txt", "");
  fs::create_directories(root_ / "empty");
  write("two/lvp_icd.json", "");
  fs::create_directories(root_ / "two/sub_icd.json");
  // The link has a matching name and leads to a regular file, yet it is dropped: `is_regular_file`
  // describes the entry itself, not what it leads to.
  fs::create_symlink(root_ / "one/libvulkan.so.1", root_ / "two/link_icd.json");

  auto runtime_file = [](const FolderEntry& e) {
    return e.is_regular_file && (e.name.ends_with("_icd.json") || e.name.find(".so") != std::string::npos);
  };
  // The missing folder comes first and the empty one sits in the middle, to show that neither
  // stops the scan from reaching `two`.
  EntriesOfFolders scan({root_ / "missing", root_ / "one", root_ / "empty", root_ / "two"}, runtime_file);
  std::vector<fs::path> paths;
  while (auto p = scan.next()) paths.push_back(*p);
  // No sorting is needed, because each folder has at most one match and the folders are visited in
  // the order given.
  EXPECT_EQ(paths, (std::vector<fs::path>{root_ / "one/libvulkan.so.1", root_ / "two/lvp_icd.json"}));
  EXPECT_FALSE(scan.next());

  EntriesOfFolders none({}, runtime_file);
  EXPECT_FALSE(none.next());
}

TEST_F(FolderScans, ListingReportsEntriesWithoutFollowingLinks) {
  fs::create_directories(root_ / "dir");
  write("file", "x");
  fs::create_directory_symlink(root_ / "dir", root_ / "link");
  auto listing = FolderListing::open(root_);
  ASSERT_TRUE(listing);
  std::vector<FolderEntry> entries;
  while (auto e = listing->next()) {
    // Each listed item is itself a result that may hold an error, so it is checked before the
    // entry is taken out with `**e`.
    ASSERT_TRUE(*e);
    entries.push_back(**e);
  }
  // Sorting by name fixes the indexes used below: "dir" is 0, "file" is 1 and "link" is 2.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_TRUE(entries[0].is_directory && !entries[0].is_link);
  EXPECT_TRUE(entries[1].is_regular_file);
  EXPECT_TRUE(entries[2].is_link && !entries[2].is_directory);
  EXPECT_EQ(entries[2].path, root_ / "link");
  EXPECT_FALSE(listing->next());
  EXPECT_FALSE(FolderListing::open(root_ / "file"));  // a file is not a listable folder
}

}  // namespace
}  // namespace zub::editor
