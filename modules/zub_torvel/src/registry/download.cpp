// Package downloads: the link, the size limit, the package body with progress.

#include "zub/torvel/download.hpp"

#include "zub/torvel/package.hpp"

namespace zub::torvel {

// Fetches a package with two requests: the registry first answers with a link, then the bytes come
// from the address in it. download does this for Torvels and hooks alike, refusing a link that is
// too large or not http(s) before the second request, and reports progress while it reads. Paths
// must begin with a slash, as they are appended to the client's base. No digest is compared here;
// verify_download does that on the finished bytes.
RegistryResult<registry::Link> fetch_download_link(const RegistryClient& client, std::string_view path) {
  auto link = registry_get_record<registry::Link>(client, client.base + std::string(path));
  if (!link) return std::unexpected(link.error());
  return std::move(*link);
}

namespace {

RegistryResult<std::vector<std::byte>> download(const RegistryClient& client, const std::string& link_path,
                                                std::string_view message_format, DownloadProgress& progress) {
  auto link = fetch_download_link(client, link_path);
  if (!link) return std::unexpected(link.error());
  if (link->size > MAX_PACKAGE_BYTES) return std::unexpected(RegistryError{"too_large", "The package is larger than Zub allows.", 0});
  // The registry names the address; only http(s) is fetched, and the request carries
  // no token, whatever the origin.
  auto parsed = http::parse_url(link->url);
  if (!parsed || (parsed->scheme != "http" && parsed->scheme != "https"))
    return std::unexpected(
        network_error(fmt::format("the download address is not an http(s) address: {}", http::without_user_info(link->url))));

  http::Request request;
  request.url = link->url;
  auto answer = http::send(client.agent, request);
  if (!answer) return std::unexpected(network_error(answer.error().chain()));
  if (!answer->success())
    return std::unexpected(
        RegistryError{"download", fmt::format("The download failed ({}).", answer->status()), answer->status()});

  // link->size is only what the registry announced, so the body gets a limit of its own.
  answer->set_limit(package_body_limit);
  std::vector<std::byte> bytes;
  // Reserving the announced size can fail on a small machine; that becomes an ordinary error
  // instead of an exception that leaves the function.
  try {
    bytes.reserve(std::size_t(link->size));
  } catch (const std::bad_alloc&) {
    return std::unexpected(network_error(fmt::format("not enough memory for a package of {} bytes", link->size)));
  }
  // fmt::runtime gives up the compile-time check, so a caller's format may use no more than these
  // two arguments.
  std::string message = fmt::format(fmt::runtime(message_format), progress.name, progress.version);
  std::vector<char> step(download_read_step);
  for (;;) {
    auto n = answer->read(step.data(), step.size());
    if (!n) return std::unexpected(network_error(n.error().chain()));
    if (*n == 0) return bytes;
    const auto* from = reinterpret_cast<const std::byte*>(step.data());
    bytes.insert(bytes.end(), from, from + *n);
    // An announced size of 0 would mean a division by zero, so the fraction stays at 0.
    float fraction = link->size == 0 ? 0.0f : float(bytes.size()) / float(link->size);
    // Reports only after a gain of more than 2 %, to keep small reads from flooding the callback.
    // last_fraction holds the unscaled value while the report is scaled: half the bytes show as
    // 0.4. It is not reset here, so each download needs a fresh start value.
    if (fraction - progress.last_fraction > 0.02f) {
      progress.last_fraction = fraction;
      if (progress.report) progress.report(message, fraction * 0.8f);
    }
  }
}

}  // namespace

RegistryResult<std::vector<std::byte>> download_torvel_package(const RegistryClient& client, std::string_view id,
                                                              std::string_view version, DownloadProgress& progress) {
  return download(client,
                  fmt::format("/torvels/{}/releases/{}/download?format=json", percent_encode(id), percent_encode(version)),
                  "Downloading {} {}", progress);
}

RegistryResult<std::vector<std::byte>> download_hook_package(const RegistryClient& client, std::string_view id,
                                                            std::string_view version, DownloadProgress& progress) {
  return download(client,
                  fmt::format("/hook/{}/versions/{}/download?format=json", percent_encode(id), percent_encode(version)),
                  "Downloading {} {}…", progress);
}

// Only builds the path. The hex test keeps separators and dots out of the name, so the file stays
// directly inside cache_dir; any other text gives nullopt.
std::optional<std::filesystem::path> package_cache_file(const std::filesystem::path& cache_dir,
                                                        std::string_view sha256) {
  if (!is_sha256_text(sha256)) return std::nullopt;
  return cache_dir / (std::string(sha256) + ".zubtorvel");
}

}  // namespace zub::torvel
