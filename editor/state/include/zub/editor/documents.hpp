#pragma once
// What an open document's file was when the editor read or last wrote it, so that a
// save can tell a change another program (or a second editor) made since, and the one
// writer every text document's save goes through.
//
//   auto seen = file_seen_now(resources, "scripts/a.x");     // when reading it
//   auto saved = write_document_text(resources, path, text, seen, DocumentOverwrite::ask);

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "zub/core/error.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/resources.hpp"

namespace zub::editor {

// The file behind a document; `exists` false when there was none.
struct FileSeen {
  bool exists = false;
  std::uint64_t size = 0;
  std::optional<std::filesystem::file_time_type> modified;
  std::size_t hash = 0;
  // The file's stamp when it alone tells a later write: while the file still bears it,
  // it holds these bytes and need not be read to tell.
  std::optional<platform::FileStamp> stamp;
};

// Two sightings of one file hold the same bytes (the time alone may differ).
bool same_file_contents(const FileSeen& a, const FileSeen& b);

// Refused ("{name} is too long: a file name may have at most N bytes") when the path's
// file name is too long for a save to write it, before anything is created or switched.
Result<void> check_savable_name(std::string_view path);

// Fails with "{path} is not a regular file" when something else (a pipe, a device, a
// folder) is in the file's place; a missing file is fine.
Result<void> check_file_or_missing(const resource::Resources& res, std::string_view path);

// What the file holds now. A file that is there but is no regular file, or cannot be
// read, is an error naming it.
Result<FileSeen> file_seen_now(const resource::Resources& res, std::string_view path);

// The file's stamp, taken before it is read, when a write after this moment is timed
// later than its last change; file_seen_of keeps it if the file still bears it once read.
std::optional<platform::FileStamp> stamp_before_reading(const resource::Resources& res, std::string_view path);

// The sighting of `text` just read from or written at `path`.
FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::string_view text);
// The same with the text's document_hash taken already (a large scene hashes on a
// thread of its own while it loads).
FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::uint64_t size, std::size_t hash,
                      const std::optional<platform::FileStamp>& before = std::nullopt);

// The hash a sighting holds of a file's bytes, taken from pieces in turn: the same
// however the bytes are cut.
class DocumentHash {
 public:
  void add(std::string_view bytes);
  std::size_t value() const;

 private:
  void take_block(std::string_view block);
  std::size_t state_ = 0;
  std::uint64_t length_ = 0;
  std::string partial_;
};
std::size_t document_hash(std::string_view text);

enum class DocumentOverwrite : std::uint8_t {
  ask,        // refuse when the file changed on disk since `seen`
  confirmed,  // the user chose Overwrite
};

// The errors of a save refused because the file changed on disk, or went.
inline constexpr std::string_view changed_on_disk_text = "changed on disk since Zub read it";
inline constexpr std::string_view removed_from_disk_text = "was removed since Zub read it";

// Writes the whole text (a temporary sibling, then a rename). Unless confirmed, refused
// with "{path} changed on disk since Zub read it" when the file no longer holds what
// `seen` saw (nor `text` already), or "{path} was removed since Zub read it" when a
// file seen is gone. On success `seen` is the new file.
Result<void> write_document_text(const resource::Resources& res, std::string_view path, std::string_view text,
                                 std::optional<FileSeen>& seen, DocumentOverwrite overwrite);
// The same for a text made while it is written: `fill` hands it to its `put` in pieces,
// in order. Its own failure is returned as it gave it, and nothing is written.
using PutText = std::function<Result<void>(std::string_view)>;
Result<void> write_document_text(const resource::Resources& res, std::string_view path,
                                 const std::function<Result<void>(const PutText&)>& fill, std::optional<FileSeen>& seen,
                                 DocumentOverwrite overwrite);

// True when the error is a refusal of write_document_text for a change on disk (or a
// removal).
bool is_changed_on_disk(const Error& error);

}  // namespace zub::editor
