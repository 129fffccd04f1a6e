#pragma once
// Small worlds and throw-away project folders for the scene-drawing tests.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "zub/ecs/world.hpp"
#include "zub/render/shapes.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/scene/hierarchy.hpp"
#include "zub/scene/transform.hpp"

namespace zub::render::testing {

// A project folder under the temporary folder, removed afterwards.
class TempProject {
 public:
  TempProject() {
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("zub_render_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(root_);
    res.root = root_;
  }
  ~TempProject() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  TempProject(const TempProject&) = delete;
  TempProject& operator=(const TempProject&) = delete;

  void write(std::string_view rel, std::string_view content) const {
    auto p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void write_vertices(std::string_view rel, const std::vector<ModelVertex>& v) const {
    std::string bytes(v.size() * sizeof(ModelVertex), '\0');
    if (!v.empty()) std::memcpy(bytes.data(), v.data(), bytes.size());
    write(rel, bytes);
  }
  const std::filesystem::path& root() const { return root_; }

  resource::Resources res;

 private:
  std::filesystem::path root_;
};

// One triangle of the XY plane, moved along X.
inline std::vector<ModelVertex> triangle(float x = 0) {
  return {{{x, 0, 0}, {0, 0, 1}, {0, 1}}, {{x + 1, 0, 0}, {0, 0, 1}, {1, 1}}, {{x, 1, 0}, {0, 0, 1}, {0, 0}}};
}

// A root entity at a place, with its world matrix set.
inline ecs::Entity placed(ecs::World& w, Vec3 at, Vec3 scale = {1, 1, 1}) {
  scene::Transform t;
  t.translation = at;
  t.scale = scale;
  return scene::spawn_with_transform(w, "e", t);
}

// A translation matrix.
inline Mat4 translated(Vec3 t) {
  Mat4 m;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
  return m;
}

// A bare root entity (no name) with its world matrix set; drawing reads the global one.
inline ecs::Entity place(ecs::World& world, const Mat4& matrix) {
  ecs::Entity e = world.spawn();
  world.insert(e, scene::Transform{});
  world.insert(e, scene::GlobalTransform{matrix});
  return e;
}

inline ecs::Entity placed_at(ecs::World& w, const Mat4& m) {
  ecs::Entity e = scene::spawn_with_transform(w, "e", {});
  w.insert(e, scene::GlobalTransform{m});
  return e;
}

}  // namespace zub::render::testing
