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
// The keyword a name spells in another case (`if`, `Display`); none for other words.
std::optional<Keyword> miscased_keyword(std::string_view word);
// The hint a message about such a name ends with, " (keywords are upper case: did you
// mean `IF`?)", naming the line when it is not that of the message; empty for other words.
std::string keyword_case_hint(std::string_view word, std::uint32_t line = 0);
// How parser messages name a token: name `Speed`, `ELSE`, number 5, string, `]`, end of file.
std::string describe_token(const Token& t);

}  // namespace zub::x
