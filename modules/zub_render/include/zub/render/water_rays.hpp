#pragma once
// The water reflections' ray-tracing pipeline under the renderer's names.

#include "zub/radiance/water_rays.hpp"

namespace zub::render {

using radiance::BindingTableLayout;
using radiance::WaterRayPipeline;
using radiance::binding_table_layout;
using radiance::check_ray_stage;
using radiance::create_water_ray_pipeline;
using radiance::destroy_water_ray_pipeline;
using radiance::trace_water_rays;
using radiance::water_ray_shader_source;

}  // namespace zub::render
