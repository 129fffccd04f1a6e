#include "zub/multiplayer/settings.hpp"

#include <gtest/gtest.h>

using namespace zub::multiplayer;

namespace {

TEST(MultiplayerLock, EnabledByTheRules) {
  const std::pair<std::string_view, bool> rows[] = {
      {"", false},
      {"torvel = 3", false},
      {"[[torvel]]\nid = \"zub.multiplayer\"\n", true},
      {"[[torvel]]\nid = \"zub.multiplayer\"\nenabled = false\n", false},
      {"[[torvel]]\nid = \"zub.multiplayer\"\nenabled = false\n[[torvel]]\nid = \"zub.multiplayer\"\n", true},
      {"[[torvel]]\nid = \"zub.multiplayer\"\nenabled = \"no\"\n", true},
      {"[[torvel]]\nid = \"zub.multiplayer \"\n", false},
      {"[[torvel\n", false},
  };
  for (auto [text, enabled] : rows) EXPECT_EQ(is_multiplayer_enabled(text), enabled) << text;
}

TEST(MultiplayerSettingsFile, ReadsTrimmedValuesOrDefaults) {
  MultiplayerSettings defaults;
  MultiplayerSettings backend;
  backend.environment = "env";
  backend.tokens = "backend";
  struct Row {
    std::string_view text;
    MultiplayerSettings expected;
  };
  const Row rows[] = {
      {"", defaults},
      {"[zub.multiplayer]\nenvironment = \"env\"\n", defaults},
      {"[\"zub.multiplayer\"]\nenvironment = \" \\u00A0 \"\nworld = \"\"\n", defaults},
      {"[\"zub.multiplayer\"]\nworld = 3\n", defaults},
      {"[\"zub.multiplayer\"]\nenvironment = \"\\u3000env\\t\"\ntokens = \" backend \"\n", backend},
  };
  for (const Row& row : rows) EXPECT_EQ(read_multiplayer_settings(row.text), row.expected) << row.text;
}

TEST(MultiplayerEndpoints, BaseAndTokenUrl) {
  struct Row {
    std::string connect_url, tokens, token_url, base, token;
  };
  const Row rows[] = {
      {"wss://h/api/v1/realtime/connect", "anonymous", "x", "https://h/api/v1",
       "https://h/api/v1/multiplayer/tokens/anonymous"},
      {"ws://127.0.0.1:9/realtime/connect/", "Backend", "", "http://127.0.0.1:9",
       "http://127.0.0.1:9/multiplayer/tokens/anonymous"},
      {"wss://h/a/realtime/connect/realtime/connect", "backend", "https://t/tok", "https://h/a", "https://t/tok"},
      {"wss://h/other/", "backend", "", "https://h/other", ""},
  };
  for (const Row& row : rows) {
    MultiplayerSettings s;
    s.connect_url = row.connect_url;
    s.tokens = row.tokens;
    s.token_url = row.token_url;
    EXPECT_EQ(api_base_from_connect_url(s), row.base);
    EXPECT_EQ(token_url_for(s), row.token);
  }
}

}  // namespace
