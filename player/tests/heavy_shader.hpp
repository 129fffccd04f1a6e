#pragma once
// A material shader within the work limit per pixel that still keeps a software driver
// busy for seconds over a whole window: a frame of it is held up in the driver.

#include <fmt/format.h>

#include <string>

namespace zub::player::testing {

inline std::string heavy_material_shader() {
  return "#version 450\nlayout(location = 2) in vec2 v_uv;\nlayout(location = 0) out vec4 out_color;\n"
         "void main() {\n  uint h = uint(v_uv.x * 1000.0) + 7u;\n"
         // A division is one instruction counted, and many of a software driver's.
         "  for (int i = 0; i < 95000; ++i) h = h % (h / 3u + 5u) + uint(i);\n"
         "  out_color = vec4(float(h & 255u) / 255.0, 0.0, 1.0, 1.0);\n}\n";
}

// `count` cubes in one place, ids from `first_id`, drawn with the shader at
// "shaders/heavy.glsl" and large enough to hold a camera within 20 units of the
// origin: every pixel of the view goes through the shader `count` times. Entities of a
// scene file, separated by commas.
inline std::string heavy_walls(int first_id, int count) {
  std::string walls;
  for (int id = first_id; id < first_id + count; ++id)
    walls += fmt::format(R"({}{{"id": {}, "name": "Wall{}", "transform": {{"scale": [40, 40, 40]}},)"
                         R"( "model": {{"mesh": "Cube", "fragment_shader": "shaders/heavy.glsl"}}}})",
                         id > first_id ? ", " : "", id, id);
  return walls;
}

}  // namespace zub::player::testing
