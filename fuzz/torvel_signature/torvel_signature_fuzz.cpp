// A release's signature and its publisher's key, as the registry sends them: three
// lines (public key, signature, key id) and the signed message after them. Base64
// is strict, so whatever decodes encodes back to the same text; the check never ends
// the program.

#include "fuzz_check.hpp"
#include "zub/torvel/package.hpp"

using namespace zub;

namespace {

std::string_view line(std::string_view& text) {
  auto end = text.find('\n');
  std::string_view first = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return first;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::string_view key = line(text), signature = line(text), key_id = line(text);
  for (std::string_view b64 : {key, signature}) {
    auto decoded = torvel::decode_base64(b64);
    if (decoded) fuzz::check(torvel::encode_base64(*decoded) == b64, "Base64 that decodes does not encode back", b64);
  }
  torvel::PackageInfo info;
  info.signature = std::string(signature);
  if (!key_id.empty()) info.key_id = std::string(key_id);
  std::vector<torvel::PublisherKey> keys = {{std::string(key_id), std::string(key)}};
  (void)torvel::verify_signature(std::as_bytes(std::span(text)), info, keys);
  return 0;
}
