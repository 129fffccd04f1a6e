// torvels.lock text: read; a lock that reads is written and reads back the same,
// as format 1 with its entries sorted by id.

#include "fuzz_check.hpp"
#include "zub/torvel/lock.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto lock = torvel::read_lock_text(fuzz::as_text(data, size));
  if (!lock) return 0;
  std::string text = torvel::lock_toml_text(*lock);
  auto again = torvel::read_lock_text(std::string(torvel::lock_header) + "\n" + text);
  fuzz::check(again.has_value(), "a written lock does not read", again ? text : again.error().chain() + "\n" + text);
  const torvel::Lock written{1, torvel::lock_entries_for_write(lock->torvel)};
  fuzz::check(*again == written, "a written lock reads back as another one", text);
  fuzz::check(torvel::lock_toml_text(*again) == text, "a lock's text changed when written again", text);
  return 0;
}
