#pragma once
// Turns x source text into a complete token list, ending in EndOfFile.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zub/x/error.hpp"
#include "zub/x/token.hpp"

namespace zub::x {

// The whole source (UTF-8) to tokens, or the first error (file empty).
XResult<std::vector<Token>> tokenize(std::string_view source);

// Exact, case-sensitive keyword match of a whole word.
std::optional<Keyword> keyword_lookup(std::string_view word);
// The word of a keyword.
std::string_view keyword_text(Keyword k);
// How parser messages name a token: name `Speed`, `ELSE`, number 5, string, `]`, end of file.
std::string describe_token(const Token& t);

}  // namespace zub::x
