#pragma once
// Plain model files (OBJ, glTF, GLB) as the renderer draws them. They are read by the
// project's one model reader (resource::load_model), whose limits on file size,
// vertices, indices and memory hold for every program; this turns its parts into
// one triangle list.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/render/shapes.hpp"
#include "zub/resource/model_loading.hpp"
#include "zub/resource/resources.hpp"

namespace zub::render {

// One triangle list for all parts of a model, drawn as one part.
struct ObjMesh {
  std::vector<ModelVertex> vertices;
  std::vector<std::uint32_t> indices;
};

// The parts placed in the model's space as one list. Triangles without area are
// dropped; corners with a normal from the file share their vertex, the others get the
// face's normal on a vertex of their own (shading a model without normals flat). The
// vertices this places are held to resource::max_model_vertices like the reader's.
// "{path}: the model has no triangles" when none is left.
Result<ObjMesh> mesh_of_parts(std::span<const resource::ModelPart> parts, std::string_view path);

// A plain model file read through `res` by resource::load_model, then mesh_of_parts.
// A model that needs more memory than there is fails, naming the path.
Result<ObjMesh> load_plain_model(const resource::Resources& res, std::string_view path);

}  // namespace zub::render
