#include "zub/resource/export_mark.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <map>

#include "zub/core/text.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::resource {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view mark_header = "zub-export 1";
constexpr std::string_view partial_header = "zub-export 1 partial";
// About a million entries; a longer list is no mark of ours.
constexpr std::size_t max_mark_bytes = std::size_t{256} << 20;

struct Listed {
  char kind = 'f';  // f file, d folder, l link, o anything else
  std::string size = "-";
  std::string hash = "-";
  friend bool operator==(const Listed&, const Listed&) = default;
};

std::string escape_name(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c == '%' || c < 0x20 || c == 0x7f) out += fmt::format("%{:02X}", c);
    else out += static_cast<char>(c);
  }
  return out;
}

std::string hex_of(const unsigned char* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", bytes[i]);
  return out;
}

Result<std::string> file_sha256(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail("reading {}: {}", file.string(), std::system_category().message(errno));
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  std::array<unsigned char, 1 << 16> buffer;
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("reading {}: {}", file.string(), std::system_category().message(error));
    }
    if (n == 0) break;
    crypto_hash_sha256_update(&state, buffer.data(), static_cast<unsigned long long>(n));
  }
  ::close(fd);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256_final(&state, digest);
  return hex_of(digest, sizeof digest);
}

// What the entry is now, as the mark would list it; `hash` only when `with_hash`.
Result<Listed> describe(const fs::directory_entry& entry, bool with_hash) {
  std::error_code ec;
  const fs::file_status st = entry.symlink_status(ec);
  if (ec) return fail("reading {}: {}", entry.path().string(), ec.message());
  Listed out;
  switch (st.type()) {
    case fs::file_type::directory: out.kind = 'd'; break;
    case fs::file_type::regular: {
      out.size = std::to_string(entry.file_size(ec));
      if (ec) return fail("reading {}: {}", entry.path().string(), ec.message());
      if (with_hash) {
        auto hash = file_sha256(entry.path());
        if (!hash) return std::unexpected(hash.error());
        out.hash = *hash;
      }
      break;
    }
    case fs::file_type::symlink: {
      out.kind = 'l';
      const fs::path to = fs::read_symlink(entry.path(), ec);
      if (ec) return fail("reading {}: {}", entry.path().string(), ec.message());
      const std::string& text = to.native();
      unsigned char digest[crypto_hash_sha256_BYTES];
      crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
      out.hash = hex_of(digest, sizeof digest);
      break;
    }
    default: out.kind = 'o'; break;
  }
  return out;
}

// Each entry below `folder` but the mark itself, with its name relative to the folder.
template <class Visit>
Result<void> walk(const fs::path& folder, Visit&& visit) {
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == export_mark_file) continue;
    if (auto ok = visit(*it, name); !ok) return ok;
  }
  if (ec) return fail("reading {}: {}", folder.string(), ec.message());
  return {};
}

struct Mark {
  bool partial = false;  // a run still writing the folder: nothing listed
  std::map<std::string, Listed> listed;
};

Result<Mark> read_mark(const fs::path& mark) {
  auto bytes = read_regular_file(mark, max_mark_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", mark.string())));
  const std::string text(bytes->begin(), bytes->end());
  Mark out;
  std::string_view rest = text;
  bool first = true;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    if (first) {
      out.partial = line == partial_header;
      if (line != mark_header && !out.partial) return fail("{} is not a list of an export", mark.string());
      first = false;
      continue;
    }
    if (out.partial) return fail("{}: a line is damaged", mark.string());
    const std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
    if (c == std::string_view::npos || a != 1) return fail("{}: a line is damaged", mark.string());
    Listed listed{line[0], std::string(line.substr(a + 1, b - a - 1)), std::string(line.substr(b + 1, c - b - 1))};
    out.listed.emplace(std::string(line.substr(c + 1)), std::move(listed));
  }
  if (first) return fail("{} is not a list of an export", mark.string());
  return out;
}

// Whether the entry is on the list as it is now: same kind and size, and the same
// hash of a file's bytes or a link's target.
Result<bool> listed_as_it_is(const std::map<std::string, Listed>& list, const fs::directory_entry& entry,
                             const std::string& name) {
  auto it = list.find(escape_name(name));
  if (it == list.end()) return false;
  auto now = describe(entry, false);
  if (!now) return std::unexpected(now.error());
  bool same = it->second.kind == now->kind && it->second.size == now->size;
  if (same && now->kind == 'l') same = it->second.hash == now->hash;
  if (same && now->kind == 'f') {
    auto hash = file_sha256(entry.path());
    if (!hash) return std::unexpected(hash.error());
    same = it->second.hash == *hash;
  }
  return same;
}

Result<void> write_mark_text(const fs::path& folder, std::string_view text) {
  const fs::path mark = folder / export_mark_file;
  std::error_code ec;
  if (fs::symlink_status(mark, ec).type() == fs::file_type::directory)
    return fail("{} is a folder; the export's list can't be written", mark.string());
  fs::remove(mark, ec);
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("writing {}: {}", mark.string(), std::system_category().message(errno));
  std::string_view left = text;
  while (!left.empty()) {
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("writing {}: {}", mark.string(), std::system_category().message(error));
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  if (::close(fd) != 0) return fail("writing {}: {}", mark.string(), std::system_category().message(errno));
  return {};
}

// A name in a message: it may be anything the user's folder holds.
std::string shown(std::string_view name) { return shown_as_data(name, 200); }

}  // namespace

Result<void> write_export_mark(const fs::path& folder) {
  std::string text = std::string(mark_header) + "\n";
  auto listed = walk(folder, [&](const fs::directory_entry& entry, const std::string& name) -> Result<void> {
    auto now = describe(entry, true);
    if (!now) return std::unexpected(now.error());
    text += fmt::format("{} {} {} {}\n", now->kind, now->size, now->hash, escape_name(name));
    return {};
  });
  if (!listed) return listed;
  return write_mark_text(folder, text);
}

Result<void> write_partial_export_mark(const fs::path& folder) {
  return write_mark_text(folder, std::string(partial_header) + "\n");
}

Result<void> check_earlier_export(const fs::path& folder, bool partial_allowed) {
  const std::string where = folder.string();
  const auto refuse = [&](std::string why) {
    return fail("{} {}. Move it away or choose another output folder.", where, why);
  };
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return refuse("exists and isn't a folder Zub exported");
  if (fs::is_empty(folder, ec) && !ec) return {};  // replacing it loses nothing
  if (fs::exists(fs::symlink_status(folder / "zub.project", ec)))
    return refuse("holds a Zub project (zub.project), which an export never replaces");
  const fs::path mark = folder / export_mark_file;
  if (fs::symlink_status(mark, ec).type() != fs::file_type::regular) return refuse("exists and isn't a folder Zub exported");
  auto read = read_mark(mark);
  if (!read) return refuse(fmt::format("isn't a folder Zub exported ({})", read.error().chain()));
  if (read->partial) {
    if (partial_allowed) return {};
    return refuse("isn't a folder Zub exported (its export never finished)");
  }
  return walk(folder, [&](const fs::directory_entry& entry, const std::string& name) -> Result<void> {
    auto same = listed_as_it_is(read->listed, entry, name);
    if (!same) return std::unexpected(same.error());
    if (*same) return {};
    const bool listed = read->listed.contains(escape_name(name));
    const std::string what = listed ? "which changed since Zub exported it" : "which no earlier export wrote";
    return refuse(fmt::format("holds {}, {}", shown(name), what));
  });
}

Result<std::vector<std::string>> entries_zub_did_not_write(const fs::path& folder) {
  const fs::path mark = folder / export_mark_file;
  std::error_code ec;
  if (fs::symlink_status(mark, ec).type() != fs::file_type::regular)
    return fail("{} has no list of what Zub wrote there", folder.string());
  auto read = read_mark(mark);
  if (!read) return std::unexpected(std::move(read.error()));
  if (read->partial) return fail("{} has no list of what Zub wrote there", folder.string());
  std::vector<std::string> out;
  fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().lexically_relative(folder).generic_string();
    if (name == export_mark_file) continue;
    auto same = listed_as_it_is(read->listed, *it, name);
    if (!same) return std::unexpected(same.error());
    if (*same) continue;
    out.push_back(name);
    // A folder of the user's is named once, not file by file.
    if (!read->listed.contains(escape_name(name))) it.disable_recursion_pending();
  }
  if (ec) return fail("reading {}: {}", folder.string(), ec.message());
  return out;
}

Result<void> check_zub_wrote_all(const fs::path& folder, std::string_view doing) {
  auto others = entries_zub_did_not_write(folder);
  if (!others) return fail("{}, so Zub won't {} it. Move that folder first.", others.error().chain(), doing);
  if (others->empty()) return {};
  constexpr std::size_t named = 5;
  std::string names;
  for (std::size_t i = 0; i < others->size() && i < named; ++i) names += (i ? ", " : "") + shown((*others)[i]);
  if (others->size() > named) names += fmt::format(" and {} more", others->size() - named);
  return fail("{} holds {}, which Zub didn't write there, so Zub won't {} it. Move {} out of the folder first.",
              folder.string(), names, doing, others->size() == 1 ? "it" : "them");
}

}  // namespace zub::resource
