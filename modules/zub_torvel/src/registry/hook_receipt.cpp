// The Hook install record's writer and reader.

#include "zub/torvel/registry.hpp"

namespace zub::torvel {

std::string write_hook_receipt(const HookReceipt& receipt) {
  // The pretty layout is the record's form: seven lines, no line break after "}". The
  // texts are the record's own, which the installer took from UTF-8 input.
  json::Writer w(json::Layout::Pretty);
  json::write_record(w, receipt);
  return w.take();
}

std::expected<HookReceipt, json::JsonReadError> read_hook_receipt(std::span<const std::byte> bytes) {
  return json::read_json_bytes<HookReceipt>(bytes);
}

}  // namespace zub::torvel
