/*
 * Finds the stored account token: the path comes from the settings directory, the file is read up
 * to a byte limit, and its text is checked. Every failure on the way gives an empty optional, so a
 * caller cannot tell an absent file from a malformed one.
 */
#include "zub/quib/token.hpp"

#include "zub/core/text.hpp"
#include "zub/platform/platform.hpp"
#include "zub/resource/file_read.hpp"

namespace zub::quib {

std::optional<std::filesystem::path> quib_token_path() {
  auto dir = platform::settings_dir();
  if (!dir) return std::nullopt;
  return *dir / "quib_token";
}

std::optional<std::string> read_quib_token(const std::filesystem::path& path) {
  auto bytes = resource::read_regular_file(path, max_token_file_bytes);
  if (!bytes) return std::nullopt;
  return token_from_file_text(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::optional<std::string> token_from_file_text(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::string_view token = trim_white_space(text);
  // White space around the token is fine; the size counts bytes after trimming.
  if (token.size() != token_bytes || !token.starts_with(token_prefix)) return std::nullopt;
  return std::string(token);
}

std::optional<std::string> load_account_token() {
  auto path = quib_token_path();
  if (!path) return std::nullopt;
  return read_quib_token(*path);
}

}  // namespace zub::quib
