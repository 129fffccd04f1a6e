/*
 * Gives each test a project folder of its own under the system's temporary directory and deletes
 * it at the end. Tests pass res to the code under test and use the write helpers to decide which
 * files exist. A new project is empty: install() adds the lock file and manifest, grass_files()
 * the grass assets.
 */
#pragma once
// A throw-away project for the shader Torvel's effects, with or without the Torvel.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "zub/core/app.hpp"
#include "zub/resource/resources.hpp"

namespace zub::engine::testing {

class ShaderProject {
 public:
  ShaderProject() {
    std::random_device rd;
    // Random numbers in the name keep tests that run at the same time out of each other's folders.
    root_ = std::filesystem::temp_directory_path() /
            ("zub_engine_shader_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    res.root = root_;
  }
  ~ShaderProject() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which would end the program inside
    // a destructor.
    std::filesystem::remove_all(root_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  ShaderProject(const ShaderProject&) = delete;
  ShaderProject& operator=(const ShaderProject&) = delete;

  void write(std::string_view rel, std::string_view content) const {
    auto p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    // Binary mode keeps mesh bytes and line ends unchanged on Windows.
    std::ofstream(p, std::ios::binary) << content;
  }
  void remove(std::string_view rel) const { std::filesystem::remove(root_ / rel); }

  // The Torvel locked and installed at one version.
  void install(std::string_view version = "1.2.0") const {
    write("torvels.lock", std::string("version = 1\n[[torvel]]\nid = \"zub.shader\"\nversion = \"") +
                              std::string(version) + "\"\n");
    write("torvels/zub.shader/torvel.toml",
          std::string("[torvel]\nid = \"zub.shader\"\nversion = \"") + std::string(version) + "\"\n");
  }
  // Everything the grass effect needs besides the lock: prefab, shader and scripts.
  void grass_files(std::string_view prefab = kClump) const {
    write("torvels/zub.shader/grass/GrassClump.zfab", prefab);
    write("torvels/zub.shader/grass/grass.spv", "spv");
    write("torvels/zub.shader/grass/GrassField.x", "");
    write("torvels/zub.shader/grass/GrassWind.x", "");
  }

  // Has exactly one root, as a clump must.
  static constexpr std::string_view kClump =
      R"({"version": 1, "entities": [{"id": 0, "name": "Clump"}, {"id": 3, "name": "Blade", "parent": 0}]})";

  resource::Resources res;

 private:
  std::filesystem::path root_;
};

}  // namespace zub::engine::testing
