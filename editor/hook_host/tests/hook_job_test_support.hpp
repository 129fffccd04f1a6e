#pragma once
// A settings folder of its own for each test (APPDATA points into a fresh temporary
// folder) and fake exporters written as shell scripts; temporary folders and small
// files as the export tests make them.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "../../export/tests/export_test_support.hpp"
#include "package_writer.hpp"
#include "scoped_env.hpp"
#include "zub/hook/releases.hpp"
#include "zub/platform/platform.hpp"
#include "zub/torvel/package.hpp"
#include "zub/torvel/lock.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

// A Hook release as the registry publishes it: `toml` as hook.toml first, then the
// items, with the package's size and digest, signed with `key`.
struct SignedHook {
  hook::HookReleaseManifest release;
  std::string bytes;
};
inline SignedHook signed_hook(const torvel::test::TestKey& key, const std::string& toml,
                              std::vector<torvel::test::TarItem> items = {}) {
  items.insert(items.begin(), torvel::test::file("hook.toml", toml));
  SignedHook out{{}, torvel::test::write_tar_gz(items)};
  auto manifest = hook::parse_hook_manifest(toml);
  EXPECT_TRUE(manifest) << manifest.error().chain();
  if (manifest) out.release.manifest = std::move(*manifest);
  out.release.package.size = out.bytes.size();
  out.release.package.sha256 = torvel::sha256_hex(out.bytes);
  out.release.package.signature =
      key.sign(fmt::format("zub-hook/v1\n{}\n{}\n{}\n", out.release.manifest.id, out.release.manifest.version,
                           out.release.package.sha256));
  return out;
}

inline void put_script(const fs::path& p, std::string_view body) {
  put(p, std::string("#!/bin/sh\n") + std::string(body));
  ::chmod(p.c_str(), 0755);
}

// The project gets the Hook Manager Torvel, installed and enabled, as the Torvel
// Manager leaves it: the export offers installed Hooks only then.
inline void enable_hook_manager(const fs::path& project) {
  const fs::path folder = project / "torvels/zub.hook-manager";
  fs::create_directories(folder / "runtime");
  std::string manifest = torvel::test::torvel_toml("zub.hook-manager", "0.1.0");
  manifest.replace(manifest.find("publisher = \"acme\""), 18, "publisher = \"zub\"");  // the id's own
  put(folder / "torvel.toml", manifest);
  put(folder / "runtime/main.zx", "");
  auto written = torvel::write_lock(std::vector<torvel::Locked>{{"zub.hook-manager", "0.1.0", "", "registry", true}},
                                    project);
  ASSERT_TRUE(written) << written.error().chain();
  auto listed = torvel::installed_torvels(project);
  ASSERT_TRUE(listed) << listed.error().chain();
  ASSERT_EQ(listed->size(), 1u);
  ASSERT_FALSE(listed->front().problem) << *listed->front().problem;
}

// settings_dir() is <root>/Zub for the test's lifetime.
struct SettingsFolder : ::testing::Test {
  test_support::ScopedEnv env;
  fs::path root = fresh_folder("zub_hook_jobs");
  fs::path settings = root / "Zub";
  void SetUp() override { env.set("APPDATA", root); }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace zub::editor::testing
