#include "zub/editor/shell/native_torvel_host.hpp"

#include <gtest/gtest.h>

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

struct Recorder {
  int verified = 0;
  int ran = 0;
  NativeTorvelHost host(Result<NativeTorvel> verdict, Result<int> outcome) {
    NativeTorvelHost h;
    h.verify_native_torvel = [this, verdict](const fs::path& folder, std::string_view id) -> Result<NativeTorvel> {
      ++verified;
      EXPECT_EQ(folder, fs::canonical(fs::temp_directory_path()));
      EXPECT_EQ(id, "zub.shaders");
      return verdict;
    };
    h.run_verified = [this, outcome](const NativeTorvel& t) -> Result<int> {
      ++ran;
      EXPECT_EQ(t.program, "/verified/editor.so");
      return outcome;
    };
    return h;
  }
};

TEST(NativeTorvelHost, LoadsNothingBeforeVerification) {
  const NativeTorvel ok{"/verified/editor.so", "1.0.0", "ab"};
  struct Row {
    const char* name;
    std::vector<std::string> args;
    Result<NativeTorvel> verdict;
    Result<int> outcome;
    int status;
    int verified;
    int ran;
  } rows[] = {
      {"too few arguments", {"proj"}, ok, 0, 1, 0, 0},
      {"missing folder", {"/nonexistent/zub", "zub.shaders"}, ok, 0, 1, 0, 0},
      {"refused", {fs::temp_directory_path().string(), "zub.shaders"}, fail("receipt does not match"), 0, 1, 1, 0},
      {"verified", {fs::temp_directory_path().string(), "zub.shaders"}, ok, 0, 0, 1, 1},
      {"editor failed", {fs::temp_directory_path().string(), "zub.shaders"}, ok, fail("crashed"), 1, 1, 1},
  };
  for (const auto& r : rows) {
    Recorder rec;
    auto host = rec.host(r.verdict, r.outcome);
    EXPECT_EQ(run_native_torvel_host(r.args, host), r.status) << r.name;
    EXPECT_EQ(rec.verified, r.verified) << r.name;
    EXPECT_EQ(rec.ran, r.ran) << r.name;
  }
}

TEST(NativeTorvelHost, DefaultsRefuse) {
  NativeTorvelHost host;
  std::vector<std::string> args{fs::temp_directory_path().string(), "zub.shaders"};
  EXPECT_EQ(run_native_torvel_host(args, host), 1);
}

}  // namespace
}  // namespace zub::editor
