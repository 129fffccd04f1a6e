#pragma once
// A settings folder of its own for each test (APPDATA points into a fresh temporary
// folder), small files, and fake exporters written as shell scripts.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "zub/platform/platform.hpp"

namespace zub::editor::testing {

namespace fs = std::filesystem;

inline fs::path fresh_folder(const std::string& stem) {
  std::random_device rd;
  fs::path p = fs::temp_directory_path() / (stem + "_" + std::to_string(rd()));
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

inline void put(const fs::path& p, std::string_view bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void put_script(const fs::path& p, std::string_view body) {
  put(p, std::string("#!/bin/sh\n") + std::string(body));
  ::chmod(p.c_str(), 0755);
}

// settings_dir() is <root>/Zub for the test's lifetime.
struct SettingsFolder : ::testing::Test {
  fs::path root = fresh_folder("zub_hook_jobs");
  fs::path settings = root / "Zub";
  void SetUp() override { ::setenv("APPDATA", root.c_str(), 1); }
  void TearDown() override {
    ::unsetenv("APPDATA");
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace zub::editor::testing
