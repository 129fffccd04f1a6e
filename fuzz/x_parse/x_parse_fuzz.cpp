// x source text through the lexer and the parser. A text the parser takes is a text the
// lexer takes; every token can be described.

#include "fuzz_check.hpp"
#include "zub/x/lexer.hpp"
#include "zub/x/parser.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view source = fuzz::as_text(data, size);
  auto tokens = x::tokenize(source);
  if (tokens)
    for (const x::Token& t : *tokens) (void)x::describe_token(t);
  auto program = x::parse_program(source);
  fuzz::check(!program || tokens.has_value(), "the parser took a text the lexer refuses",
              tokens ? "" : x::fmt_x_error(tokens.error()));
  return 0;
}
