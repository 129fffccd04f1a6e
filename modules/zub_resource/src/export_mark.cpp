/*
 * Records what an export left in its folder in a text list, the mark, and later compares the
 * folder with that list before the folder is replaced or otherwise acted on. Writing walks the
 * folder, describes each entry without following links, hashes the files side by side and then
 * writes the list. Checking parses the mark and compares kind, size and link target first; a
 * file's bytes are hashed only when its recorded identity no longer matches. Hashes taken in this
 * process are shared through one locked cache, so an unchanged file is read once even when several
 * checks run. A partial mark lists nothing and stands for a run that has not finished.
 */
#include "zub/resource/export_mark.hpp"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "zub/core/text.hpp"
#include "zub/core/thread.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::resource {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view mark_header = "zub-export 1";
// read_mark compares the whole first line with both headers, so this one is not mistaken for a
// complete list although it begins with the same words.
constexpr std::string_view partial_header = "zub-export 1 partial";
// About a million entries; a longer list is no mark of ours.
constexpr std::size_t max_mark_bytes = std::size_t{256} << 20;

// One entry in the text form the mark uses, so that comparing with the disk is comparing strings.
// Folders keep "-" for both size and hash, and links keep "-" for size.
struct Listed {
  char kind = 'f';  // f file, d folder, l link, o anything else
  std::string size = "-";
  std::string hash = "-";
  // A file's "device:inode modified:changed" (nanoseconds) when its hash was taken.
  std::string identity;
  friend bool operator==(const Listed&, const Listed&) = default;
};

// Keeps one entry on one line of the mark: a line feed in a name becomes %0A, and '%' itself
// becomes %25 so that two names never share a spelling. "a%b" gives "a%25b". Spaces and bytes from
// 0x80 up stay as they are, since the name is the last field of its line. The keys of a parsed
// mark are in this form, so a name from the disk must pass through here before it is looked up.
std::string escape_name(std::string_view name) {
  std::string out;
  for (unsigned char c : name) {
    if (c == '%' || c < 0x20 || c == 0x7f) out += fmt::format("%{:02X}", c);
    else out += static_cast<char>(c);
  }
  return out;
}

// Two lowercase digits for each byte, so 0x0a gives "0a". Hashes are compared as text, so the
// spelling has to stay the same as in marks already written.
std::string hex_of(const unsigned char* bytes, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += fmt::format("{:02x}", bytes[i]);
  return out;
}

// What tells a file's bytes unchanged without reading them: the same inode, size and
// change times. Every write changes the change time (ctime), which no one can set back.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified_ns = 0, changed_ns = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

FileIdentity identity_of(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
          std::int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

// The size is left out because the mark's entry holds it in a field of its own; whoever compares
// this text must compare the size as well.
std::string identity_text(const FileIdentity& id) {
  return fmt::format("{}:{} {}:{}", id.device, id.inode, id.modified_ns, id.changed_ns);
}

// The hashes of files hashed in this run, while each is unchanged: replacing an
// earlier export checks it once before anything is written and again just before it
// goes, and the second check reads nothing. Bounded: past the bound it starts again.
class KnownHashes {
 public:
  // Returns a copy, since another thread may clear or replace the entry as soon as the lock is
  // released. A file whose identity has moved on counts as unknown, and the next keep for the same
  // inode overwrites it.
  std::optional<std::string> find(const FileIdentity& id) {
    std::lock_guard hold(lock_);
    auto it = known_.find({id.device, id.inode});
    if (it == known_.end() || !(it->second.identity == id)) return std::nullopt;
    return it->second.hash;
  }
  void keep(const FileIdentity& id, const std::string& hash) {
    std::lock_guard hold(lock_);
    if (known_.size() >= max_known) known_.clear();
    known_[{id.device, id.inode}] = Known{id, hash};
  }

 private:
  static constexpr std::size_t max_known = std::size_t{1} << 20;
  struct Known {
    FileIdentity identity;
    std::string hash;
  };
  std::mutex lock_;
  std::map<std::pair<dev_t, ino_t>, Known> known_;
};

// One cache for the whole process, made on first use. The tasks of file_hashes reach it from
// several threads, hence the lock inside.
KnownHashes& known_hashes() {
  static KnownHashes known;
  return known;
}

// Hashes through one descriptor, so the identity and the bytes belong to the same file even if the
// path is replaced meanwhile. O_NOFOLLOW makes a link in the last place an error instead of
// hashing what it leads to.
Result<std::string> file_sha256(const fs::path& file) {
  const auto unreadable = [&](int error) { return fail("reading {}: {}", file.string(), std::system_category().message(error)); };
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return unreadable(errno);
  struct stat before{};
  if (::fstat(fd, &before) != 0) {
    // close may change errno, so it is saved first; the other error paths that close do the same.
    const int error = errno;
    ::close(fd);
    return unreadable(error);
  }
  if (auto known = known_hashes().find(identity_of(before))) {
    ::close(fd);
    return *known;
  }
  // libcrypto's SHA-256 uses the processor's SHA instructions where it has them.
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!hash || EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr) != 1) {
    ::close(fd);
    return fail("reading {}: no SHA-256", file.string());
  }
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A signal may interrupt the read before any byte has arrived; it is then simply tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return unreadable(error);
    }
    if (n == 0) break;
    EVP_DigestUpdate(hash.get(), buffer.data(), static_cast<std::size_t>(n));
  }
  struct stat after{};
  // The hash enters the cache only if the identity is the same before and after reading. Otherwise
  // bytes mixed from two states of the file could be given out later as its hash.
  const bool unchanged = ::fstat(fd, &after) == 0 && identity_of(after) == identity_of(before);
  ::close(fd);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(hash.get(), digest, &length);
  std::string hex = hex_of(digest, length);
  if (unchanged) known_hashes().keep(identity_of(before), hex);
  return hex;
}

// The SHA-256 of each file, side by side: a large export's files take one core each.
std::vector<Result<std::string>> file_hashes(std::span<const fs::path> files) {
  // Each slot starts as an error and is replaced by its own task. The vector never changes size
  // while tasks run, so they write to different elements without a lock, and out[i] belongs to
  // files[i].
  std::vector<Result<std::string>> out(files.size(), fail("not hashed"));
  std::vector<std::function<void()>> tasks;
  tasks.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) tasks.push_back([&, i] { out[i] = file_sha256(files[i]); });
  // hardware_concurrency may answer 0; raising it to 1 keeps cores - 1 from wrapping around. One
  // core gives 0 below, two give 1, and eight give 3.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  core::run_side_by_side(tasks, std::min<std::size_t>(cores - 1, 3));
  return out;
}

// What the entry is now, as the mark would list it, but for a file's hash.
Result<Listed> describe(const fs::directory_entry& entry) {
  std::error_code ec;
  const fs::file_status st = entry.symlink_status(ec);
  if (ec) return fail("reading {}: {}", entry.path().string(), ec.message());
  Listed out;
  switch (st.type()) {
    case fs::file_type::directory: out.kind = 'd'; break;
    case fs::file_type::regular: {
      struct stat st{};
      if (::lstat(entry.path().c_str(), &st) != 0)
        return fail("reading {}: {}", entry.path().string(), std::system_category().message(errno));
      out.size = std::to_string(st.st_size);
      out.identity = identity_text(identity_of(st));
      break;
    }
    case fs::file_type::symlink: {
      out.kind = 'l';
      // A link is recorded by the hash of its target's text, not of the target's content. Pointing
      // it elsewhere shows as a change, while a change inside the target does not, and a dangling
      // link can still be described.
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
    // The name is relative to the folder, so only the mark at the top is skipped; a file of the
    // same name deeper down is an entry like any other.
    if (name == export_mark_file) continue;
    if (auto ok = visit(*it, name); !ok) return ok;
  }
  // A failed increment also ends the loop, so without this test a folder read halfway would pass
  // as complete.
  if (ec) return fail("reading {}: {}", folder.string(), ec.message());
  return {};
}

// The keys of `listed` are names as escape_name spells them.
struct Mark {
  bool partial = false;  // a run still writing the folder: nothing listed
  std::map<std::string, Listed> listed;
};

// Expects a header line, then for each entry "kind size hash name", where a file may be followed
// by "i identity name". A partial mark must hold nothing after its header, and an empty file is
// refused.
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
    // Only the first three spaces separate fields, so a name may hold spaces: "f 5 ab my file" has
    // them at 1, 3 and 6 and gives the name "my file". In an "i" line the identity itself holds
    // one space, so it runs from the first separator to the third.
    const std::size_t a = line.find(' '), b = line.find(' ', a + 1), c = line.find(' ', b + 1);
    if (c == std::string_view::npos || a != 1) return fail("{}: a line is damaged", mark.string());
    std::string name(line.substr(c + 1));
    if (line[0] == 'i') {
      // The file of the line before, as it stood when it was hashed.
      if (auto it = out.listed.find(name); it != out.listed.end() && it->second.kind == 'f')
        it->second.identity = std::string(line.substr(a + 1, c - a - 1));
      continue;
    }
    Listed listed{line[0], std::string(line.substr(a + 1, b - a - 1)), std::string(line.substr(b + 1, c - b - 1))};
    // emplace keeps the first entry when a name is repeated.
    out.listed.emplace(std::move(name), std::move(listed));
  }
  if (first) return fail("{} is not a list of an export", mark.string());
  return out;
}

// Whether the entry is on the list as it is now: same kind and size, and the same
// hash of a file's bytes (unless it still stands where it stood when hashed) or of a
// link's target.
Result<bool> listed_as_it_is(const std::map<std::string, Listed>& list, const fs::directory_entry& entry,
                             const std::string& name) {
  auto it = list.find(escape_name(name));
  if (it == list.end()) return false;
  auto now = describe(entry);
  if (!now) return std::unexpected(now.error());
  bool same = it->second.kind == now->kind && it->second.size == now->size;
  if (same && now->kind == 'l') same = it->second.hash == now->hash;
  // The identity stands in for the bytes only when the mark recorded one and it still matches. A
  // copy of the export on another disk has other inodes and times, so its files are hashed and can
  // still agree with the list.
  if (same && now->kind == 'f' && !(!it->second.identity.empty() && it->second.identity == now->identity)) {
    auto hash = file_sha256(entry.path());
    if (!hash) return std::unexpected(hash.error());
    same = it->second.hash == *hash;
  }
  return same;
}

// Replaces whatever mark is there, complete or partial.
Result<void> write_mark_text(const fs::path& folder, std::string_view text) {
  const fs::path mark = folder / export_mark_file;
  std::error_code ec;
  // fs::remove would delete an empty folder of that name, so a folder is refused before it comes
  // to that.
  if (fs::symlink_status(mark, ec).type() == fs::file_type::directory)
    return fail("{} is a folder; the export's list can't be written", mark.string());
  // An old mark that is a link is removed as a link, and O_EXCL then insists on making a new file,
  // so nothing is written through it. The error of remove is not looked at because the open fails
  // if the old entry is still there.
  fs::remove(mark, ec);
  const int fd = ::open(mark.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return fail("writing {}: {}", mark.string(), std::system_category().message(errno));
  std::string_view left = text;
  while (!left.empty()) {
    // write may take only part of the text; the loop goes on with what is left.
    const ssize_t n = ::write(fd, left.data(), left.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return fail("writing {}: {}", mark.string(), std::system_category().message(error));
    }
    left.remove_prefix(static_cast<std::size_t>(n));
  }
  // Some file systems report a failed write only on closing, so the mark counts as written only
  // once this succeeds.
  if (::close(fd) != 0) return fail("writing {}: {}", mark.string(), std::system_category().message(errno));
  return {};
}

// A name in a message: it may be anything the user's folder holds.
std::string shown(std::string_view name) { return shown_as_data(name, 200); }

}  // namespace

// Call it once the folder has its final content: anything added or changed afterwards counts as
// not written by the export.
Result<void> write_export_mark(const fs::path& folder) {
  struct Line {
    Listed listed;
    std::string name;
  };
  std::vector<Line> lines;
  std::vector<fs::path> files;
  std::vector<std::size_t> file_lines;
  auto listed = walk(folder, [&](const fs::directory_entry& entry, const std::string& name) -> Result<void> {
    auto now = describe(entry);
    if (!now) return std::unexpected(now.error());
    if (now->kind == 'f') {
      files.push_back(entry.path());
      file_lines.push_back(lines.size());
    }
    // The identity in this line was taken before the file is hashed. Taken after the hashing, it
    // could vouch for bytes that the hash does not cover.
    lines.push_back({std::move(*now), escape_name(name)});
    return {};
  });
  if (!listed) return listed;
  auto hashes = file_hashes(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!hashes[i]) return std::unexpected(hashes[i].error());
    lines[file_lines[i]].listed.hash = std::move(*hashes[i]);
  }
  std::string text = std::string(mark_header) + "\n";
  for (const Line& line : lines) {
    text += fmt::format("{} {} {} {}\n", line.listed.kind, line.listed.size, line.listed.hash, line.name);
    // Where the file stands now: a later check that finds it so needs not read it again.
    if (!line.listed.identity.empty()) text += fmt::format("i {} {}\n", line.listed.identity, line.name);
  }
  return write_mark_text(folder, text);
}

// Marks a folder whose export is still running. write_export_mark replaces it at the end; until
// then check_earlier_export accepts the folder only with partial_allowed, and
// entries_zub_did_not_write fails on it.
Result<void> write_partial_export_mark(const fs::path& folder) {
  return write_mark_text(folder, std::string(partial_header) + "\n");
}

// Succeeds when everything now in the folder is as the mark lists it, or when the folder is empty.
// Entries that are listed but gone are not an error, since only what is present is compared. The
// folder must itself be a folder and not a link to one.
Result<void> check_earlier_export(const fs::path& folder, bool partial_allowed) {
  const std::string where = folder.string();
  const auto refuse = [&](std::string why) {
    return fail("{} {}. Move it away or choose another output folder.", where, why);
  };
  std::error_code ec;
  if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return refuse("exists and isn't a folder Zub exported");
  if (fs::is_empty(folder, ec) && !ec) return {};  // replacing it loses nothing
  // symlink_status makes even a dangling link of this name count as a project. This comes before
  // the mark is read, so a valid mark does not override it.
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
  const std::map<std::string, Listed>* list = &read->listed;
  const auto differs = [&](const std::string& name, bool listed) {
    return refuse(fmt::format("holds {}, {}", shown(name),
                              listed ? "which changed since Zub exported it" : "which no earlier export wrote"));
  };
  // What tells at a glance first, in the listing's order; then the files' bytes, read
  // side by side.
  std::vector<fs::path> files;
  // Runs parallel to `files`: the name for the message and the listed entry for the hash. The
  // pointers stay valid because the list is not changed after parsing.
  std::vector<std::pair<std::string, const Listed*>> file_entries;
  auto looked = walk(folder, [&](const fs::directory_entry& entry, const std::string& name) -> Result<void> {
    auto it = list->find(escape_name(name));
    auto now = describe(entry);
    if (!now) return std::unexpected(now.error());
    bool same = it != list->end() && it->second.kind == now->kind && it->second.size == now->size;
    if (same && now->kind == 'l') same = it->second.hash == now->hash;
    // Past this point `it` is known to be on the list, which the lines below rely on when they
    // dereference it.
    if (!same) return differs(name, it != list->end());
    if (now->kind == 'f' && !it->second.identity.empty() && it->second.identity == now->identity) return {};
    if (now->kind == 'f') {
      files.push_back(entry.path());
      file_entries.emplace_back(name, &it->second);
    }
    return {};
  });
  if (!looked) return looked;
  auto hashes = file_hashes(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!hashes[i]) return std::unexpected(hashes[i].error());
    if (*hashes[i] != file_entries[i].second->hash) return differs(file_entries[i].first, true);
  }
  return {};
}

// Gives the names, unescaped, of entries that are not on the list and also of listed ones that
// have changed. Without a complete mark it fails instead of returning an empty vector, because
// empty means that everything matched.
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

// `doing` is a bare verb that goes after "won't" in both messages. A folder whose list can't be
// read is refused just like one with foreign entries.
Result<void> check_zub_wrote_all(const fs::path& folder, std::string_view doing) {
  auto others = entries_zub_did_not_write(folder);
  if (!others) return fail("{}, so Zub won't {} it. Move that folder first.", others.error().chain(), doing);
  if (others->empty()) return {};
  constexpr std::size_t named = 5;
  std::string names;
  // At most five names are spelled out: seven entries give five names and " and 2 more".
  for (std::size_t i = 0; i < others->size() && i < named; ++i) names += (i ? ", " : "") + shown((*others)[i]);
  if (others->size() > named) names += fmt::format(" and {} more", others->size() - named);
  return fail("{} holds {}, which Zub didn't write there, so Zub won't {} it. Move {} out of the folder first.",
              folder.string(), names, doing, others->size() == 1 ? "it" : "them");
}

}  // namespace zub::resource
