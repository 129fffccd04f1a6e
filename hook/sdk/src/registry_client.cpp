/*
 * Fetches a Hook's published releases from the registry, with the id percent-encoded into the
 * request path; a failed request hands back the registry's error.
 */
#include "zub/hook/registry_client.hpp"

namespace zub::hook {

torvel::RegistryResult<std::vector<HookRelease>> list_hook_versions(const torvel::RegistryClient& client,
                                                                      std::string_view id) {
  auto answer = torvel::registry_get_record<HookVersions>(
      client, fmt::format("{}/hook/{}/versions", client.base, torvel::percent_encode(id)));
  if (!answer) return std::unexpected(answer.error());
  return std::move(answer->releases);
}

}  // namespace zub::hook
