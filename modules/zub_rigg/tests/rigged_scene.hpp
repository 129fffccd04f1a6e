#pragma once
// The rigged test project: the engine's module list on tests/data/rigged, whose scene
// holds an OBJ column rigged with two volumes and an autoplaying bend.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "zub/core/app.hpp"
#include "zub/engine/modules.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/render/draw/deformed.hpp"
#include "zub/scene/hierarchy.hpp"

namespace rig_test {

struct RiggedScene {
  zub::core::App app;
  zub::ecs::Entity figure, top;
  RiggedScene() {
    zub::engine::add_engine_modules(app, std::filesystem::path(ZUB_TEST_DATA) / "rigged", zub::resource::ProjectConfig{});
    auto file = zub::gamesys::load_scene_file(app.world, "rigged.zscene");
    EXPECT_TRUE(file) << file.error().chain();
    auto spawned = zub::gamesys::spawn_scene(app.world, *file);
    EXPECT_TRUE(spawned) << spawned.error().chain();
    figure = *zub::scene::find_entity_by_name(app.world, "Figure");
    top = *zub::scene::find_entity_by_name(app.world, "Top");
  }
  std::vector<zub::render::ModelVertex> deformed() {
    auto d = app.world.resource<zub::render::draw::Deformed>();
    auto it = d->meshes.find(figure);
    return it == d->meshes.end() ? std::vector<zub::render::ModelVertex>{} : it->second.vertices;
  }
};

}  // namespace rig_test
