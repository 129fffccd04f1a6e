// One rule of ownership for both stores: an update or a removal of a Torvel (in the
// project) or of a Hook (in the per-user store) takes a folder away only when every
// entry in it is one its install wrote, by the mark that lists them. A user's edit, an
// added file or folder and a hand-made folder holding a copied install record are
// never lost without a word; the refusal names them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>

#include "hook_job_test_support.hpp"
#include "package_writer.hpp"
#include "zub/editor/hook_host/hook_store.hpp"
#include "zub/resource/export_mark.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
using torvel::test::TarItem;

// Installs a signed package into each store, changes the installed folders as a user would, then
// tries an update or a removal and checks the outcome. The table test drives it all: the fixture
// builds and installs the packages with one key, put and hand_made make the changes, and snapshot
// records a folder before and after. Each round must clear both stores first, because a refused
// round leaves the changed folder behind. The change has to come after both installs and before
// the first snapshots, so that the comparison covers the user's own edits.
void put(const fs::path& p, std::string_view text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// Every entry below the folder with its bytes ("/" for a folder).
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> out;
  std::error_code ec;
  // An error ends the walk without throwing, so a folder that doesn't exist gives an empty map.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string bytes = "/";
    if (it->is_regular_file()) {
      std::ifstream in(it->path(), std::ios::binary);
      bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Keys are relative to the folder, such as "data/a.txt", so a moved or renamed entry shows up
    // as a difference as well as changed bytes.
    out[it->path().lexically_relative(folder).string()] = bytes;
  }
  return out;
}

class StoreOwnership : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zub_store_ownership_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(project);
  }
  void TearDown() override { fs::remove_all(root); }

  // Both packages carry these same two files, so one change function can edit the same paths in a
  // Torvel's folder and in a Hook's.
  const std::vector<TarItem> files{torvel::test::file("data/a.txt", "A"), torvel::test::file("scripts/s.zx", "s")};

  Result<void> install_torvel(std::string_view version) {
    std::vector<TarItem> items = files;
    items.insert(items.begin(), torvel::test::file("torvel.toml", torvel::test::torvel_toml("acme.pack", version)));
    const std::string bytes = torvel::test::write_tar_gz(items);
    // The release is made from the finished archive bytes, so every entry has to be in the list
    // before this point.
    const torvel::ReleaseManifest release = torvel::test::make_release("acme.pack", version, bytes, &key);
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    return torvel::install_torvel_checked(project, release, torvel::test::bytes_of(bytes), keys, "src");
  }

  // This member hides the free function of the same name inside the fixture and its tests, hence
  // the editor:: in the call below. Only the version differs between two calls, so an update
  // brings the same files again.
  Result<void> install_hook(std::string_view version) {
    const std::string toml = fmt::format(
        "schema = 1\nid = \"h-pack\"\nname = \"Pack\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"s\"\n"
        "version = \"{}\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n",
        version);
    const testing::SignedHook hook = testing::signed_hook(key, toml, files);
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    return editor::install_hook(store, hook.release, torvel::test::bytes_of(hook.bytes), keys, "src",
                                torvel::engine_version(), std::nullopt);
  }

  torvel::test::TestKey key = torvel::test::make_test_key("k1");
  fs::path root, project = root / "project", store = root / "store";
};

// Keeps only what a user copying an installed folder by hand would keep.
void hand_made(const fs::path& folder, bool with_list) {
  for (const auto& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    // Folders such as data and scripts go, as their names aren't listed here. The list of written
    // entries stays only on request, which gives two cases: no list at all, or a list that doesn't
    // name mine.txt.
    const bool kept = name == "torvel.toml" || name == "hook.toml" || name == ".zub-hook.json" ||
                      (with_list && name == resource::export_mark_file);
    if (!kept) fs::remove_all(e.path());
  }
  put(folder / "mine.txt", "my own Hook");
}

TEST_F(StoreOwnership, AnUpdateOrRemovalLosesNothingOfTheUsers) {
  const struct Row {
    std::string name;
    std::function<void(const fs::path&)> change;
    // Both parts are empty or both are set in a row, because the test looks at torvel_refusal
    // alone to decide whether the action should go ahead.
    std::string torvel_refusal, hook_refusal;  // parts of the messages; empty: it goes ahead
  } rows[] = {
      {"unchanged", [](const fs::path&) {}, "", ""},
      {"a file Zub wrote removed", [](const fs::path& f) { fs::remove(f / "scripts/s.zx"); }, "", ""},
      {"a script edited", [](const fs::path& f) { put(f / "scripts/s.zx", "my edit"); },
       "holds scripts/s.zx, which Zub didn't write there", "holds scripts/s.zx, which Zub didn't write there"},
      {"an edit of the same size", [](const fs::path& f) { put(f / "data/a.txt", "B"); },
       "holds data/a.txt, which Zub didn't write there", "holds data/a.txt, which Zub didn't write there"},
      {"a file added", [](const fs::path& f) { put(f / "data/notes.md", "mine"); },
       "holds data/notes.md, which Zub didn't write there", "holds data/notes.md, which Zub didn't write there"},
      {"a folder added", [](const fs::path& f) {
         // Two files in one new folder: the refusal is expected to name the folder "mine" once,
         // not the files in it.
         put(f / "mine/one.txt", "1");
         put(f / "mine/two.txt", "2");
       },
       "holds mine, which Zub didn't write there", "holds mine, which Zub didn't write there"},
      {"a hand-made folder with a copied record",
       [](const fs::path& f) { hand_made(f, false); }, "has no list of what Zub wrote there", "was installed by hand"},
      {"a hand-made folder with a copied record and list",
       [](const fs::path& f) { hand_made(f, true); }, "holds mine.txt, which Zub didn't write there",
       "holds mine.txt, which Zub didn't write there"},
  };
  const fs::path torvel_folder = project / "torvels/acme.pack", hook_folder = store / "h-pack";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool removing : {false, true}) {
      SCOPED_TRACE(removing ? "removing" : "updating");
      fs::remove_all(project / "torvels");
      // The lock lies beside the torvels folder, not in it, so it needs its own removal; otherwise
      // the entry of the round before would still be there.
      fs::remove(project / "torvels.lock");
      fs::remove_all(store);
      auto first = install_torvel("1.0.0");
      // The streamed text is evaluated only when the check fails, so error() isn't called on a
      // success.
      ASSERT_TRUE(first) << first.error().chain();
      auto first_hook = install_hook("0.1.0");
      ASSERT_TRUE(first_hook) << first_hook.error().chain();
      row.change(torvel_folder);
      row.change(hook_folder);
      // Taken after the change, so an edit, an added file and what hand_made left all count as
      // content that a refusal must keep.
      const auto torvel_before = snapshot(torvel_folder), hook_before = snapshot(hook_folder);

      // The local variable torvel doesn't get in the way of torvel:: here or below, since a name
      // before :: is looked up only among namespaces and types.
      const Result<void> torvel = removing ? torvel::uninstall_torvel(project, "acme.pack") : install_torvel("1.1.0");
      const Result<void> hook = removing ? remove_hook(store, "h-pack") : install_hook("0.2.0");
      const std::string doing = removing ? "so Zub won't remove it" : "so Zub won't replace it";
      if (row.torvel_refusal.empty()) {
        EXPECT_TRUE(torvel) << torvel.error().chain();
        EXPECT_TRUE(hook) << hook.error().chain();
        // An update leaves a folder in its place and a removal leaves none. A file missing from
        // the install, as in the second row, stops neither.
        EXPECT_EQ(fs::exists(torvel_folder), !removing);
        EXPECT_EQ(fs::exists(hook_folder), !removing);
        continue;
      }
      // Both must have failed before error() is read below.
      ASSERT_FALSE(torvel);
      ASSERT_FALSE(hook);
      EXPECT_NE(torvel.error().chain().find(row.torvel_refusal), std::string::npos) << torvel.error().chain();
      EXPECT_NE(torvel.error().chain().find(doing), std::string::npos) << torvel.error().chain();
      EXPECT_NE(hook.error().chain().find(row.hook_refusal), std::string::npos) << hook.error().chain();
      EXPECT_EQ(snapshot(torvel_folder), torvel_before) << "nothing of the user's was lost";
      EXPECT_EQ(snapshot(hook_folder), hook_before) << "nothing of the user's was lost";
      // A refusal must leave the record alone too: the entry is neither dropped by the removal nor
      // moved on to 1.1.0 by the update.
      auto lock = torvel::read_lock(project);
      ASSERT_TRUE(lock);
      ASSERT_EQ(lock->torvel.size(), 1u);
      EXPECT_EQ(lock->torvel[0].version, "1.0.0");
    }
  }
}

}  // namespace
}  // namespace zub::editor
