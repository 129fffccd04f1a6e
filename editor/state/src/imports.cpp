// Model imports: queued to the import worker, collected once per frame.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <span>
#include <system_error>

#include "zub/core/error_naming.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/editor/bounded_read.hpp"
#include "zub/editor/import_kinds.hpp"
#include "zub/editor/name_rules.hpp"
#include "zub/editor/text_rules.hpp"
#include "zub/editor/state.hpp"
#include "zub/preview/model_import.hpp"

namespace zub::editor {
namespace {

namespace fs = std::filesystem;

// Changes only A to Z, so 'G' (71) becomes 'g' (103), while the bytes of multi-byte UTF-8
// characters pass through untouched and the locale plays no part.
std::string lower_ascii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

}  // namespace

// With no control there is no worker to stop. Otherwise jobs is given up before the wait, so the
// worker isn't waited on while this side still holds the sending end, and the wait is capped at
// ten seconds.
ModelImports::~ModelImports() {
  if (!control) return;
  jobs.reset();
  (void)control->stop_and_wait(std::chrono::seconds(10));
}

// Imports at once when no conversion is needed; otherwise it sends a job whose result
// poll_model_imports collects later. Success for a sent job means only that it was accepted.
Result<void> EditorState::queue_model_import(const fs::path& source, bool place) {
  if (!project) return fail("Open a project before importing a model");
  std::error_code ec;
  // An empty root means the current directory. The canonical form matters because
  // poll_model_imports resolves the open project the same way and compares the two paths for
  // equality.
  fs::path root = fs::canonical(project->resources.root.empty() ? fs::path(".") : project->resources.root, ec);
  if (ec) return fail("resolving {}: {}", project->resources.root.string(), ec.message());
  std::string name = source.filename().string();
  auto dot = name.rfind('.');
  // A leading dot doesn't start an extension, so ".obj" is refused while "ship.OBJ" goes on as
  // "obj".
  if (dot == std::string::npos || dot == 0) return fail("The dropped file has no model extension");
  std::string ext = lower_ascii(name.substr(dot + 1));
  if (ext != "fbx" && ext != "glb" && ext != "obj" && ext != "stl" && ext != "usdz" && ext != "gltf")
    return fail("Zub can import OBJ, GLB, glTF, FBX, USDZ, and STL model files");
  // The import worker reads the file; a FIFO or device would stall it.
  if (!fs::is_regular_file(source, ec)) return fail("reading {}: not a regular file", source.string());
  // Holds either an error or a yes/no answer: an error ends the import here, and the answer picks
  // between the direct and the queued route below.
  auto convert = preview::obj_needs_blender(source);
  if (!convert) return std::unexpected(convert.error());
  // Shared because the default import keeps its own copy and polls the stop flag through it, so
  // the flag must outlive this call.
  auto control = std::make_shared<ImportControl>();
  ImportModelFn import = hooks.import_model;
  if (!import)
    import = [control](const fs::path& from, const fs::path& project) {
      return preview::import_model(from, project, [control] { return control->stop.load(); });
    };

  // No conversion needed: the import runs inside this call, so the caller gets its error directly
  // and nothing is added to pending.
  if (!*convert) {
    auto imported = import(source, root);
    if (!imported) return std::unexpected(imported.error());
    announce_model_ready(*imported);
    return {};
  }
  // The worker is started by the first job that needs it and kept for later ones. Pending starts
  // at 0 and grows only after a successful send, so a refused job is never waited for.
  if (!model_imports) {
    auto started = spawn_model_import_worker(import, control);
    if (!started) return std::unexpected(started.error());
    model_imports.emplace(std::move(started->jobs), std::move(started->results), 0, std::move(started->control));
  }
  // The target is fixed now, at queue time, because the user may switch scenes before the worker
  // finishes. A scene without a path gets its own marker, as there is no path to compare later.
  PlaceTarget target = NotPlaced{};
  if (place) target = scene_path ? PlaceTarget(*scene_path) : PlaceTarget(PlaceInUnsavedScene{});
  if (!model_imports->jobs.send(ModelImportJob{source, root, std::move(target)}))
    return fail("the model import worker stopped");
  model_imports->pending += 1;
  set_status(fmt::format("Importing {}…", utf8_lossy(name)));
  return {};
}

// Takes whatever results are ready without waiting, and returns true while jobs that were sent are
// still unanswered.
bool EditorState::poll_model_imports() {
  if (!model_imports) return false;
  std::vector<ModelImportResult> arrived;
  while (auto r = model_imports->results.try_recv()) arrived.push_back(std::move(*r));
  // Pending is unsigned, so the subtraction is capped: with 1 pending and 2 arrived it ends at 0
  // instead of wrapping to a huge number.
  model_imports->pending -= std::min<std::uint64_t>(model_imports->pending, arrived.size());
  bool outstanding = model_imports->pending != 0;
  for (ModelImportResult& r : arrived) {
    // Failures are reported before the project checks, so the user hears of them even after
    // closing or changing the project.
    if (!r.outcome) {
      report_error(std::optional<Error>(r.outcome.error()));
      continue;
    }
    if (!project) continue;
    std::error_code ec;
    fs::path open_root = fs::canonical(project->resources.root.empty() ? fs::path(".") : project->resources.root, ec);
    if (ec || open_root != r.project_root) continue;  // imported for a project that is no longer open
    announce_model_ready(*r.outcome);
    // A model is placed only if the scene it was queued for is still the open one. For an unsaved
    // target that means the open scene still has no path; once it has been saved, the model is
    // announced but not placed.
    bool same_scene_open = std::visit(
        [&](const auto& target) {
          using T = std::decay_t<decltype(target)>;
          if constexpr (std::is_same_v<T, NotPlaced>) return false;
          else if constexpr (std::is_same_v<T, PlaceInUnsavedScene>) return !scene_path.has_value();
          else return scene_path == target;
        },
        r.place_target);
    // Nothing is placed during play; the model has still been imported and announced.
    if (same_scene_open && !playing) report_error(place_model(*r.outcome));
  }
  return outstanding;
}

}  // namespace zub::editor

#include <unicode/utf8.h>

#include "zub/audio/decode.hpp"
#include "zub/diagram/graph.hpp"
#include "zub/editor/image_preview.hpp"
#include "zub/gamesys/scene_file.hpp"
#include "zub/json/reader.hpp"
#include "zub/script/editor.hpp"
#include "zub/x/error.hpp"
#include "zub/xui/doc.hpp"

namespace zub::editor {
namespace {

// U8_NEXT moves i past one character and sets c negative for an ill-formed sequence, so C3 A9
// passes and a lone C3 fails. Empty text is valid.
bool valid_utf8(std::string_view s) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  auto len = static_cast<std::int32_t>(s.size());
  for (std::int32_t i = 0; i < len;) {
    UChar32 c;
    U8_NEXT(p, i, len, c);
    if (c < 0) return false;
  }
  return true;
}

// Compares exactly, so ext must already be in lower case and without its dot.
bool has_ext(std::string_view ext, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), ext) != list.end();
}

Result<std::string> read_whole(const fs::path& source) { return read_bounded_file(source, import_file_limit); }

namespace kinds = import_kinds;
constexpr std::string_view xui_ext[] = {"xui"};

std::unexpected<Error> unusable(std::string_view ext) {
  return fail(
      "Zub can't use .{} files. It imports sounds (WAV, MP3, Ogg, FLAC, AAC), sprites (PNG, JPEG), 3D models (OBJ, "
      "GLB, GLTF, FBX, USDZ, STL), scripts (.x, .zx), scenes (.zscene), diagrams (.zdiagram) and interfaces (.xui).",
      ext);
}

// Only a view: the string behind it must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// Tries file_name, then numbered variants, and returns the first project path that is free or
// already holds the same bytes, so adding one file twice leaves one copy. If "a.png" is taken by
// other content, the new file becomes "a-2.png".
Result<std::string> store_unique_file(const resource::Resources& project, std::string_view folder,
                                      std::string_view file_name, std::span<const std::uint8_t> bytes) {
  // A dropped name is one file name: nothing that could reach another folder.
  if (file_name.empty() || file_name == "." || file_name == ".." ||
      file_name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return fail("{} isn't a usable file name", file_name);
  auto named = resource::resolve_resource_path(project, folder);
  if (!named) return std::unexpected(named.error());
  // Made and written where the folder really is, which must be inside the project.
  auto folder_path = platform::real_path_inside(*named, project.root.empty() ? fs::path(".") : project.root);
  if (!folder_path) return std::unexpected(std::move(folder_path.error()).context(fmt::format("writing into {}", folder)));
  std::error_code made;
  fs::create_directories(*folder_path, made);
  if (made) return std::unexpected(Error(made.message()).context(fmt::format("creating {}", folder)));
  // Splits at the last dot so the number lands before the extension: "a.tar.gz" becomes
  // "a.tar-2.gz", and "README" becomes "README-2".
  auto dot = file_name.rfind('.');
  std::string_view stem = dot == std::string_view::npos ? file_name : file_name.substr(0, dot);
  std::string_view ext = dot == std::string_view::npos ? std::string_view{} : file_name.substr(dot + 1);
  for (std::uint64_t n = 1;; ++n) {
    std::string path = n == 1 ? fmt::format("{}/{}", folder, file_name)
                       : dot == std::string_view::npos ? fmt::format("{}/{}-{}", folder, stem, n)
                                                       : fmt::format("{}/{}-{}.{}", folder, stem, n, ext);
    auto file = resource::resolve_resource_entry(project, path);
    if (!file) return std::unexpected(file.error());
    struct stat st {};
    // Unlike stat, lstat doesn't follow links, so even a dangling link counts as a taken name.
    if (::lstat(file->c_str(), &st) != 0) {
      // Only ENOENT means the name is free. Any other error ends the search, since it could recur
      // for every number and keep the loop going.
      if (errno != ENOENT)
        return std::unexpected(Error(std::generic_category().message(errno)).context(fmt::format("inspecting {}", path)));
      // Created only if still absent, and never through a link planted meanwhile.
      int fd = ::open(file->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
      if (fd < 0) {
        if (errno == EEXIST) {
          // The loop's ++n still runs after continue, so the decrement retries the same number: 1
          // drops to 0 and comes back as 1.
          --n;  // taken between the look and the creation: look again
          continue;
        }
        return std::unexpected(Error(std::generic_category().message(errno)).context(fmt::format("writing {}", path)));
      }
      std::size_t done = 0;
      // One write may take only part of the data, so done tracks the progress; an interrupted call
      // is repeated from the same offset.
      while (done < bytes.size()) {
        ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
          // The message is built before close and unlink, either of which may overwrite errno. The
          // partial file is then removed so it can't pass for a finished import.
          Error err = Error(std::generic_category().message(errno)).context(fmt::format("writing {}", path));
          ::close(fd);
          ::unlink(file->c_str());
          return std::unexpected(std::move(err));
        }
        done += static_cast<std::size_t>(w);
      }
      // Some write errors surface only at close, so the path is returned only once that succeeds.
      if (::close(fd) != 0)
        return std::unexpected(Error(std::generic_category().message(errno)).context(fmt::format("writing {}", path)));
      return path;
    }
    // Only a regular file of the same size can hold the same bytes; links are never read.
    if (S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) == bytes.size()) {
      // A failed read isn't an error here: the name just counts as taken and the next number is
      // tried.
      auto existing = read_bounded_file(*file, bytes.size());
      // The cast is needed where char is signed: byte FF would read as -1 and never equal 255.
      if (existing && std::equal(existing->begin(), existing->end(), bytes.begin(), bytes.end(),
                                 [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return path;
    }
  }
}

// Returns the project path of a stored file, or an empty optional for a model, which
// queue_model_import handles. Other kinds are checked by extension and, where a checker exists, by
// content before anything is written.
Result<std::optional<std::string>> EditorState::import_files(const fs::path& source) {
  std::string name = source.filename().string();
  if (name.empty() || !valid_utf8(name)) return fail("The file name must be valid UTF-8");
  auto dot = name.rfind('.');
  std::string ext = dot == std::string::npos || dot == 0 ? std::string() : lower_ascii(name.substr(dot + 1));

  struct Kind {
    std::string_view folder, label;
  };
  // Shared last step of the branches below. It dereferences project, so each caller must have
  // checked that one is open.
  auto store = [&](const std::string& bytes, Kind kind) -> Result<std::optional<std::string>> {
    std::error_code ec;
    fs::path canon_source = fs::canonical(source, ec);
    std::error_code ec2;
    fs::path canon_root = fs::canonical(project->resources.root.empty() ? fs::path(".") : project->resources.root, ec2);
    std::string path;
    bool copied = true;
    // If either path can't be resolved, the source is treated as lying outside the project and is
    // copied.
    if (!ec && !ec2) {
      auto rel = canon_source.lexically_relative(canon_root);
      // A file already in the project stays where it is. With root /p, /p/art/a.png gives
      // "art/a.png", while /q/a.png gives "../q/a.png" and is copied.
      if (!rel.empty() && *rel.begin() != "..") {
        path = rel.generic_string();
        copied = false;
      }
    }
    if (copied) {
      auto stored = store_unique_file(project->resources, kind.folder, name, as_bytes(bytes));
      if (!stored) return std::unexpected(stored.error());
      path = std::move(*stored);
    }
    refresh_project_files(true);
    // A sound that was already in the project sets no status message; the other kinds do either
    // way.
    if (copied || kind.label != "Sounds") set_status(fmt::format("{} added under Assets → {}", path, kind.label));
    return std::optional<std::string>(path);
  };

  if (has_ext(ext, kinds::sounds)) {
    if (!project) return fail("Open a project before adding sounds");
    auto bytes = read_whole(source);
    if (!bytes) return std::unexpected(bytes.error());
    // Decoded only as a test, before storing, so an unplayable file never reaches the project.
    if (auto sound = audio::decode_sound_file(as_bytes(*bytes), ext); !sound)
      return std::unexpected(context_naming(sound.error(), fmt::format("{} can't be played", name), name));
    return store(*bytes, {"sounds", "Sounds"});
  }
  // Handled before the project check and the read below, because queue_model_import does its own
  // checks and takes the path, not the bytes.
  if (has_ext(ext, kinds::models)) {
    if (auto queued = queue_model_import(source, false); !queued) return std::unexpected(queued.error());
    return std::optional<std::string>();
  }
  if (!project) return fail("Open a project before importing files");
  // Nothing is read of a file whose kind Zub does not import.
  if (!has_ext(ext, kinds::images) && !has_ext(ext, kinds::videos) && !has_ext(ext, kinds::data) &&
      !has_ext(ext, kinds::scripts) && !has_ext(ext, kinds::zub_documents) && !has_ext(ext, xui_ext))
    return unusable(ext);
  // Read once: the checks below and the stored copy use the same bytes, even if the source changes
  // meanwhile.
  auto bytes = read_whole(source);
  if (!bytes) return std::unexpected(bytes.error());
  auto text_check = [&]() -> Result<void> {
    if (!valid_utf8(*bytes)) return fail("{} isn't a text file", name);
    return {};
  };
  if (has_ext(ext, kinds::images)) {
    if (auto image = preview_svg(as_bytes(*bytes), ext, name); !image)
      return std::unexpected(context_naming(image.error(), fmt::format("{} isn't an image Zub can read", name), name));
    return store(*bytes, {"sprites", "Sprites"});
  }
  // Videos and data files are stored without a look at their content; only the extension decides.
  if (has_ext(ext, kinds::videos))
    return store(*bytes, {"videos", "Videos"});
  if (has_ext(ext, kinds::data))
    return store(*bytes, {"data", "Data"});
  // The encoding is checked before parsing, so a binary file gets the plain "isn't a text file"
  // message rather than a parser error. The parsed result is dropped; only its success counts.
  if (ext == "xui") {
    if (auto ok = text_check(); !ok) return std::unexpected(ok.error());
    if (auto parsed = xui::parse_interface(*bytes); !parsed)
      return std::unexpected(context_naming(parsed.error(), fmt::format("{} isn't a Zub interface", name), name));
    return store(*bytes, {"interfaces", "Interface"});
  }
  if (ext == "zscene") {
    if (auto ok = text_check(); !ok) return std::unexpected(ok.error());
    if (auto parsed = gamesys::read_scene_file(*bytes); !parsed)
      return std::unexpected(context_naming(parsed.error(), fmt::format("{} isn't a Zub scene", name), name));
    return store(*bytes, {"scenes", "Scenes"});
  }
  if (ext == "zdiagram") {
    if (auto ok = text_check(); !ok) return std::unexpected(ok.error());
    if (auto parsed = diagram::graph_from_json(*bytes); !parsed)
      return std::unexpected(context_naming(parsed.error(), fmt::format("{} isn't a Zub diagram", name), name));
    return store(*bytes, {"diagrams", "Diagrams"});
  }
  if (has_ext(ext, kinds::scripts)) {
    if (auto ok = text_check(); !ok) return std::unexpected(ok.error());
    // Unlike the documents above, a script with errors is still stored and only logged as a
    // warning. Text that isn't valid UTF-8 is refused.
    if (auto error = script::check_script_source("", *bytes))
      log_console().push(core::console_level::warning, "import",
                         fmt::format("{} has a script error (imported anyway): {}", name, x::fmt_x_error(*error)));
    return store(*bytes, {"scripts", "Scripts"});
  }
  // Catches an extension that the earlier list check lets through but no branch above handles.
  return unusable(ext);
}

}  // namespace zub::editor
