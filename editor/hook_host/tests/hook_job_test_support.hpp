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
#include "scoped_env.hpp"
#include "zub/platform/platform.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

inline void put_script(const fs::path& p, std::string_view body) {
  put(p, std::string("#!/bin/sh\n") + std::string(body));
  ::chmod(p.c_str(), 0755);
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
