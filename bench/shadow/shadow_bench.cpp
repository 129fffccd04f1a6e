// Shadow-volume planning for 1000 casters on the processor; whole 1280 x 720
// frames of 1000 cube casters with and without stencil volumes, and with and
// without the full post chain, on the software device; the same 1000 casters at
// 640 x 480 with each shadow technique, with the spread of the ratios to the frame
// without over interleaved rounds; and the same with the casters drawn from a small
// OBJ model file instead of the built-in cube.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "../interleaved_frames.hpp"
#include "draw_lists.hpp"
#include "volume_shadows.hpp"
#include "zub/gamesys/components/camera.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/gamesys/components/post.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"
#include "zub/shadow/adjacency.hpp"
#include "zub/shadow/plan.hpp"

using namespace zub;
using namespace zub::render;

namespace {

constexpr uint32_t width = 1280, height = 720;

Mat4 translated(Vec3 t, float scale = 1) {
  Mat4 m;
  m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = scale;
  m.m[12] = t.x, m.m[13] = t.y, m.m[14] = t.z;
  return m;
}

// Camera at the origin looking down -Z, 90 degrees, Vulkan clip space.
Mat4 view_proj() {
  Mat4 p;
  for (float& v : p.m) v = 0;
  p.at(0, 0) = 0.5625f, p.at(1, 1) = -1, p.at(2, 2) = -1.0005f, p.at(2, 3) = -0.10005f, p.at(3, 2) = -1;
  return p;
}

void BM_PlanShadowVolumes(benchmark::State& state) {
  std::vector<shadow::VolumeCaster> casters;
  for (int i = 0; i < 1000; ++i) {
    shadow::VolumeCaster c;
    c.entity = {uint32_t(i), 0};
    c.world = translated({float(i % 40) - 20, 0, -5.0f - float(i / 40)});
    c.bounds_min = {-0.5f, -0.5f, -0.5f};
    c.bounds_max = {0.5f, 0.5f, 0.5f};
    c.triangle_count = 12;
    c.edge_count = 18;
    c.dynamic = i % 3 == 0;
    casters.push_back(c);
  }
  std::vector<shadow::VolumeLight> lights;
  shadow::VolumeLight sun;
  sun.entity = {5000, 0};
  sun.direction = {0.3f, -1, 0.2f};
  sun.brightness = 1;
  sun.main_light = true;
  lights.push_back(sun);
  for (int i = 0; i < 3; ++i) {
    shadow::VolumeLight point = sun;
    point.entity = {uint32_t(5001 + i), 0};
    point.kind = shadow::VolumeLightKind::Point;
    point.main_light = false;
    point.position = {float(i) * 8 - 8, 4, -15};
    point.range = 12;
    lights.push_back(point);
  }
  shadow::ShadowView view{view_proj(), {0, 0, 0}, 0, width, height, true, false};
  shadow::PlanHistory history;
  history.frame_number = 100;
  for (auto _ : state) {
    shadow::ShadowVolumeStats stats;
    auto plan = shadow::plan_shadow_volumes(view, lights, casters, {}, history, stats);
    benchmark::DoNotOptimize(plan);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_PlanShadowVolumes)->Unit(benchmark::kMicrosecond);

void BM_BuildAdjacencyOfAGrid(benchmark::State& state) {
  std::vector<Vec3> positions;
  for (uint32_t z = 0; z < 64; ++z)
    for (uint32_t x = 0; x < 64; ++x) positions.push_back({float(x), std::sin(float(x + z)) * 0.1f, float(z)});
  std::vector<uint32_t> indices = shadow::grid_triangles(64, 1);
  for (auto _ : state) benchmark::DoNotOptimize(shadow::build_adjacency(positions, indices));
  state.SetItemsProcessed(state.iterations() * int64_t(indices.size() / 3));
}
BENCHMARK(BM_BuildAdjacencyOfAGrid)->Unit(benchmark::kMicrosecond);

// A project folder holding "caster.obj": a closed unit box of 8 corners and 12
// triangles, as a user's small model would be.
struct Project {
  std::filesystem::path root = std::filesystem::temp_directory_path() / "zub_shadow_bench";
  Project() {
    std::filesystem::create_directories(root);
    std::ofstream obj(root / "caster.obj");
    for (int n = 0; n < 8; ++n)
      obj << "v " << (n & 1 ? 0.5 : -0.5) << " " << (n & 2 ? 0.5 : -0.5) << " " << (n & 4 ? 0.5 : -0.5) << "\n";
    // Counter-clockwise seen from outside.
    obj << "f 1 3 4 2\nf 5 6 8 7\nf 1 2 6 5\nf 3 7 8 4\nf 1 5 7 3\nf 2 4 8 6\n";
  }
  ~Project() { std::filesystem::remove_all(root); }
};

struct Scene {
  Project project;
  std::unique_ptr<graphics::Gfx> gfx;
  std::optional<VulkanRenderer> renderer;
  ecs::World world;
  ecs::Entity light_entity;
  ecs::Entity post_entity;
  std::vector<ecs::Entity> casters;
  bool moving = false;  // every caster moves a little each frame, so no volume is kept

  Scene() {
    auto made = graphics::create_gfx(std::nullopt, "zub shadow bench");
    if (!made) throw std::runtime_error(made.error().chain());
    gfx = std::move(*made);
    auto r = create_renderer(*gfx);
    if (!r) throw std::runtime_error(r.error().chain());
    renderer = std::move(*r);
    resource::Resources res;
    res.root = project.root;
    world.insert_resource(res);
    auto place = [&](Mat4 m) {
      ecs::Entity e = world.spawn();
      world.insert(e, scene::Transform{});
      world.insert(e, scene::GlobalTransform{m});
      return e;
    };
    for (int i = 0; i < 1000; ++i) {
      casters.push_back(place(translated({float(i % 40) - 20, float(i % 7) * 0.3f, -5.0f - float(i / 40)}, 0.6f)));
      world.insert(casters.back(), gamesys::Model{});
    }
    world.insert(place(translated({0, 2, 8})), gamesys::Camera{});
    Mat4 down;
    down.m[5] = 0.6f, down.m[6] = -0.8f, down.m[9] = 0.8f, down.m[10] = 0.6f;
    light_entity = place(down);
    gamesys::Light sun;
    sun.color = {1, 1, 1};
    world.insert(light_entity, sun);
    post_entity = place(Mat4{});
    upload_scene(*renderer, *gfx, world);
  }
  ~Scene() {
    if (renderer) destroy_renderer(*renderer, *gfx);
  }
  void set_technique(gamesys::ShadowTechnique technique) {
    world.get_mut<gamesys::Light>(light_entity)->shadow.technique = technique;
  }
  void set_post(bool on) {
    if (!on) {
      world.remove<gamesys::post::PostVolume>(post_entity);
      return;
    }
    gamesys::post::PostVolume v;
    v.shape = gamesys::post::VolumeShape::Global;
    using gamesys::post::Override;
    v.effects.ambient.mode = v.effects.focus.mode = v.effects.glow.mode = v.effects.image.mode = Override::On;
    v.effects.exposure.mode = v.effects.color.mode = Override::On;
    v.effects.fog = {Override::On, 0.05f};
    world.insert(post_entity, v);
  }
  // The casters draw the built-in cube, or the model file.
  void set_model(bool on) {
    for (ecs::Entity e : casters) world.get_mut<gamesys::Model>(e)->mesh_asset = on ? "caster.obj" : "";
  }
  void nudge() {
    static float step = 0.001f;
    step = -step;
    for (ecs::Entity e : casters) world.get_mut<scene::GlobalTransform>(e)->matrix.m[13] += step;
  }
  // One frame of `at`, as a host draws it: the upload prepares the casters, the frame
  // records them.
  void frame(benchmark::State& state, const SceneView& at, uint32_t w, uint32_t h) {
    if (moving) nudge();
    upload_scene(*renderer, *gfx, world);
    auto pixels = render_offscreen(*renderer, *gfx, at, world, w, h);
    if (!pixels) state.SkipWithError(pixels.error().chain().c_str());
    benchmark::DoNotOptimize(pixels);
  }
  void frames(benchmark::State& state) {
    const SceneView at = *active_camera_view(world, float(width) / float(height));
    for (auto _ : state) frame(state, at, width, height);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

void BM_FrameWithoutShadows(benchmark::State& state) {
  scene().set_post(false);
  scene().set_technique(gamesys::ShadowTechnique::Disabled);
  scene().frames(state);
}
BENCHMARK(BM_FrameWithoutShadows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameWithVolumeShadows(benchmark::State& state) {
  scene().set_post(false);
  scene().set_technique(gamesys::ShadowTechnique::Volume);
  scene().frames(state);
  if (scene().renderer->volume_shadows && scene().renderer->volume_shadows->state)
    state.counters["casters"] = double(scene().renderer->volume_shadows->state->stats.casters);
}
BENCHMARK(BM_FrameWithVolumeShadows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FrameWithPostChain(benchmark::State& state) {
  scene().set_technique(gamesys::ShadowTechnique::Disabled);
  scene().set_post(true);
  scene().frames(state);
}
BENCHMARK(BM_FrameWithPostChain)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1000 casters at 640 x 480: 0 no shadows, 1 stencil volumes, 2 the sun's shadow map;
// 3 and 4 as 0 and 1 with casters of the model file; 5 and 6 as 0 and 1 with
// casters of the cube that move every frame, so that every volume is
// extruded in every frame. The variants take turns in rounds (see
// interleaved_frames.hpp); each starts with untimed frames that count and keep its
// volumes. The still variants take their turns before any caster moves: a moved
// caster is extruded again for many frames after, which would leave "still" frames
// measuring extrusion too.
constexpr const char* caster_variants[] = {"none",        "volumes",      "shadow map",
                                           "none, model", "volumes, model", "none, moving",
                                           "volumes, moving"};
std::optional<bench::InterleavedFrames> caster_frames;
std::string caster_load;
// The share of the 640 x 480 view the stencil passes keep to, with the cube and with
// the model file (1 where they cover the whole view).
double cube_area = 0, model_area = 0;

void BM_ThousandCasters640(benchmark::State& state) {
  using gamesys::ShadowTechnique;
  static const ShadowTechnique techniques[] = {ShadowTechnique::Disabled, ShadowTechnique::Volume,
                                               ShadowTechnique::ShadowMap, ShadowTechnique::Disabled,
                                               ShadowTechnique::Volume,    ShadowTechnique::Disabled,
                                               ShadowTechnique::Volume};
  Scene& s = scene();
  s.set_post(false);
  const SceneView view = *active_camera_view(s.world, 640.0f / 480.0f);
  auto frame = [&] { s.frame(state, view, 640, 480); };
  auto run = [&](size_t first, size_t count) {
    auto setup = [&](size_t variant) {
      s.set_technique(techniques[first + variant]);
      s.moving = first + variant >= 5;
    };
    return bench::interleave_frames(count, 8, 4, 3, setup, frame);
  };
  auto append = [&](const bench::InterleavedFrames& more) {
    for (size_t v = 0; v < more.ms.size(); ++v) {
      caster_frames->ms.push_back(more.ms[v]);
      caster_frames->cpu_ms.push_back(more.cpu_ms[v]);
    }
  };
  auto dispatches = [&] {
    const auto& volumes = s.renderer->volume_shadows;
    return volumes && volumes->state ? double(volumes->state->stats.dispatches) : 0.0;
  };
  const std::string load_before = bench::load_average();
  for (auto _ : state) {
    caster_frames = run(0, 3);
    state.counters["still dispatches"] = dispatches();
    auto area = [&] {
      const Mat4 view_proj = view.projection * view.view;
      auto rect = receiver_area(gather_scene(*s.renderer, s.world, view), s.world, view_proj, 640, 480, &*s.renderer);
      return rect ? double(rect->width) * rect->height / (640.0 * 480.0) : 1.0;
    };
    cube_area = area();
    // Still casters of the model file, before any caster moves.
    s.set_model(true);
    append(run(3, 2));
    model_area = area();
    state.counters["model dispatches"] = dispatches();
    s.set_model(false);
    append(run(5, 2));
    state.counters["moving dispatches"] = dispatches();
  }
  caster_load = load_before + " -> " + bench::load_average();
  s.moving = false;
  if (s.renderer->volume_shadows && s.renderer->volume_shadows->state)
    state.counters["volume_gpu_ms"] = double(s.renderer->volume_shadows->state->stats.gpu_ms);
  for (size_t v = 0; v < std::size(caster_variants); ++v)
    state.counters[std::string(caster_variants[v]) + " ms"] = caster_frames->frames(v).median;
}
BENCHMARK(BM_ThousandCasters640)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (caster_frames) {
    std::printf("1000 casters at 640x480, load average %s; each frame against the frame without shadows:\n",
                caster_load.c_str());
    const std::pair<size_t, size_t> ratios[] = {{1, 0}, {2, 0}, {4, 3}, {6, 5}};
    for (auto [variant, without] : ratios) bench::print_ratio(caster_variants[variant], *caster_frames, variant, without);
    std::printf("stencil passes keep to %.0f%% of the view with cubes, %.0f%% with the model file\n", cube_area * 100,
                model_area * 100);
  }
  return 0;
}
