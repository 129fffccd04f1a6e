// The Assets view and every other reader of the project's file list follow what other
// programs do in the project's folders, through frames of the whole interface: within a
// few frames with the system's folder watch, and within a bounded wait where the list is
// taken on a thread of its own instead.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "editor_frames.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor::testing {
namespace {

// What a file list reader must see: the full listing's asset files.
std::vector<std::string> listed(const fs::path& project) {
  // Taken fresh from the disk at each call, so the expected list owes nothing to the folder watch.
  // The project file is dropped because the result is compared with project_files as a whole
  // vector, where one extra name or another order fails.
  std::vector<std::string> out = keep_asset_files(resource::list_resources(resource::Resources{project, nullptr}));
  std::erase(out, "zub.project");
  return out;
}

// Makes the parent folders first, since an ofstream creates none and would fail silently.
void touch(const fs::path& p) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << "x";
}

// One change made on the disk and the tile names expected after it. A name in neither list is not
// looked for.
struct Row {
  const char* what;
  std::function<void(const fs::path& project, const fs::path& outside)> change;
  std::vector<const char*> shown, gone;  // tiles of the Assets view
};

// The rows form one story and must run in this order on the same project: crate.obj is made, then
// renamed to barrel.obj, then barrel.obj is deleted. A row taken out or moved breaks those after
// it. Each test plays the whole table on its own project.
const std::vector<Row>& rows() {
  static const std::vector<Row> table = {
      {"a file made", [](const fs::path& p, const fs::path&) { touch(p / "models/crate.obj"); }, {"crate.obj"}, {}},
      {"a file renamed",
       [](const fs::path& p, const fs::path&) { fs::rename(p / "models/crate.obj", p / "models/barrel.obj"); },
       {"barrel.obj"},
       {"crate.obj"}},
      {"a file deleted", [](const fs::path& p, const fs::path&) { fs::remove(p / "models/barrel.obj"); }, {}, {"barrel.obj"}},
      {"a new folder holding files",
       [](const fs::path& p, const fs::path&) {
         // The new folders and their files all appear between two frames, so no frame sees the
         // folders while they are empty.
         touch(p / "levels/first/rock.obj");
         touch(p / "levels/walk.zx");
       },
       {"rock.obj", "walk.zx"},
       {}},
      {"a file changed from outside, written through a sibling",
       [](const fs::path& p, const fs::path&) {
         // The listing is the same before and after this row, so what it checks is that both tiles
         // stay.
         touch(p / "levels/.walk.zx.tmp");
         fs::rename(p / "levels/.walk.zx.tmp", p / "levels/walk.zx");
       },
       {"rock.obj", "walk.zx"},
       {}},
      {"a folder renamed", [](const fs::path& p, const fs::path&) { fs::rename(p / "levels/first", p / "levels/second"); },
       {"rock.obj"},
       {}},
      {"a folder replaced by a link out of the project",
       [](const fs::path& p, const fs::path& out) {
         touch(out / "far/stolen.obj");
         // The real folder has to go before a link can take its name. The files behind the link
         // must not be listed, hence stolen.obj among the gone.
         fs::remove_all(p / "levels");
         fs::create_directory_symlink(out / "far", p / "levels");
       },
       {},
       {"rock.obj", "walk.zx", "stolen.obj"}},
      {"the link replaced by a folder again",
       [](const fs::path& p, const fs::path&) {
         // Removes the link itself and leaves its target alone. With the link still there, touch
         // would write home.obj through it into the outside folder.
         fs::remove(p / "levels");
         touch(p / "levels/home.obj");
       },
       {"home.obj"},
       {"stolen.obj"}},
      {"a folder moved in from outside",
       [](const fs::path& p, const fs::path& out) {
         // The folder is filled outside first, so one rename brings it in complete.
         touch(out / "kit/tree.obj");
         fs::rename(out / "kit", p / "kit");
       },
       {"tree.obj"},
       {}},
      {"a folder that becomes a project of its own", [](const fs::path& p, const fs::path&) { touch(p / "kit/zub.project"); },
       {},
       {"tree.obj"}},
  };
  return table;
}

class AssetsFollowTheFolder : public ScratchProjects {
 protected:
  // Makes the row's change, then draws frames until the editor's list equals the one on the disk,
  // at most frames_at_most of them. The callback runs before each of these frames.
  void check(EditorFrames& ed, const fs::path& project, const Row& row, int frames_at_most,
             const std::function<void()>& between) {
    row.change(project, root_ / "outside");
    const std::vector<std::string> want = listed(project);
    int frames = 0;
    // Running out of frames is no failure by itself; the comparison after the loop reports it with
    // the row's name.
    while (frames < frames_at_most && ed.s().project_files != want) {
      between();
      ed.frame();
      ++frames;
    }
    EXPECT_EQ(ed.s().project_files, want) << row.what;
    // One more frame, so that the tiles looked up next are drawn from the list just compared.
    ed.frame();
    for (const char* name : row.shown) EXPECT_NE(ed.find(name), nullptr) << row.what << ": " << name;
    for (const char* name : row.gone) EXPECT_EQ(ed.find(name), nullptr) << row.what << ": " << name;
  }
};

TEST_F(AssetsFollowTheFolder, WhatOtherProgramsDoShowsWithinAFewFrames) {
  const fs::path project = copy_sample("garden");
  fs::create_directories(root_ / "outside");
  EditorFrames ed(root_ / "settings");
  ed.open(project);
  ed.ui().left_dock_on_assets = true;
  ed.frame(3);
  // Without a running watch the three frames allowed per row would test the wrong path.
  ASSERT_TRUE(ed.s().file_watch && ed.s().file_watch->watching());
  for (const Row& row : rows()) check(ed, project, row, 3, [] {});
}

TEST_F(AssetsFollowTheFolder, WithoutAWatchTheListIsTakenOffTheInterfaceThread) {
  const fs::path project = copy_sample("garden");
  fs::create_directories(root_ / "outside");
  EditorFrames ed(root_ / "settings");
  // Shared with the hook, so the test can move the editor's time forward after handing the hook
  // over.
  auto now = std::make_shared<Clock::time_point>(Clock::now());
  ed.s().hooks.now = [now] { return *now; };
  ed.open(project);
  ed.ui().left_dock_on_assets = true;
  ed.frame(3);
  ASSERT_TRUE(ed.s().file_watch);
  ed.s().file_watch->stop_watching();
  // Two seconds a frame: every frame may ask for a listing; it arrives when it is done.
  for (const Row& row : rows())
    check(ed, project, row, 2000, [&] {
      *now += std::chrono::seconds(2);
      // The listing's thread needs real time, which the made-up clock does not give it. 2000
      // frames wait at least 4 seconds in all.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
}

}  // namespace
}  // namespace zub::editor::testing
