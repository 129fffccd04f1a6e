// A token endpoint's reply body: a token is the "token" string exactly as sent;
// anything else fails with a message.

#include "fuzz_check.hpp"
#include "zub/json/reader.hpp"
#include "zub/multiplayer/token.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body = fuzz::as_text(data, size);
  auto token = multiplayer::token_from_reply(body);
  if (!token) {
    fuzz::check(!token.error().chain().empty(), "a failure without a message");
    return 0;
  }
  auto value = json::parse(body);
  fuzz::check(value.has_value(), "a token from a reply that is not JSON");
  const json::Value* member = value->find("token");
  fuzz::check(member && member->is_string() && member->as_string() == *token, "the token is not the reply's string");
  return 0;
}
