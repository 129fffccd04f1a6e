#include "zub/editor/shell/native_torvel_host.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// A project folder, a verification double that hands out the stub library in a
// temporary folder of its own, and message boxes that record what they were shown.
class NativeHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("zub_native_host_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root);
    fs::create_directories(root / "project");
    std::ofstream(root / "project" / "zub.project") << "[project]\nname = \"p\"\n";
    record = root / "record.txt";
    ::setenv("ZUB_TEST_NATIVE_RECORD", record.c_str(), 1);
    ::unsetenv("ZUB_TEST_NATIVE_STATUS");
  }
  void TearDown() override {
    ::unsetenv("ZUB_TEST_NATIVE_RECORD");
    ::unsetenv("ZUB_TEST_NATIVE_STATUS");
    fs::remove_all(root);
  }

  NativeTorvelHost host(bool answer_yes, fs::path library = ZUB_NATIVE_EDITOR_STUB) {
    NativeTorvelHost h;
    h.verify = [this, library](const fs::path& project, std::string_view id) -> Result<torvel::VerifiedNative> {
      ++verified;
      seen_project = project;
      if (refusal) return fail(*refusal);
      torvel::VerifiedNative v;
      std::string pattern = (fs::temp_directory_path() / "zub-native-XXXXXX").string();
      EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
      v.temporary_folder = pattern;
      temporary = pattern;
      v.library = library;
      v.id = std::string(id);
      v.version = "1.0.0";
      v.sha256 = "ab";
      v.key_id = "(unspecified)";
      v.key_sha256 = "cd";
      return v;
    };
    h.dialogs.confirm = [this, answer_yes](std::string_view title, std::string_view text) {
      asked.push_back(std::string(title) + "|" + std::string(text));
      return answer_yes;
    };
    h.dialogs.show_error = [this](std::string_view title, std::string_view text) {
      errors.push_back(std::string(title) + "|" + std::string(text));
    };
    return h;
  }
  std::string recorded() {
    std::ifstream in(record);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  int run(std::vector<std::string> args, const NativeTorvelHost& h) { return run_native_torvel_host(args, h); }

  fs::path root, record, temporary, seen_project;
  std::optional<std::string> refusal;
  int verified = 0;
  std::vector<std::string> asked, errors;
};

TEST_F(NativeHostTest, ArgumentsAndProjectAreCheckedBeforeVerifying) {
  const std::string project = (root / "project").string();
  fs::create_directories(root / "folder_named_project" / "zub.project");
  fs::create_directories(root / "no_project");
  struct Row {
    std::vector<std::string> args;
    std::string error;
  } rows[] = {
      {{}, "Expected a project and Torvel ID"},
      {{project}, "Expected a project and Torvel ID"},
      {{project, "zub.shader", "extra"}, "Expected a project and Torvel ID"},
      {{(root / "missing").string(), "zub.shader"}, "opening project: No such file or directory"},
      {{(root / "no_project").string(), "zub.shader"}, "Not a Zub project"},
      {{(root / "folder_named_project").string(), "zub.shader"}, "Not a Zub project"},
      {{project, "zub.\xff"}, "Torvel ID is not UTF-8"},
  };
  for (const Row& r : rows) {
    errors.clear();
    EXPECT_EQ(run(r.args, host(true)), 1) << r.error;
    ASSERT_EQ(errors.size(), 1u) << r.error;
    EXPECT_EQ(errors[0], "Torvel editor could not start|" + r.error);
  }
  EXPECT_EQ(verified, 0);
  EXPECT_TRUE(asked.empty());
}

TEST_F(NativeHostTest, ARefusedVerificationAsksNothing) {
  refusal = "Torvel is disabled";
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true)), 1);
  EXPECT_EQ(seen_project, fs::canonical(root / "project"));
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(errors, std::vector<std::string>{"Torvel editor could not start|Torvel is disabled"});
}

TEST_F(NativeHostTest, AnsweringNoLoadsNothingAndLeavesNoTemporaryFolder) {
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(false)), 0);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0],
            "Run native Torvel editor?|Run native code from zub.shader 1.0.0?\n\nThis code has full access to your "
            "computer and project. Its signature was verified, but the publisher identity is not independently "
            "authenticated by this prompt. Only continue if you trust the publisher and have verified this key "
            "fingerprint.\n\nKey ID: (unspecified)\nKey SHA-256: cd\nPackage SHA-256: ab");
  EXPECT_FALSE(fs::exists(record)) << "the library ran";
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(errors.empty());
}

TEST_F(NativeHostTest, TheEntryPointGetsTheCanonicalProjectAndItsStatusCounts) {
  EXPECT_EQ(run({(root / "project" / ".").string(), "zub.shader"}, host(true)), 0);
  EXPECT_EQ(recorded(), fs::canonical(root / "project").string());
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(errors.empty());

  ::setenv("ZUB_TEST_NATIVE_STATUS", "3", 1);
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true)), 1);
  EXPECT_EQ(errors, std::vector<std::string>{"Torvel editor could not start|Torvel editor exited with status 3"});
  EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(NativeHostTest, ALibraryThatDoesNotLoadIsNamed) {
  std::ofstream(root / "not_a_library.so") << "text";
  EXPECT_EQ(run({(root / "project").string(), "zub.shader"}, host(true, root / "not_a_library.so")), 1);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].starts_with("Torvel editor could not start|loading native Torvel library: ")) << errors[0];
}

TEST(NativeTorvelHostStart, TheIdIsCheckedBeforeAnythingStarts) {
  auto started = start_native_torvel_host("/nowhere", "../x");
  ASSERT_FALSE(started);
  EXPECT_NE(started.error().message().find("must be an official zub_* ID"), std::string::npos)
      << started.error().message();
}

}  // namespace
}  // namespace zub::editor
