#include "zub/multiplayer/settings.hpp"

#include <array>

#include <toml++/toml.h>

#include "zub/resource/toml_parse.hpp"
#include "zub/resource/torvel_lock.hpp"

namespace zub::multiplayer {

bool is_multiplayer_enabled(std::string_view lock_text) {
  return resource::lock_enables_torvel(lock_text, "zub.multiplayer");
}

MultiplayerSettings read_multiplayer_settings(std::string_view settings_text) {
  MultiplayerSettings s;
  toml::table doc;
  try {
    doc = zub::resource::parse_toml(settings_text);
  } catch (const toml::parse_error&) {
    return s;
  }
  const toml::table* table = doc.get_as<toml::table>("zub.multiplayer");
  if (!table) return s;
  const std::array<std::pair<std::string_view, std::string MultiplayerSettings::*>, 5> keys{{
      {"environment", &MultiplayerSettings::environment},
      {"world", &MultiplayerSettings::world},
      {"tokens", &MultiplayerSettings::tokens},
      {"token_url", &MultiplayerSettings::token_url},
      {"connect_url", &MultiplayerSettings::connect_url},
  }};
  for (auto [key, field] : keys) {
    const toml::value<std::string>* v = table->get_as<std::string>(key);
    if (!v) continue;
    std::string_view trimmed = trim_white_space(v->get());
    if (!trimmed.empty()) s.*field = std::string(trimmed);
  }
  return s;
}

std::string api_base_from_connect_url(const MultiplayerSettings& settings) {
  std::string url = settings.connect_url;
  if (auto at = url.find("wss://"); at != std::string::npos) url.replace(at, 6, "https://");
  if (auto at = url.find("ws://"); at != std::string::npos) url.replace(at, 5, "http://");
  while (!url.empty() && url.back() == '/') url.pop_back();
  constexpr std::string_view suffix = "/realtime/connect";
  while (url.ends_with(suffix)) url.resize(url.size() - suffix.size());
  return url;
}

std::string token_url_for(const MultiplayerSettings& settings) {
  if (settings.tokens == "backend") return settings.token_url;
  return api_base_from_connect_url(settings) + "/multiplayer/tokens/anonymous";
}

}  // namespace zub::multiplayer
