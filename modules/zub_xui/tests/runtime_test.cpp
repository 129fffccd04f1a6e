/*
 * Covers the part that lives across frames: per-entity interface state, the cache of parsed
 * documents, and the registration of the module's systems. The state tests run xui_instances on a
 * small world and look at the runtime resource afterwards. The document tests load files from a
 * temporary project or a packed game and compare the returned pointers, since an equal pointer
 * proves that the text was not parsed again. Errors are read back from the host, keyed by the path
 * that was asked for.
 */
#include "zub/xui/runtime.hpp"

#include <gtest/gtest.h>

#include "world_fixture.hpp"
#include "zub/ecs/fatal.hpp"
#include "zub/xui/module.hpp"

namespace zub::xui {
namespace {

using testing::ProjectFolder;

// An entity needs both a camera and an attachment to get state: b lacks the attachment and c lacks
// the camera. State that no longer qualifies is dropped on the next run.
TEST(Runtime, InstancesFollowCameraAndAttachment) {
  ecs::World world;
  world.insert_resource(InterfaceRuntime{});
  ecs::Entity a = world.spawn(), b = world.spawn(), c = world.spawn();
  world.insert(a, gamesys::Camera{});
  world.insert(a, gamesys::InterfaceAttachment{"interfaces/a.xui"});
  world.insert(b, gamesys::Camera{});
  world.insert(c, gamesys::InterfaceAttachment{""});
  xui_instances(world);
  ASSERT_EQ(world.resource<InterfaceRuntime>()->states.size(), 1u);
  EXPECT_TRUE(world.resource<InterfaceRuntime>()->states.contains(a));

  // Adding the same class twice keeps one entry, and the order of first adding is preserved.
  add_class(world, a, "play", "chosen");
  add_class(world, a, "play", "chosen");
  add_class(world, a, "play", "big");
  add_class(world, b, "x", "");  // state made on demand, empty names kept
  {
    auto rt = world.resource<InterfaceRuntime>();
    EXPECT_EQ(rt->states.at(a).classes.at("play"), (std::vector<std::string>{"chosen", "big"}));
    EXPECT_EQ(rt->states.at(b).classes.at("x"), (std::vector<std::string>{""}));
  }
  world.remove<gamesys::InterfaceAttachment>(a);
  xui_instances(world);
  // Both states are gone: that of a because its attachment was removed, and that of b because
  // add_class had made it for an entity without one.
  EXPECT_TRUE(world.resource<InterfaceRuntime>()->states.empty());

  // The runtime resource must be inserted before the system runs; without it the system fails with
  // a message naming the resource.
  ecs::World bare;
  try {
    xui_instances(bare);
    FAIL() << "expected a missing-resource failure";
  } catch (const ecs::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "missing resource zub_xui::InterfaceRuntime");
  }
}

// A cached document stays valid while the file's modification time is unchanged. Failures are
// cached as well, but must not hide a file that is fixed or created later.
TEST(Runtime, DocumentsLoadOncePerFileTime) {
  ProjectFolder folder;
  auto res = folder.resources();
  UiHost host;
  folder.write("interfaces/a.xui", "<interface><label text=\"one\"/></interface>");
  auto first = load_document(host, res, "interfaces/a.xui");
  ASSERT_TRUE(first);
  EXPECT_EQ(load_document(host, res, "interfaces/a.xui"), first);  // the same shared tree

  folder.write("interfaces/a.xui", "<ui><label text=\"two\"/></ui>");  // any root name is taken
  auto file = folder.project() / "interfaces/a.xui";
  // Two quick writes can receive the same time stamp, so the time is moved on by hand to make the
  // change visible.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  auto second = load_document(host, res, "interfaces/a.xui");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->name, "ui");

  folder.write("interfaces/bad.xui", "<interface><label></interface>");
  EXPECT_FALSE(load_document(host, res, "interfaces/bad.xui"));
  EXPECT_EQ(host.reported_errors.at("interfaces/bad.xui"),
            "interfaces/bad.xui: line 1, column 19: closing tag </interface> does not match <label>");
  // Asking again for an unchanged broken file must fail again, not return an empty tree from the
  // cache.
  EXPECT_FALSE(load_document(host, res, "interfaces/bad.xui"));

  EXPECT_FALSE(load_document(host, res, "interfaces/missing.xui"));
  EXPECT_TRUE(host.documents.find(res, "interfaces/missing.xui"));  // the failure is kept too
  folder.write("interfaces/missing.xui", "<interface/>");
  // The file exists now, so the remembered failure no longer applies.
  EXPECT_TRUE(load_document(host, res, "interfaces/missing.xui"));

  // A path that climbs out of the project is refused, and the reason is recorded under the name as
  // requested.
  EXPECT_FALSE(load_document(host, res, "../outside.xui"));
  EXPECT_NE(host.reported_errors.at("../outside.xui").find("must stay inside the project"), std::string::npos);
}

// One document under every spelling a project can give it is parsed once, and again
// once it changes.
TEST(Runtime, DocumentsLoadOncePerFileHoweverNamed) {
  ProjectFolder folder;
  auto res = folder.resources();
  UiHost host;
  folder.write("interfaces/a.xui", "<interface><label text=\"one\"/></interface>");
  const std::filesystem::path dir = folder.project() / "interfaces";
  // Link targets are relative to the folder holding the link, hence the bare "a.xui" and
  // "interfaces".
  std::filesystem::create_symlink("a.xui", dir / "link.xui");
  std::filesystem::create_symlink("interfaces", folder.project() / "folder_link");
  // A hard link does not resolve to another path, so cleaning up path names is not enough to
  // recognise it as the same file.
  std::filesystem::create_hard_link(dir / "a.xui", dir / "hard.xui");
  const char* names[] = {"interfaces/a.xui",   "./interfaces/a.xui",    "/interfaces/a.xui", "interfaces//a.xui",
                         "interfaces/link.xui", "folder_link/a.xui", "interfaces/hard.xui"};
  auto first = load_document(host, res, names[0]);
  ASSERT_TRUE(first);
  for (const char* name : names) EXPECT_EQ(load_document(host, res, name), first) << name << " was parsed again";

  // The write must change the existing file in place. Replacing it would leave hard.xui pointing
  // at the old content, and the last loop would fail.
  folder.write("interfaces/a.xui", "<ui/>");
  auto file = dir / "a.xui";
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  // Reloading through one name has to refresh the document for all the others.
  auto second = load_document(host, res, "interfaces/link.xui");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, "ui");
  for (const char* name : names) EXPECT_EQ(load_document(host, res, name), second) << name;
}

// Packed files come from memory, and the cache must still return the same tree for a repeated
// path.
TEST(Runtime, DocumentsFromAGamePackLoadOnce) {
  resource::GamePack pack;
  std::string text = "<interface><panel/></interface>";
  pack.files["interfaces/a.xui"] = resource::Bytes(text.begin(), text.end());
  auto res = resource::resources_from_pack(std::move(pack));
  UiHost host;
  auto first = load_document(host, res, "interfaces/a.xui");
  ASSERT_TRUE(first);
  EXPECT_EQ(load_document(host, res, "interfaces/a.xui"), first);
  ASSERT_TRUE(host.documents.find(res, "interfaces/a.xui"));
  EXPECT_EQ(*host.documents.find(res, "interfaces/a.xui"), first);
  EXPECT_FALSE(load_document(host, res, "interfaces/none.xui"));
  // Only the missing document is reported; the successful loads leave no error entry.
  EXPECT_EQ(host.reported_errors.size(), 1u);
}

// Looking at back() relies on the module adding its system last to each stage. The instances
// system runs before the update stage, so that state exists when xui_update runs after it.
TEST(Runtime, ModuleBuildRegistersBothSystems) {
  core::App app;
  xui_module_build(app);
  EXPECT_TRUE(app.world.has_resource<InterfaceRuntime>());
  auto& pre = core::stage_systems(app, core::Stage::PreUpdate);
  auto& post = core::stage_systems(app, core::Stage::PostUpdate);
  ASSERT_FALSE(pre.empty());
  ASSERT_FALSE(post.empty());
  EXPECT_EQ(pre.back().name, "xui_instances");
  EXPECT_TRUE(pre.back().pausable);
  EXPECT_EQ(post.back().name, "xui_update");
  EXPECT_TRUE(post.back().pausable);
  core::Module m = xui_module();
  EXPECT_EQ(m.name, "xui");
  EXPECT_EQ(m.requires_, (std::vector<std::string>{"resource", "scene", "gamesys", "script"}));
}

}  // namespace
}  // namespace zub::xui
