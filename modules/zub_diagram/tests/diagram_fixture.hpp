/*
 * Gives a test its own Game, which holds the app and the folder that diagrams are written to and
 * named relative to. A test writes its graphs, spawns objects that name them, runs frames, and
 * then reads the world or the console. node and wire build the graphs in short form.
 */
#pragma once
// An app with the scene, game-system, script and diagram modules over a temporary
// project folder, run headless frame by frame.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "zub/core/app.hpp"
#include "zub/diagram/runtime.hpp"
#include "zub/gamedata/gamedata.hpp"
#include "zub/gamesys/components/all.hpp"
#include "zub/gamesys/module.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/module.hpp"
#include "zub/script/module.hpp"

namespace zub::diagram::test {

namespace fs = std::filesystem;

struct Game {
  fs::path root;
  core::App app;

  explicit Game(bool with_resources = true) {
    static std::atomic<int> counter{0};
    // The process id separates test programs running at the same time, and the counter separates
    // Games within one. remove_all clears what an earlier process with the same id may have left.
    root = fs::temp_directory_path() / ("zub_diagram_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(root);
    fs::create_directories(root);
    core::add_module(app, scene::scene_module());
    gamesys::gamesys_module_build(app);
    script::script_module_build(app);
    app.world.insert_resource(gamedata::GameData{});
    diagram_setup(app);
    if (with_resources) app.world.insert_resource(resource::Resources{root, nullptr});
  }
  ~Game() {
    // With an error code remove_all doesn't throw on a filesystem error; an exception leaving a
    // destructor would end the program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  ecs::World& world() { return app.world; }

  void write(std::string_view path, std::string_view text) {
    std::ofstream(root / path, std::ios::binary | std::ios::trunc) << text;
  }
  // value() throws if the graph can't be turned into text, so no file is written then.
  void write(std::string_view path, const Graph& g) { write(path, graph_to_json(g).value()); }

  ecs::Entity spawn(std::string_view name, std::string_view diagram) {
    ecs::Entity e = scene::spawn_with_transform(app.world, name, scene::Transform{});
    app.world.insert(e, gamesys::bridge::Diagram{std::string(diagram)});
    app.world.insert(e, gamesys::Model{});
    return e;
  }

  void frame(float dt = 0.1f) {
    core::run_frame(app, dt);
    // ASSERT leaves this function but not the calling test, which goes on after a failed frame.
    ASSERT_FALSE(app.paused) << "a system failed";
  }

  std::vector<std::string> lines_of(std::string_view source) {
    std::vector<std::string> out;
    for (const auto& l : app.world.resource<core::Console>()->lines)
      if (l.source == source) out.push_back(l.text);
    return out;
  }
};

inline Node node(std::uint32_t id, NodeKind k, std::map<std::string, Value> inputs = {}) {
  // The target is SelfObject, so an action works on the object that carries the diagram.
  return Node{id, std::move(k), {}, std::move(inputs), SelfObject{}};
}
inline Link wire(std::uint32_t a, std::string pa, std::uint32_t b, std::string pb) {
  return Link{{a, std::move(pa)}, {b, std::move(pb)}};
}

}  // namespace zub::diagram::test
