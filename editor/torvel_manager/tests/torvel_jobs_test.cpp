/*
 * Runs the install, listing and releases jobs against a loopback registry and judges them by the
 * messages they send and the files they leave. The fixture points the settings folder and the
 * registry address at its own through the environment, publishes a signed package, and hands back
 * a request that matches it. A test then spoils one thing, such as the signature, the cache or a
 * path in the project, and checks the final notice together with the disk. Most tests run the job
 * on their own thread; one starts real threads and polls.
 */
#include "zub/editor/torvel_manager/torvel_jobs.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>

#include "not_a_file.hpp"
#include "outside_links.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "test_registry.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/native.hpp"
#include "zub/torvel/package.hpp"

namespace zub::editor {
namespace {
namespace fs = std::filesystem;
namespace tt = torvel::test;

// The text ends inside the [torvel] table, so a caller can append more keys of that table before
// opening another one.
std::string manifest_text(std::string_view id, std::string_view version) {
  return fmt::format(
      "schema = 1\n[torvel]\nid = \"{}\"\nname = \"Rain\"\npublisher = \"acme\"\ndescription = \"d\"\n"
      "version = \"{}\"\nlicense = \"MIT\"\nzub = \"*\"\nplatforms = [\"linux\"]\n",
      id, version);
}

// A registry on the loopback, a settings folder of the test's own and a project.
class TorvelJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name together keep tests that run at the same time out of each other's
    // folders.
    root = fs::temp_directory_path() / ("zub_torvel_jobs_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "project");
    // Both variables must be set before a job runs, since the cache folder and the registry are
    // found through them.
    env.set("APPDATA", root / "appdata");
    env.set("ZUB_TORVEL_API", registry.base());
  }
  void TearDown() override {
    fs::remove_all(root);
  }

  // Builds the package first, because size and hash are taken from its bytes and the signature
  // covers id, version and hash. The registry and the returned request get the same release and
  // key, so they agree until a test changes one of them. The bytes stay in the member for later
  // comparison.
  TorvelInstallRequest publish(std::string version = "1.0.0") {
    package = tt::write_tar_gz({tt::file("torvel.toml", manifest_text("acme.rain", version)), tt::file("a.txt", "A")});
    torvel::ReleaseManifest release;
    release.manifest = *torvel::parse_manifest(manifest_text("acme.rain", version));
    release.package.file = "rain.zubtorvel";
    release.package.size = package.size();
    release.package.sha256 = torvel::sha256_hex(package);
    release.package.key_id = key.key_id;
    release.package.signature = key.sign(torvel::torvel_signed_message("acme.rain", version, release.package.sha256));
    registry.publish_torvel(release, package, {key.publisher_key()});
    return {"acme.rain", version, "Rain", release, {key.publisher_key()}, root / "project", "acme"};
  }
  // The job runs to its end on this thread, so every message is already queued when the loop
  // starts, and an empty channel means that there are no more.
  std::vector<TorvelManagerMsg> run_install(TorvelInstallRequest request) {
    auto [tx, rx] = make_channel<TorvelManagerMsg>();
    install_torvel_job(std::move(request), std::move(tx));
    std::vector<TorvelManagerMsg> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
  // Keeps the order of sending and drops the other kinds of event, so positions in the result are
  // positions in the progress.
  static std::vector<std::pair<std::string, float>> progress(const std::vector<TorvelManagerMsg>& events) {
    std::vector<std::pair<std::string, float>> out;
    for (const auto& e : events)
      if (const auto* p = std::get_if<TorvelManagerMsg::Progress>(&e.event)) out.emplace_back(p->text, p->fraction);
    return out;
  }
  // ASSERT macros need a function returning void, so this uses EXPECT and falls back to an empty
  // notice, which lets the caller go on without reading a null pointer.
  static Notice done(const std::vector<TorvelManagerMsg>& events) {
    EXPECT_FALSE(events.empty());
    const auto* d = events.empty() ? nullptr : std::get_if<TorvelManagerMsg::Done>(&events.back().event);
    EXPECT_NE(d, nullptr) << "the last event is Done";
    return d ? d->notice : Notice{};
  }
  // The name is the hash of the package, so releases with different bytes have different cache
  // files.
  fs::path cache_file(const torvel::ReleaseManifest& r) const {
    return root / "appdata/Zub/torvels/cache" / (r.package.sha256 + ".zubtorvel");
  }

  // Declared before the registry and therefore destroyed after it.
  test_support::ScopedEnv env;
  tt::TestRegistry registry;
  tt::TestKey key = tt::make_test_key("k1");
  std::string package;
  fs::path root;
};

TEST_F(TorvelJobsTest, AnInstallDownloadsOnceAndThenUsesTheCache) {
  TorvelInstallRequest request = publish();
  auto first = run_install(request);
  EXPECT_EQ(done(first), (Notice{Notice::Kind::success, "Rain 1.0.0 is installed in this project."}));
  auto steps = progress(first);
  // Three steps are needed for the indexes below: with exactly three, the front is 0, the check is
  // 1 and the last is 2.
  ASSERT_GE(steps.size(), 3u);
  EXPECT_EQ(steps.front(), std::make_pair(std::string("Downloading Rain 1.0.0"), 0.0f));
  EXPECT_EQ(steps[steps.size() - 2], std::make_pair(std::string("Verifying Rain 1.0.0\u2026"), 0.85f));
  // Text and fraction are compared exactly, so changing either in the job means changing it here.
  EXPECT_EQ(steps.back(), std::make_pair(std::string("Installing Rain 1.0.0"), 0.92f));
  EXPECT_TRUE(fs::exists(root / "project/torvels/acme.rain/a.txt"));
  auto lock = torvel::read_lock(root / "project");
  ASSERT_TRUE(lock && lock->torvel.size() == 1u);
  // The lock records the download address of the release, not the cache file.
  EXPECT_EQ(lock->torvel[0].source, registry.base() + "/torvels/acme.rain/releases/1.0.0/download");
  EXPECT_TRUE(fs::exists(cache_file(request.release)));
  // Taken before the second install, so the comparison at the end shows whether the package was
  // requested again.
  const std::size_t fetched = registry.server().count(registry.package_path("acme.rain", "1.0.0"));
  EXPECT_EQ(fetched, 1u);

  auto second = run_install(request);
  EXPECT_EQ(done(second).kind, Notice::Kind::success) << done(second).text;
  auto again = progress(second);
  ASSERT_FALSE(again.empty());
  // A cached package skips the download but still goes through the check.
  EXPECT_EQ(again.front(), std::make_pair(std::string("Verifying Rain 1.0.0\u2026"), 0.85f));
  for (const auto& [text, fraction] : again) EXPECT_FALSE(text.starts_with("Downloading")) << text;
  EXPECT_EQ(registry.server().count(registry.package_path("acme.rain", "1.0.0")), fetched);
}

TEST_F(TorvelJobsTest, ANativeTorvelInstalledFromTheRegistryRunsOnTheKeyItCameWith) {
  // The permissions and architectures still belong to [torvel]; only then does the native entry
  // open its own table.
  const std::string toml = manifest_text("acme.rain", "1.0.0") +
                           "permissions = [\"native\", \"editor.ui\"]\narchitectures = [\"x86_64\"]\n"
                           "[entry.native]\nlinux-x86_64 = \"lib/editor.so\"\n";
  package = tt::write_tar_gz({tt::file("torvel.toml", toml), tt::file("lib/editor.so", "ELF")});
  torvel::ReleaseManifest release = tt::release_for(toml, package, &key);
  registry.publish_torvel(release, package, {key.publisher_key()});
  // The publisher's key reaches the project only through this request; nothing else in the test
  // registers it.
  Notice notice = done(run_install({"acme.rain", "1.0.0", "Rain", release, {key.publisher_key()}, root / "project", "acme"}));
  ASSERT_EQ(notice.kind, Notice::Kind::success) << notice.text;
  auto verified = torvel::verify_native_torvel(root / "project", "acme.rain");
  ASSERT_TRUE(verified) << verified.error().chain();
  EXPECT_TRUE(verified->trusted);
  // A copy of the project elsewhere carries the same receipt and is trusted the same way,
  // because the key is the user's now, not the project's.
  fs::copy(root / "project", root / "copy", fs::copy_options::recursive);
  EXPECT_TRUE(torvel::verify_native_torvel(root / "copy", "acme.rain")->trusted);
}

TEST_F(TorvelJobsTest, ACacheFileWithOtherBytesIsReplacedAfterTheCheck) {
  TorvelInstallRequest request = publish();
  fs::create_directories(cache_file(request.release).parent_path());
  // The temporary stream closes at the end of the statement, so the wrong bytes are on disk before
  // the install looks.
  std::ofstream(cache_file(request.release)) << "not the package";
  auto events = run_install(request);
  EXPECT_EQ(done(events).kind, Notice::Kind::success) << done(events).text;
  // A file with the right name is not enough: the bytes do not match the release, so the job
  // downloads.
  EXPECT_EQ(progress(events).front().first, "Downloading Rain 1.0.0");
  std::ifstream in(cache_file(request.release), std::ios::binary);
  // The cache now holds the published bytes, so the next install can use it.
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), package);
}

TEST_F(TorvelJobsTest, AFailedCheckChangesNothingAndCachesNothing) {
  TorvelInstallRequest request = publish();
  // The key is the right one but the signed message is not. Size and hash still match the package,
  // which leaves the signature as the only thing to refuse.
  request.release.package.signature = key.sign("something else");
  auto events = run_install(request);
  Notice notice = done(events);
  EXPECT_EQ(notice.kind, Notice::Kind::error);
  EXPECT_TRUE(notice.text.starts_with("signature check failed: this package was not signed by its publisher"))
      << notice.text;
  EXPECT_TRUE(notice.text.ends_with(". Nothing was changed.")) << notice.text;
  // Not even the folder for installed Torvels is created before the check has passed.
  EXPECT_FALSE(fs::exists(root / "project/torvels"));
  EXPECT_FALSE(fs::exists(cache_file(request.release)));
}

TEST_F(TorvelJobsTest, APackageCarryingAGitFolderIsRefused) {
  const std::string toml = manifest_text("acme.rain", "1.0.0");
  // One path has the folder at the top, the other has it nested and in different case, so the
  // refusal must look at each part of a path and ignore case.
  for (const std::string path : {".git/config", "runtime/.Git/config"}) {
    package = tt::write_tar_gz({tt::file("torvel.toml", toml),
                                tt::file(path, "[core]\n\tfsmonitor = \"touch /tmp/zub-git-ran\"\n")});
    // The release is properly signed, so the refusal comes from the contents and not from the
    // signature.
    torvel::ReleaseManifest release = tt::release_for(toml, package, &key);
    // Both passes publish the same id and version with different bytes, so each gets a fresh
    // registry, and the variable has to follow it before the install.
    tt::TestRegistry own;
    env.set("ZUB_TORVEL_API", own.base());
    own.publish_torvel(release, package, {key.publisher_key()});
    const Notice notice =
        done(run_install({"acme.rain", "1.0.0", "Rain", release, {key.publisher_key()}, root / "project", "acme"}));
    // The notice repeats the path as the package spells it, so the second pass expects
    // "runtime/.Git/config".
    EXPECT_EQ(notice, (Notice{Notice::Kind::error, fmt::format("package entry {}: a package may not carry a .git "
                                                               "folder. Nothing was changed.", path)}));
    EXPECT_FALSE(fs::exists(root / "project/torvels/acme.rain"));
    // Refusing must also clear away the staging folder.
    EXPECT_FALSE(fs::exists(root / "project/torvels/.staging")) << path;
  }
}

TEST_F(TorvelJobsTest, ALockThatIsNoFileIsNamedInTheRefusal) {
  const fs::path lock = root / "project/torvels.lock";
  // Published once for all passes, since a refused install leaves the request and the registry
  // usable.
  TorvelInstallRequest request = publish();
  for (const tt::NotAFile& r : tt::not_a_file_kinds()) {
    // The kind made in the last pass may be a folder, which a plain remove could not delete with
    // contents. On the first pass there is nothing to remove, which is no error.
    fs::remove_all(lock);
    ASSERT_TRUE(r.make(lock)) << r.cause;
    const Notice notice = done(run_install(request));
    // The whole notice is compared, so the text must carry both the full path of the lock and the
    // cause of this kind.
    EXPECT_EQ(notice, (Notice{Notice::Kind::error,
                              fmt::format("reading {}: {}. Nothing was changed.", lock.string(), r.cause)}));
  }
}

// The lock, the `torvels` folder and its staging folder are where an install reads and
// writes; a link at any of them that leads outside the project is refused with where
// it leads, and nothing outside is read or written.
TEST_F(TorvelJobsTest, AnInstallNeverReadsOrWritesThroughALinkLeadingOutOfTheProject) {
  const fs::path project = root / "project";
  const fs::path outside = root / "outside";
  TorvelInstallRequest request = publish();
  struct Place {
    std::string link;   // below the project
    std::string doing;  // in the refusal
  };
  // The second word is what the refusal says the job was doing. The lock is met while reading, the
  // two folders while writing.
  const Place places[] = {
      {"torvels.lock", "reading"},      // the last part
      {"torvels", "writing"},           // the folder of the staging and the lock
      {"torvels/.staging", "writing"},  // the staging folder itself
  };
  // A lock of another project out there, which an install must neither read nor change.
  const std::string other_lock = std::string(torvel::lock_header) + "\nversion = 1\n\n[[torvel]]\nid = \"acme.other\"\n"
                                 "version = \"1.0.0\"\nsha256 = \"ab\"\nsource = \"s\"\nenabled = true\n";
  for (const Place& place : places)
    for (const test_support::OutsideLink& kind : test_support::outside_links()) {
      SCOPED_TRACE(place.link + ", " + std::string(kind.kind));
      // Each pass starts from an empty project and an empty outside, so no link or file of an
      // earlier pass can decide the result.
      fs::remove_all(project);
      fs::remove_all(outside);
      // For "torvels/.staging" this makes a real "torvels" folder, so the staging folder is the
      // only link. For the other two places the parent is the project itself.
      fs::create_directories((project / place.link).parent_path());
      const fs::path leads_to = kind.plant(project / place.link, outside);
      // Kinds that lead to a folder or to nothing get no lock text; writing there would fail or
      // create the missing target.
      if (fs::is_regular_file(leads_to)) std::ofstream(leads_to) << other_lock;
      // Taken after the link and the lock text are in place, so any later difference comes from
      // the install.
      const auto before = test_support::folder_contents(outside);
      const fs::path named = project / place.link;
      const Notice notice = done(run_install(request));
      // The link is named as the request spells it, but the project in its resolved form, because
      // the temporary folder may itself lie behind a link.
      EXPECT_EQ(notice, (Notice{Notice::Kind::error,
                                fmt::format("{} {}: {} leads to {}, outside {}. Nothing was changed.", place.doing,
                                            named.string(), named.string(), leads_to.string(),
                                            fs::canonical(project).string())}));
      // The lookup follows links, so with "torvels" as the link it also covers the folder outside.
      EXPECT_FALSE(fs::exists(project / "torvels/acme.rain"));
      EXPECT_TRUE(fs::is_symlink(named)) << "the link stays as it was";
      EXPECT_EQ(test_support::folder_contents(outside), before) << "nothing outside is written";
    }

  // The project spelled through a link above it is still the project, and a lock that
  // is a link inside it is read and written where it leads.
  fs::remove_all(project);
  fs::remove_all(outside);
  fs::create_directories(project / "keep");
  // The alias leads to the folder that contains it, so root/alias/project and root/project are the
  // same folder. TearDown deletes the link itself and does not follow it.
  fs::create_directory_symlink(root, root / "alias");
  // A relative target counts from the folder of the link, here project/keep/torvels.lock. That
  // file does not exist yet, so the install must treat a link to a missing file inside the project
  // as having no lock so far.
  fs::create_symlink("keep/torvels.lock", project / "torvels.lock");
  request.project = root / "alias" / "project";
  const Notice notice = done(run_install(request));
  EXPECT_EQ(notice.kind, Notice::Kind::success) << notice.text;
  // Replacing the lock by renaming a new file over this path would turn the link into a plain
  // file.
  EXPECT_TRUE(fs::is_symlink(project / "torvels.lock"));
  // Read through the direct path, although the install was given the alias.
  auto lock = torvel::read_lock(project);
  ASSERT_TRUE(lock) << lock.error().chain();
  ASSERT_EQ(lock->torvel.size(), 1u);
  EXPECT_EQ(lock->torvel[0].id, "acme.rain");
  EXPECT_TRUE(fs::exists(project / "torvels/acme.rain/a.txt"));
}

TEST_F(TorvelJobsTest, ARefusedSignInHasItsOwnText) {
  TorvelInstallRequest request = publish();
  // Set after publishing, so it answers in place of the package while the rest of the registry
  // stays as it was.
  registry.server().serve("GET", "/api/v1/torvels/acme.rain/releases/1.0.0/download", {.status = 401});
  Notice notice = done(run_install(request));
  // Unlike the other refusals here, this text does not end in "Nothing was changed."
  EXPECT_EQ(notice, (Notice{Notice::Kind::error, "Your Zub sign-in is missing or expired. Sign in and try again."}));
}

TEST_F(TorvelJobsTest, AListingCarriesItsGeneration) {
  publish();
  auto [tx, rx] = make_channel<TorvelManagerMsg>();
  // Both jobs run on this thread and share the channel, so the listing is queued before the
  // releases and the two can be received in that order.
  torvel_listing_job({.q = "rain", .page = 1}, 7, tx);
  torvel_releases_job("acme.rain", tx);
  auto listing = rx.try_recv();
  ASSERT_TRUE(listing);
  const auto* l = std::get_if<TorvelManagerMsg::Listing>(&listing->event);
  ASSERT_NE(l, nullptr);
  // The number passed in comes back unchanged, which lets a receiver tell the answer to its latest
  // query from an older one.
  EXPECT_EQ(l->generation, 7u);
  ASSERT_TRUE(l->result) << l->result.error().message;
  ASSERT_EQ(l->result->size(), 1u);
  EXPECT_EQ(l->result->at(0).id, "acme.rain");
  auto releases = rx.try_recv();
  ASSERT_TRUE(releases);
  const auto* r = std::get_if<TorvelManagerMsg::Releases>(&releases->event);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->id, "acme.rain");
  ASSERT_TRUE(r->result);
  EXPECT_EQ(r->result->size(), 1u);
}

TEST_F(TorvelJobsTest, StartedJobsReportFromTheirOwnThreads) {
  TorvelInstallRequest request = publish();
  auto [tx, rx] = make_channel<TorvelManagerMsg>();
  start_torvel_listing_job({}, 3, tx);
  start_install_torvel_job(request, tx);
  bool listed = false, installed = false;
  // At most 1000 tries with 10 ms of sleep after each empty one, so a job that never reports fails
  // the test after about ten seconds instead of hanging it.
  for (int i = 0; i < 1000 && !(listed && installed); ++i) {
    auto m = rx.try_recv();
    if (!m) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    // The two jobs can finish in either order, so each has its own flag. Progress messages match
    // neither test and are dropped.
    if (auto* l = std::get_if<TorvelManagerMsg::Listing>(&m->event)) listed = l->generation == 3 && l->result.has_value();
    // A Done with an error leaves the flag false, and the loop then runs out and the test fails.
    if (auto* d = std::get_if<TorvelManagerMsg::Done>(&m->event)) installed = d->notice.kind == Notice::Kind::success;
  }
  EXPECT_TRUE(listed);
  EXPECT_TRUE(installed);
}

TEST(TorvelCache, BelowTheSettingsFolder) {
  test_support::ScopedEnv env("APPDATA", "/tmp/zub_cache_test_appdata");
  EXPECT_EQ(torvel_cache_dir(), fs::path("/tmp/zub_cache_test_appdata/Zub/torvels/cache"));
  // Asking for the path must not create the folder.
  EXPECT_FALSE(fs::exists("/tmp/zub_cache_test_appdata"));
}

}  // namespace
}  // namespace zub::editor
