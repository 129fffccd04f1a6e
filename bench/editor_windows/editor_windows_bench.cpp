// One frame of the Hook Manager and of the Torvel manager with 50 rows each, in a
// headless context: idle (nothing pending, so no file is read and no job starts) and
// with pending work (an install's progress and a loading answer).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "editor_headless.hpp"
#include "zub/editor/hook_host/hook_manager_window.hpp"
#include "zub/editor/torvel_manager/torvel_manager.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// A throwaway project folder on disk with the state opened on it. Members are destroyed after the
// destructor's body has run, so the folder is already gone when the state goes.
struct Project {
  fs::path root;
  EditorState state = new_editor_world();
  Project() {
    std::random_device rd;
    // The random suffix gives each run a folder of its own, because the destructor deletes the
    // whole tree.
    root = fs::temp_directory_path() / ("zub_bench_windows_" + std::to_string(rd()));
    // The folders come first: an ofstream creates no parent folder, and a failed open here would
    // pass silently.
    fs::create_directories(root / "torvels/zub.hook-manager/runtime");
    std::ofstream(root / "torvels/zub.hook-manager/runtime/main.zx") << "";
    std::ofstream(root / "zub.project") << "[project]\ntitle = \"Bench\"\n";
    std::ofstream(root / "torvels/zub.hook-manager/torvel.toml")
        << "schema = 1\n[torvel]\nid = \"zub.hook-manager\"\nname = \"Hook Manager\"\npublisher = \"zub\"\n"
           "description = \"Hooks.\"\nversion = \"0.1.0\"\nlicense = \"MIT\"\nzub = \">=0.1.0\"\n"
           "platforms = [\"windows\", \"linux\"]\n[entry]\nruntime = [\"runtime/main.zx\"]\n";
    // The lock names the same id and version as the manifest above; change them together. Each
    // temporary stream closes at the end of its statement, so the files are complete before the
    // project is opened.
    std::ofstream(root / "torvels.lock") << "version = 1\n[[torvel]]\nid = \"zub.hook-manager\"\nversion = \"0.1.0\"\n"
                                            "sha256 = \"\"\nsource = \"registry\"\nenabled = true\n";
    (void)state.open_project(root);
  }
  ~Project() {
    // The error_code overload reports failure without throwing; an exception leaving a destructor
    // would end the program.
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Runs one complete ImGui frame around the body. Position and size are set before Begin because
// they apply to the next window begun, and they stay fixed so that each frame lays out the same
// area.
void frame(bench::HeadlessUi& ui, const std::function<void()>& body) {
  ui.new_frame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({820, 540});
  ImGui::Begin("window", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
  body();
  ImGui::End();
  ImGui::Render();
}

void BM_TorvelManagerFrame(benchmark::State& st) {
  bench::HeadlessUi ui;
  Project p;
  EditorUi eui = new_editor_ui({}, {});
  TorvelManagerState m;
  // Both job hooks drop their sender, so a request made by the window starts no work and gets no
  // answer.
  m.jobs.listing = [](torvel::ListQuery, std::uint64_t, Sender<TorvelManagerMsg>) {};
  m.jobs.releases = [](std::string, Sender<TorvelManagerMsg>) {};
  m.open = true;
  // The listing is filled by hand and marked loaded, with no fetch behind it.
  m.listing.kind = FetchState<std::vector<torvel::Torvel>>::Kind::loaded;
  for (int i = 0; i < 50; ++i) {
    torvel::Torvel t;
    t.id = "acme.t" + std::to_string(i);
    t.name = "Torvel " + std::to_string(i);
    t.description = "A Torvel that does something useful for the game.";
    t.publisher.name = "Acme";
    t.latest = torvel::ReleaseSummary{.version = "1.2.3", .channel = "stable"};
    m.listing.value.push_back(std::move(t));
  }
  const bool pending = st.range(0) != 0;
  // With the jobs replaced by empty ones, nothing here advances the progress: it enters the loop
  // at one half.
  if (pending) m.progress = TorvelManagerProgress{"Installing Torvel 3 1.2.3", 0.5f};
  for (auto _ : st) frame(ui, [&] { torvel_manager_window(m, p.state, eui); });
  st.SetLabel(pending ? "pending" : "idle");
}
BENCHMARK(BM_TorvelManagerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_HookManagerFrame(benchmark::State& st) {
  bench::HeadlessUi ui;
  Project p;
  EditorUi eui = new_editor_ui({}, {});
  HookManagerWindow w;
  // These empty callbacks keep the frame loop from reaching real refresh or version work.
  w.refresh = [](HookManagerState&) {};
  w.start_versions = [](HookManagerState&, std::string) {};
  w.open = true;
  w.catalogue_asked = true;
  torvel::HookPage page;
  for (int i = 0; i < 50; ++i) {
    torvel::Hook h;
    h.id = "hook" + std::to_string(i);
    h.name = "Hook " + std::to_string(i);
    h.latest = torvel::HookReleaseSummary{};
    h.latest->version = "0.1.4";
    page.hooks.push_back(std::move(h));
  }
  // The catalogue is in place before the first frame, and the same window object serves all
  // iterations, so what one frame changes is carried into the next.
  w.jobs.catalogue = page;
  const bool pending = st.range(0) != 0;
  if (pending) w.jobs.busy = HookBusy{"Downloading Hook 3 0.1.4\xE2\x80\xA6", 0.5f};
  for (auto _ : st) frame(ui, [&] { show_hook_manager(w, p.state, eui); });
  st.SetLabel(pending ? "pending" : "idle");
}
BENCHMARK(BM_HookManagerFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zub::editor

BENCHMARK_MAIN();
