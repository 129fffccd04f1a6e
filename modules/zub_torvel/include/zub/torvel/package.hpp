#pragma once
// A downloaded package checked against its release record (size, SHA-256, publisher
// signature) and unpacked under fixed limits. Everything but the unpacker's writes is
// a pure function of its inputs.
//
//   if (auto ok = verify_download(bytes, release, publisher.keys); !ok) return ok.error();
//   auto manifest = unpack_torvel_package(bytes, project / "torvels/.staging/x");
//
// Unsigned releases are refused, also from a publisher without keys: an unsigned
// package could be anybody's.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

inline constexpr std::uint64_t max_packed_bytes = 268'435'456;      // 256 MiB
inline constexpr std::uint64_t max_package_entries = 20'000;
inline constexpr std::uint64_t max_unpacked_bytes = 1'073'741'824;  // 1024 MiB

// 64 lower-case hexadecimal digits.
std::string sha256_hex(std::span<const std::byte> bytes);
std::string sha256_hex(std::string_view bytes);
// Whether the text is 64 hexadecimal digits of either case.
bool is_sha256_text(std::string_view text);
// Two digest texts alike: the same length, ASCII letters compared without their case.
bool same_digest(std::string_view a, std::string_view b);

// Standard Base64 with canonical padding and zero trailing bits; anything else fails.
Result<std::vector<std::byte>> decode_base64(std::string_view text);
std::string encode_base64(std::span<const std::byte> bytes);

// "zub-torvel/v1\n{id}\n{version}\n{digest}\n" and the Hook form "zub-hook/v1\n...".
std::string torvel_signed_message(std::string_view id, std::string_view version, std::string_view digest);
std::string hook_signed_message(std::string_view id, std::string_view version, std::string_view digest);

// The key a package is checked with: the one its `key_id` names, else the first;
// none when there is no such key.
const PublisherKey* signing_key(const PackageInfo& package, std::span<const PublisherKey> keys);
// The publisher-signature check over `message` (strict Ed25519).
Result<void> verify_signature(std::span<const std::byte> message, const PackageInfo& package,
                              std::span<const PublisherKey> keys);
// The publisher's signature over the release's id, version and published digest: what
// can be known of a release before its package is downloaded.
Result<void> verify_release_signature(const ReleaseManifest& release, std::span<const PublisherKey> keys);
// Size, digest, signature presence and signature, in that order.
Result<void> verify_download(std::span<const std::byte> package, const ReleaseManifest& release,
                             std::span<const PublisherKey> keys);

// What the user picked in a listing: the entry's id and publisher and the version
// clicked. A release names itself in its manifest, and that name is the registry's
// word only; the entry is the user's.
struct ChosenRelease {
  std::string id;
  std::string version;
  std::optional<std::string> publisher;  // none where manifests name no publisher (Hooks)
};
// The release's manifest names what was chosen: "the package contains {} {}, not {} {}"
// (the manifest's id and version, then the chosen ones), or "the package is published
// by {}, not {}".
Result<void> check_chosen_release(const ChosenRelease& chosen, std::string_view id, std::string_view version,
                                  std::string_view publisher = {});
// Whether an install would take the release the user chose, as far as can be told
// before its download: it names what was chosen, a native one is signed, and the
// publisher's signature holds. The detail view asks it before it offers Install.
Result<void> check_offered_release(const ReleaseManifest& release, std::span<const PublisherKey> keys,
                                   const ChosenRelease& chosen);

// --- tar.gz --------------------------------------------------------------------

// Archive bytes as they come: up to `size` bytes, 0 at the end.
class ArchiveSource {
 public:
  virtual ~ArchiveSource() = default;
  virtual Result<std::size_t> read(std::byte* out, std::size_t size) = 0;
};

// Bytes in memory.
class MemoryArchive : public ArchiveSource {
 public:
  explicit MemoryArchive(std::span<const std::byte> bytes) : bytes_(bytes) {}
  Result<std::size_t> read(std::byte* out, std::size_t size) override;

 private:
  std::span<const std::byte> bytes_;
  std::size_t pos_ = 0;
};

// A gzip stream in memory, inflated as it is read (zlib).
class GzipArchive : public ArchiveSource {
 public:
  explicit GzipArchive(std::span<const std::byte> packed);
  ~GzipArchive() override;
  GzipArchive(const GzipArchive&) = delete;
  GzipArchive& operator=(const GzipArchive&) = delete;
  Result<std::size_t> read(std::byte* out, std::size_t size) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// One archive entry as the reader assembled it: GNU long names and pax paths and
// sizes are applied, so those records are never entries of their own.
struct TarEntry {
  std::string path;  // as stored, trailing "/" included
  char type = '0';   // the header's type flag
  std::uint64_t size = 0;
  std::string link;  // of links, for messages
};

// The kind word of a type flag: "Regular", "Directory", "Link", "Symlink", "Char",
// "Block", "Fifo", "Continuous", "GNUSparse", "XGlobalHeader", ...
std::string kind_of_entry(char type);

// A tar archive read entry by entry. Failures say what is wrong: a damaged header,
// a truncated archive, a name that is not UTF-8.
class TarReader {
 public:
  explicit TarReader(ArchiveSource& source) : source_(source) {}
  // The next entry, or nothing after the last one.
  Result<std::optional<TarEntry>> next();
  // Up to `out.size()` bytes more of the content of the entry next() gave; 0 at its end.
  // What is not asked for, next() skips.
  Result<std::size_t> read_content(std::span<std::byte> out);
  // The rest of that content in one buffer, which grows with what arrives: an entry that
  // states more than the archive holds fails as truncated without its stated size
  // having been allocated.
  Result<std::vector<std::byte>> read_content();

 private:
  Result<bool> read_block(std::byte* block);
  Result<void> skip(std::uint64_t n);
  Result<std::string> read_record(std::uint64_t size, std::string_view what);

  ArchiveSource& source_;
  std::uint64_t remaining_ = 0;  // content bytes of the current entry not yet read
  std::uint64_t padding_ = 0;
  std::uint64_t entries_ = 0;
  bool ended_ = false;
};

// Unpacks into `destination`, which must not exist yet. Partial output is left on failure.
// A stop asked for ends it within one piece of a file ("unpacking was stopped").
Result<void> unpack_package(std::span<const std::byte> package, const std::filesystem::path& destination,
                            std::stop_token stop = {});
// unpack_package, then the root torvel.toml through load_manifest.
Result<Manifest> unpack_torvel_package(std::span<const std::byte> package, const std::filesystem::path& destination,
                                       std::stop_token stop = {});

}  // namespace zub::torvel
