#pragma once
// Whose native code the user runs. The keys a project carries in its native receipt
// prove only that whoever made the project signed the package, so they are never
// trusted on their own: native code from a project runs when the user holds its
// publisher key outside the project (recorded when the user installed the Torvel from
// the registry) or accepted that very package once in the native-code prompt
// (remembered by its SHA-256). Both are kept in the settings folder.
//
//   auto trust = read_native_trust(settings);
//   if (trust && native_trust_holds(*trust, "zub.mcp", key.public_key, package_sha256)) ...
//   remember_accepted_package(settings, "zub.mcp", package_sha256);

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

// A publisher key the registry gave for a Torvel the user installed from it.
struct TrustedKey {
  std::string torvel;
  std::string key_id;
  std::string public_key;  // Base64, as the registry gives it
  friend bool operator==(const TrustedKey&, const TrustedKey&) = default;
};

// A package the user said Yes to in the native-code prompt.
struct AcceptedPackage {
  std::string torvel;
  std::string sha256;
  friend bool operator==(const AcceptedPackage&, const AcceptedPackage&) = default;
};

struct NativeTrust {
  std::vector<TrustedKey> keys;
  std::vector<AcceptedPackage> packages;
  friend bool operator==(const NativeTrust&, const NativeTrust&) = default;
};

// settings/torvels/trust.json
std::filesystem::path native_trust_file(const std::filesystem::path& settings);
// The file's text and back (JSON).
Result<NativeTrust> read_native_trust_text(std::string_view text);
std::string native_trust_text(const NativeTrust& trust);
// No file: nothing trusted. A file that is no regular file, too large or not a record:
// "{} is damaged" with the reason.
Result<NativeTrust> read_native_trust(const std::filesystem::path& settings);
// Whether the Torvel's package runs: its signing key is held for that Torvel, or the
// package itself (by SHA-256, either case) was accepted for it.
bool native_trust_holds(const NativeTrust& trust, std::string_view torvel, std::string_view public_key,
                        std::string_view package_sha256);

// Both add to the file (a damaged one is reported, not replaced) and keep it private.
Result<void> remember_publisher_key(const std::filesystem::path& settings, std::string_view torvel,
                                    const PublisherKey& key);
Result<void> remember_accepted_package(const std::filesystem::path& settings, std::string_view torvel,
                                       std::string_view package_sha256);

}  // namespace zub::torvel
