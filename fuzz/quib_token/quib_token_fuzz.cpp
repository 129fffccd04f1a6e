// The sign-in token file's bytes: a token is accepted only as 44 bytes with the prefix.

#include "fuzz_check.hpp"
#include "zub/quib/token.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto token = quib::token_from_file_text(fuzz::as_text(data, size));
  if (token) {
    fuzz::check(token->size() == quib::token_bytes, "a token of another length", *token);
    fuzz::check(token->starts_with(quib::token_prefix), "a token without the prefix", *token);
  }
  return 0;
}
