/*
 * Writes a small project folder to disk, with the scene file produced by the same writer the
 * program uses, so the format cannot drift from it.
 */
#pragma once
// A project with the cube sample's settings whose scene is one flat terrain, for tests
// that sculpt.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>

#include "zub/gamesys/components/terrain.hpp"
#include "zub/gamesys/scene_file.hpp"

namespace zub::editor::testing {

inline void write_flat_terrain_project(const std::filesystem::path& project, float size, std::uint32_t resolution) {
  namespace fs = std::filesystem;
  fs::create_directories(project);
  // copy_file throws when the target exists, so the folder must not hold a zub.project yet.
  fs::copy_file(fs::path(ZUB_SOURCE_DIR) / "editor/shell/tests/projects/cube/zub.project", project / "zub.project");
  gamesys::SceneFile file;
  file.version = 1;
  gamesys::EntityData ground;
  ground.id = 1;
  ground.name = "Terrain";
  gamesys::terrain::Terrain t;
  t.size = size;
  t.resolution = resolution;
  // One height per grid point: a resolution of 33 gives 1089 zeros. Widening first keeps the
  // product out of 32-bit overflow.
  t.heights.assign(std::size_t{resolution} * resolution, 0.0f);
  ground.terrain = t;
  file.entities.push_back(std::move(ground));
  auto text = gamesys::write_scene_file(file);
  ASSERT_TRUE(text);
  std::ofstream(project / "main.zscene", std::ios::binary) << *text;
}

}  // namespace zub::editor::testing
