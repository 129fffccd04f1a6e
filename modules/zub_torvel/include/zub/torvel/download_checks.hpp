#pragma once
// The download checks the installer builds on (size, digest, signature; unpacking).

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "zub/torvel/sha256_standin.hpp"
#include "zub/core/error.hpp"
#include "zub/torvel/manifest.hpp"
#include "zub/torvel/release.hpp"

namespace zub::torvel {

Result<void> verify_download(std::span<const std::uint8_t> package, const ReleaseManifest& release,
                             std::span<const PublisherKey> keys);
Result<void> verify_signature(std::span<const std::uint8_t> message, const PackageInfo& package,
                              std::span<const PublisherKey> keys);
Result<void> unpack_package(std::span<const std::uint8_t> package, const std::filesystem::path& dest);
Result<Manifest> unpack_torvel_package(std::span<const std::uint8_t> package, const std::filesystem::path& dest);

}  // namespace zub::torvel

namespace zub::torvel {

// Strict standard Base64 (canonical padding, zero trailing bits).
Result<std::vector<std::uint8_t>> base64_decode(std::string_view text);

}  // namespace zub::torvel
