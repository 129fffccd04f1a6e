#pragma once
// Package downloads: the registry's download link (address and size), the size limit
// applied before any package byte is asked for, and the package bytes themselves,
// read into memory with progress reports. The package address never gets the token.
//
//   DownloadProgress progress{.report = [&](std::string text, float f) { send(...); },
//                             .name = "Shader FX", .version = "1.2.0"};
//   auto bytes = download_torvel_package(client, "shader-fx", "1.2.0", progress);

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/json/record.hpp"
#include "zub/torvel/registry_client.hpp"

namespace zub::torvel {

inline constexpr std::uint64_t MAX_PACKAGE_BYTES = 268'435'456;
inline constexpr std::uint64_t package_body_limit = MAX_PACKAGE_BYTES + 1;
inline constexpr std::size_t download_read_step = 65'536;

namespace registry {
struct Link {
  std::string url;
  std::uint64_t size = 0;
  friend bool operator==(const Link&, const Link&) = default;
};
}  // namespace registry

struct DownloadProgress {
  // Receives "Downloading {} {}" (or the Hook form) and the job fraction (0 to 0.8);
  // a report the job can no longer take is the caller's to drop.
  std::function<void(std::string message, float fraction)> report;
  std::string name;
  std::string version;
  float last_fraction = 0;
};

RegistryResult<registry::Link> fetch_download_link(const RegistryClient& client, std::string_view path);
RegistryResult<std::vector<std::byte>> download_torvel_package(const RegistryClient& client, std::string_view id,
                                                              std::string_view version, DownloadProgress& progress);
RegistryResult<std::vector<std::byte>> download_hook_package(const RegistryClient& client, std::string_view id,
                                                            std::string_view version, DownloadProgress& progress);

// The cache file of a package: "{sha256}.zubtorvel" in `cache_dir`, only when the
// published digest is 64 hexadecimal digits (either case); any other text has no
// cache file, so a name from the registry never leads out of the folder.
std::optional<std::filesystem::path> package_cache_file(const std::filesystem::path& cache_dir,
                                                        std::string_view sha256);

}  // namespace zub::torvel

namespace zub::json {
template <>
struct Record<torvel::registry::Link> {
  using T = torvel::registry::Link;
  static constexpr std::string_view name = "Link";
  static constexpr Unknown unknown = Unknown::Skip;
  static constexpr auto fields = std::make_tuple(field("url", &T::url), field("size", &T::size));
  static constexpr bool required = true;
};
}  // namespace zub::json
