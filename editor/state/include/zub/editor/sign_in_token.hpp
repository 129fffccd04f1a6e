#pragma once
// The editor's copy of the sign-in token file, one per UI thread. The windows ask for
// the token several times per frame; the file is read again only when its path, time
// or size changes, so a frame costs one metadata query of the file and no read.
//
//   if (const auto& token = cached_sign_in_token()) ...;  // signed in

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace zub::editor {

struct SignInTokenCacheKey {
  std::optional<std::filesystem::path> path;  // none: no settings folder
  std::optional<std::filesystem::file_time_type> time;
  std::optional<std::uintmax_t> size;
  friend bool operator==(const SignInTokenCacheKey&, const SignInTokenCacheKey&) = default;
};

struct SignInTokenCache {
  std::optional<SignInTokenCacheKey> key;  // none until the first look
  std::optional<std::string> token;
  std::uint64_t reads = 0;  // how often the file was read
};

// This thread's cache.
SignInTokenCache& sign_in_token_cache();
SignInTokenCacheKey sign_in_token_cache_key(const std::optional<std::filesystem::path>& path);
// The token of the sign-in token file, as quib::read_quib_token gives it.
const std::optional<std::string>& cached_sign_in_token();

}  // namespace zub::editor
