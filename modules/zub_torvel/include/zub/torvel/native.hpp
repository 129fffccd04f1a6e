#pragma once
// A native Torvel's editor library is loaded only from a fresh copy of the signed
// package the installer kept: the lock entry, the installed manifest, the receipt and
// the package are checked again, and the package is unpacked into a temporary folder
// of its own, which the record deletes when it goes.
//
//   Result<VerifiedNative> v = verify_native_torvel(project, "zub.shader");
//   if (v) load(v->library);   // lives in v->temporary_folder until v is gone

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "zub/core/error.hpp"

namespace zub::torvel {

inline constexpr std::uint64_t max_native_receipt_bytes = std::uint64_t{1} << 20;
inline constexpr std::uint64_t max_native_package_bytes = std::uint64_t{256} << 20;

class VerifiedNative {
 public:
  std::filesystem::path library;  // inside temporary_folder/package
  std::string id;
  std::string version;  // of the lock entry
  std::string sha256;   // of the lock entry
  std::string key_id;   // "(unspecified)" when the release names none
  std::string key_sha256;
  // The user holds the signing key for this Torvel outside the project, or accepted
  // this very package before (native_trust.hpp); keys the project carries alone never
  // make it so.
  bool trusted = false;
  std::filesystem::path temporary_folder;

  VerifiedNative() = default;
  VerifiedNative(VerifiedNative&& other) noexcept;
  VerifiedNative& operator=(VerifiedNative&& other) noexcept;
  VerifiedNative(const VerifiedNative&) = delete;
  VerifiedNative& operator=(const VerifiedNative&) = delete;
  // Deletes the temporary folder; a failure is ignored.
  ~VerifiedNative();
};

// Asked once the package's signature and trust are known and before anything is
// unpacked, with the record's texts filled in and no library yet: a failure ends the
// check, and nothing was written.
using NativeAsk = std::function<Result<void>(const VerifiedNative& verified)>;

// The project folder is used as given; `trusted` comes from the settings folder's trust.
Result<VerifiedNative> verify_native_torvel(const std::filesystem::path& project, std::string_view id);
// The same, asking `ask` before the package is unpacked. A stop asked for ends the
// check between its steps and within the unpacking, and the copy made so far goes.
Result<VerifiedNative> verify_native_torvel_asking(const std::filesystem::path& project, std::string_view id,
                                                   const NativeAsk& ask, std::stop_token stop = {});

// Regular files only, at most `limit` bytes ("{} exceeds the size limit" with the
// path as given); the system's text for open and read failures.
Result<std::vector<std::byte>> read_file_limited(const std::filesystem::path& path, std::uint64_t limit);

}  // namespace zub::torvel
