// A 500-model scene at 1280 x 720 on the software device: whole off-screen
// frames per second, and the processor time of the upload and of recording;
// 10,000 cubes at 640 x 480 with and without the sun's shadow map, and the spread of
// their ratio over interleaved rounds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "../interleaved_frames.hpp"
#include "frame_internal.hpp"
#include "zub/gamesys/components/light.hpp"
#include "zub/gamesys/components/model.hpp"
#include "zub/graphics/gfx.hpp"
#include "zub/render/frame.hpp"
#include "zub/render/upload.hpp"
#include "zub/render/vulkan.hpp"
#include "zub/resource/resources.hpp"
#include "zub/scene/components.hpp"

using namespace zub;
using namespace zub::render;

namespace {

constexpr uint32_t width = 1280, height = 720;

// One device and renderer for every scene: a program keeps one Gfx alive at a time.
struct Device {
  std::unique_ptr<graphics::Gfx> gfx;
  std::optional<VulkanRenderer> renderer;
  Device() {
    auto made = graphics::create_gfx(std::nullopt, "zub frame bench");
    if (!made) throw std::runtime_error(made.error().chain());
    gfx = std::move(*made);
    auto r = create_renderer(*gfx);
    if (!r) throw std::runtime_error(r.error().chain());
    renderer = std::move(*r);
  }
  ~Device() {
    destroy_renderer(*renderer, *gfx);
    renderer.reset();
    gfx.reset();
  }
};

Device& device() {
  static Device d;
  return d;
}

struct Scene {
  graphics::Gfx& gfx = *device().gfx;
  VulkanRenderer& renderer = *device().renderer;
  ecs::World world;
  SceneView view;

  Scene() {
    // 25 x 20 models, every fifth a sphere, colours varied so batches keep instances apart.
    for (int i = 0; i < 500; ++i) {
      ecs::Entity e = world.spawn();
      Mat4 m;
      m.m[12] = float(i % 25) * 1.6f - 19.2f;
      m.m[14] = -float(i / 25) * 1.6f;
      world.insert(e, scene::GlobalTransform{m});
      gamesys::Model model;
      model.mesh = i % 5 == 0 ? gamesys::MeshShape::Sphere : gamesys::MeshShape::Cube;
      model.color = {0.3f + 0.002f * float(i % 100), 0.5f, 0.7f, 1};
      world.insert(e, model);
    }
    ecs::Entity sun = world.spawn();
    Mat4 down;
    down.m[10] = 0, down.m[9] = 1, down.m[6] = -1, down.m[5] = 0;  // -Z column points down
    world.insert(sun, scene::GlobalTransform{down});
    world.insert(sun, gamesys::Light{});
    // A project folder, so the upload runs its project steps (shaders, models, textures) too.
    resource::Resources res;
    res.root = std::filesystem::temp_directory_path();
    world.insert_resource(res);
    view = default_scene_view(float(width) / height);
    view.view = look_at_rh({0, 12, 14}, {0, 0, -14}, {0, 1, 0});
    view.camera_position = {0, 12, 14};
    upload_scene(renderer, gfx, world);
  }
};

Scene& scene() {
  static Scene s;
  return s;
}

// Argument 1: the light casts a shadow map; 0: it does not.
void BM_OffscreenFrame(benchmark::State& state) {
  Scene& s = scene();
  if (auto lights = s.world.storage_mut<gamesys::Light>())
    for (gamesys::Light& light : lights->values()) light.cast_shadows = state.range(0) != 0;
  for (auto _ : state) {
    auto pixels = render_offscreen(s.renderer, s.gfx, s.view, s.world, width, height);
    if (!pixels) state.SkipWithError(pixels.error().chain().c_str());
    benchmark::DoNotOptimize(pixels);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OffscreenFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void BM_UploadScene(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) upload_scene(s.renderer, s.gfx, s.world);
}
BENCHMARK(BM_UploadScene)->Unit(benchmark::kMicrosecond);

void BM_RecordFrame(benchmark::State& state) {
  Scene& s = scene();
  auto image = graphics::create_image(s.gfx, width, height, VK_FORMAT_R8G8B8A8_SRGB,
                                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, VK_SAMPLE_COUNT_1_BIT, "bench target");
  if (!image) {
    state.SkipWithError(image.error().chain().c_str());
    return;
  }
  FrameTarget target{image->handle, image->view, width, height, VK_FORMAT_R8G8B8A8_SRGB};
  VkCommandBufferAllocateInfo ai{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  ai.commandPool = s.gfx.command_pool;
  ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  ai.commandBufferCount = 1;
  VkCommandBuffer cmd = VK_NULL_HANDLE;
  vkAllocateCommandBuffers(s.gfx.device, &ai, &cmd);
  uint64_t frame = 1;
  for (auto _ : state) {
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(cmd, &begin);
    auto drawn = render_frame(s.renderer, s.gfx, cmd, frame++, target, s.view, s.world);
    if (!drawn) state.SkipWithError(drawn.error().chain().c_str());
    vkEndCommandBuffer(cmd);
    state.PauseTiming();
    vkResetCommandBuffer(cmd, 0);
    state.ResumeTiming();
  }
  vkFreeCommandBuffers(s.gfx.device, s.gfx.command_pool, 1, &cmd);
  vkDeviceWaitIdle(s.gfx.device);
  graphics::destroy_image(s.gfx, *image);
}
BENCHMARK(BM_RecordFrame)->Unit(benchmark::kMicrosecond);

// 100 x 100 cubes under a sun, seen from above at an angle.
struct CubeField {
  graphics::Gfx& gfx = *device().gfx;
  VulkanRenderer& renderer = *device().renderer;
  ecs::World world;
  SceneView view;

  CubeField() {
    for (int i = 0; i < 10000; ++i) {
      ecs::Entity e = world.spawn();
      Mat4 m;
      m.m[0] = m.m[5] = m.m[10] = 0.5f;
      m.m[12] = float(i % 100) * 0.8f - 40.0f;
      m.m[13] = float(i % 3) * 0.25f;
      m.m[14] = -float(i / 100) * 0.8f + 10.0f;
      world.insert(e, scene::GlobalTransform{m});
      world.insert(e, gamesys::Model{});
    }
    ecs::Entity sun = world.spawn();
    Mat4 down;
    down.m[5] = 0.6f, down.m[6] = -0.8f, down.m[9] = 0.8f, down.m[10] = 0.6f;
    world.insert(sun, scene::GlobalTransform{down});
    world.insert(sun, gamesys::Light{});
    view = default_scene_view(640.0f / 480.0f);
    view.view = look_at_rh({0, 25, 25}, {0, 0, -20}, {0, 1, 0});
    view.camera_position = {0, 25, 25};
  }
};

std::optional<bench::InterleavedFrames> field_frames;
std::string field_load;

// Variant 0: the sun casts no shadow map; 1: it casts its map. The two take turns in
// rounds (see interleaved_frames.hpp).
void BM_TenThousandCubes640(benchmark::State& state) {
  static CubeField field;
  auto setup = [&](size_t variant) {
    // The renderer also serves the other scene: this one's meshes are uploaded first.
    upload_scene(field.renderer, field.gfx, field.world);
    for (gamesys::Light& light : field.world.storage_mut<gamesys::Light>()->values())
      light.cast_shadows = variant != 0;
  };
  auto frame = [&] {
    auto pixels = render_offscreen(field.renderer, field.gfx, field.view, field.world, 640, 480);
    if (!pixels) state.SkipWithError(pixels.error().chain().c_str());
    benchmark::DoNotOptimize(pixels);
  };
  const std::string load_before = bench::load_average();
  for (auto _ : state) field_frames = bench::interleave_frames(2, 8, 1, 3, setup, frame);
  field_load = load_before + " -> " + bench::load_average();
  state.counters["without ms"] = field_frames->frames(0).median;
  state.counters["with map ms"] = field_frames->frames(1).median;
}
BENCHMARK(BM_TenThousandCubes640)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (field_frames) {
    std::printf("10000 cubes at 640x480, load average %s:\n", field_load.c_str());
    bench::print_ratio("with the sun's shadow map against without", *field_frames, 1, 0);
  }
  return 0;
}
