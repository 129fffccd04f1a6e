// The Torvel records from JSON: the text, bytes and stream readers of every record
// must agree on the record and the error; a receipt that reads writes back to a text
// that reads to the same receipt. The first byte picks the record.

#include "json_inputs.hpp"
#include "zub/torvel/records.hpp"

using namespace zub;
using fuzz::read_everywhere;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  const std::size_t chunk = 1 + data[0] / 8 % 16;
  switch (data[0] % 10) {
    case 0: (void)read_everywhere<torvel::Manifest>(text, chunk); break;
    case 1: (void)read_everywhere<torvel::ReleaseManifest>(text, chunk); break;
    case 2: (void)read_everywhere<torvel::PackageInfo>(text, chunk); break;
    case 3: (void)read_everywhere<torvel::PublisherKey>(text, chunk); break;
    case 4: (void)read_everywhere<torvel::Lock>(text, chunk); break;
    case 5: (void)read_everywhere<torvel::NamedField>(text, chunk); break;
    case 6: (void)read_everywhere<torvel::ConfigField>(text, chunk); break;
    case 8: (void)read_everywhere<torvel::Permission>(text, chunk); break;
    case 9: (void)read_everywhere<torvel::Release>(text, chunk); break;
    default: {
      auto receipt = read_everywhere<torvel::Receipt>(text, chunk);
      if (!receipt) break;
      auto written = torvel::write_receipt_text(receipt->release, receipt->keys);
      if (!written) break;  // a text that is not UTF-8 has no JSON form
      auto back = torvel::read_receipt(std::as_bytes(std::span(written->data(), written->size())));
      fuzz::check(back.has_value(), "a written receipt does not read", *written);
      fuzz::check(*back == *receipt, "a receipt changed on its way through its text", *written);
    }
  }
  return 0;
}
