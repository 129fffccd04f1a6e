/*
 * Sets up the state and the two systems that pose rig volumes from clips and bend meshes to follow
 * them.
 */
#include "zub/rigg/module.hpp"

#include "zub/render/draw/deformed.hpp"
#include "zub/render/shapes.hpp"
#include "zub/rigg/animation.hpp"
#include "zub/rigg/deform.hpp"
#include "zub/rigg/runtime.hpp"

namespace zub::rigg {

// A model asset wins over the shape; the prefix marks keys of built-in shapes, as in
// builtin:Torus.
std::string mesh_key(const gamesys::Model& model) {
  if (!model.mesh_asset.empty()) return model.mesh_asset;
  return "builtin:" + std::string(render::shape_name(static_cast<std::uint8_t>(model.mesh)));
}

void rigg_module_build(core::App& app) {
  app.world.insert_resource(RigRuntime{});
  app.world.insert_resource(render::draw::Deformed{});
  app.world.insert_resource(RigPreview{});
  // The final true makes paused frames skip this system.
  core::add_system(app, core::Stage::Update, "animate_rigs", animate_rigs, true);
  // Also while paused: a volume moved in the editor still bends the mesh.
  core::add_system(app, core::Stage::PostUpdate, "deform_rigs", deform_rigs, false);
}

core::Module rigg_module() {
  return core::Module{.name = "rigg", .requires_ = {"scene", "gamesys"}, .build = rigg_module_build};
}

}  // namespace zub::rigg
