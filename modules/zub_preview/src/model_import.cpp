// Model import: plain OBJ files used in place or copied, everything else converted
// through Blender into a .zmodel folder of its own under models/.

#include "zub/platform/real_path.hpp"
#include "zub/preview/model_import.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <poll.h>
#include <unistd.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/preview/previewers.hpp"
#include "zub/render/model/loaded_model.hpp"
#include "zub/render/model/model_asset.hpp"
#include "temporary_paths.hpp"

namespace zub::preview {
namespace {

namespace fs = std::filesystem;

// Cap of 1 MiB for each of the child's two output streams, applied separately, so a chatty
// conversion cannot grow memory without bound.
constexpr std::size_t kept_output_bytes = std::size_t{1} << 20;

// The child's path under the parent, compared component by component.
bool same_components(const fs::path& a, const fs::path& b) {
  // The four-iterator form also compares lengths, so a path that is merely a prefix of the other
  // is unequal. import_model uses this to notice that resolving links changed the path.
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

// A temporary file that is removed unless it was renamed into place.
struct TemporaryFile {
  // Empty means there is nothing to remove: either no file was created yet or it has already been
  // renamed to its final name.
  fs::path path;
  ~TemporaryFile() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path.empty()) fs::remove(path, ec);
  }
};

// Walks PATH in order and returns the first hit; an unset PATH finds nothing.
std::optional<fs::path> find_on_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::string_view rest = path;
  while (true) {
    std::size_t colon = rest.find(':');
    std::string_view dir = rest.substr(0, colon);
    // An empty PATH entry means the current directory: "/opt/bin::/usr/bin" tries /opt/bin, then
    // ".", then /usr/bin.
    fs::path candidate = fs::path(dir.empty() ? "." : std::string(dir)) / std::string(name);
    std::error_code ec;
    // Both tests are needed, since a searchable directory named like the program would pass the
    // X_OK test alone.
    if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(colon + 1);
  }
}

// Drops the oldest bytes because the reason for a failure is looked up in the last lines. With
// 1,048,576 bytes held, another 8,192 push out the first 8,192. The cut may fall inside a line or
// a UTF-8 sequence.
void keep_newest(std::string& text, std::string_view more) {
  text.append(more);
  if (text.size() > kept_output_bytes) text.erase(0, text.size() - kept_output_bytes);
}

// Copies under a temporary name first and then claims the final one, so a half-written .obj never
// appears under a name the project could load. Returns the path relative to the project root, with
// the number that was actually free.
Result<std::string> copy_into_models(const fs::path& source, const fs::path& models, std::string_view name) {
  TemporaryFile temp;
  for (int attempt = 0; attempt < 64 && temp.path.empty(); ++attempt) {
    fs::path candidate = models / random_name(".tmp");
    // O_EXCL makes creation fail on an existing name, so the file belongs to this call alone; only
    // that clash is retried, up to 64 times.
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      temp.path = candidate;
    } else if (errno != EEXIST) {
      return fail("{}: {}", candidate.string(), std::generic_category().message(errno));
    }
  }
  if (temp.path.empty()) return fail("no free temporary file name in {}", models.string());
  {
    // The streams live in their own block so that both are closed before the file is renamed.
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail("opening {}: {}", source.string(), std::generic_category().message(errno));
    std::ofstream out(temp.path, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
    out.flush();
    if (!out || in.bad()) return fail("copying {} to {}: write failed", source.string(), temp.path.string());
  }
  // Counts up until a name is free: "chair.obj", then "chair-2.obj", "chair-3.obj". Trying the
  // rename itself, instead of testing for existence first, leaves no gap for another import to
  // take the name.
  for (std::uint64_t n = 1;; ++n) {
    std::string file = n == 1 ? fmt::format("{}.obj", name) : fmt::format("{}-{}.obj", name, n);
    fs::path target = models / file;
    // Renaming without replacing: a name taken meanwhile by another import is skipped.
    if (::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
      // The temporary name no longer exists, so the destructor is told to leave it alone.
      temp.path.clear();
      return "models/" + file;
    }
    // A file system without that flag: a hard link fails on a taken name the same way.
    if ((errno == EINVAL || errno == ENOSYS) && ::link(temp.path.c_str(), target.c_str()) == 0) return "models/" + file;
    if (errno == EEXIST) continue;
    return fail("saving {}: {}", target.string(), std::generic_category().message(errno));
  }
}

}  // namespace

// Blender handles its options in order, so the exit code option has to precede --python to turn a
// script exception into status 1. Factory startup keeps user settings out of the result, and
// autoexec is disabled so scripts embedded in a file do not run. Whatever follows "--" is left for
// the script, which expects source first and manifest second.
std::vector<std::string> blender_arguments(const fs::path& script, const fs::path& source, const fs::path& manifest) {
  return {"--background", "--factory-startup", "--disable-autoexec", "--python-exit-code", "1", "--python",
          script.string(), "--", source.string(), manifest.string()};
}

// Runs the child to its end while collecting both outputs. The two pipes are drained together,
// because a child blocked on one full pipe while the parent waits on the other would never finish.
// A non-zero exit is not an error here: it is returned in `status` for the caller to judge.
Result<ChildOutput> run_child(const platform::Command& command, const CancelFn& cancelled) {
  platform::Command c = command;
  c.in = platform::Stdio::null;
  c.out = platform::Stdio::pipe;
  c.err = platform::Stdio::pipe;
  auto child = platform::spawn(c);
  if (!child) return std::unexpected(child.error());
  ChildOutput out;
  pollfd fds[2] = {{child->stdout_fd(), POLLIN, 0}, {child->stderr_fd(), POLLIN, 0}};
  std::string* sinks[2] = {&out.out, &out.err};
  char buffer[8192];
  int open_streams = 2;
  while (open_streams > 0) {
    if (cancelled && cancelled()) {
      (void)child->kill();
      return fail("cancelled");
    }
    // The 100 ms timeout bounds how long a silent child can delay the next look at `cancelled`.
    int ready = ::poll(fds, 2, 100);
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        keep_newest(*sinks[i], std::string_view(buffer, std::size_t(n)));
      } else if (n == 0 || errno != EINTR) {
        // End of file or a real read error retires the stream. poll ignores negative descriptors,
        // so the other stream can go on alone, while an interrupted read is simply tried again.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  // A child may close its outputs well before it exits, so the wait is also cut into 100 ms slices
  // to keep cancelling possible.
  while (true) {
    if (cancelled && cancelled()) {
      (void)child->kill();
      return fail("cancelled");
    }
    auto status = child->wait_for(platform::Millis(100));
    if (!status) return std::unexpected(status.error());
    if (*status) {
      out.status = **status;
      return out;
    }
  }
}

// Decides by content whether an OBJ can be used as it is: a line whose first word is "mtllib"
// refers to a material library and sends the file through Blender. Any other extension answers
// true without the file being opened. Invalid UTF-8 met before the answer is known is an error,
// not a reason to convert.
Result<bool> obj_needs_blender(const fs::path& path) {
  if (path_extension(path.filename().string()) != "obj") return true;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("opening {}: {}", path.string(), std::generic_category().message(errno));
  // Read in pieces and keep only the first word of the current line, so a file with
  // one endless line costs no more memory than any other.
  char piece[8192];
  std::string carry;  // an unfinished UTF-8 sequence at the end of the last piece
  std::string word;
  // `start` skips blanks before the first word, `word` collects it, and `rest` ignores everything
  // up to the newline. An indented "mtllib" therefore counts, while one later in a line does not.
  enum class At { start, word, rest } at = At::start;
  auto first_word_done = [&] { return word == "mtllib"; };
  while (in) {
    // The last, short read sets the stream's fail state but still delivers bytes; gcount tells how
    // many, and the loop ends only after they are handled.
    in.read(piece, sizeof piece);
    std::string_view got(piece, std::size_t(in.gcount()));
    if (in.bad()) return fail("reading {}: {}", path.string(), std::generic_category().message(errno));
    std::string text = carry + std::string(got);
    std::size_t whole = text.size();
    // Looks back at most three bytes for a sequence cut by the piece boundary. If a piece ends in
    // E2 82, the step to 82 finds a continuation byte and the step to E2 finds a lead wanting 3
    // bytes with only 2 there, so both move to `carry` and are completed by the next piece.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, text.size()); ++back) {
      auto c = static_cast<unsigned char>(text[text.size() - back]);
      if ((c & 0xC0) == 0x80) continue;
      std::size_t want = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
      if (want > back) whole = text.size() - back;
      break;
    }
    if (!is_valid_utf8(std::string_view(text).substr(0, whole)))
      return fail("reading {}: a line is not valid UTF-8", path.string());
    carry = text.substr(whole);
    for (char ch : std::string_view(text).substr(0, whole)) {
      const bool blank = ch == ' ' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v';
      if (ch == '\n') {
        if (at == At::word && first_word_done()) return true;
        at = At::start;
        word.clear();
      } else if (at == At::start && !blank) {
        at = At::word;
        word = ch;
      } else if (at == At::word) {
        if (blank) {
          if (first_word_done()) return true;
          at = At::rest;
        } else if (word.size() <= 6) {
          word += ch;  // longer words can no longer be "mtllib"
        }
      }
    }
  }
  // Bytes still carried at the end of the file belong to a sequence that was never completed.
  if (!carry.empty()) return fail("reading {}: a line is not valid UTF-8", path.string());
  // Covers a last line without a newline that ends right after its first word.
  return at == At::word && first_word_done();
}

// The stem without its leading dots, used for the file or folder under models/: ".chair.obj" gives
// "chair", "chair.v2.obj" gives "chair.v2", and "...obj", whose stem is only dots, gives "model".
Result<std::string> model_name(const fs::path& source) {
  fs::path stem = source.stem();
  std::string text = stem.string();
  if (!source.has_stem() || !is_valid_utf8(text)) return fail("Model name must be valid UTF-8");
  std::size_t first = text.find_first_not_of('.');
  return first == std::string::npos ? std::string("model") : text.substr(first);
}

// Writes the script into the given folder, runs it, and returns the manifest path, which lies in
// that same folder. The caller owns the folder and its cleanup, including whatever a failed run
// leaves there.
Result<fs::path> import_model_with_blender(const fs::path& source, const fs::path& folder, const CancelFn& cancelled) {
  fs::path script = folder / "import.py";
  {
    std::ofstream out(script, std::ios::binary | std::ios::trunc);
    out << import_script();
    out.flush();
    if (!out) return fail("writing {}: {}", script.string(), std::generic_category().message(errno));
  }
  fs::path manifest = folder / "geometry.zmodel";
  platform::Command command{.args = blender_arguments(script, source, manifest)};
  Result<ChildOutput> ran = fail("not started");
  // ZUB_BLENDER takes precedence over PATH, and a failure to start it is reported without falling
  // back to another installation.
  if (const char* chosen = std::getenv("ZUB_BLENDER")) {
    command.program = chosen;
    ran = run_child(command, cancelled);
    if (!ran) return std::unexpected(ran.error().context(fmt::format("starting Blender at {}", utf8_lossy(chosen))));
  } else {
    auto found = find_on_path("blender");
    if (!found) return fail("Install Blender 4.5 or newer for this format, or set ZUB_BLENDER to its executable");
    command.program = *found;
    ran = run_child(command, cancelled);
    if (!ran) return std::unexpected(ran.error().context("starting Blender"));
  }
  std::error_code ec;
  // Both conditions count: a clean exit without a manifest has produced nothing usable, and a
  // manifest from a failed run is not accepted.
  if (ran->status == 0 && fs::is_regular_file(manifest, ec)) return manifest;
  // The last line of the error output usually names the exception. Standard output is the second
  // choice, without the "Blender quit" line that would otherwise hide the useful one.
  std::optional<std::string> detail = last_nonblank_line(ran->err);
  if (!detail) detail = last_nonblank_line(ran->out, "Blender quit");
  return fail("Could not import {}. {}", source.string(),
              detail.value_or("Blender produced no mesh. Check that Blender 4.5 or newer is installed"));
}

// Moves by renaming, so both folders must be on one file system. The manifest goes last and
// receives its final name then, so a .zmodel shows up only once the files it refers to are beside
// it.
Result<void> move_converted_files(const fs::path& manifest, const fs::path& folder, const fs::path& destination,
                                  std::string_view manifest_name) {
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename() == manifest.filename()) continue;
    fs::rename(it->path(), destination / it->path().filename(), ec);
    if (ec) return fail("{}: {}", it->path().string(), ec.message());
  }
  // Reached with an error when the folder could not be opened or listing it broke off; without
  // this check a partial move would pass as complete.
  if (ec) return fail("{}: {}", folder.string(), ec.message());
  fs::rename(manifest, destination / std::string(manifest_name), ec);
  if (ec) return fail("{}: {}", manifest.string(), ec.message());
  return {};
}

// Returns a path relative to the project root with one of three outcomes: the OBJ's own place, a
// copy "models/chair.obj", or a converted "models/chair/chair.zmodel". Converted output is checked
// completely in its temporary folder before any final name is taken.
Result<std::string> import_model(const fs::path& source, const fs::path& project_root, const CancelFn& cancelled) {
  auto name = model_name(source);
  if (!name) return std::unexpected(name.error());
  std::error_code ec;
  if (source.empty()) return fail("no model file given");
  fs::path absolute = fs::absolute(source, ec).lexically_normal();
  if (ec) return fail("opening {}: {}", source.string(), ec.message());
  auto convert = obj_needs_blender(absolute);
  if (!convert) return std::unexpected(convert.error());

  if (!*convert) {
    fs::path canonical = fs::canonical(absolute, ec);
    if (ec) return fail("opening {}: {}", absolute.string(), ec.message());
    auto real_root = platform::real_path(project_root);
    std::optional<fs::path> inside;
    // Both sides are resolved first, so a link inside the project that leads elsewhere does not
    // count as being inside.
    if (real_root && platform::lies_within(canonical, *real_root)) inside = canonical.lexically_relative(*real_root);
    // A path that goes through a link is copied even when its target lies in the project. Hidden
    // parts and parts named exactly "target" or "build" rule out use in place too:
    // "build/chair.obj" becomes "models/chair.obj".
    bool in_place = same_components(canonical, absolute) && inside;
    if (in_place)
      for (const fs::path& part : *inside)
        if (part.string().starts_with('.') || part == "target" || part == "build") in_place = false;
    // Parsed before either outcome, so an OBJ that cannot be loaded is neither referenced nor
    // copied.
    if (auto obj = render::load_obj_file(absolute); !obj) return std::unexpected(obj.error());
    if (in_place) return inside->generic_string();
  }

  fs::path models = project_root / "models";
  // create_directory returns false with no error when the folder already exists, so false alone is
  // not a failure.
  if (!fs::create_directory(models, ec)) {
    std::error_code kind;
    // A link to a folder is taken here and judged by where it leads below.
    bool folder = !ec && fs::is_directory(models, kind);
    if (!folder) {
      std::string why = ec ? ec.message() : std::make_error_code(std::errc::not_a_directory).message();
      return std::unexpected(Error(why).context(fmt::format("creating {}", models.string())));
    }
  }
  // Must come before anything is written: models may be a link, and one leading out of the project
  // is refused here.
  auto real_models = platform::real_path_inside(models, project_root);
  if (!real_models) return std::unexpected(std::move(real_models.error()).context("The models folder must stay inside the project"));
  const fs::path& canonical_models = *real_models;

  if (!*convert) return copy_into_models(absolute, canonical_models, *name);

  // The temporary folder sits inside models so that the later renames do not cross file systems.
  auto made = make_temporary_folder(canonical_models);
  if (!made) return std::unexpected(made.error().context("creating temporary model conversion directory"));
  RemovedFolder conversion(*made);
  auto manifest = import_model_with_blender(absolute, conversion.path, cancelled);
  if (!manifest) return std::unexpected(manifest.error());
  // Reading the manifest back, with the conversion folder as root, proves it parses before
  // anything moves.
  auto asset = render::read_model_manifest(resource::Resources{conversion.path, nullptr}, "geometry.zmodel");
  if (!asset) return std::unexpected(asset.error());
  for (const std::string& warning : asset->warnings)
    log::get(model_import_log_target)->warn("{}: {}", absolute.string(), warning);
  // File names come from the manifest, so only plain names are accepted. symlink_status does not
  // follow links, hence a link fails the regular-file test.
  auto present = [&](const std::string& file) {
    std::error_code e;
    return render::is_plain_file_name(file) && fs::is_regular_file(fs::symlink_status(conversion.path / file, e));
  };
  // An empty entry is valid: it marks a material with no triangles in that frame.
  for (const auto& frame : asset->frames)
    for (const auto& file : frame)
      if (file && !present(*file)) return fail("the converted model is missing {}", *file);
  for (const auto& material : asset->materials)
    if (material.texture && !present(*material.texture))
      return fail("the converted model is missing {}", *material.texture);
  // move_converted_files takes everything it finds, so the script has to go first or it would end
  // up beside the model.
  fs::remove(conversion.path / "import.py", ec);
  if (ec) return fail("{}: {}", (conversion.path / "import.py").string(), ec.message());

  for (std::uint64_t n = 1;; ++n) {
    std::string folder = n == 1 ? *name : fmt::format("{}-{}", *name, n);
    fs::path destination = canonical_models / folder;
    // Creating the folder is what claims the name, so two imports running at once cannot both get
    // "chair"; the later one moves on to "chair-2".
    if (!fs::create_directory(destination, ec)) {
      // No error means a folder has that name, file_exists that something else does; both lead to
      // the next number.
      if (!ec || ec == std::errc::file_exists) continue;
      return std::unexpected(Error(ec.message()).context(fmt::format("creating {}", destination.string())));
    }
    if (auto moved = move_converted_files(*manifest, conversion.path, destination, folder + ".zmodel"); !moved) {
      // This call created the destination itself, so removing it after a failed move cannot touch
      // an earlier import.
      fs::remove_all(destination, ec);
      return std::unexpected(moved.error().context(fmt::format("saving {}", destination.string())));
    }
    return fmt::format("models/{}/{}.zmodel", folder, folder);
  }
}

}  // namespace zub::preview
