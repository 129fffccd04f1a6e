/*
 * Checks how quib tokens are read from disk: which file contents count as a token, what a missing
 * path gives, and where the account token is looked for. Each test works in a temporary folder
 * that the fixture makes before it and removes after it. The last test points APPDATA at that
 * folder, so the settings path resolves inside it.
 */
#include "zub/quib/token.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "scoped_env.hpp"

using namespace zub;

namespace {

const std::string good = "zub_" + std::string(40, 'a');

class TokenFile : public ::testing::Test {
 protected:
  // The test's name in the folder name keeps tests of one run apart; clearing the folder first
  // drops what an interrupted run left under the same name.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("zub_quib_token_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(std::string_view name, std::string_view content) {
    auto p = dir_ / name;
    // Binary mode keeps line ends as the rows give them. The temporary stream closes at the end of
    // this statement, so the content is written before the path is returned.
    std::ofstream(p, std::ios::binary) << content;
    return p;
  }
  std::filesystem::path dir_;
};

TEST_F(TokenFile, AcceptsOnlyAFortyFourByteTokenWithThePrefix) {
  const std::pair<std::string, std::optional<std::string>> rows[] = {
      {good, good},
      {good + "\n", good},
      {"  \t" + good + " \r\n", good},
      {"\u3000" + good + "\u00a0", good},  // Unicode white space is trimmed too
      {good.substr(0, 43), std::nullopt},
      {good + "a", std::nullopt},
      {"zqb_" + std::string(40, 'a'), std::nullopt},
      {"ZUB_" + std::string(40, 'a'), std::nullopt},
      {"", std::nullopt},
      {"zub_" + std::string(39, 'a') + "\xff", std::nullopt},  // not UTF-8
      {good + std::string(5000, ' '), std::nullopt},            // past the read limit
  };
  int i = 0;
  for (const auto& [content, expected] : rows) {
    auto path = write("t" + std::to_string(i++), content);
    EXPECT_EQ(quib::read_quib_token(path), expected) << content.size();
  }
}

TEST_F(TokenFile, MissingFilesAndFoldersGiveNothing) {
  EXPECT_EQ(quib::read_quib_token(dir_ / "none"), std::nullopt);
  // This path exists but is a folder, so opening it must not count as finding a token.
  EXPECT_EQ(quib::read_quib_token(dir_), std::nullopt);
}

TEST_F(TokenFile, TheAccountTokenIsReadFromTheSettingsFolder) {
  // The settings folder follows APPDATA first.
  zub::test_support::ScopedEnv env("APPDATA", dir_);
  std::filesystem::create_directories(dir_ / "Zub");
  EXPECT_EQ(quib::quib_token_path(), dir_ / "Zub" / "quib_token");
  EXPECT_EQ(quib::load_account_token(), std::nullopt);
  std::ofstream(dir_ / "Zub" / "quib_token") << good;
  EXPECT_EQ(quib::load_account_token(), good);
  EXPECT_EQ(quib::read_sign_in_token(), good);
}

}  // namespace
