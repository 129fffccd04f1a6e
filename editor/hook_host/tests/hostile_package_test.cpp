// Packages a hostile publisher could send, unpacked as a Torvel into a project and as a
// Hook into the store: what git would take for a repository (by its contents, at the
// root or below, in any spelling) and names that a terminal takes for something other
// than text are refused; what is accepted is no repository to git anywhere, and git
// run in every folder of it runs nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "hook_job_test_support.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "zub/editor/hook_host/hook_store.hpp"
#include "zub/platform/process.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
using torvel::test::TarItem;

// Both installs sign with the one key below and trust that key alone, so from row to row the only
// thing that changes is the list of items. The project is written here; the store and the
// project's torvels folder appear when a package is installed.
class HostilePackage : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test runs at the same time apart. An id can come round again, so
    // whatever an earlier process left under the same name is cleared first.
    root = fs::temp_directory_path() / ("zub_hostile_package_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "project");
    std::ofstream(root / "project/zub.project") << "[project]\ntitle = \"T\"\n";
  }
  void TearDown() override { fs::remove_all(root); }

  // Takes the items by value because it adds the manifest to them; the caller's row stays as it
  // was and can be used again for the Hook.
  Result<void> install_torvel(std::vector<TarItem> items) {
    const std::string toml = torvel::test::torvel_toml("acme.pack", "1.0.0");
    // The manifest goes in front, so the items under test follow a well-formed start of the
    // archive.
    items.insert(items.begin(), torvel::test::file("torvel.toml", toml));
    const std::string bytes = torvel::test::write_tar_gz(items);
    // The release is made from the same bytes that are passed to the installer two lines below.
    // Bytes packed a second time might not match it.
    const torvel::ReleaseManifest release = torvel::test::make_release("acme.pack", "1.0.0", bytes, &key);
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    return torvel::install_torvel_checked(root / "project", release, torvel::test::bytes_of(bytes), keys, "src");
  }

  // The same items as a Hook. The manifest goes to signed_hook as text of its own, so nothing is
  // inserted into the items here.
  Result<void> install_hook(std::vector<TarItem> items) {
    const std::string toml =
        "schema = 1\nid = \"h-pack\"\nname = \"Pack\"\ngroup = \"desktop\"\naccess = \"open\"\nsummary = \"s\"\n"
        "version = \"0.1.0\"\nzub = \">=0.1\"\nplatforms = [\"linux\"]\n";
    const testing::SignedHook hook = testing::signed_hook(key, toml, std::move(items));
    const std::vector<torvel::PublisherKey> keys{key.publisher_key()};
    // The namespace must be written out: inside the class, a plain install_hook would find this
    // method and not the function it calls.
    return editor::install_hook(root / "store", hook.release, torvel::test::bytes_of(hook.bytes), keys, "src",
                                torvel::engine_version(), std::nullopt);
  }

  // `git -C <folder> rev-parse --git-dir` and `git status` in the folder and each below
  // it; the folders git took for a repository. No repository of the test's own above
  // is looked for.
  std::vector<std::string> repositories_in(const fs::path& top) {
    // The iterator below yields only what lies under top, so top itself is put in by hand.
    std::vector<fs::path> folders{top};
    for (const auto& e : fs::recursive_directory_iterator(top))
      if (e.is_directory() && !e.is_symlink()) folders.push_back(e.path());
    std::vector<std::string> found;
    for (const fs::path& folder : folders) {
      // The two commands ask different things. rev-parse only says whether git finds a repository,
      // while status also reads its config and would run the fsmonitor command, which leaves the
      // marker file.
      for (std::vector<std::string> args : {std::vector<std::string>{"rev-parse", "--git-dir"},
                                            std::vector<std::string>{"status", "--short"}}) {
        // After this the arguments are -C, the folder, the command and its option, so args[2]
        // further down is the command's name.
        args.insert(args.begin(), {"-C", folder.string()});
        // The ceiling keeps git's search from climbing out of root, where a repository around the
        // temporary folder would count as a find. Input is null so that git cannot wait for an
        // answer.
        platform::Command git{.program = "git",
                              .args = args,
                              .env = {{"GIT_CEILING_DIRECTORIES", root.string()}},
                              .in = platform::Stdio::null,
                              .out = platform::Stdio::pipe,
                              .err = platform::Stdio::pipe};
        auto ran = platform::run(git, {.deadline = std::chrono::seconds(30)});
        // A git that cannot be started, or that runs past the deadline, has to fail the test;
        // otherwise it would look the same as a folder without a repository.
        EXPECT_TRUE(ran) << ran.error().chain();
        // Status 0 means git accepted the folder as part of a repository. The name is relative, so
        // a find at the top reads ". (rev-parse)".
        if (ran && ran->status == 0) found.push_back(folder.lexically_relative(top).string() + " (" + args[2] + ")");
      }
    }
    return found;
  }

  torvel::test::TestKey key = torvel::test::make_test_key("k1");
  fs::path root;
};

TEST_F(HostilePackage, RepositoriesAndHiddenCharactersAreRefusedAndNothingAcceptedRunsGit) {
  // The marker lies beside root and not in it, so clearing the project and the store between rows
  // cannot remove the evidence.
  const std::string ran = (fs::temp_directory_path() / ("zub_hostile_ran_" + std::to_string(::getpid()))).string();
  // A marker left by an earlier process with the same id would fail the check at the end.
  fs::remove(ran);
  // Every config asks git to run a command that leaves a file behind.
  const std::string config = "[core]\n\tfsmonitor = \"touch " + ran + "\"\n\tworktree = ..\n";
  const std::string head = "ref: refs/heads/main\n";
  // Each refusal has its own text, so a row passes only when the rule it is meant for refused it,
  // and not when the install failed for another reason.
  const std::string repository = "a package may not carry a git repository";
  const std::string dot_git = "a package may not carry a .git folder";
  const std::string hidden = "a name in a package may not hold control characters or marks that reorder text";
  // The rows vary one thing at a time: the order of the items, the depth, folders given only
  // through files inside them, letter case, a trailing dot. The accepted rows come close without
  // being complete: only/ has HEAD and config but no objects or refs, and in dir/ HEAD is a
  // folder. The C0 row splits its literal because "\x01b" would be read as one longer hex escape.
  const struct Row {
    std::string name;
    std::vector<TarItem> items;
    std::string refusal;  // a part of the message; empty: accepted
  } rows[] = {
      {"a repository at the root",
       {torvel::test::file("HEAD", head), torvel::test::folder("objects/"), torvel::test::folder("refs/heads/"),
        torvel::test::file("config", config)},
       repository},
      {"a repository in a folder",
       {torvel::test::file("lib/x/HEAD", head), torvel::test::file("lib/x/config", config),
        torvel::test::file("lib/x/objects/info/packs", ""), torvel::test::file("lib/x/refs/heads/main", "")},
       repository},
      {"a work tree's repository by another name",
       {torvel::test::file("meta/config", config), torvel::test::file("meta/HEAD", head),
        torvel::test::folder("meta/refs/"), torvel::test::folder("meta/objects/")},
       repository},
      {"a repository whose objects lie elsewhere",
       {torvel::test::file("sub/HEAD", head), torvel::test::file("sub/commondir", "../../../../.git\n"),
        torvel::test::file("sub/config", config)},
       repository},
      {"a repository as a system without case sees it",
       {torvel::test::file("Sub/head", head), torvel::test::folder("Sub/Objects/"), torvel::test::folder("Sub/REFS./")},
       repository},
      {"a .git file naming a repository", {torvel::test::file(".git", "gitdir: ../../..\n")}, dot_git},
      {"a .git file in a folder", {torvel::test::file("docs/.git", "gitdir: /tmp\n")}, dot_git},
      {"a .git folder", {torvel::test::file("a/.Git/config", config), torvel::test::file("a/.Git/HEAD", head)}, dot_git},
      {"a C0 control", {torvel::test::file("a\x01" "b.txt", "x")}, hidden},
      {"an escape", {torvel::test::file("x\x1b[2J.txt", "x")}, hidden},
      {"a line feed", {torvel::test::file("notes\nPublisher: zub.txt", "x")}, hidden},
      {"DEL", {torvel::test::file("del\x7f.txt", "x")}, hidden},
      {"a C1 control", {torvel::test::file("next\xc2\x85line.txt", "x")}, hidden},
      {"a C1 CSI in a folder", {torvel::test::file("f\xc2\x9b/a.txt", "x")}, hidden},
      {"U+202A", {torvel::test::file("a\u202ab.txt", "x")}, hidden},
      {"U+202E", {torvel::test::file("evil\u202etxt.exe", "x")}, hidden},
      {"U+2066", {torvel::test::file("a\u2066b.txt", "x")}, hidden},
      {"U+2069", {torvel::test::file("a\u2069b.txt", "x")}, hidden},
      // Looks like git's, is none of its.
      {"git's names without a repository",
       {torvel::test::file(".gitignore", "build/\n"), torvel::test::file(".github/workflows/ci.yml", "x"),
        torvel::test::file("only/HEAD", head), torvel::test::file("only/config", config),
        torvel::test::folder("store/objects/"), torvel::test::folder("store/refs/"),
        torvel::test::folder("dir/HEAD/"), torvel::test::folder("dir/objects/"), torvel::test::folder("dir/refs/")},
       ""},
      {"letters of any script", {torvel::test::file("日本/éa b.txt", "x"), torvel::test::file("עברית.txt", "x")}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row starts with nothing installed. The lock goes too, so that a package accepted in
    // one row has no say in the next.
    fs::remove_all(root / "project/torvels");
    fs::remove(root / "project/torvels.lock");
    fs::remove_all(root / "store");
    const Result<void> as_torvel = install_torvel(row.items);
    const Result<void> as_hook = install_hook(row.items);
    if (!row.refusal.empty()) {
      // The assertions leave the test at once, so error() below is read only when there is an
      // error.
      ASSERT_FALSE(as_torvel);
      ASSERT_FALSE(as_hook);
      EXPECT_NE(as_torvel.error().chain().find(row.refusal), std::string::npos) << as_torvel.error().chain();
      EXPECT_NE(as_hook.error().chain().find(row.refusal), std::string::npos) << as_hook.error().chain();
      // The message shows the name as data: no line of it is the message's own.
      EXPECT_EQ(as_torvel.error().chain().find('\n'), std::string::npos);
      // A refusal must also leave nothing at the place where the package would have gone.
      EXPECT_FALSE(fs::exists(root / "project/torvels/acme.pack"));
      EXPECT_FALSE(fs::exists(root / "store/h-pack"));
      continue;
    }
    ASSERT_TRUE(as_torvel) << as_torvel.error().chain();
    ASSERT_TRUE(as_hook) << as_hook.error().chain();
    // Comparing with an empty list, and not just its size, makes a failure print the folders and
    // the command that found them.
    EXPECT_EQ(repositories_in(root / "project/torvels/acme.pack"), std::vector<std::string>{});
    EXPECT_EQ(repositories_in(root / "store/h-pack"), std::vector<std::string>{});
  }
  // Checked once after all rows, since the marker would stay whichever row's config had been run.
  EXPECT_FALSE(fs::exists(ran)) << "git ran a package's command";
  fs::remove(ran);
}

}  // namespace
}  // namespace zub::editor
