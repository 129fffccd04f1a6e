/*
 * Checks an installed Torvel's native editor library and unpacks it into a fresh temporary folder
 * once the checks pass. The lockfile must agree with the manifest in the Torvel's folder, the
 * stored receipt's release with both, and the stored package bytes with that release. After that
 * the user's trust is looked up, the caller's question is put and the package is unpacked. The
 * resulting record owns the temporary folder, so its library path is good only while that record,
 * or one it was moved into, lives.
 */
#include "zub/torvel/native.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "zub/torvel/package.hpp"
#include "zub/core/text.hpp"
#include "zub/torvel/lock.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/native_trust.hpp"
#include "zub/platform/file_read.hpp"
#include "zub/platform/platform.hpp"
#include "zub/platform/real_path.hpp"
#include "zub/torvel/release.hpp"
#include "file_write.hpp"

namespace zub::torvel {
namespace fs = std::filesystem;

namespace {

bool holds(const std::vector<std::string>& list, std::string_view value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// Points into `lock`, so the result is good only while that lock lives and its entries stay put.
// With duplicate ids the first entry wins.
const Locked* find_entry(const Lock& lock, std::string_view id) {
  for (const Locked& e : lock.torvel)
    if (e.id == id) return &e;
  return nullptr;
}

// A folder of our own below the system's temporary folder, made by mkdtemp so no one
// can have placed it or a link there first.
Result<fs::path> make_temporary_folder() {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (ec) return fail(ec.message());
  std::string pattern = (base / "zub-native-XXXXXX").string();
  // mkdtemp overwrites the six X's in place, so `pattern` must be a writable string and holds the
  // real folder name afterwards: `zub-native-XXXXXX` might become `zub-native-a1B2c3`.
  if (!::mkdtemp(pattern.data())) return fail(std::strerror(errno));
  return fs::path(pattern);
}

}  // namespace

// The folder path is exchanged for an empty one, since a moved-from path has no promised value:
// were it still set, the destructor of `other` would delete the folder the new record now owns.
VerifiedNative::VerifiedNative(VerifiedNative&& other) noexcept
    : library(std::move(other.library)),
      id(std::move(other.id)),
      version(std::move(other.version)),
      sha256(std::move(other.sha256)),
      key_id(std::move(other.key_id)),
      key_sha256(std::move(other.key_sha256)),
      trusted(other.trusted),
      temporary_folder(std::exchange(other.temporary_folder, {})) {}

VerifiedNative& VerifiedNative::operator=(VerifiedNative&& other) noexcept {
  if (this != &other) {
    // `gone` takes over the old folder and removes it when this block ends, after the new values
    // are in. Without it the old path would be overwritten and its folder left on disk.
    VerifiedNative gone(std::move(*this));
    library = std::move(other.library);
    id = std::move(other.id);
    version = std::move(other.version);
    sha256 = std::move(other.sha256);
    key_id = std::move(other.key_id);
    key_sha256 = std::move(other.key_sha256);
    trusted = other.trusted;
    temporary_folder = std::exchange(other.temporary_folder, {});
  }
  return *this;
}

VerifiedNative::~VerifiedNative() {
  if (temporary_folder.empty()) return;
  std::error_code ec;
  // The error code keeps a failed removal from throwing out of the destructor; a folder that
  // cannot be removed is left behind without a report.
  fs::remove_all(temporary_folder, ec);
}

Result<std::vector<std::byte>> read_file_limited(const fs::path& path, std::uint64_t limit) {
  platform::FileReadStep step{};
  auto bytes = platform::read_regular_file_bytes(path, limit, {.failed = &step});
  if (bytes) return bytes;
  if (step == platform::FileReadStep::size) return fail("{} exceeds the size limit", path.string());
  if (step == platform::FileReadStep::memory) return fail("not enough memory to read {}", path.string());
  return bytes;
}

// An empty `ask` means no question is put: a result with `trusted` false still counts as success,
// so the caller has to read that flag.
Result<VerifiedNative> verify_native_torvel(const fs::path& project, std::string_view id) {
  return verify_native_torvel_asking(project, id, {});
}

Result<VerifiedNative> verify_native_torvel_asking(const fs::path& project, std::string_view id, const NativeAsk& ask,
                                                   std::stop_token stop) {
  // Comes before the id is used to build a path, so that one such as `../x` cannot name a folder
  // outside `torvels`.
  if (auto ok = check_torvel_id(id); !ok) return std::unexpected(std::move(ok.error()));
  auto lock = read_lock(project);
  if (!lock) return std::unexpected(std::move(lock.error()));
  const Locked* entry = find_entry(*lock, id);
  if (!entry) return fail("Torvel is not installed");
  if (!entry->enabled) return fail("Torvel is disabled");
  const fs::path folder = torvels_dir(project, id);
  auto manifest = installed_manifest(project, id);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  if (manifest->torvel.id != id || manifest->torvel.version != entry->version)
    return fail("installed Torvel does not match the lockfile");
  const auto& permissions = manifest->torvel.permissions;
  if (!holds(permissions, "native")) return fail("native permission was not declared");
  if (!holds(permissions, "editor.ui")) return fail("editor.ui permission was not declared");
  if (auto why = check_engine_requirement(*manifest, engine_version(), host_platform))
    return fail("Torvel is incompatible: {}", *why);
  if (!holds(manifest->torvel.architectures, host_architecture)) return fail("Torvel does not support {}", host_architecture);
  auto native = manifest->entry.native.find(std::string(host_target));
  if (native == manifest->entry.native.end()) return fail("no native editor for {}", host_target);

  for (const auto& [dep, requirement] : manifest->dependencies) {
    const Locked* d = find_entry(*lock, dep);
    if (!d) return fail("missing dependency {}", dep);
    if (!d->enabled) return fail("dependency {} is disabled", dep);
    // The requirement is tested against the locked version, and the manifest comparison below ties
    // that version to the dependency's folder: with 1.2.0 locked and 1.3.0 in the folder, the
    // check fails even if 1.2.0 meets the requirement.
    auto have = resource::parse_version_text(d->version);
    if (!have) return fail(have.error());
    auto req = resource::parse_version_req(requirement);
    if (!req) return fail(req.error());
    if (!resource::version_matches(*req, *have)) return fail("dependency {} has incompatible version", dep);
    auto theirs = installed_manifest(project, dep);
    if (!theirs) return std::unexpected(std::move(theirs.error()));
    if (theirs->torvel.id != dep || theirs->torvel.version != d->version)
      return fail("dependency {} does not match the lockfile", dep);
  }

  const fs::path kept = folder / ".zub-native";
  auto receipt_file = real_path_in(kept / "receipt.json", project, "reading");
  if (!receipt_file) return std::unexpected(std::move(receipt_file.error()));
  auto receipt_bytes = read_file_limited(*receipt_file, max_native_receipt_bytes);
  if (!receipt_bytes) return std::unexpected(std::move(receipt_bytes.error()).context("reading native receipt"));
  auto receipt = read_receipt(*receipt_bytes);
  if (!receipt) return std::unexpected(std::move(receipt.error()));
  const ReleaseManifest& release = receipt->release;
  // Ties the receipt to the installed state: its manifest to the one in the folder, then its
  // package digest to the lockfile. A receipt left from a release with another manifest or digest
  // stops here.
  if (!manifests_equal(release.manifest, *manifest)) return fail("installed manifest differs from the signed release");
  if (!same_digest(release.package.sha256, entry->sha256))
    return fail("signed package differs from the lockfile");
  auto package_file = real_path_in(kept / "package.zubtorvel", project, "reading");
  if (!package_file) return std::unexpected(std::move(package_file.error()));
  // Read once and kept in memory: the bytes verified here are the very ones unpacked below, so a
  // later change to the file on disk has no effect.
  auto package = read_file_limited(*package_file, max_native_package_bytes);
  if (!package) return std::unexpected(std::move(package.error()));
  if (stop.stop_requested()) return fail("the check was stopped");
  if (auto ok = verify_download(*package, release, receipt->keys); !ok) return std::unexpected(std::move(ok.error()));

  const PublisherKey* key = signing_key(release.package, receipt->keys);
  if (!key) return fail("publisher key is missing");
  auto key_bytes = decode_base64(key->public_key);
  if (!key_bytes) return std::unexpected(std::move(key_bytes.error()));
  // The receipt's keys only show that whoever made the project signed the package.
  bool trusted = false;
  // A missing settings folder or unreadable trust record is no failure: the flag just stays false.
  if (auto settings = platform::settings_dir())
    if (auto trust = read_native_trust(*settings))
      trusted = native_trust_holds(*trust, id, key->public_key, release.package.sha256);

  // `ask` sees this record with its names and digests filled in but `library` and
  // `temporary_folder` still empty, as nothing is unpacked yet.
  VerifiedNative out;
  out.id = std::string(id);
  out.version = entry->version;
  out.sha256 = entry->sha256;
  out.key_id = release.package.key_id.value_or("(unspecified)");
  out.key_sha256 = sha256_hex(*key_bytes);
  out.trusted = trusted;
  // Trust is decided before the package is unpacked: one the user declines costs no
  // disk and no time.
  if (ask)
    if (auto asked = ask(out); !asked) return std::unexpected(std::move(asked.error()));
  if (stop.stop_requested()) return fail("the check was stopped");

  auto temporary = make_temporary_folder();
  if (!temporary) return std::unexpected(std::move(temporary.error()));
  out.temporary_folder = *temporary;  // from here on the record removes it on every failure
  auto unpacked = unpack_torvel_package(*package, out.temporary_folder / "package", stop);
  if (!unpacked) return std::unexpected(std::move(unpacked.error()));
  // The earlier comparison used the manifest in the receipt; this one uses the manifest that came
  // out of the package itself.
  if (!manifests_equal(*unpacked, *manifest)) return fail("signed package manifest does not match the installed Torvel");
  // The library is loaded only from the unpacked package itself, never through a link out of it.
  auto library = platform::real_path_inside(out.temporary_folder / "package" / native->second,
                                            out.temporary_folder / "package");
  if (!library) return std::unexpected(std::move(library.error()).context("native editor library"));
  out.library = *library;
  std::error_code ec;
  // Gives false when the file's status cannot be read, so such an error fails here too.
  if (!fs::is_regular_file(out.library, ec)) return fail("native editor library is missing from the package");
  return out;
}

}  // namespace zub::torvel
