#pragma once
// The multiplayer Torvel's project files: is it enabled (torvels.lock), its settings
// (the "zub.multiplayer" table of torvels.settings.toml), and its two endpoints.
// Pure functions: every unreadable input gives "not enabled" or the defaults.

#include <string>
#include <string_view>

#include "zub/core/text.hpp"

namespace zub::multiplayer {

// The maker's realtime service; a build setting.
inline constexpr std::string_view default_connect_url = "wss://realtime.zub.games/api/v1/realtime/connect";

struct MultiplayerSettings {
  std::string environment;
  std::string world = "main";
  std::string tokens = "anonymous";
  std::string token_url;
  std::string connect_url = std::string(default_connect_url);
  friend bool operator==(const MultiplayerSettings&, const MultiplayerSettings&) = default;
};

bool is_multiplayer_enabled(std::string_view lock_text);
MultiplayerSettings read_multiplayer_settings(std::string_view settings_text);
std::string api_base_from_connect_url(const MultiplayerSettings& settings);
std::string token_url_for(const MultiplayerSettings& settings);

// Removes leading and trailing Unicode White_Space.
using zub::trim_white_space;

}  // namespace zub::multiplayer
