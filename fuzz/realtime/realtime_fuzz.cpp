// A batch from the realtime service: decode; whatever decodes must encode and decode
// again to as many records of the same kinds and the same encoded size. (Bytes may
// differ: a quantised rotation need not come back to the same word.)

#include "fuzz_check.hpp"
#include "zub/realtime/protocol.hpp"

using namespace zub;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<realtime::ServerRecord> records;
  auto err = realtime::decode_server_message({data, size}, records);
  realtime::Bytes again;
  for (const auto& r : records) realtime::write_server_record(again, r);
  std::vector<realtime::ServerRecord> back;
  auto err2 = realtime::decode_server_message(again, back);
  fuzz::check(!err2.has_value(), "re-encoded records do not decode", err2.value_or(""));
  fuzz::check(back.size() == records.size(), "re-encoded batch has another record count");
  for (std::size_t i = 0; i < back.size(); ++i)
    fuzz::check(back[i].index() == records[i].index(), "re-encoded record changed its kind");
  realtime::Bytes third;
  for (const auto& r : back) realtime::write_server_record(third, r);
  fuzz::check(third.size() == again.size(), "encoded size is not stable");
  (void)err;
  std::vector<realtime::ClientRecord> client;
  (void)realtime::decode_client_message({data, size}, client);
  return 0;
}
