/*
 * Writes project documents to disk and tells whether another program changed them since the editor
 * last read or wrote them. That knowledge is a FileSeen record: existence, size, content hash and
 * sometimes a file stamp. The read functions build it, write_document_text compares it with the
 * disk before a save, and write_pieces replaces it after a successful one. A matching stamp spares
 * reading the file; without one, size and hash decide. Texts hashed whole and files hashed in
 * pieces go through DocumentHash, so their values can be compared.
 */
#include "zub/editor/documents.hpp"

#include <functional>
#include <new>
#include <system_error>

#include "zub/editor/text_rules.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::editor {

namespace fs = std::filesystem;

namespace {

// The file's type where the path leads, links followed; not_found when nothing is there.
Result<fs::file_type> file_type_at(const resource::Resources& res, std::string_view path) {
  auto file = resource::resolve_resource_path(res, path);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  fs::file_status st = fs::symlink_status(*file, ec);
  // Checked before `ec`, since a missing file may set the error code as well, and missing is an
  // answer here, not a failure.
  if (st.type() == fs::file_type::not_found) return fs::file_type::not_found;
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("reading {}", path)));
  // A link whose target is gone becomes not_found here. An error in following it is not returned
  // as one: the type it leaves is not regular, so check_file_or_missing refuses it.
  if (st.type() == fs::file_type::symlink) st = fs::status(*file, ec);
  return st.type();
}

}  // namespace

// Modified time and stamp are left out on purpose: a file rewritten with the same bytes counts as
// unchanged. Two missing files are equal whatever their other fields hold.
bool same_file_contents(const FileSeen& a, const FileSeen& b) {
  if (a.exists != b.exists) return false;
  return !a.exists || (a.size == b.size && a.hash == b.hash);
}

// Only the part after the last slash is measured, in bytes, not characters: "scenes/a.zscene"
// counts as 8.
Result<void> check_savable_name(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t longest = platform::longest_replaceable_name();
  if (name.size() > longest)
    return fail("{}\u2026 is too long: a file name may have at most {} bytes", utf8_lossy(name.substr(0, 24)), longest);
  return {};
}

// A missing file passes, so a new document can be saved. With a pack nothing on disk is looked at.
Result<void> check_file_or_missing(const resource::Resources& res, std::string_view path) {
  if (res.pack) return {};
  auto type = file_type_at(res, path);
  if (!type) return std::unexpected(type.error());
  if (*type != fs::file_type::not_found && *type != fs::file_type::regular)
    return fail("{} is not a regular file", path);
  return {};
}

// A missing file, or any path when there is a pack, gives the empty record and no error.
Result<FileSeen> file_seen_now(const resource::Resources& res, std::string_view path) {
  if (res.pack) return FileSeen{};
  if (auto checked = check_file_or_missing(res, path); !checked) return std::unexpected(checked.error());
  if (!resource::resource_exists(res, path)) return FileSeen{};
  // Must come before the read: file_seen_of compares this stamp with the one after it, and keeps
  // it only if nothing changed in between.
  auto before = stamp_before_reading(res, path);
  auto file = resource::resolve_resource_for_reading(res, path);
  if (!file) return std::unexpected(file.error());
  // Hashed as it is read: a scene can be hundreds of megabytes.
  DocumentHash hash;
  auto size = resource::read_regular_file_pieces(*file, resource::max_resource_file_bytes, std::size_t{1} << 20,
                                                 [&](std::span<const std::uint8_t> piece) -> Result<void> {
                                                   hash.add(std::string_view(
                                                       reinterpret_cast<const char*>(piece.data()), piece.size()));
                                                   return {};
                                                 });
  if (!size) return std::unexpected(std::move(size.error()).context(fmt::format("reading {}", path)));
  return file_seen_of(res, path, *size, hash.value(), before);
}

std::optional<platform::FileStamp> stamp_before_reading(const resource::Resources& res, std::string_view path) {
  if (res.pack) return std::nullopt;
  auto file = resource::resolve_resource_path(res, path);
  if (!file) return std::nullopt;
  auto real = platform::real_path(*file);
  if (!real) return std::nullopt;
  // The clock first: a write after it is timed no earlier than it.
  auto clock = platform::file_clock_now(*real);
  auto stamp = platform::file_stamp(*real);
  // The change must be strictly older than the clock. With a stamp of 499 and a clock of 500, any
  // later write is timed 500 or more and shows. At 500 and 500 a later write could bear the same
  // time, so no stamp is given.
  if (!clock || !stamp || !(stamp->changed_ns < *clock)) return std::nullopt;
  return stamp;
}

namespace {

// Part of the hash's definition: blocks are cut every 65536 bytes from the start of the text,
// however it arrives. It also bounds what DocumentHash holds back between calls.
constexpr std::size_t hash_block = std::size_t{64} << 10;

// Shifts and odd multipliers are each reversible in 64 bits, so two different inputs stay
// different until the cast to size_t.
std::size_t mixed(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  return static_cast<std::size_t>(x ^ (x >> 31));
}

// The stamp `path` bears now, links followed.
std::optional<platform::FileStamp> stamp_now(const resource::Resources& res, std::string_view path) {
  auto file = resource::resolve_resource_path(res, path);
  if (!file) return std::nullopt;
  return platform::file_stamp(*file);
}

// The file is as `seen` left it, told by its stamp alone.
bool bears_stamp(const resource::Resources& res, std::string_view path, const FileSeen& seen) {
  // The test of `seen.stamp` matters: without it, a record with no stamp would match a file whose
  // stamp cannot be read.
  return seen.exists && seen.stamp && stamp_now(res, path) == seen.stamp;
}

// Writes what `fill` makes and makes `seen` the new file. A failure of `fill` itself
// comes back as it gave it.
Result<void> write_pieces(const resource::Resources& res, std::string_view path,
                          const std::function<Result<void>(const PutText&)>& fill, std::optional<FileSeen>& seen) {
  DocumentHash hash;
  std::uint64_t size = 0;
  bool put_failed = false, filled = false;
  std::optional<Error> own;
  auto written = resource::write_resource_in_pieces(res, path, [&](const platform::PutBytes& put) -> Result<void> {
    filled = true;
    auto made = fill([&](std::string_view piece) -> Result<void> {
      hash.add(piece);
      size += piece.size();
      auto done = put(std::as_bytes(std::span(piece.data(), piece.size())));
      // Tells a failed disk write from a failure of `fill`, as both come back through `made`.
      if (!done) put_failed = true;
      return done;
    });
    if (!made && !put_failed) own = made.error();
    return made;
  });
  if (own) return std::unexpected(std::move(*own));
  if (!written) {
    // A text that cannot be made says so first, as when it is made before the file is opened.
    if (!filled)
      if (auto made = fill([](std::string_view) -> Result<void> { return {}; }); !made) return made;
    return std::unexpected(std::move(written.error()));
  }
  // Reached only on success. After a failure `seen` keeps the old record, so the next save still
  // compares against it.
  seen = FileSeen{true, size, resource::resource_modified_time(res, path), hash.value(), *written};
  return {};
}

}  // namespace

// The result depends on the bytes alone, not on how they are split. Two adds of 40 KiB: the first
// is held in partial_, the second gives 24 KiB to complete a block, and its last 16 KiB are held.
void DocumentHash::add(std::string_view bytes) {
  length_ += bytes.size();
  if (!partial_.empty()) {
    const std::size_t take = std::min(hash_block - partial_.size(), bytes.size());
    partial_.append(bytes.substr(0, take));
    bytes.remove_prefix(take);
    // Leaves early because the final assign would replace the held bytes with the empty rest.
    if (partial_.size() < hash_block) return;
    take_block(partial_);
    partial_.clear();
  }
  for (; bytes.size() >= hash_block; bytes.remove_prefix(hash_block)) take_block(bytes.substr(0, hash_block));
  partial_.assign(bytes);
}

// Each block is mixed with the state so far, so the order of blocks counts. std::hash promises
// equal values only within one run of the program, so these hashes must not be stored.
void DocumentHash::take_block(std::string_view block) {
  state_ = mixed(state_ ^ std::hash<std::string_view>{}(block));
}

// Works on a copy of the state, so more bytes may be added afterwards.
std::size_t DocumentHash::value() const {
  std::size_t state = state_;
  if (!partial_.empty()) state = mixed(state ^ std::hash<std::string_view>{}(partial_));
  return mixed(state ^ length_);
}

std::size_t document_hash(std::string_view text) {
  DocumentHash hash;
  hash.add(text);
  return hash.value();
}

FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::string_view text) {
  return file_seen_of(res, path, text.size(), document_hash(text));
}

FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::uint64_t size, std::size_t hash,
                      const std::optional<platform::FileStamp>& before) {
  FileSeen seen{true, size, resource::resource_modified_time(res, path), hash, std::nullopt};
  // The bytes read are those the stamp stands for when the file bore it throughout.
  if (before && before->size == size && stamp_now(res, path) == before) seen.stamp = before;
  return seen;
}

// With `ask`, a file that differs from `seen` stops the save, unless it already holds the text
// about to be written. An empty `seen` skips the check. A file that cannot be read counts as
// changed.
Result<void> write_document_text(const resource::Resources& res, std::string_view path, std::string_view text,
                                 std::optional<FileSeen>& seen, DocumentOverwrite overwrite) {
  if (overwrite == DocumentOverwrite::ask && seen && !bears_stamp(res, path, *seen)) {
    auto now = file_seen_now(res, path);
    // Time and stamp stay empty because same_file_contents ignores them.
    const FileSeen writing{true, text.size(), std::nullopt, document_hash(text), std::nullopt};
    if (!now || (!same_file_contents(*now, *seen) && !same_file_contents(*now, writing)))
      return fail("{} {}", path, now && !now->exists ? removed_from_disk_text : changed_on_disk_text);
  }
  return write_pieces(res, path, [&](const PutText& put) { return put(text); }, seen);
}

Result<void> write_document_text(const resource::Resources& res, std::string_view path,
                                 const std::function<Result<void>(const PutText&)>& fill, std::optional<FileSeen>& seen,
                                 DocumentOverwrite overwrite) {
  if (overwrite == DocumentOverwrite::ask && seen && !bears_stamp(res, path, *seen)) {
    // The file must be read to tell, and may hold this very text already: the text is
    // made whole first.
    std::string text;
    auto made = fill([&](std::string_view piece) -> Result<void> {
      // Running out of memory becomes an ordinary failed save, with the file not yet touched.
      try {
        text.append(piece);
      } catch (const std::bad_alloc&) {
        return fail("not enough memory for the text of {}", path);
      } catch (const std::length_error&) {
        return fail("not enough memory for the text of {}", path);
      }
      return {};
    });
    if (!made) return made;
    return write_document_text(res, path, std::string_view(text), seen, overwrite);
  }
  // No comparison is needed here, so the pieces go straight to the file and the whole text is
  // never gathered.
  return write_pieces(res, path, fill, seen);
}

// Searches the whole chain of causes, as callers may add context. It matches message endings, so
// write_document_text must keep these texts last in its message.
bool is_changed_on_disk(const Error& error) {
  for (const Error* e = &error; e; e = e->cause())
    if (e->message().ends_with(changed_on_disk_text) || e->message().ends_with(removed_from_disk_text)) return true;
  return false;
}

}  // namespace zub::editor
