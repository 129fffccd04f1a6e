/*
 * Changes a real folder tree and checks that the list kept by ProjectFileWatch stays equal to a
 * fresh listing. One long script of changes is run twice: once with the system reporting the
 * changes, and once with the watch stopped and background listings in its place. Two further tests
 * cover more changes than the system keeps and a project folder that is swapped for another. The
 * list belongs to the test; the constructor fills it, and update() edits it in place and tells
 * whether it changed.
 */
#include "zub/resource/project_file_watch.hpp"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "temp_folder.hpp"

namespace zub::resource {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Given to the watch and also used by listed(), so both sides leave out the same files. Paths are
// relative to the project, so the whole-path comparison drops the top zub.project and not one in a
// subfolder.
bool keep(std::string_view path) { return path != "zub.project" && !path.ends_with(".skip"); }

// The yardstick: a complete walk of the folder, filtered in the same way and independent of
// anything the watch remembers.
std::vector<std::string> listed(const Resources& res) {
  std::vector<std::string> out = list_resources(res);
  std::erase_if(out, [](const std::string& p) { return !keep(p); });
  return out;
}

// One entry of the script. The text labels a failure; the function gets the project folder and a
// folder beside it that the project doesn't contain.
struct Step {
  const char* what;
  std::function<void(const fs::path& project, const fs::path& outside)> change;
};

// Makes missing parent folders first, so one call can bring several changes at once: new folders
// and a file inside them.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << "x";
}

// What users, other programs and the editor itself do to a project's folders.
const std::vector<Step>& steps() {
  // The order matters, since a step uses what earlier ones left behind: top.png is made, renamed
  // to top2.png, moved into notes, and later goes away together with that folder. A step put in or
  // taken out must leave the names that later steps expect.
  static const std::vector<Step> table = {
      {"a file made at the top", [](const fs::path& p, const fs::path&) { touch(p / "top.png"); }},
      {"a file made deep down", [](const fs::path& p, const fs::path&) { touch(p / "sprites/deep/more.png"); }},
      {"a file the list leaves out", [](const fs::path& p, const fs::path&) { touch(p / "sprites/left.skip"); }},
      {"a file deleted", [](const fs::path& p, const fs::path&) { fs::remove(p / "sprites/b.png"); }},
      {"a file renamed", [](const fs::path& p, const fs::path&) { fs::rename(p / "top.png", p / "top2.png"); }},
      {"a file moved to another folder",
       [](const fs::path& p, const fs::path&) { fs::rename(p / "top2.png", p / "notes/top2.png"); }},
      {"a file written anew through a sibling, as editors save",
       [](const fs::path& p, const fs::path&) {
         // The new contents come in by a rename from a name that isn't listed onto one that is.
         // The list stays as it was, so update() has to return false.
         touch(p / "notes/.readme.md.tmp");
         fs::rename(p / "notes/.readme.md.tmp", p / "notes/readme.md");
       }},
      {"a file's contents changed", [](const fs::path& p, const fs::path&) { std::ofstream(p / "a.png") << "more"; }},
      {"a new folder with folders and files in it",
       [](const fs::path& p, const fs::path&) {
         // A watch on a folder says nothing of files made there before it began. These exist
         // before update() runs, so the new folders must also be read.
         touch(p / "levels/one/map.zscene");
         touch(p / "levels/two/map.zscene");
         touch(p / "levels/readme.md");
       }},
      {"a folder renamed", [](const fs::path& p, const fs::path&) { fs::rename(p / "levels", p / "stages"); }},
      {"a folder moved into another", [](const fs::path& p, const fs::path&) { fs::rename(p / "stages/two", p / "sprites/two"); }},
      {"a folder deleted", [](const fs::path& p, const fs::path&) { fs::remove_all(p / "stages"); }},
      {"a folder replaced by a link out of the project",
       [](const fs::path& p, const fs::path& out) {
         // The name `notes` still exists afterwards, but a listing doesn't go through folder
         // links, so the files listed below it have to go.
         touch(out / "linked/far.png");
         fs::remove_all(p / "notes");
         fs::create_directory_symlink(out / "linked", p / "notes");
       }},
      {"a folder replaced by a link inside the project",
       [](const fs::path& p, const fs::path&) {
         fs::rename(p / "sprites/deep", p / "deep");
         fs::create_directory_symlink(p / "deep", p / "sprites/deep");
       }},
      {"a link replaced by a folder again",
       [](const fs::path& p, const fs::path&) {
         // Removes the link itself, not what it points to. Without this, touch() would write
         // through the link into the outside folder.
         fs::remove(p / "notes");
         touch(p / "notes/back.md");
       }},
      {"a file replaced by a folder of its name",
       [](const fs::path& p, const fs::path&) {
         // The entry a.png must give way to a.png/inner.png: the same name changes from a file to
         // a folder between two updates.
         fs::remove(p / "a.png");
         touch(p / "a.png/inner.png");
       }},
      {"a folder replaced by a file of its name",
       [](const fs::path& p, const fs::path&) {
         fs::remove_all(p / "a.png");
         touch(p / "a.png");
       }},
      {"a folder deleted and made again with other files",
       [](const fs::path& p, const fs::path&) {
         // Both halves happen before the next update, so what is remembered of the old folder must
         // not be taken for the new one of the same name.
         fs::remove_all(p / "deep");
         touch(p / "deep/other.png");
       }},
      {"a folder becomes a project of its own", [](const fs::path& p, const fs::path&) { touch(p / "deep/zub.project"); }},
      {"and stops being one", [](const fs::path& p, const fs::path&) { fs::remove(p / "deep/zub.project"); }},
      {"hidden and build folders",
       [](const fs::path& p, const fs::path&) {
         // Names starting with a dot, and `build` and `target` at any depth, are left out of a
         // listing, so the list must not change here.
         touch(p / ".cache/x.png");
         touch(p / "build/x.png");
         touch(p / "sprites/target/x.png");
       }},
      {"a folder moved in from outside",
       [](const fs::path& p, const fs::path& out) {
         // The whole tree arrives by a single rename, and no file inside it is created within the
         // project.
         touch(out / "tree/a/b.png");
         fs::rename(out / "tree", p / "tree");
       }},
      {"a folder moved out of the project", [](const fs::path& p, const fs::path& out) { fs::rename(p / "tree", out / "tree2"); }},
      {"a name that is not UTF-8", [](const fs::path& p, const fs::path&) { touch(p / "sprites/caf\xE9.png"); }},
      {"a folder no one may read, and then may again",
       [](const fs::path& p, const fs::path&) {
         // The unnamed step after this one gives access back. Until then the folder can't be read
         // by an ordinary user, and the list has to match a listing that meets the same obstacle.
         touch(p / "locked/in.png");
         fs::permissions(p / "locked", fs::perms::none);
       }},
      {"", [](const fs::path& p, const fs::path&) { fs::permissions(p / "locked", fs::perms::owner_all); }},
      {"a link to a file", [](const fs::path& p, const fs::path&) { fs::create_symlink(p / "deep/other.png", p / "alias.png"); }},
  };
  return table;
}

class ProjectFileWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    project = folder.path() / "project";
    // Lies beside the project in the same temporary folder, because fs::rename can't move things
    // between file systems.
    outside = folder.path() / "outside";
    fs::create_directories(outside);
    folder.write("project/zub.project", "[project]\ntitle = \"W\"\n");
    folder.write("project/a.png", "a");
    folder.write("project/sprites/b.png", "b");
    folder.write("project/sprites/deep/c.png", "c");
    folder.write("project/notes/readme.md", "r");
  }
  void TearDown() override {
    // Gives access back if a test stopped between the two `locked` steps, as an unreadable folder
    // can't be emptied. The error code overload is needed because tests that don't run the script
    // have no such folder, and the other overload would throw.
    std::error_code ec;
    fs::permissions(project / "locked", fs::perms::owner_all, ec);
  }
  TempFolder folder;
  fs::path project, outside;
};

// After every step the list is the one a full listing gives, the step after it's made.
TEST_F(ProjectFileWatchTest, TheListFollowsEveryChangeAsAFullListingSeesIt) {
  Resources res{project, nullptr};
  std::vector<std::string> files;
  ProjectFileWatch watch(res, keep, files);
  ASSERT_TRUE(watch.watching());
  EXPECT_EQ(files, listed(res));
  for (const Step& step : steps()) {
    step.change(project, outside);
    // Copied first because update() changes the list in place; its return value must agree with
    // whether the list really differs.
    const std::vector<std::string> before = files;
    const bool changed = watch.update(files);
    EXPECT_EQ(files, listed(res)) << step.what;
    EXPECT_EQ(changed, files != before) << step.what;
    EXPECT_TRUE(watch.watching()) << step.what;
    // One update has to take in everything the step caused. A leftover report that changed the
    // list would show here, before the next step could hide it.
    EXPECT_FALSE(watch.update(files)) << "nothing more after: " << step.what;
  }
}

// Where the system gives no watch, a listing on another thread brings the same list.
// A listing asked for while one still runs is not started, and the one running may have
// begun before the change, so the test asks again now and then, as the editor does.
TEST_F(ProjectFileWatchTest, WithoutAWatchAListingOffThisThreadBringsTheSameList) {
  Resources res{project, nullptr};
  std::vector<std::string> files;
  ProjectFileWatch watch(res, keep, files);
  // Stopped after construction, so the list starts out complete and only the changes from here on
  // depend on background listings.
  watch.stop_watching();
  for (const Step& step : steps()) {
    step.change(project, outside);
    const std::vector<std::string> want = listed(res);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (files != want && std::chrono::steady_clock::now() < until) {
      // Asks for a listing, and update() takes over one that has finished. The short sleep leaves
      // the other thread time to work; after ten seconds the step is given up and the comparison
      // below reports it.
      watch.list_in_background();
      watch.update(files);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(files, want) << step.what;
    EXPECT_FALSE(watch.watching());
  }
}

// More changes than the system keeps: the list is taken again whole.
TEST_F(ProjectFileWatchTest, ChangesTheSystemDroppedMakeAFullListing) {
  Resources res{project, nullptr};
  std::vector<std::string> files;
  ProjectFileWatch watch(res, keep, files);
  ASSERT_TRUE(watch.watching());
  // Nothing calls update() during these two loops, so the reports pile up unread. Each stream is a
  // temporary that creates an empty file and closes it at once.
  for (int i = 0; i < 20000; ++i) std::ofstream(project / "sprites" / ("f" + std::to_string(i) + ".png"));
  for (int i = 0; i < 20000; i += 2) fs::remove(project / "sprites" / ("f" + std::to_string(i) + ".png"));
  EXPECT_TRUE(watch.update(files));
  EXPECT_EQ(files, listed(res));
  // The four are a.png, sprites/b.png, sprites/deep/c.png and notes/readme.md, since keep() drops
  // zub.project. Of the 20000 new files the odd-numbered half is left.
  EXPECT_EQ(files.size(), 4u + 10000u);
  // After the full listing a single small change must still be followed.
  touch(project / "after.png");
  watch.update(files);
  EXPECT_EQ(files, listed(res));
}

// The project folder itself moved away and another put in its place.
TEST_F(ProjectFileWatchTest, AProjectFolderReplacedIsListedAnew) {
  Resources res{project, nullptr};
  std::vector<std::string> files;
  ProjectFileWatch watch(res, keep, files);
  fs::rename(project, folder.path() / "old");
  watch.update(files);
  EXPECT_TRUE(files.empty());
  // The same path now names a different folder. A watch tied to the old one would go on following
  // it under the name `old`.
  folder.write("project/zub.project", "[project]\n");
  folder.write("project/new.png", "n");
  EXPECT_TRUE(watch.update(files));
  EXPECT_EQ(files, listed(res));
  EXPECT_TRUE(watch.watching());
  // Shows that the new folder is followed from now on, not just listed once.
  touch(project / "later.png");
  watch.update(files);
  EXPECT_EQ(files, listed(res));
}

}  // namespace
}  // namespace zub::resource
