// The release records' JSON: compact writers whose text the readers give back
// equal, and the native receipt built from them.

#include "zub/torvel/release.hpp"

#include "zub/torvel/records.hpp"

namespace zub::torvel {
namespace {

// The text reaches out after the whole value was written without a failure, so a failed call
// leaves out as it was. Callers can therefore append several values to one string, and each value
// gets a writer of its own.
template <class T>
Result<void> append_compact(std::string& out, const T& v) {
  json::Writer w(json::Layout::Compact);
  json::Codec<T>::write(w, v);
  if (w.failed()) return std::unexpected(w.error());
  out += w.text();
  return {};
}

template <class T>
std::expected<T, json::JsonReadError> from_bytes(std::span<const std::byte> bytes) {
  return json::read_json_bytes<T>(bytes);
}

}  // namespace

Result<void> write_release_manifest_json(std::string& out, const ReleaseManifest& release) {
  return append_compact(out, release);
}

Result<void> write_publisher_key_json(std::string& out, const PublisherKey& key) { return append_compact(out, key); }

// The outer object is put together by hand around compact records, so the result is one line:
// {"release":{...},"keys":[{...},{...}]}. An empty span gives "keys":[]. The names "release" and
// "keys" are literals here and must stay in step with what the Receipt reader expects.
Result<std::string> write_receipt_text(const ReleaseManifest& release, std::span<const PublisherKey> keys) {
  std::string out = "{\"release\":";
  ZUB_TRY(write_release_manifest_json(out, release));
  out += ",\"keys\":[";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The comma goes before each key but the first, so two keys give [a,b] and one key gives [a],
    // with no trailing comma for the JSON reader to refuse.
    if (i) out += ',';
    ZUB_TRY(write_publisher_key_json(out, keys[i]));
  }
  out += "]}";
  return out;
}

// Unlike the readers below, which hand back the JsonReadError itself, this one turns it into
// display text, so its callers get a plain message in a Result.
Result<Receipt> read_receipt(std::span<const std::byte> bytes) {
  auto receipt = json::read_json_bytes<Receipt>(bytes);
  if (!receipt) return fail(receipt.error().display());
  return std::move(*receipt);
}

std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_text(std::string_view text) {
  return json::read_json_text<ReleaseManifest>(text);
}
std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_bytes(std::span<const std::byte> bytes) {
  return from_bytes<ReleaseManifest>(bytes);
}
std::expected<PackageInfo, json::JsonReadError> read_package_info_text(std::string_view text) {
  return json::read_json_text<PackageInfo>(text);
}
std::expected<PackageInfo, json::JsonReadError> read_package_info_bytes(std::span<const std::byte> bytes) {
  return from_bytes<PackageInfo>(bytes);
}
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_text(std::string_view text) {
  return json::read_json_text<PublisherKey>(text);
}
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_bytes(std::span<const std::byte> bytes) {
  return from_bytes<PublisherKey>(bytes);
}

std::expected<ReleaseManifest, json::JsonReadError> read_release_manifest_stream(json::ByteSource& source) {
  return json::read_json_stream<ReleaseManifest>(source);
}
std::expected<PackageInfo, json::JsonReadError> read_package_info_stream(json::ByteSource& source) {
  return json::read_json_stream<PackageInfo>(source);
}
std::expected<PublisherKey, json::JsonReadError> read_publisher_key_stream(json::ByteSource& source) {
  return json::read_json_stream<PublisherKey>(source);
}

}  // namespace zub::torvel
