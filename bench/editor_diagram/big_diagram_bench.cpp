// The Diagram panel's whole frame (validation, canvas, strip) over big diagrams in a
// headless UI, opened through a project as the editor opens them: chains of 5,000 to
// 30,000 Set Variable nodes, each fed by the one before it. Two documents per size,
// timed interleaved: one where every node names a variable that exists, and one where
// each names a missing one, so every node carries one validation problem; and the
// first again with a node moving every frame, as while one is dragged. Prints the
// frames with and without problems, their ratio, and the memory the panel holds and
// the peak its frames reach against that of the document itself.
//
//   zub_bench_editor_diagram_big [nodes ...]   (default 5000 10000 20000 30000)

#include <imgui.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../editor_headless.hpp"
#include "../interleaved_frames.hpp"
#include "zub/editor/diagram_view/panel.hpp"
#include "zub/editor/diagram_view_state.hpp"
#include "zub/editor/editor_ui.hpp"
#include "zub/gamesys/components/script.hpp"
#include "zub/scene/hierarchy.hpp"

using namespace zub;
using namespace zub::editor;

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// `count` Set Variable nodes after one On Start, in rows of 100, each wired to the next.
diagram::Graph chain(int count, bool problems) {
  diagram::Graph g;
  g.variables.push_back({"hp", diagram::VariableScope::Object, diagram::Value{0.0}});
  for (int i = 0; i <= count; ++i) {
    diagram::Node n;
    n.id = static_cast<std::uint32_t>(i + 1);
    if (i == 0) n.kind = diagram::kind::OnStart{};
    else n.kind = diagram::kind::SetVariable{problems ? "gone" : "hp"};
    n.pos = {float(i % 100) * 300.0f, float(i / 100) * 160.0f};
    g.nodes.push_back(std::move(n));
    if (i > 0) g.links.push_back({{std::uint32_t(i), "then"}, {std::uint32_t(i + 1), "exec"}});
  }
  g.next_id = static_cast<std::uint32_t>(count + 2);
  return g;
}

// Heap bytes in use (small blocks and mapped ones).
double heap_mib() {
  struct mallinfo2 m = mallinfo2();
  return double(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
}

double status_mib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.starts_with(field)) return std::atof(line.c_str() + std::string_view(field).size()) / 1024.0;
  return 0;
}

// Forgets the resident peak so far (VmHWM), so a later reading is this step's.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

struct Bench {
  zub::editor::bench::HeadlessUi ui;
  EditorState state = new_editor_world();
  fs::path root = fs::temp_directory_path() / ("zub_bench_big_diagram_" + std::to_string(::getpid()));

  Bench() {
    // As the editor's painter does: big lists pass 16-bit indices with vertex offsets.
    ImGui::GetIO().BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    write(root / "zub.project",
          "[project]\ntitle = \"Big\"\nversion = \"1.0.0\"\nmain_scene = \"main.zscene\"\n\n"
          "[requirements.engine]\nversion = \"0.1\"\n");
    write(root / "main.zscene", "{\"version\": 1, \"entities\": []}\n");
    if (auto opened = state.open_project(root); !opened) {
      std::fprintf(stderr, "opening the bench project: %s\n", opened.error().chain().c_str());
      std::exit(1);
    }
  }
  ~Bench() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // An object using a diagram file of its own.
  Entity object_with(const std::string& path, const diagram::Graph& g) {
    write(root / path, *diagram::graph_to_json(g));
    Entity e = scene::spawn_with_transform(state.world(), path, scene::Transform{});
    state.world().insert(e, gamesys::bridge::Diagram{path});
    return e;
  }

  void frame(EditorUi& editor_ui) {
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ui.ctx.input.begin_frame(ui.time += 1.0 / 60.0);
    ui.ctx.input.pointer_moved({700, 300});  // over the canvas: wires are hit-tested
    ui.ctx.input.feed(ImGui::GetIO());
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1480, 900});
    ImGui::Begin("diagram", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    diagram_view::diagram_panel(state, editor_ui);
    ImGui::End();
    ImGui::Render();
  }
};

struct Documents {
  Entity objects[2];
  std::string paths[2];
};

Documents documents(Bench& b, int count) {
  const std::string tag = std::to_string(count);
  Documents d;
  d.paths[0] = "diagrams/clean" + tag + ".zdiagram";
  d.paths[1] = "diagrams/problems" + tag + ".zdiagram";
  for (int v = 0; v < 2; ++v) d.objects[v] = b.object_with(d.paths[v], chain(count, v == 1));
  return d;
}

// The memory of one document as opened and of the panel after ten frames of it, in a
// child process that starts from the parent's state before any frame was drawn, so
// each figure is the panel's alone.
void memory(Bench& b, int count, const Documents& d, int v) {
  std::fflush(stdout);
  pid_t child = ::fork();
  if (child < 0) return;
  if (child > 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
    return;
  }
  EditorUi editor_ui = new_editor_ui({}, {});
  b.state.selected = d.objects[v];
  const double before = heap_mib();
  load_diagram_document(editor_ui.diagram_view, b.state, d.paths[v]);
  const double doc = heap_mib() - before;
  const double rss = status_mib("VmRSS:");
  reset_peak();
  for (int i = 0; i < 10; ++i) b.frame(editor_ui);
  const double held = heap_mib() - before;
  const double peak = status_mib("VmHWM:") - rss;
  std::printf("%d nodes%s: document %.1f MiB; the panel holds %.1f MiB with it after its frames (%.2fx the "
              "document), resident peak of the frames +%.1f MiB (%.2fx the document)\n",
              count, v ? ", one problem each" : "", doc, held, held / doc, peak, peak / doc);
  std::fflush(stdout);
  std::_Exit(0);
}

void timing(Bench& b, int count, const Documents& d) {
  // The third: the clean document with a node moving every frame, as in a drag.
  EditorUi uis[3] = {new_editor_ui({}, {}), new_editor_ui({}, {}), new_editor_ui({}, {})};
  EditorUi* shown = &uis[0];
  zub::bench::InterleavedFrames frames = zub::bench::interleave_frames(
      3, 5, 1, 3,
      [&](size_t v) {
        b.state.selected = d.objects[v == 1 ? 1 : 0];
        shown = &uis[v];
      },
      [&] {
        if (shown == &uis[2] && !shown->diagram_view.graph.nodes.empty()) {
          // One in the middle of the chain's rows, which the framed view is centred on,
          // moved as a drag moves it.
          const std::size_t index = std::size_t(count / 2 + 50);
          diagram::Node& moved = shown->diagram_view.graph.nodes[index];
          moved.pos = {moved.pos.x + 4, moved.pos.y};
          diagram_node_moved(shown->diagram_view.layout, index);
        }
        b.frame(*shown);
      });
  zub::bench::print_ratio(std::to_string(count) + " nodes, one problem each against none", frames, 1, 0);
  static constexpr const char* variants[] = {"", ", one problem each", ", a node moving"};
  for (int v = 0; v < 3; ++v) {
    const zub::bench::Spread f = frames.frames(size_t(v));
    std::printf("%d nodes%s: frame %.1f ms (min %.1f, max %.1f), %.2fx a 16 ms frame\n", count, variants[v],
                f.median, f.min, f.max, f.median / 16.0);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {5000, 10000, 20000, 30000};
  std::printf("load %s\n", zub::bench::load_average().c_str());
  Bench b;
  std::vector<Documents> docs;
  for (int n : sizes) docs.push_back(documents(b, n));
  for (std::size_t i = 0; i < sizes.size(); ++i)
    for (int v = 0; v < 2; ++v) memory(b, sizes[i], docs[i], v);
  for (std::size_t i = 0; i < sizes.size(); ++i) timing(b, sizes[i], docs[i]);
  std::printf("load %s\n", zub::bench::load_average().c_str());
}
