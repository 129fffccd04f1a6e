/*
 * Keeps the settings of Torvels in TOML documents, one table per Torvel id: plain values in a file
 * of the project, secret ones in a separate file outside that document. Reading walks the
 * manifest's config fields, looks each one up in the document its secret flag points to, and falls
 * back to the field's own default. Writing splits the values by the same flag, reads each document
 * again and replaces just this Torvel's table, so the tables of the others survive. Values cross
 * between TOML and JSON through json_of_toml and toml_of_json.
 */
#include "zub/torvel/settings.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <system_error>

#include "file_write.hpp"
#include "zub/resource/toml_parse.hpp"
#include "zub/resource/toml_text.hpp"
#include "zub/torvel/package.hpp"
#include "zub/core/text.hpp"
#include "zub/resource/file_read.hpp"
#include "zub/torvel/config_value.hpp"
#include "zub/platform/replace_file.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view settings_file_name = "torvels.settings.toml";

// A settings file is a few lines per Torvel; anything near this size is not one.
constexpr std::uint64_t max_settings_bytes = 16u << 20;

// The id is looked up as one whole key, so "acme.fx" means a key with a dot in it, not a table fx
// inside acme. An entry that is not a table reads as absent.
const toml::table* torvel_table(const toml::table& doc, std::string_view id) {
  const toml::node* n = doc.get(id);
  return n ? n->as_table() : nullptr;
}

}  // namespace

// The file name is the first 16 hex digits of the SHA-256 of the project folder's path. The same
// project spelled with another path, or moved, therefore gets another secrets file.
fs::path secrets_file_path(const fs::path& settings_folder, const fs::path& project_folder) {
  const std::string digest = sha256_hex(utf8_lossy(project_folder.native()));
  return settings_folder / "torvel-secrets" / (digest.substr(0, 16) + ".toml");
}

Result<toml::table> read_settings_file(const fs::path& path) {
  std::error_code ec;
  // A file that does not exist yet reads as an empty document, so a first write needs no separate
  // case.
  if (fs::status(path, ec).type() == fs::file_type::not_found || ec) return toml::table{};
  auto bytes = resource::read_regular_file(path, max_settings_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(fmt::format("reading {}", path.string())));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
  try {
    return zub::resource::parse_toml(text, path.string());
  } catch (const toml::parse_error& e) {
    // The parser's position goes into the cause and the file's path into the context around it, so
    // the message names both.
    Error cause(fmt::format("TOML parse error at line {}, column {}: {}", e.source().begin.line,
                            e.source().begin.column, e.description()));
    return std::unexpected(std::move(cause).context(fmt::format("{} is damaged", path.string())));
  }
}

// Writes first_line, a line break and the document, replacing what was in the file. The steps
// before that are ordered: the folder must exist before it can be checked for links, and a secrets
// folder is checked and closed to others before the text is written into it.
Result<void> write_settings_file(const fs::path& path, const toml::table& document, std::string_view first_line,
                                 SettingsAccess access) {
  const bool secret = access == SettingsAccess::private_;
  const fs::path folder = path.parent_path();
  std::error_code ec;
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return fail(ec.message());
  }
  if (secret) {
    // Only this user may look into the secrets folder; refuse one that links elsewhere.
    if (auto ok = refuse_linked_folder(folder); !ok) return ok;
    // With replace the mode becomes exactly owner read, write and search. This drops the group and
    // other bits that a newly made or older folder may have.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) return fail(ec.message());
  }
  std::string out = std::string(first_line) + '\n' + resource::toml_document_text(document);
  if (!out.empty() && out.back() != '\n') out += '\n';
  return platform::replace_file(path, out, secret ? std::optional<unsigned>(0600) : std::nullopt);
}

// Gives a null pointer for a value TOML can't hold: JSON null, or an unsigned number above the
// signed 64-bit range. Inside an array or object one such value makes the whole container null, so
// callers get all of it or nothing.
std::unique_ptr<toml::node> toml_of_json(const json::Value& value) {
  using K = json::Value::Kind;
  switch (value.kind()) {
    case K::Null: return nullptr;
    case K::Bool: return std::unique_ptr<toml::node>(new toml::value<bool>(value.as_bool()));
    case K::UInt:
      // TOML integers are signed 64-bit. 9223372036854775807 still passes; one more would turn
      // negative in the cast below, so it is refused here.
      if (value.as_uint() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return nullptr;
      return std::unique_ptr<toml::node>(new toml::value<std::int64_t>(static_cast<std::int64_t>(value.as_uint())));
    case K::Int: return std::unique_ptr<toml::node>(new toml::value<std::int64_t>(value.as_int()));
    case K::Float: return std::unique_ptr<toml::node>(new toml::value<double>(value.as_float()));
    case K::String: return std::unique_ptr<toml::node>(new toml::value<std::string>(value.as_string()));
    case K::Array: {
      auto out = std::make_unique<toml::array>();
      for (const json::Value& e : value.as_array()) {
        auto n = toml_of_json(e);
        if (!n) return nullptr;
        out->push_back(std::move(*n));
      }
      return std::unique_ptr<toml::node>(std::move(out));
    }
    case K::Object: {
      auto out = std::make_unique<toml::table>();
      for (const auto& [k, v] : value.as_object()) {
        auto n = toml_of_json(v);
        if (!n) return nullptr;
        out->insert_or_assign(k, std::move(*n));
      }
      return std::unique_ptr<toml::node>(std::move(out));
    }
  }
  return nullptr;
}

// The result has one entry for each config field of the manifest. Stored keys that the manifest
// does not declare are ignored, and a damaged document fails the read instead of yielding
// defaults.
Result<Settings> read_settings(const fs::path& project_folder, const std::optional<fs::path>& secrets_file,
                               const Manifest& manifest) {
  auto project_file = real_path_in(project_folder / settings_file_name, project_folder, "reading");
  if (!project_file) return std::unexpected(std::move(project_file.error()));
  auto plain = read_settings_file(*project_file);
  if (!plain) return std::unexpected(std::move(plain.error()));
  std::optional<toml::table> secret;
  if (secrets_file) {
    auto doc = read_settings_file(*secrets_file);
    if (!doc) return std::unexpected(std::move(doc.error()));
    secret = std::move(*doc);
  }
  Settings out;
  for (const auto& [key, field] : manifest.config) {
    // A secret field is looked up in the secrets document alone: without that file it gets its
    // default, even if the project's file holds a value under the same key.
    const toml::table* doc = field.secret ? (secret ? &*secret : nullptr) : &*plain;
    std::optional<json::Value> value;
    if (doc)
      if (const toml::table* table = torvel_table(*doc, manifest.torvel.id))
        if (const toml::node* n = table->get(key)) value = json_of_toml(*n);
    // An absent key and a stored value with no JSON form, such as a date, both end in the field's
    // default. The stored value's kind is not compared with the field's type.
    out.emplace(key, value ? std::move(*value) : config_field_value(field));
  }
  return out;
}

Result<void> write_settings(const fs::path& project_folder, const std::optional<fs::path>& secrets_file,
                            const Manifest& manifest, const Settings& values) {
  toml::table plain_values, secret_values;
  for (const auto& [key, field] : manifest.config) {
    auto found = values.find(key);
    // A field missing from values is left out of the new table, and as that table replaces the old
    // one, its stored value goes away too.
    if (found == values.end()) continue;
    auto node = toml_of_json(found->second);
    // A null value is likewise not stored, so the next read gives the field's default.
    if (!node) continue;
    (field.secret ? secret_values : plain_values).insert_or_assign(key, std::move(*node));
  }
  // Read and written where the file really is, which must be inside the project.
  auto project_file = real_path_in(project_folder / settings_file_name, project_folder, "writing");
  if (!project_file) return std::unexpected(std::move(project_file.error()));
  auto plain = read_settings_file(*project_file);
  if (!plain) return std::unexpected(std::move(plain.error()));
  // The whole table of this Torvel is replaced, not merged. Comments in the file don't survive,
  // since the parsed document does not hold them.
  plain->insert_or_assign(manifest.torvel.id, std::move(plain_values));
  // The project's file goes first; if that fails, the secrets file is left untouched.
  if (auto ok = write_settings_file(*project_file, *plain, project_settings_header); !ok) return ok;
  if (!secrets_file) return {};
  // With nothing secret to store, no secrets file is created. One that exists is still rewritten,
  // so that secrets cleared by the user leave the disk.
  if (secret_values.empty() && !exists_at(*secrets_file)) return {};
  auto secret = read_settings_file(*secrets_file);
  if (!secret) return std::unexpected(std::move(secret.error()));
  secret->insert_or_assign(manifest.torvel.id, std::move(secret_values));
  return write_settings_file(*secrets_file, *secret, secret_settings_header, SettingsAccess::private_);
}

}  // namespace zub::torvel
