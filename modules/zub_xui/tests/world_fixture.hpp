/*
 * Sets up what the interface tests run against: a project folder in the temporary directory and a
 * world with one camera entity. UiWorld writes the document into its folder first, then hands the
 * world the resources, viewport, input, runtime and console, and attaches the document to the
 * camera by its path. Tests then steer the input resource between frames.
 */
#pragma once
// A world with a project folder on disk, a camera showing an interface document,
// a viewport and input: what the interface frame needs.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "zub/core/app.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/input/input.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/xui/runtime.hpp"

namespace zub::xui::testing {

struct ProjectFolder {
  std::filesystem::path root;
  ProjectFolder() {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running at once apart, and the counter keeps the folders
    // within one program apart.
    root = std::filesystem::temp_directory_path() /
           ("zub_xui_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // A folder left by an earlier process with the same id would otherwise lend its files to this
    // test.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "project");
  }
  ~ProjectFolder() { std::filesystem::remove_all(root); }
  std::filesystem::path project() const { return root / "project"; }
  // Writes a file below the project folder (or, with a leading "../", beside it).
  void write(std::string_view path, std::string_view text) const {
    // A path such as "../other.txt" lands in root, which the destructor removes too.
    auto file = project() / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  resource::Resources resources() const { return resource::Resources{project(), nullptr}; }
};

struct UiWorld {
  // Declared before the world, so it is destroyed after it: the files outlast the world's
  // resources.
  ProjectFolder folder;
  ecs::World world;
  ecs::Entity camera;

  explicit UiWorld(std::string_view document, std::string_view asset = "interfaces/menu.xui") {
    folder.write(asset, document);
    world.insert_resource(folder.resources());
    world.insert_resource(UiViewport{{800, 600}, {0, 0}, 1, 1});
    world.insert_resource(input::Input{});
    world.insert_resource(InterfaceRuntime{});
    world.insert_resource(core::Console{});
    camera = world.spawn();
    world.insert(camera, scene::Transform{});
    world.insert(camera, gamesys::Camera{});
    world.insert(camera, gamesys::InterfaceAttachment{std::string(asset)});
  }

  input::Input& input() { return *world.resource_mut<input::Input>(); }
  void pointer(float x, float y) { world.resource_mut<input::Input>()->mouse_position = Vec2{x, y}; }
  void end_input_frame() { input::input_end_frame_state(*world.resource_mut<input::Input>()); }
};

}  // namespace zub::xui::testing
