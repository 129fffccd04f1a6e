/*
 * Checks how the resource look-up gets into an app: adding the module again keeps the first
 * folder, while inserting a pack-backed `Resources` into the world replaces the folder-backed one.
 */
#include "zub/resource/module.hpp"

#include <algorithm>

#include <gtest/gtest.h>

namespace zub::resource {
namespace {

TEST(ResourceModule, InsertsTheFolderOnce) {
  core::App app;
  add_module_resource(app, "games/first");
  add_module_resource(app, "games/second");  // already added: nothing changes

  EXPECT_EQ(std::count(app.module_names.begin(), app.module_names.end(), "resource"), 1);
  auto res = app.world.get_resource<Resources>();
  ASSERT_TRUE(res);
  EXPECT_EQ(res->root, std::filesystem::path("games/first"));
  EXPECT_FALSE(res->holds_pack());
}

TEST(ResourceModule, ProjectResourcesReplaceTheFolderOnes) {
  // The player swaps in the opened game's look-up after the module list ran.
  core::App app;
  add_module_resource(app, "/game");
  GamePack pack;
  // An empty entry is enough: the checks below ask only whether the name is found and whether
  // writing to it is refused.
  pack.files["zub.project"] = {};
  app.world.insert_resource(resources_from_pack(std::move(pack)));
  auto res = app.world.get_resource<Resources>();
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->holds_pack());
  EXPECT_TRUE(resource_exists(*res, "zub.project"));
  EXPECT_FALSE(write_resource(*res, "zub.project", std::string_view("x")));
}

}  // namespace
}  // namespace zub::resource
