#include "zub/editor/documents.hpp"

#include <functional>

#include "zub/editor/text_rules.hpp"
#include "zub/platform/replace_file.hpp"
#include <system_error>

namespace zub::editor {

namespace fs = std::filesystem;

namespace {

// The file's type where the path leads, links followed; not_found when nothing is there.
Result<fs::file_type> file_type_at(const resource::Resources& res, std::string_view path) {
  auto file = resource::resolve_resource_path(res, path);
  if (!file) return std::unexpected(file.error());
  std::error_code ec;
  fs::file_status st = fs::symlink_status(*file, ec);
  if (st.type() == fs::file_type::not_found) return fs::file_type::not_found;
  if (ec) return std::unexpected(Error(ec.message()).context(fmt::format("reading {}", path)));
  if (st.type() == fs::file_type::symlink) st = fs::status(*file, ec);
  return st.type();
}

}  // namespace

bool same_file_contents(const FileSeen& a, const FileSeen& b) {
  if (a.exists != b.exists) return false;
  return !a.exists || (a.size == b.size && a.hash == b.hash);
}

Result<void> check_savable_name(std::string_view path) {
  auto slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t longest = platform::longest_replaceable_name();
  if (name.size() > longest)
    return fail("{}\u2026 is too long: a file name may have at most {} bytes", utf8_lossy(name.substr(0, 24)), longest);
  return {};
}

Result<void> check_file_or_missing(const resource::Resources& res, std::string_view path) {
  if (res.pack) return {};
  auto type = file_type_at(res, path);
  if (!type) return std::unexpected(type.error());
  if (*type != fs::file_type::not_found && *type != fs::file_type::regular)
    return fail("{} is not a regular file", path);
  return {};
}

Result<FileSeen> file_seen_now(const resource::Resources& res, std::string_view path) {
  if (res.pack) return FileSeen{};
  if (auto checked = check_file_or_missing(res, path); !checked) return std::unexpected(checked.error());
  if (!resource::resource_exists(res, path)) return FileSeen{};
  auto bytes = resource::read_resource_bytes(res, path);
  if (!bytes) return std::unexpected(bytes.error());
  std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  return FileSeen{true, bytes->size(), resource::resource_modified_time(res, path), document_hash(text)};
}

std::size_t document_hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::string_view text) {
  return file_seen_of(res, path, text.size(), document_hash(text));
}

FileSeen file_seen_of(const resource::Resources& res, std::string_view path, std::uint64_t size, std::size_t hash) {
  return FileSeen{true, size, resource::resource_modified_time(res, path), hash};
}

Result<void> write_document_text(const resource::Resources& res, std::string_view path, std::string_view text,
                                 std::optional<FileSeen>& seen, DocumentOverwrite overwrite) {
  if (overwrite == DocumentOverwrite::ask && seen) {
    auto now = file_seen_now(res, path);
    const FileSeen writing{true, text.size(), std::nullopt, document_hash(text)};
    if (!now || (!same_file_contents(*now, *seen) && !same_file_contents(*now, writing)))
      return fail("{} {}", path, now && !now->exists ? removed_from_disk_text : changed_on_disk_text);
  }
  if (auto written = resource::write_resource(res, path, text); !written) return written;
  seen = file_seen_of(res, path, text);
  return {};
}

bool is_changed_on_disk(const Error& error) {
  for (const Error* e = &error; e; e = e->cause())
    if (e->message().ends_with(changed_on_disk_text) || e->message().ends_with(removed_from_disk_text)) return true;
  return false;
}

}  // namespace zub::editor
