// The Hook manifest and settings schema from TOML and JSON, and the registry's answers:
// the text, bytes and stream readers of every record must agree on the record and the
// error; a manifest that reads goes through both rule sets; a Hook install record that
// reads writes back to a text that reads to the same record. The first byte picks the
// reader.

#include "json_inputs.hpp"
#include "zub/hook/releases.hpp"

using namespace zub;
using fuzz::read_everywhere;

namespace {

void judge(const hook::HookManifest& m) {
  auto basic = hook::check_hook_manifest(m);
  auto full = hook::validate_hook_manifest(m);
  fuzz::check(basic || !full, "a manifest that fails the basic rules passes the full ones");
  if (m.export_) (void)hook::expand_target_placeholder(m.export_->command, hook::host_target());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view text = fuzz::as_text(data + 1, size - 1);
  const std::size_t chunk = 1 + data[0] / 16 % 16;
  switch (data[0] % 11) {
    case 0:
      if (auto m = hook::parse_hook_manifest(text)) judge(*m);
      break;
    case 1: (void)hook::parse_config_schema(text); break;
    case 2:
      if (auto m = read_everywhere<hook::HookManifest>(text, chunk)) judge(*m);
      break;
    case 3: (void)read_everywhere<hook::ConfigSchema>(text, chunk); break;
    case 4: (void)read_everywhere<hook::HookVersions>(text, chunk); break;
    case 5: (void)read_everywhere<torvel::HookPage>(text, chunk); break;
    case 6: (void)read_everywhere<torvel::Page>(text, chunk); break;
    case 7: (void)read_everywhere<torvel::TorvelReleases>(text, chunk); break;
    case 8: (void)read_everywhere<torvel::ErrorBody>(text, chunk); break;
    case 9: (void)read_everywhere<torvel::JobAnswer>(text, chunk); break;
    default: {
      auto receipt = read_everywhere<torvel::HookReceipt>(text, chunk);
      if (!receipt) break;
      std::string written = torvel::write_hook_receipt(*receipt);
      auto back = torvel::read_hook_receipt(std::as_bytes(std::span(written.data(), written.size())));
      fuzz::check(back.has_value(), "a written install record does not read", written);
      fuzz::check(*back == *receipt, "an install record changed on its way through its text", written);
    }
  }
  return 0;
}
