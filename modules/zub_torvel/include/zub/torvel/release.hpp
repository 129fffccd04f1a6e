#pragma once
// A published Torvel release as the registry describes it (its manifest, package and
// notes), the publisher's signing keys, and the native receipt that an installed
// native Torvel keeps of both in `.zub-native/receipt.json`.
//
//   Result<std::string> text = write_receipt_text(release, keys);   // compact JSON
//   Result<Receipt> back = read_receipt(bytes);                      // equal to what was written

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/json/reader.hpp"
#include "zub/torvel/manifest.hpp"

namespace zub::torvel {

struct PackageInfo {
  std::string file;
  std::string sha256;  // hexadecimal digits
  std::uint64_t size = 0;
  std::optional<std::string> signature;  // Ed25519, Base64
  std::optional<std::string> key_id;
  friend bool operator==(const PackageInfo&, const PackageInfo&) = default;
};

// One of a publisher's signing keys. (zub::export_security has a type of the same
// name for export signing; the two are unrelated.)
struct PublisherKey {
  std::string key_id;
  std::string public_key;  // Ed25519, Base64
  friend bool operator==(const PublisherKey&, const PublisherKey&) = default;
};

struct ReleaseManifest {
  Manifest manifest;
  PackageInfo package;
  std::optional<std::string> notes;
  friend bool operator==(const ReleaseManifest&, const ReleaseManifest&) = default;
};

// The six summary keys of a published release.
struct ReleaseSummary {
  std::string version;
  std::string channel;
  std::string zub;
  std::vector<std::string> platforms;
  std::int64_t published_at = 0;
  bool yanked = false;
  friend bool operator==(const ReleaseSummary&, const ReleaseSummary&) = default;
};

// One entry of a Torvel's release list: `release` beside the summary's keys in one
// object; the summary is read from the other members after the closing brace, and
// keys that neither knows are dropped.
struct Release {
  ReleaseManifest release;
  ReleaseSummary summary;
  friend bool operator==(const Release&, const Release&) = default;
};

// The native receipt (not the Hook install record of the same name).
struct Receipt {
  ReleaseManifest release;
  std::vector<PublisherKey> keys;
  friend bool operator==(const Receipt&, const Receipt&) = default;
};

// Compact JSON, keys in declaration order, empty and absent values left out where
// reading gives them back.
Result<void> write_release_manifest_json(std::string& out, const ReleaseManifest& release);
Result<void> write_publisher_key_json(std::string& out, const PublisherKey& key);

// {"release":...,"keys":[...]}
Result<std::string> write_receipt_text(const ReleaseManifest& release, std::span<const PublisherKey> keys);
Result<Receipt> read_receipt(std::span<const std::byte> bytes);

// The records from JSON in memory; a failure is shown as "{} at line {} column {}".
std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_text(std::string_view text);
std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_bytes(std::span<const std::byte> bytes);
std::expected<PackageInfo, json::JsonReadError> read_package_info_text(std::string_view text);
std::expected<PackageInfo, json::JsonReadError> read_package_info_bytes(std::span<const std::byte> bytes);
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_text(std::string_view text);
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_bytes(std::span<const std::byte> bytes);
// The same from a stream (an answer body as it arrives).
std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_stream(json::ByteSource& source);
std::expected<PackageInfo, json::JsonReadError> read_package_info_stream(json::ByteSource& source);
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_stream(json::ByteSource& source);

}  // namespace zub::torvel
