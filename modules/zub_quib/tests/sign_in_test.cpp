/*
 * Tests saving the sign-in token to disk and interpreting the answers to a device sign-in poll.
 * The file tests share a fixture that gives each one its own temporary folder and clears the
 * process's umask, so the permissions seen are those the saving code asked for. The poll test
 * needs no files: it passes small JSON values to the classifier and edge values to the wait
 * calculation.
 */
#include "zub/quib/sign_in.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>

#include "zub/json/record.hpp"
#include "zub/quib/token.hpp"

namespace zub::quib {
namespace {

namespace fs = std::filesystem;

// Returns the permission bits alone, without the file type. A failed stat gives 0, which cannot
// equal the expected 0600, so a missing file fails the check.
unsigned mode_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

struct TokenSave : ::testing::Test {
  void SetUp() override {
    std::random_device rd;
    // Just a name: the folder is not created here, so the first save has to make both it and
    // `settings`.
    dir = fs::temp_directory_path() / ("zub_quib_save_" + std::to_string(rd()));
    old_mask = ::umask(0);  // the process's mask must not be what keeps the token private
  }
  // The umask belongs to the whole process and must be put back, or later tests would create files
  // with mask 0.
  void TearDown() override {
    ::umask(old_mask);
    fs::remove_all(dir);
  }
  fs::path dir;
  mode_t old_mask = 0;
};

TEST_F(TokenSave, WritesThroughAPrivateTemporarySibling) {
  const fs::path path = dir / "settings" / "quib_token";
  const std::string token = "zub_" + std::string(40, 'k');
  ASSERT_TRUE(save_quib_sign_in(path, token));
  std::ifstream in(path, std::ios::binary);
  std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, token);  // no line end
  EXPECT_EQ(mode_of(path), 0600u);
  // Counts the entries of the folder; the token file must be the only one.
  EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1)
      << "no temporary sibling is left";
  EXPECT_EQ(read_quib_token(path), token);

  // A file readable by others, or a link, at a temporary name is neither reused nor written through.
  { std::ofstream(dir / "settings" / "quib_token.tmp") << "old"; }
  fs::permissions(dir / "settings" / "quib_token.tmp", fs::perms(0644));
  { std::ofstream(dir / "elsewhere") << "theirs"; }
  // Writing through this link would change `elsewhere`, which is why its content is read back
  // below.
  fs::create_symlink(dir / "elsewhere", dir / "settings" / ".quib_token.tmp");
  ASSERT_TRUE(save_quib_sign_in(path, token));
  EXPECT_EQ(mode_of(path), 0600u);
  EXPECT_EQ(read_quib_token(path), token);
  std::ifstream old_sibling(dir / "settings" / "quib_token.tmp"), elsewhere(dir / "elsewhere");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(old_sibling)), {}), "old");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(elsewhere)), {}), "theirs");

  // Whatever token the service sent is saved; the reader rejects a wrong one later.
  ASSERT_TRUE(save_quib_sign_in(path, "short"));
  // Saving succeeded, so the empty result comes from the reader's own check of the token.
  EXPECT_EQ(read_quib_token(path), std::nullopt);
}

TEST_F(TokenSave, ARenameFailureCarriesItsContext) {
  const fs::path path = dir / "quib_token";
  fs::create_directories(path / "inside");  // a non-empty folder cannot be renamed over
  auto r = save_quib_sign_in(path, "zub_x");
  ASSERT_FALSE(r);
  // `message()` gives the step that failed, as a caller would show it, not the system's reason.
  EXPECT_EQ(r.error().message(), "saving the Quib sign-in");
}

TEST(SignInPoll, Classification) {
  // Dereferences the parse result unchecked, so it must be given valid JSON.
  auto v = [](std::string_view text) { return *json::from_text<json::Value>(text); };
  EXPECT_EQ(classify_device_poll(v(R"({"access_token":"t"})")), DevicePoll(poll::Token{"t"}));
  // A token that is not a string does not count as one, and `error` then decides.
  EXPECT_EQ(classify_device_poll(v(R"({"access_token":5,"error":"slow_down"})")), DevicePoll(poll::SlowDown{}));
  EXPECT_EQ(classify_device_poll(v(R"({"error":"authorization_pending"})")), DevicePoll(poll::Pending{}));
  EXPECT_EQ(classify_device_poll(v(R"({"error":"access_denied"})")), DevicePoll(poll::Denied{}));
  // Error codes match by exact case. Whatever is not recognised, be it another code, a number or a
  // value that is not an object, ends the sign-in as expired instead of polling on.
  EXPECT_EQ(classify_device_poll(v(R"({"error":"Slow_down"})")), DevicePoll(poll::Expired{}));
  EXPECT_EQ(classify_device_poll(v(R"({"error":1})")), DevicePoll(poll::Expired{}));
  EXPECT_EQ(classify_device_poll(v("[]")), DevicePoll(poll::Expired{}));
  // An interval of 0 is lifted to 2 seconds and 3 is kept as it is. The largest 64-bit value must
  // come out as 366 days at most.
  EXPECT_EQ(first_poll_wait(0), std::chrono::seconds(2));
  EXPECT_EQ(first_poll_wait(3), std::chrono::seconds(3));
  EXPECT_LE(first_poll_wait(~0ull), std::chrono::hours(24 * 366));
}

}  // namespace
}  // namespace zub::quib
