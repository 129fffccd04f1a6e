// The Hook release entry, whose summary stands beside `release` in one object.

#include "zub/hook/releases.hpp"

namespace zub::json {

Result<void> Codec<hook::HookRelease>::read(Reader& r, hook::HookRelease& out) {
  if (r.peek() != Peek::Object) return std::unexpected(r.invalid_type(expected));
  std::vector<KeptPair> kept;
  auto have_release = read_object_keeping(
      r, "release", [&](Reader& in) { return Codec<hook::HookReleaseManifest>::read(in, out.release); }, kept);
  if (!have_release) return std::unexpected(std::move(have_release.error()));
  if (!*have_release) return std::unexpected(r.error("missing field `release`"));
  return read_record_from_pairs(r, kept, out.summary);
}

}  // namespace zub::json
