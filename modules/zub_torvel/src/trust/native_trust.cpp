/*
 * Keeps the record of what the user trusts in trust.json under the settings folder: publisher keys
 * and accepted package digests, each tied to one Torvel. The Record descriptions give the file its
 * JSON form. native_trust_holds answers from a record already in memory. The two remember
 * functions read the file, add an entry if it is new and write the whole record back, so a file
 * that can't be read stops them before they replace it.
 */
#include "zub/torvel/native_trust.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "file_write.hpp"
#include "zub/core/text.hpp"
#include "zub/json/record.hpp"
#include "zub/torvel/package.hpp"
#include "zub/platform/replace_file.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::json {

// The strings are the member names in the stored JSON. Changing one changes the form of trust
// files that already exist on disk.
template <>
struct Record<torvel::TrustedKey> {
  static constexpr std::string_view name = "TrustedKey";
  static constexpr auto fields = std::make_tuple(field("torvel", &torvel::TrustedKey::torvel),
                                                 field("key_id", &torvel::TrustedKey::key_id),
                                                 field("public_key", &torvel::TrustedKey::public_key));
  static constexpr bool required = true;
};

template <>
struct Record<torvel::AcceptedPackage> {
  static constexpr std::string_view name = "AcceptedPackage";
  static constexpr auto fields = std::make_tuple(field("torvel", &torvel::AcceptedPackage::torvel),
                                                 field("sha256", &torvel::AcceptedPackage::sha256));
  static constexpr bool required = true;
};

template <>
struct Record<torvel::NativeTrust> {
  static constexpr std::string_view name = "NativeTrust";
  static constexpr auto fields = std::make_tuple(field("keys", &torvel::NativeTrust::keys),
                                                 field("packages", &torvel::NativeTrust::packages));
};

}  // namespace zub::json

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

// A few lines per Torvel ever trusted.
constexpr std::uint64_t max_trust_bytes = 4u << 20;

// Replaces the whole file, so trust must be the full record as read before, not just the new
// entry. The folder is made first, as the file may be the first thing in it.
Result<void> write_native_trust(const fs::path& settings, const NativeTrust& trust) {
  const fs::path file = native_trust_file(settings);
  if (auto ok = create_real_folder(file.parent_path()); !ok) return ok;
  // What the user trusts is nobody else's to change.
  return platform::replace_file(file, native_trust_text(trust), 0600).context(fmt::format("writing {}", file.string()));
}

}  // namespace

fs::path native_trust_file(const fs::path& settings) { return settings / "torvels" / "trust.json"; }

Result<NativeTrust> read_native_trust_text(std::string_view text) { return json::from_text<NativeTrust>(text); }

std::string native_trust_text(const NativeTrust& trust) {
  // Only texts inside: nothing in it lacks a JSON form.
  return json::to_text(trust).value_or("{}") + "\n";
}

Result<NativeTrust> read_native_trust(const fs::path& settings) {
  const fs::path file = native_trust_file(settings);
  std::error_code ec;
  // No file means that nothing has been trusted yet, which is an empty record and no failure.
  // symlink_status does not follow links, so a link whose target is gone is not taken for a
  // missing file.
  if (fs::symlink_status(file, ec).type() == fs::file_type::not_found) return NativeTrust{};
  const std::string damaged = fmt::format("{} is damaged", file.string());
  // A link, a folder or a device in the file's place is refused before it is opened, even where a
  // link leads to a regular file.
  if (fs::symlink_status(file, ec).type() != fs::file_type::regular)
    return std::unexpected(Error("not a regular file").context(damaged));
  auto bytes = resource::read_regular_file(file, max_trust_bytes);
  if (!bytes) return std::unexpected(std::move(bytes.error()).context(damaged));
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!is_valid_utf8(text)) return std::unexpected(Error("stream did not contain valid UTF-8").context(damaged));
  auto trust = read_native_trust_text(text);
  if (!trust) return std::unexpected(std::move(trust.error()).context(damaged));
  return std::move(*trust);
}

// Either of two things is enough: the Torvel's publisher key, which covers its other packages
// under that key too, or the digest of this one package. Both are tied to the Torvel's id, so a
// key trusted for one says nothing about another. key_id is not compared; the public key itself
// decides.
bool native_trust_holds(const NativeTrust& trust, std::string_view torvel, std::string_view public_key,
                        std::string_view package_sha256) {
  return std::any_of(trust.keys.begin(), trust.keys.end(),
                     [&](const TrustedKey& k) { return k.torvel == torvel && k.public_key == public_key; }) ||
         std::any_of(trust.packages.begin(), trust.packages.end(),
                     [&](const AcceptedPackage& p) { return p.torvel == torvel && same_digest(p.sha256, package_sha256); });
}

Result<void> remember_publisher_key(const fs::path& settings, std::string_view torvel, const PublisherKey& key) {
  auto trust = read_native_trust(settings);
  // A damaged record ends the call here. Going on with an empty one would wipe out all earlier
  // trust at the write below.
  if (!trust) return std::unexpected(std::move(trust.error()));
  TrustedKey entry{std::string(torvel), key.key_id, key.public_key};
  // An entry already there leaves the file untouched, so repeated calls don't make it grow.
  if (std::find(trust->keys.begin(), trust->keys.end(), entry) != trust->keys.end()) return {};
  trust->keys.push_back(std::move(entry));
  return write_native_trust(settings, *trust);
}

// Works like remember_publisher_key but on the digest list, so it vouches for one exact package
// and not for the publisher's next release.
Result<void> remember_accepted_package(const fs::path& settings, std::string_view torvel,
                                       std::string_view package_sha256) {
  auto trust = read_native_trust(settings);
  if (!trust) return std::unexpected(std::move(trust.error()));
  AcceptedPackage entry{std::string(torvel), std::string(package_sha256)};
  if (std::find(trust->packages.begin(), trust->packages.end(), entry) != trust->packages.end()) return {};
  trust->packages.push_back(std::move(entry));
  return write_native_trust(settings, *trust);
}

}  // namespace zub::torvel
