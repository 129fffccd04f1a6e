// Model imports: queued to the import worker, collected once per frame.

#include <fstream>
#include <system_error>

#include "zub/editor/state.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// Every format but OBJ is converted; an OBJ only when it names a material library.
Result<bool> needs_conversion(const fs::path& source, std::string_view ext) {
  if (ext != "obj") return true;
  std::ifstream in(source, std::ios::binary);
  if (!in) return fail("reading {}: the file cannot be opened", source.string());
  std::string line;
  while (std::getline(in, line)) {
    std::size_t i = line.find_first_not_of(" \t\r");
    if (i != std::string::npos && line.compare(i, 6, "mtllib") == 0 &&
        (line.size() == i + 6 || line[i + 6] == ' ' || line[i + 6] == '\t'))
      return true;
  }
  return false;
}

Result<std::string> no_importer(const fs::path&, const fs::path&) {
  return fail("model conversion is not available in this build");
}

}  // namespace

Result<void> EditorState::queue_model_import(const fs::path& source, bool place) {
  if (!project) return fail("Open a project before importing a model");
  std::error_code ec;
  fs::path root = fs::canonical(project->resources.root.empty() ? fs::path(".") : project->resources.root, ec);
  if (ec) return fail("resolving {}: {}", project->resources.root.string(), ec.message());
  std::string name = source.filename().string();
  auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return fail("The dropped file has no model extension");
  std::string ext = lower_ascii(name.substr(dot + 1));
  if (ext != "fbx" && ext != "glb" && ext != "obj" && ext != "stl" && ext != "usdz" && ext != "gltf")
    return fail("Zub can import OBJ, GLB, glTF, FBX, USDZ, and STL model files");
  auto convert = needs_conversion(source, ext);
  if (!convert) return std::unexpected(convert.error());
  const ImportModelFn& import = hooks.import_model ? hooks.import_model : ImportModelFn(no_importer);

  if (!*convert) {
    auto imported = import(source, root);
    if (!imported) return std::unexpected(imported.error());
    announce_model_ready(*imported);
    return {};
  }
  if (!model_imports) {
    auto started = spawn_model_import_worker(import);
    if (!started) return std::unexpected(started.error());
    model_imports = ModelImports{std::move(started->jobs), std::move(started->results), 0};
  }
  PlaceTarget target = NotPlaced{};
  if (place) target = scene_path ? PlaceTarget(*scene_path) : PlaceTarget(PlaceInUnsavedScene{});
  if (!model_imports->jobs.send(ModelImportJob{source, root, std::move(target)}))
    return fail("the model import worker stopped");
  model_imports->pending += 1;
  set_status(fmt::format("Importing {}…", name));
  return {};
}

bool EditorState::poll_model_imports() {
  if (!model_imports) return false;
  std::vector<ModelImportResult> arrived;
  while (auto r = model_imports->results.try_recv()) arrived.push_back(std::move(*r));
  model_imports->pending -= std::min<std::uint64_t>(model_imports->pending, arrived.size());
  bool outstanding = model_imports->pending != 0;
  for (ModelImportResult& r : arrived) {
    if (!r.outcome) {
      report_error(std::optional<Error>(r.outcome.error()));
      continue;
    }
    if (!project) continue;
    std::error_code ec;
    fs::path open_root = fs::canonical(project->resources.root.empty() ? fs::path(".") : project->resources.root, ec);
    if (ec || open_root != r.project_root) continue;  // imported for a project that is no longer open
    announce_model_ready(*r.outcome);
    bool same_scene_open = std::visit(
        [&](const auto& target) {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, NotPlaced>) return false;
          else if constexpr (std::is_same_v<T, PlaceInUnsavedScene>) return !scene_path.has_value();
          else return scene_path == target;
        },
        r.place_target);
    if (same_scene_open && !playing) report_error(place_model(*r.outcome));
  }
  return outstanding;
}

}  // namespace zub::editor
