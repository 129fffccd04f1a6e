/*
 * Installs signed packages into a throwaway project and checks when native verification accepts
 * them, when it refuses and with which message. A test installs through the fixture, then alters
 * one thing on disk (the kept package, the receipt, the lockfile or the trust file) and verifies
 * again. Install must come first, since verification works on the files it leaves under the
 * project. The last test stands apart and checks the size limit of file reading.
 */
#include "zub/torvel/native.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "package_fixture.hpp"
#include "zub/torvel/install.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/native_trust.hpp"
#include "scoped_env.hpp"

namespace zub::torvel {
namespace {
namespace fs = std::filesystem;
using testing::signed_package;
using testing::SignedPackage;
using testing::manifest_text;

// The text lands inside the [torvel] table, so the two plain keys must stay ahead of
// [entry.native]; placed after it they would belong to that table.
constexpr std::string_view native_extra =
    "permissions = [\"native\", \"editor.ui\"]\narchitectures = [\"x86_64\"]\n"
    "[entry.native]\nlinux-x86_64 = \"lib/editor.so\"\n";

class NativeTest : public testing::ProjectTest {
 protected:

  // A failed ASSERT leaves only this helper, so the calling test carries on after a failed
  // install.
  void install(const SignedPackage& p) {
    auto ok = install_package(p);
    ASSERT_TRUE(ok) << ok.error().chain();
  }
  SignedPackage native(std::string_view id = "acme.fx", bool named_key = true) {
    return signed_package(key, manifest_text(id, "1.0.0", native_extra), {test::file("lib/editor.so", "ELF library")}, named_key);
  }
  // Gives one string for both outcomes, so a test can compare with "verified" or with the full
  // error chain.
  std::string refusal(std::string_view id = "acme.fx") {
    auto v = verify_native_torvel(project, id);
    return v ? std::string("verified") : v.error().chain();
  }
  fs::path kept() const { return project / "torvels/acme.fx/.zub-native"; }

};

// The keys in the project's receipt are whoever made the project's; the user's own
// trust lives in the settings folder.
TEST_F(NativeTest, OnlyTrustFromTheSettingsFolderCounts) {
  // Points the settings folder into the project before anything is verified, so the user's real
  // trust file plays no part and TearDown removes this one.
  test_support::ScopedEnv settings_env("APPDATA", project / "appdata");
  const fs::path settings = project / "appdata/Zub";
  SignedPackage p = native();
  install(p);
  // Missing trust is no error: verification must succeed either way, and only the `trusted` flag
  // tells the cases apart.
  auto trusted = [&](std::string_view id = "acme.fx") {
    auto v = verify_native_torvel(project, id);
    EXPECT_TRUE(v) << v.error().chain();
    return v && v->trusted;
  };
  EXPECT_FALSE(trusted()) << "the receipt's key alone";
  const test::TestKey other = test::make_test_key("other", 9);
  ASSERT_TRUE(remember_publisher_key(settings, "acme.fx", other.publisher_key()));
  ASSERT_TRUE(remember_publisher_key(settings, "acme.other", key.publisher_key()));
  EXPECT_FALSE(trusted()) << "another key, or this key for another Torvel";
  ASSERT_TRUE(remember_publisher_key(settings, "acme.fx", key.publisher_key()));
  EXPECT_TRUE(trusted());

  // Drops the keys remembered above, so the next check rests on the accepted digest alone. Upper
  // case shows that its digits match regardless of case.
  fs::remove(native_trust_file(settings));
  std::string upper = p.release.package.sha256;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(remember_accepted_package(settings, "acme.fx", upper));
  EXPECT_TRUE(trusted()) << "the package accepted by its digest";

  // A damaged file trusts nothing and is reported, not replaced, when more is added.
  std::ofstream(native_trust_file(settings)) << "{\"keys\": [";
  EXPECT_FALSE(trusted());
  auto added = remember_accepted_package(settings, "acme.fx", p.release.package.sha256);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(), native_trust_file(settings).string() + " is damaged");
}

TEST_F(NativeTest, AnInstalledNativeTorvelVerifiesIntoATemporaryCopy) {
  SignedPackage p = native();
  install(p);
  // Declared outside the block so the path outlives the record, whose destruction is what the last
  // check looks at.
  fs::path temporary;
  {
    auto v = verify_native_torvel(project, "acme.fx");
    ASSERT_TRUE(v) << v.error().chain();
    temporary = v->temporary_folder;
    EXPECT_TRUE(temporary.filename().string().starts_with("zub-native-")) << temporary;
    // The prefix "zub-native-" has 11 characters, which leaves 6 for the part that varies: 11 + 6
    // = 17.
    EXPECT_EQ(temporary.filename().string().size(), 17u);
    EXPECT_EQ(v->library, temporary / "package/lib/editor.so");
    std::ifstream in(v->library);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "ELF library");
    EXPECT_EQ(v->version, "1.0.0");
    EXPECT_EQ(v->sha256, p.release.package.sha256);
    EXPECT_EQ(v->key_id, "test-key");
    EXPECT_EQ(v->key_sha256, sha256_hex(std::as_bytes(std::span(key.public_key))));
  }
  EXPECT_FALSE(fs::exists(temporary)) << "the record removes its copy";
}

TEST_F(NativeTest, AReleaseWithoutKeyIdIsCheckedWithTheFirstKey) {
  install(native("acme.fx", false));
  auto v = verify_native_torvel(project, "acme.fx");
  ASSERT_TRUE(v) << v.error().chain();
  EXPECT_EQ(v->key_id, "(unspecified)");
}

TEST_F(NativeTest, OneChangedByteOfTheKeptPackageIsRefused) {
  install(native());
  // Opening with both in and out keeps the content, where out alone would empty the file. One byte
  // is overwritten in place, so the length stays the same and only the digest can tell.
  std::fstream f(kept() / "package.zubtorvel", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(20);
  f.put('\x7f');
  f.close();
  EXPECT_TRUE(refusal().starts_with("checksum mismatch: expected ")) << refusal();
}

TEST_F(NativeTest, RefusalsBeforeTheCopy) {
  install(native());
  EXPECT_EQ(refusal("../x"), "id \"../x\" must be an official zub_* ID or look like publisher.name (lowercase letters, "
                             "digits and -)");
  EXPECT_EQ(refusal("acme.other"), "Torvel is not installed");
  // A receipt one byte over its limit.
  {
    std::string big(max_native_receipt_bytes + 1, ' ');
    std::ofstream(kept() / "receipt.json", std::ios::binary) << big;
  }
  EXPECT_EQ(refusal(), "reading native receipt: " + (kept() / "receipt.json").string() + " exceeds the size limit");
  // The oversized receipt is still in place, so this message shows that the enabled state is
  // checked before the receipt is read.
  ASSERT_TRUE(set_torvel_enabled(project, "acme.fx", false));
  EXPECT_EQ(refusal(), "Torvel is disabled");
}

TEST_F(NativeTest, TheLockedDigestMustBeTheReceipts) {
  install(native());
  auto lock = read_lock(project);
  ASSERT_TRUE(lock);
  const std::string digest = lock->torvel[0].sha256;
  std::string upper = digest;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  lock->torvel[0].sha256 = upper;
  ASSERT_TRUE(write_lock(lock->torvel, project));
  EXPECT_EQ(refusal(), "verified") << "the case of the digits does not matter";
  // Has the 64 digits of a SHA-256 digest, so it is refused for its value and not for its form.
  lock->torvel[0].sha256 = std::string(64, 'a');
  ASSERT_TRUE(write_lock(lock->torvel, project));
  EXPECT_EQ(refusal(), "signed package differs from the lockfile");
}

TEST(ReadFileLimited, TheLimitItselfIsAccepted) {
  // The process id keeps test runs going on at the same time from sharing the file.
  const fs::path file = fs::temp_directory_path() / ("zub_read_limited_" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary) << "12345";
  EXPECT_TRUE(read_file_limited(file, 5));
  auto over = read_file_limited(file, 4);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().chain(), file.string() + " exceeds the size limit");
  EXPECT_FALSE(read_file_limited(fs::temp_directory_path(), 5)) << "a folder is no file";
  fs::remove(file);
}

}  // namespace
}  // namespace zub::torvel
