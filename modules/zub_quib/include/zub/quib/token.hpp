#pragma once
// The sign-in token file `quib_token` in the editor settings folder. The assistant
// saves it; the assistant, the Torvel manager and the Hook services read it with this
// one reader and send the token as their Bearer token.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zub::quib {

// Every access token of the service is this long and begins with this prefix.
inline constexpr std::size_t token_bytes = 44;
inline constexpr std::string_view token_prefix = "zub_";
// The file is read only up to this size: a token with some white space around it.
inline constexpr std::uint64_t max_token_file_bytes = 4096;

// settings_dir()/quib_token, or nothing without a settings folder.
std::optional<std::filesystem::path> quib_token_path();

// The token in the file at `path`: its text trimmed of white space at both ends, when
// that is exactly 44 bytes and begins with the prefix. Every problem (no such file,
// not a regular file, too large, not UTF-8, another length) gives nothing.
std::optional<std::string> read_quib_token(const std::filesystem::path& path);

// The same rule over the file's bytes.
std::optional<std::string> token_from_file_text(std::string_view bytes);

// The token of quib_token_path(), read anew at every call.
std::optional<std::string> load_account_token();
inline std::optional<std::string> read_sign_in_token() { return load_account_token(); }

}  // namespace zub::quib
