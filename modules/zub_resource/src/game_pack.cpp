#include "zub/resource/game_pack.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <system_error>

#include "files.hpp"
#include "zub/core/log.hpp"
#include "zub/core/text.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/resource/file_read.hpp"
#include "text.hpp"

namespace zub::resource {
namespace fs = std::filesystem;
using detail::path_text;

namespace {

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();

void put_u32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Reads a pack's fields in order; `Self` gives take(n, out), its next n bytes, valid
// until the next read.
template <class Self>
struct FieldReader {
  std::uint64_t at = 0, total = 0;
  std::optional<Error> failed;  // a read that failed, not the pack's end

  bool u32(std::uint32_t& v) {
    std::span<const std::uint8_t> b;
    if (!static_cast<Self*>(this)->take(4, b)) return false;
    v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(b[i]) << (8 * i);
    return true;
  }
  // Passes over n bytes; where they start.
  bool skip(std::uint64_t n, std::uint64_t& start) {
    if (total - at < n) return false;
    start = at;
    at += n;
    return true;
  }
};

// The fields of a pack held in memory.
struct Cursor : FieldReader<Cursor> {
  std::span<const std::uint8_t> bytes;
  explicit Cursor(std::span<const std::uint8_t> b) : bytes(b) { total = b.size(); }

  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (total - at < n) return false;
    out = bytes.subspan(static_cast<std::size_t>(at), n);
    at += n;
    return true;
  }
};

// The same over a pack's source, read a window at a time, so that the names and
// lengths of many small files cost a few reads and a large file's bytes none.
struct SourceCursor : FieldReader<SourceCursor> {
  const PackSource& source;
  std::uint64_t window_at = 0;
  Bytes window;
  static constexpr std::size_t window_bytes = std::size_t{1} << 20;
  explicit SourceCursor(const PackSource& s) : source(s) { total = s.size(); }

  bool take(std::size_t n, std::span<const std::uint8_t>& out) {
    if (total - at < n) return false;
    if (at < window_at || at + n > window_at + window.size()) {
      window.resize(static_cast<std::size_t>(std::max<std::uint64_t>(n, std::min<std::uint64_t>(window_bytes, total - at))));
      if (auto r = source.read(at, window); !r) {
        failed = std::move(r.error());
        return false;
      }
      window_at = at;
    }
    out = std::span<const std::uint8_t>(window).subspan(static_cast<std::size_t>(at - window_at), n);
    at += n;
    return true;
  }
};

bool is_skipped_name(std::string_view name) {
  return name.starts_with('.') || name == "build" || name == "target" || name == "export";
}

// The item is an excluded file, an excluded folder or lies inside one. A folder
// that merely holds an excluded path is still walked: its other files belong to the game.
bool is_excluded(const fs::path& item, std::span<const fs::path> excluded) {
  for (const auto& ex : excluded) {
    std::error_code ec;
    bool folder = fs::is_directory(ex, ec) || ec;
    if (folder ? platform::lies_within(item, ex) : item == ex) return true;
  }
  return false;
}

Result<void> walk(const fs::path& real_root, const fs::path& folder, const std::string& prefix,
                  std::span<const fs::path> excluded, std::vector<fs::path>& open_folders,
                  std::vector<GamePackEntry>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected(detail::system_error(ec).context("reading " + path_text(folder)));
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;  // the listing cannot go on past an unreadable item
    const fs::path& path = it->path();
    std::string name = path_text(path.filename());
    if (is_skipped_name(name)) continue;

    const ExportedEntry taken = exported_entry(*it, real_root);
    if (taken.use == EntryUse::left_out || is_excluded(taken.real, excluded)) continue;
    // Pack names are text: two names that differ only in bytes that are not UTF-8
    // would become one.
    if (!is_valid_utf8(path.filename().native()))
      return fail("{} has a name that is not UTF-8 text, which a game pack cannot hold; rename it",
                  shown_as_data(path.native(), 400));

    std::string pack_name = prefix.empty() ? name : prefix + "/" + name;
    if (taken.use == EntryUse::folder) {
      // A folder link back to a folder being walked would never end.
      if (std::find(open_folders.begin(), open_folders.end(), taken.real) != open_folders.end()) continue;
      open_folders.push_back(taken.real);
      auto r = walk(real_root, path, pack_name, excluded, open_folders, out);
      open_folders.pop_back();
      if (!r) return r;
      continue;
    }
    // The reader refuses such names, so a pack holding one could never be opened.
    if (!pack_name_is_safe(pack_name)) return fail("bad file name {}", path_text(path));
    out.push_back({std::move(pack_name), path});
  }
  return {};
}

// The pack name of `folder` below `root`, parts joined with '/'.
std::string relative_name(const fs::path& root, const fs::path& folder) {
  std::string out;
  auto rel = folder.lexically_relative(root);
  for (const auto& part : rel) {
    if (part.empty() || part == ".") continue;
    if (!out.empty()) out += '/';
    out += path_text(part);
  }
  return out;
}

}  // namespace

void warn_special_file_left_out(const fs::path& path) {
  log::get("zub_resource")->warn("{} is left out of the game: it is not a regular file", path_text(path));
}

ExportedEntry exported_entry(const fs::directory_entry& entry, const fs::path& real_root) {
  const fs::path& path = entry.path();
  std::error_code lec;
  const bool link = entry.is_symlink(lec);
  std::error_code cec;
  fs::path real = fs::canonical(path, cec);
  if (cec) {
    // A link to nothing has nothing to give a game; an item that cannot be examined
    // is still taken, so its read names it. A link whose way leads out of the project
    // is said to, wherever it ends.
    if (link) {
      auto leads = platform::real_path(path);
      if (leads && !platform::lies_within(*leads, real_root))
        log::get("zub_resource")->info("{} is left out of the game: the link points outside the project", path_text(path));
      else
        warn_special_file_left_out(path);
      return {};
    }
    return {EntryUse::file, path};
  }
  // A link is followed only inside the project, so no outside file reaches a game.
  if (link && !platform::lies_within(real, real_root)) {
    log::get("zub_resource")->info("{} is left out of the game: the link points outside the project", path_text(path));
    return {};
  }
  // A FIFO would block the read and a device never ends: only files and folders (and
  // links to them) are taken.
  std::error_code sec;
  const fs::file_type type = fs::status(real, sec).type();
  if (!sec && type == fs::file_type::directory) return {EntryUse::folder, std::move(real)};
  if (!sec && type != fs::file_type::regular) {
    warn_special_file_left_out(path);
    return {};
  }
  return {EntryUse::file, std::move(real)};
}

bool pack_name_is_safe(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  if (name.find('\\') != std::string_view::npos || name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    std::size_t end = name.find('/', start);
    std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

namespace {

// The fields of a pack from `in`; `file(start, length)` makes each file's entry.
template <class In, class MakeFile>
Result<GamePack> parse_game_pack(In& in, const MakeFile& file) {
  std::span<const std::uint8_t> magic;
  auto broken = [&](std::string_view what) -> Result<GamePack> {
    if (in.failed) return std::unexpected(std::move(*in.failed));
    return fail("{}", what);
  };
  if (!in.take(8, magic)) return broken("not a Zub game pack");
  if (detail::as_chars(magic) != game_pack_magic) return fail("not a Zub game pack");
  std::uint32_t count = 0;
  if (!in.u32(count)) return broken("game pack is truncated");
  // The map grows entry by entry, so a forged count reserves nothing.
  GamePack pack;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t name_len = 0;
    std::span<const std::uint8_t> name_bytes;
    if (!in.u32(name_len) || !in.take(name_len, name_bytes)) return broken("game pack is truncated");
    std::string name(detail::as_chars(name_bytes));
    if (auto bad = detail::utf8_error_offset(name))
      return std::unexpected(Error(detail::utf8_error_text(*bad)).context("game pack has a bad file name"));
    if (!pack_name_is_safe(name)) return fail("game pack has an unsafe file name: {}", name);
    std::uint32_t data_len = 0;
    std::uint64_t start = 0;
    if (!in.u32(data_len) || !in.skip(data_len, start)) return broken("game pack is truncated");
    auto [_, inserted] = pack.files.try_emplace(name, file(start, data_len));
    if (!inserted) return fail("game pack lists {} twice", name);
  }
  return pack;
}

}  // namespace

Result<void> PackFile::read(std::span<std::uint8_t> out) const {
  if (out.size() != size()) return fail("reading {} bytes into room for {}", size(), out.size());
  if (source_) return source_->read(at_, out);
  std::copy(own_.begin(), own_.end(), out.begin());
  return {};
}

bool operator==(const PackFile& a, const Bytes& b) {
  if (!a.source_) return a.own_ == b;
  Bytes got(a.size());
  return a.size() == b.size() && a.read(got) && got == b;
}

Result<GamePack> read_game_pack(std::span<const std::uint8_t> bytes) {
  Cursor in(bytes);
  return parse_game_pack(in, [&](std::uint64_t start, std::size_t n) {
    auto data = bytes.subspan(static_cast<std::size_t>(start), n);
    return PackFile(Bytes(data.begin(), data.end()));
  });
}

Result<GamePack> read_game_pack_from(std::shared_ptr<const PackSource> source) {
  SourceCursor in(*source);
  return parse_game_pack(in, [&](std::uint64_t start, std::size_t n) { return PackFile(source, start, n); });
}

Result<void> collect_pack_files(const fs::path& root, const fs::path& folder,
                                std::span<const fs::path> excluded, std::vector<GamePackEntry>& out) {
  std::error_code ec;
  fs::path start = fs::canonical(folder, ec);
  std::vector<fs::path> open_folders{ec ? folder : start};
  auto real_root = platform::real_path(root);
  if (!real_root) return std::unexpected(real_root.error());
  return walk(*real_root, folder, relative_name(root, folder), excluded, open_folders, out);
}

Result<PackPlan> plan_game_pack(const fs::path& project, std::span<const fs::path> excluded, const PackInto& into) {
  std::vector<fs::path> canonical;
  for (const auto& p : excluded) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    if (!ec) canonical.push_back(std::move(c));
  }
  PackPlan plan;
  if (auto r = collect_pack_files(project, project, canonical, plan.entries); !r) return std::unexpected(r.error());
  std::sort(plan.entries.begin(), plan.entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });

  if (plan.entries.size() > u32_max)
    return fail("{} holds {} files, over the limit of {} files in a game pack", path_text(project), plan.entries.size(),
                u32_max);
  // The whole pack's size from the files' own sizes, so that a pack its reader would
  // refuse is refused before any file is read.
  plan.sizes.reserve(plan.entries.size());
  plan.bytes = game_pack_magic.size() + 4;
  for (const auto& e : plan.entries) {
    std::error_code ec;
    std::uint64_t size = fs::file_size(e.path, ec);
    if (ec) return std::unexpected(Error(ec.message()).context("reading " + path_text(e.path)));
    if (size > u32_max)
      return std::unexpected(size_refusal(path_text(e.path), size, SizeOf::existing, {u32_max, "of one file in a game pack"}));
    if (e.name.size() > u32_max)
      return std::unexpected(size_refusal("the name of " + path_text(e.path), e.name.size(), SizeOf::existing,
                                          {u32_max, "of a name in a game pack"}));
    plan.sizes.push_back(size);
    plan.bytes += 8 + e.name.size() + size;
  }
  if (plan.bytes > into.limit.bytes || into.framing > into.limit.bytes - plan.bytes)
    return std::unexpected(size_refusal(into.file, plan.bytes + into.framing, SizeOf::to_be_written, into.limit));
  return plan;
}

Result<std::uint64_t> stream_game_pack(const fs::path& project, std::span<const fs::path> excluded,
                                       const PackSink& sink, const PackInto& into) {
  auto plan = plan_game_pack(project, excluded, into);
  if (!plan) return std::unexpected(plan.error());
  return stream_planned_game_pack(*plan, sink);
}

Result<std::uint64_t> stream_planned_game_pack(const PackPlan& planned, const PackSink& sink) {
  const PackPlan* plan = &planned;
  const auto& entries = plan->entries;
  Bytes head(game_pack_magic.begin(), game_pack_magic.end());
  put_u32(head, static_cast<std::uint32_t>(entries.size()));
  if (auto r = sink(head); !r) return std::unexpected(r.error());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const GamePackEntry& e = entries[i];
    const std::uint64_t size = plan->sizes[i];
    head.clear();
    put_u32(head, static_cast<std::uint32_t>(e.name.size()));
    head.insert(head.end(), e.name.begin(), e.name.end());
    put_u32(head, static_cast<std::uint32_t>(size));
    if (auto r = sink(head); !r) return std::unexpected(r.error());
    std::uint64_t room = size;
    auto copied = read_regular_file_pieces(e.path, u32_max, std::size_t{1} << 20,
                                           [&](std::span<const std::uint8_t> piece) -> Result<void> {
                                             if (piece.size() > room) return fail("it grew while it was packed");
                                             room -= piece.size();
                                             return sink(piece);
                                           });
    if (!copied) return std::unexpected(std::move(copied.error()).context("reading " + path_text(e.path)));
    if (*copied != size)
      return std::unexpected(Error("it shrank while it was packed").context("reading " + path_text(e.path)));
  }
  return plan->bytes;
}

Result<Bytes> write_game_pack(const fs::path& project, std::span<const fs::path> excluded, const PackInto& into) {
  Bytes out;
  auto size = stream_game_pack(
      project, excluded,
      [&](std::span<const std::uint8_t> piece) -> Result<void> {
        out.insert(out.end(), piece.begin(), piece.end());
        return {};
      },
      into);
  if (!size) return std::unexpected(size.error());
  return out;
}

}  // namespace zub::resource
