// torvels.settings.toml and torvels.lock text: read as the multiplayer runtime reads
// them. Every setting is kept trimmed and none is left empty but the token URL; the
// endpoints derived from them are made without fault.

#include "fuzz_check.hpp"
#include "zub/core/text.hpp"
#include "zub/multiplayer/settings.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  (void)multiplayer::is_multiplayer_enabled(text);
  multiplayer::MultiplayerSettings s = multiplayer::read_multiplayer_settings(text);
  for (const std::string* v : {&s.environment, &s.world, &s.tokens, &s.token_url, &s.connect_url})
    fuzz::check(trim_white_space(*v).size() == v->size(), "a setting keeps white space at an end", *v);
  for (const std::string* v : {&s.world, &s.tokens, &s.connect_url})
    fuzz::check(!v->empty(), "a setting with a default is empty");
  (void)multiplayer::token_url_for(s);
  (void)multiplayer::api_base_from_connect_url(s);
  return 0;
}
