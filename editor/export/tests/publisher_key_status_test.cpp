// The export window's publisher key line: the missing-key message until a key is
// saved in the settings folder, then the key's id; a broken key file gives its error.
#include "zub/editor/export/publisher_key_status.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "export_test_support.hpp"
#include "scoped_env.hpp"
#include "zub/export_security/publisher_key.hpp"

namespace zub::editor::testing {
namespace {

// Points the settings folder at a fresh temporary root, then drives one status value through
// repeated refreshes as the key file under that root changes.
class PublisherKeyLine : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fresh_folder("zub_publisher_key_status_test");
    // Both variables are set before any refresh, so the lookup lands on Zub/keys/publisher.key
    // under root_ rather than on a key of the user running the test.
    env.unset("APPDATA");
    env.set("XDG_CONFIG_HOME", root_);
  }
  void TearDown() override {
    // With an error_code, remove_all reports failure without throwing, so a failed cleanup does
    // not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  test_support::ScopedEnv env;
  fs::path root_;
};

TEST_F(PublisherKeyLine, MissingThenGeneratedThenBroken) {
  PublisherKeyStatus status;
  EXPECT_EQ(status, PublisherKeyStatus(PublisherKeyUnknown{}));
  refresh_publisher_key_status(status);
  // This points into status, so it must be read before the next refresh replaces the value.
  const auto* missing = std::get_if<PublisherKeyError>(&status);
  ASSERT_NE(missing, nullptr);
  const fs::path key_file = root_ / "Zub" / "keys" / "publisher.key";
  EXPECT_EQ(missing->text, "No publisher key yet. Create one in Export \xE2\x86\x92 Protection (Generate key), or pass "
                           "--key <file>. Expected it at " + key_file.string());

  auto key = export_security::generate_publisher_key();
  ASSERT_TRUE(key) << key.error().chain();
  ASSERT_TRUE(export_security::save_publisher_key(*key, key_file));
  // The same variable still holds the error, so this also checks that a refresh replaces an
  // earlier result.
  refresh_publisher_key_status(status);
  EXPECT_EQ(status, PublisherKeyStatus(PublisherKeyId{export_security::publisher_key_id(key->public_key())}));

  fs::remove(key_file);
  put(key_file, "not a key\n");
  refresh_publisher_key_status(status);
  const auto* broken = std::get_if<PublisherKeyError>(&status);
  ASSERT_NE(broken, nullptr);
  EXPECT_FALSE(broken->text.empty());
  // A file that exists but cannot be parsed must not be reported as missing.
  EXPECT_EQ(broken->text.find("No publisher key yet"), std::string::npos);
}

}  // namespace
}  // namespace zub::editor::testing
