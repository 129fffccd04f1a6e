#pragma once
// The Hook versions request of the Torvel registry client (zub/torvel/registry_client.hpp),
// which reads this SDK's release records.

#include <string_view>
#include <vector>

#include "zub/hook/releases.hpp"
#include "zub/torvel/registry_client.hpp"

namespace zub::hook {

// GET {base}/hook/{id}/versions: the versions of one Hook.
torvel::RegistryResult<std::vector<HookRelease>> list_hook_versions(const torvel::RegistryClient& client,
                                                                      std::string_view id);

}  // namespace zub::hook
