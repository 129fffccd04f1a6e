#include "zub/multiplayer/settings.hpp"

#include <array>

#include <toml++/toml.h>

#include "zub/resource/torvel_lock.hpp"

namespace zub::multiplayer {
namespace {

bool is_white(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point starting at `i` and its length in bytes (1 for a stray byte).
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t i) {
  auto b = std::uint8_t(s[i]);
  std::size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
  if (i + n > s.size()) return {b, 1};
  char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (std::uint8_t(s[i + k]) & 0x3F);
  return {c, n};
}

}  // namespace

std::string_view trim_white_space(std::string_view s) {
  while (!s.empty()) {
    auto [c, n] = code_point(s, 0);
    if (!is_white(c)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Step back to the start of the last character.
    std::size_t i = s.size() - 1;
    while (i > 0 && (std::uint8_t(s[i]) & 0xC0) == 0x80 && s.size() - i < 4) --i;
    auto [c, n] = code_point(s, i);
    if (i + n != s.size() || !is_white(c)) break;
    s.remove_suffix(n);
  }
  return s;
}

bool is_multiplayer_enabled(std::string_view lock_text) {
  return resource::lock_enables_torvel(lock_text, "zub.multiplayer");
}

MultiplayerSettings read_multiplayer_settings(std::string_view settings_text) {
  MultiplayerSettings s;
  toml::table doc;
  try {
    doc = toml::parse(settings_text);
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
