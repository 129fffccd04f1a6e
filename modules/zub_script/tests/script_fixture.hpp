/*
 * Gives script tests a throwaway project folder on disk and a game world whose resources, unless
 * left out, are rooted in it. A test writes files into the project, spawns entities that name them
 * and steps frames, then reads the console lines held in the world.
 */
#pragma once
// A game world with the script module over a temporary project folder.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"
#include "zub/script/module.hpp"
#include "zub/script/runtime.hpp"

namespace zub::script::test {

namespace fs = std::filesystem;

class Project {
 public:
  Project() {
    // The process id keeps parallel test processes apart, the counter keeps projects within one
    // process apart.
    static std::atomic<int> counter{0};
    root = fs::temp_directory_path() /
           ("zub_script_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root);
  }
  ~Project() {
    // With an error_code the removal reports failure instead of throwing; an exception leaving a
    // destructor would end the whole test run.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  Project(const Project&) = delete;
  Project& operator=(const Project&) = delete;

  // Writes a project file and moves its time on, so that every write is seen as a change.
  void write(std::string_view path, std::string_view text) {
    // Shared by all projects: the first write is stamped now + 1 s, the second now + 2 s, so two
    // writes within one clock tick still differ.
    static int bump = 0;
    fs::path file = root / path;
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(++bump));
  }

  fs::path root;
};

struct Game {
  // Declared before app and so destroyed after it: the folder outlives the world.
  Project project;
  core::App app;

  explicit Game(bool with_resources = true) {
    core::add_module(app, scene::scene_module());
    script_module_build(app);
    if (with_resources) app.world.insert_resource(resource::Resources{project.root, nullptr});
  }

  ecs::World& world() { return app.world; }

  ecs::Entity spawn(std::string_view name, std::string_view script_path,
                    std::map<std::string, EditValue> values = {}) {
    ecs::Entity e = scene::spawn_with_transform(app.world, name, scene::Transform{});
    app.world.insert(e, gamesys::Script{std::string(script_path), std::move(values)});
    return e;
  }

  void frame(float dt) {
    core::run_frame(app, dt);
    // A failed assertion returns from this function only; the calling test carries on.
    ASSERT_FALSE(app.paused) << "a system failed";
  }

  // Console lines as "source: text", oldest first, from line `from` on.
  std::vector<std::string> lines(std::size_t from = 0) {
    std::vector<std::string> out;
    auto console = app.world.resource<core::Console>();
    for (std::size_t i = from; i < console->lines.size(); ++i)
      out.push_back(console->lines[i].source + ": " + console->lines[i].text);
    return out;
  }
  // Taken before an action and passed to lines(), this count selects what was added since, unless
  // the console was cleared between.
  std::size_t line_count() { return app.world.resource<core::Console>()->lines.size(); }
  std::vector<std::string> lines_of(std::string_view source) {
    std::vector<std::string> out;
    for (const auto& l : app.world.resource<core::Console>()->lines)
      if (l.source == source) out.push_back(l.text);
    return out;
  }
  void clear_console() { app.world.resource_mut<core::Console>()->clear(); }
};

}  // namespace zub::script::test
