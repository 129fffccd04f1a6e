#pragma once
// The GPU records of the built-in scene shader, laid out byte for byte as the
// shader reads them (uniform blocks std140, push constants std430).

#include <cstddef>

#include "zub/core/math.hpp"

namespace zub::render {

struct ExtraLight {
  Vec4 position_range;   // xyz position, w range
  Vec4 direction_outer;  // xyz direction travelled, w cos(outer cone) of spots
  Vec4 color_kind;       // rgb colour, w kind (0 none, 1 directional, 2 point, 3 spot) + 0.5 when ray traced
  Vec4 shadow_params;    // x ray bias, y strength, z mask channel, w receiver layers
};

struct Frame {
  Mat4 view_proj;
  Vec4 camera_pos;
  Vec4 light_dir;  // w: the light the bound shadow map belongs to (1 main, i + 2 extra light i)
  Vec4 light_color;
  Vec4 params;  // x lighting on, y time, z grid on XY, w grid fade distance
  Mat4 inv_view_proj;
  ExtraLight lights[8];
  Mat4 shadow_view_proj;
  Vec4 sky_top;
  Vec4 sky_horizon;
  Vec4 sky_bottom;
  Vec4 sky_sun;
  Vec4 ray_flags;
  Vec4 volumetric_flags;
  Vec4 volume;
};

struct Push {
  Mat4 model;
  Vec4 color;
  Vec4 extra;
  Vec4 surface;
  Vec4 emission;
};

// Per-instance vertex input at binding 1, locations 3 to 10.
struct Instance {
  Mat4 model;  // locations 3 to 6, one column each
  Vec4 color;
  Vec4 extra;
  Vec4 surface;
  Vec4 emission;
};

static_assert(sizeof(ExtraLight) == 64);
static_assert(sizeof(Frame) == 880);
static_assert(offsetof(Frame, inv_view_proj) == 128);
static_assert(offsetof(Frame, lights) == 192);
static_assert(offsetof(Frame, shadow_view_proj) == 704);
static_assert(offsetof(Frame, sky_top) == 768);
static_assert(offsetof(Frame, ray_flags) == 832);
static_assert(offsetof(Frame, volume) == 864);
static_assert(sizeof(Push) == 128);
static_assert(offsetof(Push, emission) == 112);
static_assert(sizeof(Instance) == 128);
static_assert(offsetof(Instance, color) == 64);
static_assert(offsetof(Instance, emission) == 112);

}  // namespace zub::render
