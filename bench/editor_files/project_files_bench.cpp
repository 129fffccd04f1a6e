// The editor's idle interface frame (the whole layout, headless, the Assets view shown)
// over a project of 20,004 files against one of 4, timed interleaved. The clock steps
// 1/60 s a frame, so that any work done now and then (every 2 s) falls into the timed
// frames: each round times 150 frames of each project, and the figures are the rounds'
// median frame and slowest frame. Then one file made from outside, and the frame that
// takes it in. Prints each figure with its ratio to the small project's, and the
// slowest idle frame against one whole listing of the big project.
//
//   zub_bench_editor_files [files] [rounds]   (default 20000 5)

#include <imgui.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../editor_headless.hpp"
#include "../interleaved_frames.hpp"
#include "zub/editor/shell/editor_layout.hpp"
#include "zub/editor/ui/kept_layer.hpp"
#include "zub/resource/resources.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

struct Project {
  fs::path root;
  EditorState state = new_editor_world();
  EditorUi ui = new_editor_ui({}, {});
  FrameLayout layout;
  std::shared_ptr<Clock::time_point> now = std::make_shared<Clock::time_point>(Clock::now());

  Project(const fs::path& at, int files) : root(at) {
    write(root / "zub.project", "[project]\ntitle = \"Files\"\nmain_scene = \"main.zscene\"\n");
    write(root / "main.zscene", "{\"version\": 1, \"entities\": []}\n");
    const char* exts[] = {".png", ".wav", ".zscene", ".zx", ".obj", ".json", ".zfab", ".md"};
    for (int i = 0; i < files; ++i)
      write(root / ("assets/folder" + std::to_string(i % 200)) / ("file_" + std::to_string(i) + exts[i % 8]), "x");
    state.hooks.now = [clock = now] { return *clock; };
    if (auto opened = state.open_project(root); !opened) {
      std::fprintf(stderr, "opening %s: %s\n", root.c_str(), opened.error().chain().c_str());
      std::exit(1);
    }
    ui.left_dock_on_assets = true;
  }
  ~Project() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int files = argc > 1 ? std::atoi(argv[1]) : 20000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::printf("load %s\n", zub::bench::load_average().c_str());
  zub::editor::bench::HeadlessUi ui;
  const fs::path base = fs::temp_directory_path() / ("zub_bench_files_" + std::to_string(::getpid()));
  std::unique_ptr<Project> projects[2] = {std::make_unique<Project>(base / "small", 2),
                                          std::make_unique<Project>(base / "big", files)};
  std::printf("files listed: %zu and %zu\n", projects[0]->state.project_files.size(),
              projects[1]->state.project_files.size());

  auto frame = [&](Project& p) {
    *p.now += std::chrono::microseconds(16667);
    ui.new_frame();
    build_editor_ui(p.state, p.ui, p.layout);
    ui::render_draw_data();  // as the editor ends a frame
  };
  auto ms_of = [&](Project& p) {
    const auto start = std::chrono::steady_clock::now();
    frame(p);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };

  // [project][round]: the median and the slowest of the round's 150 frames.
  std::vector<double> median[2], slowest[2];
  for (int round = 0; round < rounds; ++round)
    for (int v = 0; v < 2; ++v) {
      for (int i = 0; i < 5; ++i) frame(*projects[v]);
      std::vector<double> ms;
      for (int i = 0; i < 150; ++i) ms.push_back(ms_of(*projects[v]));
      std::sort(ms.begin(), ms.end());
      median[v].push_back(ms[ms.size() / 2]);
      slowest[v].push_back(ms.back());
    }
  auto report = [&](const char* what, std::vector<double>* of) {
    const zub::bench::Spread small = zub::bench::spread_of(of[0]), big = zub::bench::spread_of(of[1]);
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) ratios.push_back(of[1][r] / of[0][r]);
    const zub::bench::Spread ratio = zub::bench::spread_of(ratios);
    std::printf("idle frame, %s: %d files %.2f ms (min %.2f, max %.2f), 4 files %.2f ms; %.2fx (min %.2f, max %.2f)\n",
                what, files + 4, big.median, big.min, big.max, small.median, ratio.median, ratio.min, ratio.max);
  };
  report("median", median);
  report("slowest of 150", slowest);

  // The peer: listing the whole project once, as the interface thread did every 2 s.
  std::vector<double> listing;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> all = keep_asset_files(resource::list_resources(projects[1]->state.project->resources));
    listing.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    std::erase(all, "zub.project");
    if (all != projects[1]->state.project_files) std::printf("the watched list differs from a whole listing\n");
  }
  const zub::bench::Spread l = zub::bench::spread_of(listing), worst = zub::bench::spread_of(slowest[1]);
  std::printf("a whole listing of the project: %.2f ms (min %.2f, max %.2f); the slowest idle frame is %.2fx it\n",
              l.median, l.min, l.max, worst.median / l.median);

  // One file made from outside: the frame that shows it.
  std::vector<double> taken, counts;
  for (int r = 0; r < rounds; ++r) {
    Project& p = *projects[1];
    write(p.root / "assets/folder7" / ("new_" + std::to_string(r) + ".png"), "n");
    const std::size_t before = p.state.project_files.size();
    double spent = 0;
    int frames = 0;
    for (; frames < 300 && p.state.project_files.size() == before; ++frames) spent += ms_of(p);
    taken.push_back(spent);
    counts.push_back(frames);
  }
  const zub::bench::Spread t = zub::bench::spread_of(taken), n = zub::bench::spread_of(counts);
  std::printf("a file made from outside: listed after %.0f frames (min %.0f, max %.0f), %.2f ms of frames in all\n",
              n.median, n.min, n.max, t.median);
  projects[0].reset();
  projects[1].reset();
  std::error_code ec;
  fs::remove_all(base, ec);
  return 0;
}
