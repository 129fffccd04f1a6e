#include "zub/editor/shell/native_torvel_host.hpp"

#include <cstdio>
#include <system_error>

#include "zub/core/log.hpp"

namespace zub::editor {
namespace fs = std::filesystem;

NativeTorvelHost::NativeTorvelHost()
    : verify_native_torvel([](const fs::path&, std::string_view id) -> Result<NativeTorvel> {
        return fail("the Torvel {} can't be verified by this version of the editor", id);
      }),
      run_verified([](const NativeTorvel&) -> Result<int> {
        return fail("native Torvel editors are not built in this version");
      }) {}

int run_native_torvel_host(std::span<const std::string> args, const NativeTorvelHost& host) {
  auto report = [](const Error& e) {
    std::fprintf(stderr, "zub-editor: %s\n", e.chain().c_str());
    log::get("zub_editor")->error("{}", e.chain());
    return 1;
  };
  if (args.size() < 2) return report(Error("Expected a project and Torvel ID"));
  std::error_code ec;
  fs::path project = fs::canonical(args[0], ec);
  if (ec) return report(Error(fmt::format("{}: {}", args[0], ec.message())));
  // Nothing of the Torvel is loaded before its files have matched the lock entry.
  auto verified = host.verify_native_torvel(project, args[1]);
  if (!verified) return report(verified.error());
  auto status = host.run_verified(*verified);
  if (!status) return report(status.error());
  return *status == 0 ? 0 : 1;
}

}  // namespace zub::editor
