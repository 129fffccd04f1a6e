// Answers of the assistant service: every record reads the same from a whole body and
// from a stream cut into small pieces, fails with a message rather than crashing, and
// the error reader and the token-answer classifier take any text.

#include "fuzz_check.hpp"
#include "zub/json/record.hpp"
#include "zub/quib/client.hpp"
#include "zub/quib/records.hpp"
#include "zub/quib/sign_in.hpp"

using namespace zub;

template <class T>
void same_both_ways(std::string_view text) {
  auto whole = quib::read_quib_record<T>(text);
  json::MemorySource source(text, 7);
  auto streamed = quib::read_quib_record<T>(source);
  fuzz::check(whole.has_value() == streamed.has_value(), "the stream and the text disagree", text);
  if (!whole) fuzz::check(!whole.error().message.empty(), "an error without a message", text);
  if (whole) fuzz::check(*whole == *streamed, "the stream read another record", text);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  same_both_ways<quib::DeviceStart>(text);
  same_both_ways<quib::Me>(text);
  same_both_ways<quib::R>(text);
  quib::QuibError e = quib::quib_status_error(418, text);
  fuzz::check(e.status == 418 && !e.code.empty(), "a status error without its code", text);
  if (auto v = json::from_text<json::Value>(text)) (void)quib::classify_device_poll(*v);
  return 0;
}
