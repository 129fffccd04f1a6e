/*
 * Hands out the sign-in token from a cache each thread keeps for itself, reading the file again
 * only when its path, write time or size differs from the stored key.
 */
#include "zub/editor/sign_in_token.hpp"

#include "zub/quib/token.hpp"

namespace zub::editor {

SignInTokenCache& sign_in_token_cache() {
  thread_local SignInTokenCache cache;
  return cache;
}

SignInTokenCacheKey sign_in_token_cache_key(const std::optional<std::filesystem::path>& path) {
  SignInTokenCacheKey key{path, std::nullopt, std::nullopt};
  if (!path) return key;
  std::error_code ec;
  auto time = std::filesystem::last_write_time(*path, ec);
  if (!ec) key.time = time;
  auto size = std::filesystem::file_size(*path, ec);
  if (!ec) key.size = size;
  return key;
}

// The reference points into this thread's cache, so a later call on the same thread can change
// what it shows.
const std::optional<std::string>& cached_sign_in_token() {
  SignInTokenCache& cache = sign_in_token_cache();
  const std::optional<std::filesystem::path> path = quib::quib_token_path();
  SignInTokenCacheKey key = sign_in_token_cache_key(path);
  if (cache.key && *cache.key == key) return cache.token;
  cache.key = std::move(key);
  // A file whose size cannot be read yields no token and is not counted as a read.
  cache.token = path && cache.key->size ? quib::read_quib_token(*path) : std::nullopt;
  if (path && cache.key->size) ++cache.reads;
  return cache.token;
}

}  // namespace zub::editor
